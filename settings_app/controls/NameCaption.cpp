/*
 * Keeps the full name apart from the shown text, and re-elides it whenever the name, the width or
 * the font changes.
 */
#include "settings_app/controls/NameCaption.h"

#include <QEvent>
#include <QFontMetrics>

NameCaption::NameCaption(const QString& name, QWidget* parent) : QLabel(parent) { setName(name); }

void NameCaption::setName(const QString& name)
{
    m_name = name;
    fit();
}

void NameCaption::fit()
{
    const QString shown = fontMetrics().elidedText(m_name, Qt::ElideRight, contentsRect().width());
    setText(shown);
    // An empty tool tip removes it, so a name that fits has none.
    setToolTip(shown == m_name ? QString() : m_name);
}

void NameCaption::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void NameCaption::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}
