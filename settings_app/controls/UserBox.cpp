/*
 * Lists one row per user and draws each row through a private delegate: the style paints
 * background, selection and focus, then the picture kept in the box at the row's index, then the
 * name cut to the space right of the indent. The tool tip shows the full name only where the row
 * cuts it.
 */
#include "settings_app/controls/UserBox.h"

#include "model/NightfoldUser.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {
// Draws a row the way the list would, with the user's picture in front of
// the indented name.
class UserRowDelegate : public QStyledItemDelegate {
public:
    explicit UserRowDelegate(UserBox* box) : QStyledItemDelegate(box), m_box(box) {}

    // Rows are as wide as the list: a long name is cut, never scrolled to.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every row reports the same size, matching the uniform item sizes set on the list: 48
        // high and only the indent wide.
        return {UserBox::textIndent, UserBox::rowHeight};
    }

    // The whole name, where the row cuts it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString name = index.data(Qt::DisplayRole).toString();
        // Hides a tool tip left from another row and still returns true, so a name that fits gets
        // no tool tip at all.
        if (shownName(option, name) == name) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), name, view);
        return true;
    }

    static QRect nameRect(const QStyleOptionViewItem& option) { return option.rect.adjusted(UserBox::textIndent, 0, 0, 0); }

    static QString shownName(const QStyleOptionViewItem& option, const QString& name)
    {
        // The same cut serves paint and helpEvent, so the tool tip appears exactly on the rows
        // drawn cut.
        return option.fontMetrics.elidedText(name, Qt::ElideRight, nameRect(option).width());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QWidget* widget = row.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString name = row.text;

        // Background, selection and focus across the whole row; no text yet.
        row.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

        const int r = index.row();
        // A row without a matching picture is drawn with its name only.
        if (r >= 0 && r < m_box->userPictures.size())
            painter->drawImage(row.rect.topLeft() + UserBox::pictureOffset, m_box->userPictures[r]);

        const bool selected = row.state & QStyle::State_Selected;
        // Save and restore keep the font and pen set here from carrying over to the next row.
        painter->save();
        painter->setFont(row.font);
        painter->setPen(row.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(nameRect(row), Qt::AlignLeft | Qt::AlignVCenter, shownName(row, name));
        painter->restore();
    }

private:
    UserBox* m_box;
};
}  // namespace

UserBox::UserBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new UserRowDelegate(this));
}

void UserBox::Load(const QList<std::shared_ptr<NightfoldUser>>& users)
{
    // Starting at 1, row k of an empty box holds users[k+1]; pictures are appended in the same
    // order as the rows. Nothing is cleared first, so a second Load adds to the rows already
    // there.
    for (qsizetype i = 1; i < users.size(); ++i) {
        userPictures.append(users[i]->ScaledPicture());
        addItem(users[i]->RealName);
    }
}

void UserBox::mousePressEvent(QMouseEvent* event)
{
    // Outside every row the press only clears the selection and is not passed on to the list.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        return;
    }
    QListWidget::mousePressEvent(event);
}
