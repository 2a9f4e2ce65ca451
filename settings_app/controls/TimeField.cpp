#include "settings_app/controls/TimeField.h"

#include "settings_app/app/TypedTime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

TimeField::TimeField(QWidget* parent) : QAbstractSpinBox(parent)
{
    QFont systemFont = font();
    systemFont.setPixelSize(13);
    setFont(systemFont);
    lineEdit()->setText(TypedTime::shown(m_time));
    connect(lineEdit(), &QLineEdit::textEdited, this, &TimeField::typed);
    connect(this, &QAbstractSpinBox::editingFinished, this, &TimeField::finishTyping);
}

void TimeField::setHourMinute(int hour, int minute)
{
    m_typing = false;
    showTime(QTime(hour, minute));
}

void TimeField::showTime(QTime time)
{
    m_beforeTyping = time;
    lineEdit()->setText(TypedTime::shown(time));
    setTime(time);
}

void TimeField::setTime(QTime time)
{
    if (time == m_time)
        return;
    m_time = time;
    emit ValueChanged();
}

// Every edit that reads as a time takes effect at once, so that the window
// knows of the change even if the typing never ends in Return or Tab.
void TimeField::typed(const QString& text)
{
    if (!m_typing) {
        m_typing = true;
        m_beforeTyping = m_time;
    }
    // A time the acceptor refuses does not take effect, even for a moment.
    if (const auto time = TypedTime::read(text); time && accepted(*time))
        setTime(*time);
}

void TimeField::finishTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    const auto time = TypedTime::read(lineEdit()->text());
    if (!time) {
        refuse();
        showTime(m_beforeTyping);
        return;
    }
    if (!accepted(*time)) {
        refuse();
        showTime(m_beforeTyping);
        emit NotAccepted();
        return;
    }
    showTime(*time);
}

void TimeField::refuse()
{
    QApplication::beep();
    emit Refused();
}

QValidator::State TimeField::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    // Never Acceptable: the spin box's own value handling stays out, and the
    // text is read when the typing ends.
    if (TypedTime::mayBecomeTime(input))
        return QValidator::Intermediate;
    const_cast<TimeField*>(this)->refuse();
    return QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TimeField::stepEnabled() const
{
    return isReadOnly() ? StepNone : StepUpEnabled | StepDownEnabled;
}

void TimeField::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typing = !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // A new entry replaces the shown time, wherever the cursor stands.
    if (typing && !m_typing)
        lineEdit()->selectAll();
    QAbstractSpinBox::keyPressEvent(event);
}

void TimeField::stepBy(int steps)
{
    finishTyping();
    const QString text = lineEdit()->text();
    const int separator = static_cast<int>(text.indexOf(QLatin1Char(':')));
    const bool hours = lineEdit()->cursorPosition() <= separator;
    const int hour = hours ? ((m_time.hour() + steps) % 24 + 24) % 24 : m_time.hour();
    const int minute = hours ? m_time.minute() : ((m_time.minute() + steps) % 60 + 60) % 60;
    if (accepted(QTime(hour, minute))) {
        showTime(QTime(hour, minute));
    } else {
        refuse();
        emit NotAccepted();
    }
    // The stepped part stays selected, ready for the next step.
    const QString shown = lineEdit()->text();
    const int newSeparator = static_cast<int>(shown.indexOf(QLatin1Char(':')));
    if (hours)
        lineEdit()->setSelection(0, newSeparator);
    else
        lineEdit()->setSelection(newSeparator + 1, static_cast<int>(shown.size()) - newSeparator - 1);
}
