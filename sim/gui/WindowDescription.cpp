/*
 * Turns a window into text lines that tests compare. A header line gives the window's class,
 * quoted title and content size; after it comes one line per control found by walking the visible
 * child widgets in order. Each known control kind adds its texts, ranges and checked or disabled
 * marks, and pictures shrink to short pixel hashes, so fonts and positions never enter the record.
 * A widget of no known kind counts as a container, and its children are described in its place.
 */
#include "sim/gui/WindowDescription.h"

#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/NameCaption.h"
#include "settings_app/controls/UserBox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSlider>

namespace {
const QString kPictureLine = QStringLiteral("picture ");

// The hash covers the size as 'WxH' and then each row's pixels in ARGB32, so the source format
// does not matter, and images with the same bytes but shapes 2x3 and 3x2 still differ. Taking
// width times four bytes per row leaves out any row padding.
QString imageHash(const QImage& image)
{
    if (image.isNull())
        return QStringLiteral("none");
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    pixels.append(QByteArray::number(plain.width()) + 'x' + QByteArray::number(plain.height()));
    for (int y = 0; y < plain.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(plain.constScanLine(y)), plain.width() * 4);
    return WindowDescription::shortHash(pixels);
}

// Newlines become spaces, so every control stays on one line of the description.
QString quoted(const QString& text) { return QLatin1Char('"') + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"'); }

// Gives ' checked' and then ' disabled' as they apply, or an empty string for an enabled,
// unchecked control.
QString states(const QWidget* widget, bool checked = false)
{
    QString marks;
    if (checked)
        marks += QStringLiteral(" checked");
    if (!widget->isEnabled())
        marks += QStringLiteral(" disabled");
    return marks;
}

// One line per control that shows something, in the window's own order;
// false for a plain container, whose children are described instead.
bool describeControl(const QWidget* widget, QStringList& lines)
{
    // The branches below are tried in order and the first matching cast wins, so a widget that is
    // several of these kinds is described by the earliest one.
    const QString kind = QString::fromLatin1(widget->metaObject()->className());
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        QStringList menus;
        // Only visible menus are listed, joined by '|'.
        for (const QAction* menu : bar->actions())
            if (menu->isVisible())
                menus << menu->text();
        lines << kind + QLatin1Char(' ') + menus.join(QLatin1Char('|'));
    } else if (const auto* caption = qobject_cast<const NameCaption*>(widget)) {
        lines << kind + QLatin1Char(' ') + quoted(caption->name()) + states(widget);
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QPixmap picture = label->pixmap();
        // A label that shows a pixmap is recorded by the picture's hash instead of its text.
        lines << kind + QLatin1Char(' ') + (picture.isNull() ? quoted(label->text()) : kPictureLine + imageHash(picture.toImage()))
                 + states(widget);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        lines << kind + QLatin1Char(' ') + quoted(button->text()) + states(widget, button->isChecked());
    } else if (const auto* popup = qobject_cast<const QComboBox*>(widget)) {
        QStringList entries;
        for (int i = 0; i < popup->count(); ++i)
            entries << popup->itemText(i);
        lines << kind + QLatin1Char(' ') + quoted(popup->currentText()) + QStringLiteral(" of ") + entries.join(QLatin1Char('|'))
                     + states(widget);
    } else if (const auto* field = qobject_cast<const QAbstractSpinBox*>(widget)) {
        lines << kind + QLatin1Char(' ') + quoted(field->text()) + states(widget);
    } else if (const auto* slider = qobject_cast<const QSlider*>(widget)) {
        // E.g. a slider at 5 in a range of 0 to 10 gives its class name followed by '5 of 0..10'.
        lines << kind + QStringLiteral(" %1 of %2..%3").arg(slider->value()).arg(slider->minimum()).arg(slider->maximum())
                     + states(widget);
    } else if (const auto* list = qobject_cast<const UserBox*>(widget)) {
        lines << kind;
        // Each row gets its own line, indented two spaces under the list; a row past the end of
        // userPictures hashes as 'none'.
        for (int row = 0; row < list->count(); ++row)
            lines << QStringLiteral("  row ") + quoted(list->item(row)->text()) + QLatin1Char(' ') + kPictureLine
                         + imageHash(row < list->userPictures.size() ? list->userPictures[row] : QImage())
                         + (list->item(row)->isSelected() ? QStringLiteral(" selected") : QString());
    } else if (const auto* padlock = qobject_cast<const AuthenticateButton*>(widget)) {
        lines << kind + QLatin1Char(' ') + padlock->picstate + QLatin1Char('_') + padlock->mousestate;
    } else if (kind == QLatin1String("PopupArrow")) {
        lines << kind + states(widget);
    } else {
        // Returning false makes describeChildren descend into this widget.
        return false;
    }
    return true;
}

void describeChildren(const QWidget* window, const QWidget* parent, QStringList& lines)
{
    // Only direct children are taken, so the walk recurses only through widgets that
    // describeControl did not claim; the children of a described control are never listed.
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Separate windows and widgets hidden within this window are skipped, together with
        // everything beneath them.
        if (child->isWindow() || !child->isVisibleTo(window))
            continue;
        if (!describeControl(child, lines))
            describeChildren(window, child, lines);
    }
}

}  // namespace

namespace WindowDescription {
QStringList describe(const QWidget* window)
{
    // A main window's menu bar height comes from its font: the content's size is fixed.
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QSize size = main && main->centralWidget() ? main->centralWidget()->size() : window->size();
    // The first line has the form CLASS "TITLE" WIDTHxHEIGHT, and the control lines follow it.
    QStringList lines{QStringLiteral("%1 %2 %3x%4")
                          .arg(QString::fromLatin1(window->metaObject()->className()), quoted(window->windowTitle()))
                          .arg(size.width())
                          .arg(size.height())};
    describeChildren(window, window, lines);
    return lines;
}

QString shortHash(const QByteArray& bytes)
{
    // Sixteen hex digits keep 64 bits of the digest.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}
}  // namespace WindowDescription
