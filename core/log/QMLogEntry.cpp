/*
 * Builds an application log entry that stamps its own creation time.
 */
#include "log/QMLogEntry.h"

#include "platform/Clock.h"

QMLogEntry::QMLogEntry(const QString& message, int level) : m_level(level), m_message(message), m_time(Clock::now()) {}
