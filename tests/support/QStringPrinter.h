#pragma once

#include <QString>
#include <iosfwd>

// How gtest shows a QString in a failure: the text in double quotes. Every
// test file that compares texts must see this one declaration (the fixtures
// include it): one without it would print the object's bytes instead, and
// two printers of their own would make gtest's printer differ between files.
void PrintTo(const QString& text, std::ostream* os);
