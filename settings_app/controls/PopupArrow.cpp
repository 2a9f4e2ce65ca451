/*
 * Paints a downward triangle and turns a left click, or Space, Return or Enter pressed while
 * focused, into MouseDown with a position. Focus changes repaint it, so the highlighted ground
 * follows the focus.
 */
#include "settings_app/controls/PopupArrow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

PopupArrow::PopupArrow(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab only: a click opens the menu and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Choose a user"));
}

void PopupArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    if (hasFocus()) {
        // The arrow is too small for a focus frame around it: its ground shows the focus.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(rect(), 2, 2);
    }
    painter.setPen(Qt::NoPen);
    const QPalette::ColorRole ink = hasFocus() ? QPalette::HighlightedText : QPalette::WindowText;
    painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, ink));
    // The triangle spans the full width, from a quarter down to 85% of the height: at 12 pixels
    // high its top edge lies at y 3 and its tip at y 10.2.
    painter.drawPolygon(QPolygonF({QPointF(0, h * 0.25), QPointF(w, h * 0.25), QPointF(w / 2, h * 0.85)}));
}

void PopupArrow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    emit MouseDown(at.x(), at.y());
}

void PopupArrow::keyPressEvent(QKeyEvent* event)
{
    static const QList<int> opening = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
    // Any modifier but the keypad one passes the key on, so Shift+Space or Ctrl+Return do not open
    // the menu, while the keypad Enter still does.
    if (!opening.contains(event->key()) || event->modifiers() & ~Qt::KeypadModifier)
        return QWidget::keyPressEvent(event);
    event->accept();
    emit MouseDown(width() / 2, height());
}

void PopupArrow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void PopupArrow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
