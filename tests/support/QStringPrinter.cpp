/*
 * Lets gtest print a QString as UTF-8 text between double quotes.
 */
#include "tests/support/QStringPrinter.h"

#include <ostream>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
