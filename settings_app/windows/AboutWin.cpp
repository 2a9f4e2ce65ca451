/*
 * Builds a fixed-size about window with the icon, name, version, a notice and credits that scroll
 * upward inside a clipping child widget. One timer drives the scroll. It first waits
 * restingPeriod, then ticks every creepingPeriod and moves each credit label up one pixel per
 * tick. Once scrolledPixels passes lastCreepingPixel, it moves the labels back down by that count
 * and rests again. The window deletes itself on close, so instance() builds a fresh one on the
 * next call.
 */
#include "settings_app/windows/AboutWin.h"

#include "settings_app/windows/SystemFonts.h"

#include "settings_app/controls/VersionStatic.h"
#include "settings_app/windows/AppPictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
// Milliseconds before the first creep and between one cycle's jump back and the next creep.
const int restingPeriod = 5000;
// Milliseconds between one-pixel steps while creeping.
const int creepingPeriod = 30;
// Steps run while scrolledPixels is 0 through 350, so each cycle creeps 351 pixels.
const int lastCreepingPixel = 350;

// Centred, word-wrapped label placed at geometry in parent's coordinates; the parent owns it.
QLabel* staticText(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// The 128 x 128 icon and its mask, drawn at 64 x 64. The mask is black where
// the icon shows, so its inverse is the alpha.
QImage iconPicture()
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    // Starts transparent, so a missing icon yields a blank 64 x 64 picture.
    picture.fill(Qt::transparent);
    const QImage icon = AppPictures::icon();
    const QImage mask = AppPictures::mask();
    if (icon.isNull())
        return picture;
    {
        // The scope ends the painter before setAlphaChannel changes the image it was painting on.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture.rect(), icon);
    }
    if (!mask.isNull()) {
        // The mask is scaled to 64 x 64 and converted to grayscale so it can serve as the alpha
        // channel.
        QImage alpha = mask.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_Grayscale8);
        alpha.invertPixels();
        picture.setAlphaChannel(alpha);
    }
    return picture;
}
}  // namespace

AboutWin* AboutWin::instance()
{
    // The pointer goes null when the window deletes itself on close.
    static QPointer<AboutWin> window;
    if (!window)
        window = new AboutWin;
    return window;
}

AboutWin::AboutWin() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Nightfold"));
    setFixedSize(235, 231);
    // Centres on the primary screen; for example, a screen 1920 wide gives x = 960 - 117 = 843.
    // Without a screen the window stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().width() / 2 - width() / 2, screen->geometry().height() / 2 - height() / 2);

    Canvas1 = new QLabel(this);
    Canvas1->setGeometry(44, 9, 64, 64);
    Canvas1->setPixmap(QPixmap::fromImage(iconPicture()));

    UserCaption = new QLabel(QStringLiteral("Nightfold"), this);
    UserCaption->setGeometry(114, 25, 76, 20);
    UserCaption->setFont(SystemFonts::smallSystem());
    ActionCaption = new VersionStatic(this);
    ActionCaption->setGeometry(114, 41, 270, 19);
    ActionCaption->setFont(SystemFonts::smallSystem());

    StaticText5 = staticText(QStringLiteral("\u00A9 2026 The Nightfold Team. All rights reserved."), this, {-1, 87, 237, 30});
    StaticText5->setFont(SystemFonts::smallSystem());

    // The credits sit on their own canvas, which clips them as they creep up.
    Credits = new QWidget(this);
    // Labels that move outside this canvas are clipped, and the window's 231-pixel height clips it
    // further.
    Credits->setGeometry(-5, 121, 250, 511);
    const QStringList credits = {
        QStringLiteral("Design and programming"), QStringLiteral("The Nightfold Team"),
        QStringLiteral("Padlock and icon artwork"), QStringLiteral("Drawn for Nightfold"),
        QStringLiteral("With thanks to"), QStringLiteral("every family who tried it out"),
    };
    // Window y positions; the loop subtracts the canvas offset, so 131 becomes 10 inside Credits
    // and x -1 becomes 4.
    const int tops[] = {131, 154, 178, 201, 226, 249};
    for (int i = 0; i < credits.size(); ++i)
        staticText(credits[i], Credits, {-1 - Credits->x(), tops[i] - Credits->y(), 237, 20});

    scrollTimer = new QTimer(this);
    connect(scrollTimer, &QTimer::timeout, this, &AboutWin::scrollTimer_Action);
    // The first tick comes after restingPeriod; the handler then shortens the interval.
    scrollTimer->start(restingPeriod);
}

void AboutWin::scrollTimer_Action()
{
    // Only the first tick after a rest changes the interval.
    if (scrollTimer->interval() > creepingPeriod)
        scrollTimer->setInterval(creepingPeriod);
    if (scrolledPixels <= lastCreepingPixel) {
        scrollCredits(-1);
        ++scrolledPixels;
    } else {
        // After 351 steps of -1, scrolledPixels is 351, so this move puts every label back where
        // it started.
        scrollCredits(scrolledPixels);
        scrolledPixels = 0;
        scrollTimer->setInterval(restingPeriod);
    }
    Credits->update();
}

void AboutWin::scrollCredits(int dy)
{
    // Direct children only, which are the credit labels.
    for (QWidget* text : Credits->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        text->move(text->x(), text->y() + dy);
}

void AboutWin::mousePressEvent(QMouseEvent* event)
{
    // childAt is null only over bare window background; clicks on a label or anywhere over the
    // credits canvas keep the window open.
    if (!childAt(event->position().toPoint()))
        close();
}
