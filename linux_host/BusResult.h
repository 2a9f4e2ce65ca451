#pragma once

#include <QString>
#include <optional>
#include <utility>

// What a call to one of the machine's services gave: a value, or one line the
// caller can log saying why there is none. Failures are values, never
// exceptions, so that a missing service costs one log line and not the pass.
template <typename T>
class BusResult {
public:
    static BusResult success(T value) { return BusResult(std::move(value), QString()); }
    static BusResult failure(const QString& error) { return BusResult(std::nullopt, error); }

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    const QString& error() const { return m_error; }

private:
    BusResult(std::optional<T> value, QString error) : m_value(std::move(value)), m_error(std::move(error)) {}
    std::optional<T> m_value;
    QString m_error;
};

// The same for a call that gives nothing back.
class BusStatus {
public:
    static BusStatus success() { return BusStatus(QString()); }
    static BusStatus failure(const QString& error) { return BusStatus(error.isEmpty() ? QStringLiteral("failed") : error); }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    explicit BusStatus(QString error) : m_error(std::move(error)) {}
    QString m_error;
};
