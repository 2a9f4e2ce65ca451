#include "model/RulesClock.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "model/EasyPrefs.h"
#include "model/SettingsLayout.h"
#include "model/SettingsStream.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <optional>

namespace {
constexpr qint64 kSecondsPerDay = 86400;

std::optional<qint64> asSeconds(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The settings file's preferences as stored, read before the pass reads
// the rest. A damaged file gives what came before the damage.
QList<SettingsLayout::Preference> storedPreferences()
{
    QList<SettingsLayout::Preference> found;
    QFile file(SystemPaths::resolve(SystemPaths::settingsFile));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    SettingsReader reader(file.readAll());
    struct PreferencesRead {};
    try {
        SettingsLayout::readFile(
            reader, [&](const QString& name, const QString& value) { found.append({name, value}); },
            [](const QString&) { throw PreferencesRead{}; });
    } catch (...) {
        // The users are read by the pass itself; a damage is its to report.
    }
    return found;
}

std::optional<ClockSource::Zone> storedZone()
{
    std::optional<QString> name;
    std::optional<qint64> offset;
    // The first entry of a name counts, as in the store.
    for (const SettingsLayout::Preference& entry : storedPreferences()) {
        if (!name && TextCompare::same(entry.name, PrefKeys::rulesTimeZone.name))
            name = entry.value;
        else if (!offset && TextCompare::same(entry.name, PrefKeys::rulesUTCOffset.name))
            offset = asSeconds(entry.value).value_or(0);
    }
    if (!name || !offset)
        return std::nullopt;
    return ClockSource::Zone{*name, *offset};
}

QString described(const ClockSource::Zone& zone)
{
    const qint64 minutes = qAbs(zone.utcOffset) / 60;
    return StringStuff::Quote(zone.name)
        + QStringLiteral(" (UTC%1%2:%3)")
              .arg(zone.utcOffset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void store(const ClockSource::Zone& zone)
{
    EasyPrefs::SetPrefString(PrefKeys::rulesTimeZone.name, zone.name);
    EasyPrefs::SetPrefString(PrefKeys::rulesUTCOffset.name, QString::number(zone.utcOffset));
}

void setNoted(const QString& text)
{
    if (EasyPrefs::GetPrefString(PrefKeys::refusedTimeZone.name, QString()) != text)
        EasyPrefs::SetPrefString(PrefKeys::refusedTimeZone.name, text);
}

// The real moment now stands for, by the zone in force.
LocalDateTime utcOf(const LocalDateTime& now) { return now.addSeconds(-Clock::source().zone().utcOffset); }

// The real moment the day of now ends.
LocalDateTime endOfDayOf(const LocalDateTime& now)
{
    const qint64 passed = now.hour() * 3600 + now.minute() * 60 + now.second();
    return utcOf(now).addSeconds(kSecondsPerDay - passed);
}

std::optional<LocalDateTime> storedDayEnd()
{
    const auto seconds = asSeconds(EasyPrefs::GetPrefString(PrefKeys::dayEndsUTC.name, QString()));
    if (!seconds)
        return std::nullopt;
    return LocalDateTime::fromStoredSeconds(static_cast<double>(*seconds));
}

// A day's end more than two days ahead was kept under a clock set back
// since: it is not waited for.
bool tooFarAhead(const LocalDateTime& end, const LocalDateTime& now) { return end > utcOf(now).addSeconds(2 * kSecondsPerDay); }
}  // namespace

RulesClock::RulesClock(ClockSource& machine) : m_machine(machine), m_rules(machine.zone())
{
    const std::optional<Zone> stored = storedZone();
    // A zone without a name cannot tell its own changes from another zone's.
    if (!stored || *stored == m_rules || (!stored->name.isEmpty() && stored->name == m_rules.name))
        return;
    m_rules = *stored;
    m_refused = true;
}

LocalDateTime RulesClock::now() const { return m_machine.utc().addSeconds(m_rules.utcOffset); }

void RulesClock::keepInPreferences() const
{
    store(m_rules);
    if (!m_refused) {
        setNoted(QString());
        return;
    }
    const QString machine = described(m_machine.zone());
    if (EasyPrefs::GetPrefString(PrefKeys::refusedTimeZone.name, QString()) == machine)
        return;
    App::DebugLog(QStringLiteral("The time zone is now %1, set by no administrator: the rules keep %2 until the settings are saved.")
                      .arg(machine, described(m_rules)));
    setNoted(machine);
}

namespace RulesZone {
void stampAdministratorsZone()
{
    store(Clock::source().zone());
    setNoted(QString());
}

bool newDayMayBegin(const LocalDateTime& now)
{
    const std::optional<LocalDateTime> end = storedDayEnd();
    return !end || tooFarAhead(*end, now) || utcOf(now) >= *end || *end == endOfDayOf(now);
}

void noteDayBegun(const LocalDateTime& now)
{
    const std::optional<LocalDateTime> end = storedDayEnd();
    const LocalDateTime ends = endOfDayOf(now);
    if (!end || ends > *end || tooFarAhead(*end, now))
        EasyPrefs::SetPrefString(PrefKeys::dayEndsUTC.name, QString::number(ends.totalSeconds()));
}
}  // namespace RulesZone
