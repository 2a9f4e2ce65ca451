/*
 * Keeps the newest log entries in memory and copies each one to the console as one escaped line.
 * add appends the entry, shows it to a subclass, trims to the limit and then writes the console
 * line, in that order.
 */
#include "log/QMApplicationLog.h"

#include "log/Console.h"
#include "log/LogText.h"
#include "log/RuntimeError.h"
#include "model/EasyPrefs.h"

// debugToConsole is read once, here, so later changes to the preference do not reach this log.
QMApplicationLog::QMApplicationLog()
    : m_outsideLogLevel(3),
      m_localLogLimit(50),
      m_writeToSystemLog(EasyPrefs::GetPrefBoolean(PrefKeys::debugToConsole))
{
}

void QMApplicationLog::add(std::shared_ptr<QMLogEntryInterface> entry)
{
    if (!entry)
        throw RuntimeError(RuntimeError::Kind::NilObject, QStringLiteral("no log entry"));
    m_entries.append(entry);
    addEntryToLists(entry);
    if (m_localLogLimit >= 0) {
        while (m_entries.size() > m_localLogLimit)
            m_entries.removeFirst();
    }
    writeToOSXConsole(*entry);
}

void QMApplicationLog::addEntryToLists(const std::shared_ptr<QMLogEntryInterface>&) {}

void QMApplicationLog::writeToOSXConsole(const QMLogEntryInterface& entry) const
{
    if (!m_writeToSystemLog)
        return;
    Console::writeLine(entry.getTime().timeText() + QStringLiteral(" Nightfold ") + LogText::oneLine(entry.getMessage()));
}
