#pragma once

#include "base/LocalDateTime.h"
#include "model/SettingsFile.h"
#include "model/SettingsStream.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// The layout of /etc/nightfold.conf, in one place: every routine that reads,
// writes or skips a part of the file follows these descriptions. The
// encodings (number, text, flag, byte) are SettingsStream's.
//
//   the file         prefCount (number), then that many entries: name (text),
//                    value (text); userCount (number), then that many user records
//   a user record    userRecord below
//   a schedule       scheduleRecord below
namespace SettingsLayout {

// A schedule record (Schedule::Load and Save), field by field in file order.
// Io gets each field with its encoding: text, flag, number, or moment (a
// date-time as stored seconds, written as 0 while the flag beside it is off).
template <class Io, class Record>
void scheduleRecord(Io& io, Record& schedule)
{
    io.text(schedule.Action);
    io.flag(schedule.Enabled);
    io.flag(schedule.Modified);
    io.flag(schedule.forceLock);
    io.flag(schedule.NightfoldOn);
    io.moment(schedule.Nightfold, schedule.NightfoldOn);
    io.flag(schedule.UptimeOn);
    io.moment(schedule.Uptime, schedule.UptimeOn);
    io.moment(schedule.Today, schedule.Modified);  // the day a custom schedule was saved
    io.flag(schedule.MaxOn);
    io.number(schedule.MaxUsage);
}

// A user record (NightfoldUser::Load and Save) after the account name: the
// day's usage, then the three schedules.
template <class Io, class Record>
void usage(Io& io, Record& user)
{
    io.integer(user.activeMinutes);
    io.byte(user.activeDay);
}

template <class Io, class Record>
void schedules(Io& io, Record& user)
{
    io.schedule(user.Today);
    io.schedule(user.Weekdays);
    io.schedule(user.Weekends);
}

template <class Io, class Record>
void userRecordAfterName(Io& io, Record& user)
{
    usage(io, user);
    schedules(io, user);
}

template <class Io, class Record>
void userRecord(Io& io, Record& user)
{
    io.text(user.Name);
    userRecordAfterName(io, user);
}

// The shortest daily limit the settings window offers: half an hour.
inline constexpr double kLowestLimitHours = 0.5;

// Reads each field into the record as it comes, so what was read before a
// damage stays read. A Schedule object reads itself (Schedule::Load).
//
// The record's one number is the daily limit in hours and its one integer
// the minutes counted today. A value no save writes is read toward the safe
// side and noted as damage (the file is kept aside): a limit that is not a
// finite number reads as the shortest limit, not as none; minutes that are
// negative or not a number read as none counted, never as a credit of time.
class FieldReader {
public:
    explicit FieldReader(SettingsReader& stream) : m_stream(stream) {}
    void text(QString& value) { value = m_stream.readText(); }
    void flag(bool& value) { value = m_stream.readFlag(); }
    void number(double& value)
    {
        value = m_stream.readNumber();
        if (!std::isfinite(value)) {
            m_stream.noteRepair(QStringLiteral("a daily limit of %1 hours").arg(value));
            value = kLowestLimitHours;
        }
    }
    void integer(int& value)
    {
        const double stored = m_stream.readNumber();
        if (std::isnan(stored) || stored < 0) {
            m_stream.noteRepair(QStringLiteral("%1 minutes counted").arg(stored));
            value = 0;
            return;
        }
        value = clampToInt(stored);
    }
    void byte(int& value) { value = m_stream.readByte(); }
    void moment(LocalDateTime& value, bool) { value = LocalDateTime::fromStoredSeconds(m_stream.readNumber()); }
    template <class Schedule>
    void schedule(std::shared_ptr<Schedule>& schedule) { schedule->Load(m_stream); }
    template <class Record>
    void schedule(Record& record) { scheduleRecord(*this, record); }

private:
    SettingsReader& m_stream;
};

// Writes as the file has always been written: texts and flags through
// Methods.WriteString and Methods.WriteBoolean (each with its handler),
// numbers and bytes straight to the stream. A Schedule writes itself.
class FieldWriter {
public:
    explicit FieldWriter(SettingsWriter& stream) : m_stream(stream) {}
    void text(const QString& value) { Methods::WriteString(m_stream, value); }
    void flag(bool value) { Methods::WriteBoolean(m_stream, value); }
    void number(double value) { m_stream.writeNumber(value); }
    void integer(int value) { m_stream.writeNumber(value); }
    void byte(int value) { m_stream.writeByte(static_cast<quint8>(std::clamp(value, 0, 255))); }
    void moment(const LocalDateTime& value, bool on) { m_stream.writeNumber(on ? value.storedSeconds() : 0.0); }
    template <class Schedule>
    void schedule(const std::shared_ptr<Schedule>& schedule) { schedule->Save(m_stream); }

private:
    SettingsWriter& m_stream;
};

// The file's contents as plain values, for whoever only looks at them.
struct ScheduleRecord {
    QString Action;
    bool Enabled = false;
    bool Modified = false;
    bool forceLock = false;
    bool NightfoldOn = false;
    LocalDateTime Nightfold;
    bool UptimeOn = false;
    LocalDateTime Uptime;
    LocalDateTime Today;
    bool MaxOn = false;
    double MaxUsage = 0;
};

struct UserRecord {
    QString Name;
    int activeMinutes = 0;
    int activeDay = 0;
    ScheduleRecord Today;
    ScheduleRecord Weekdays;
    ScheduleRecord Weekends;
};

struct Preference {
    QString name;
    QString value;
};

struct Contents {
    QList<Preference> preferences;
    QList<UserRecord> users;
};

// The whole file in order: each entry to onPreference as it is read; each
// user record's name to onUser, which reads or skips the rest of the record
// (userRecordAfterName). Raises DamagedFileError where the file is damaged.
void readFile(SettingsReader& reader, const std::function<void(const QString& name, const QString& value)>& onPreference,
              const std::function<void(const QString& name)>& onUser);
// The whole file into contents; raises DamagedFileError where it is damaged,
// what came before staying in contents.
void readContents(SettingsReader& reader, Contents& contents);
// The whole file: the entries (preference(i) for i from 0), then each user
// record as writeUser(i) writes it.
void writeFile(SettingsWriter& writer, int preferenceCount, const std::function<Preference(int index)>& preference,
               int userCount, const std::function<void(int index)>& writeUser);
}  // namespace SettingsLayout
