#pragma once

#include <QAbstractSpinBox>
#include <QTime>
#include <functional>

// A time-of-day entry: hours and minutes, seconds hidden. Whatever is typed
// that reads as a time becomes that time (TypedTime); anything else is
// refused with a beep when the typing ends (Return, Tab, leaving the field)
// and the time from before it stays. The first key typed into a field
// replaces what it shows, wherever the cursor stands; the arrow keys, the
// wheel and the arrow buttons step the hours or the minutes, whichever the
// cursor is in.
class TimeField : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit TimeField(QWidget* parent = nullptr);

    void setHourMinute(int hour, int minute);
    QTime time() const { return m_time; }
    int hour() const { return m_time.hour(); }
    int minute() const { return m_time.minute(); }

    void stepBy(int steps) override;

    // Asked before a typed or stepped time becomes the value: a time it
    // refuses is refused when the typing ends or at once for a step (beep,
    // NotAccepted, the time from before stays). Times set from code are not
    // asked.
    void setAcceptor(std::function<bool(QTime)> accepts) { m_accepts = std::move(accepts); }

signals:
    // Raised for every change, typed or set from code.
    void ValueChanged();
    // Typing was refused: a key that cannot be part of a time, or an entry
    // that did not read as one. The field has beeped.
    void Refused();
    // A time that reads well was refused by the acceptor (after Refused).
    void NotAccepted();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void typed(const QString& text);
    // The end of typing: the typed time stands, or the one from before.
    void finishTyping();
    void refuse();
    bool accepted(QTime time) const { return !m_accepts || m_accepts(time); }
    // Shows time and makes it the field's value.
    void showTime(QTime time);
    void setTime(QTime time);

    QTime m_time{0, 0};
    // The time when typing began; a refused entry goes back to it.
    QTime m_beforeTyping{0, 0};
    bool m_typing = false;
    std::function<bool(QTime)> m_accepts;
};
