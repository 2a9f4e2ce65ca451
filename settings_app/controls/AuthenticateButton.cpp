/*
 * Draws a lock button from pictures loaded once into pix. Each picture is keyed by a picture state
 * (open, locked, animation) and a mouse state (standard, rollover, pressed or a frame number), and
 * paintEvent joins the two into one key. A mouse click inside the widget, or a Space press and
 * release, runs ActionMethod. ActionMethod asks the owner's Authenticate, CancelChange and Change
 * callbacks in that order, plays the frames and resets the picture and status text. The animation
 * pumps events, so the animating flag keeps the mouse and the keys from starting another round
 * meanwhile.
 */
#include "settings_app/controls/AuthenticateButton.h"

#include "platform/SystemPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QThread>
#include <utility>

namespace {
// Fifteen frames at one per sixtieth of a second: about a quarter of a second in all.
const int frameCount = 15;
const qint64 tickNanoseconds = 1000000000 / 60;
// The part of each picture that is drawn, scaled to the widget's rectangle.
const QRect pictureArea(0, 0, 33, 33);

const QString openingSound = QStringLiteral("lockOpening.aif");
const QString closingSound = QStringLiteral("lockClosing.aif");
// Below the System folder of the system domain, in the system's own notation.
const QString soundFolder = QStringLiteral("Library:Frameworks:SecurityInterface.framework:Versions:A:Resources:");

const QString authenticatingText = QStringLiteral("Authenticating...");
const QString openText = QStringLiteral("Click the lock to prevent further changes.");
const QString closedText = QStringLiteral("Click the lock to make changes.");

// Empty until setPicturesFolder sets it; picturesFolder then falls back to the Resources folder.
QString& picturesFolderOverride()
{
    static QString folder;
    return folder;
}

// When setTickWait has stored a function, waitOneTick calls it instead of waiting.
std::function<void()>& tickWaitOverride()
{
    static std::function<void()> wait;
    return wait;
}

// Two digits, so frame 7 gives "07" in both the picture keys and the file names.
QString twoDigits(int frame)
{
    return QStringLiteral("%1").arg(frame, 2, 10, QLatin1Char('0'));
}

// Decodes by content, so the pictures read whatever their format, TIFF
// included where the platform has a reader for it. The alpha channel is the
// picture's mask.
QImage readPicture(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a null image, which setPicProp leaves out of pix.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QImage::fromData(file.readAll()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// This platform has no player for the system's lock sounds: each one counts as
// a sound that failed to load, and is simply missing.
std::function<void()> loadSound(const QString& path)
{
    Q_UNUSED(path);
    return {};
}
}  // namespace

AuthenticateButton::AuthenticateButton(QWidget* parent) : QWidget(parent)
{
    resize(sizeHint());
    // Strong focus lets Space reach keyPressEvent and shows the focus ring.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Lock"));
    setPictureProps();
    setOriginalPicture();
    setSounds();
}

void AuthenticateButton::setPictureProps()
{
    setPicProp(QStringLiteral("open_standard"), QStringLiteral("Lock_Unlocked State"));
    setPicProp(QStringLiteral("open_rollover"), QStringLiteral("Lock_Unlocked State_Rollover"));
    setPicProp(QStringLiteral("open_pressed"), QStringLiteral("Lock_Unlocked State_Pressed"));
    setPicProp(QStringLiteral("locked_standard"), QStringLiteral("Lock_Locked State"));
    setPicProp(QStringLiteral("locked_rollover"), QStringLiteral("Lock_Locked State_Rollover"));
    setPicProp(QStringLiteral("locked_pressed"), QStringLiteral("Lock_Locked State_Pressed"));
    // Frames 1 to 15 become keys animation_01 to animation_15, read from the files "Lock_Open Anim
    // 01" to "15".
    for (int frame = 1; frame <= frameCount; ++frame)
        setPicProp(QStringLiteral("animation_") + twoDigits(frame), QStringLiteral("Lock_Open Anim ") + twoDigits(frame));
}

void AuthenticateButton::setPicProp(const QString& key, const QString& fileName)
{
    const QImage picture = readPicture(picturesFolder() + QLatin1Char('/') + fileName + QStringLiteral(".tif"));
    // A picture that fails to load leaves no entry, and paintEvent beeps for that state.
    if (!picture.isNull())
        pix.insert(key, picture);
}

void AuthenticateButton::setcurrentpicture(const QString& p, const QString& m)
{
    // An empty argument keeps that half of the key. repaint draws at once instead of waiting for
    // the event loop.
    if (!p.isEmpty())
        picstate = p;
    if (!m.isEmpty())
        mousestate = m;
    repaint();
}

void AuthenticateButton::ActionMethod()
{
    // The owner's answers may run dialogs (and event loops) that close the window.
    const QPointer<AuthenticateButton> alive(this);
    // When locked, shows the authenticating text and paints it now, before Authenticate runs. A
    // missing or failing Authenticate leaves the lock as it was.
    if (!Authenticated) {
        setStatus(authenticatingText);
        repaint();
        if (statusfield)
            statusfield->repaint();
        if (!(Authenticate && Authenticate()) || !alive)
            return;
    }
    // The state flips before CancelChange is asked, so it sees the new value; an answer of true
    // flips it back.
    Authenticated = !Authenticated;
    if (CancelChange && CancelChange(Authenticated)) {
        if (alive)
            Authenticated = !Authenticated;
        return;
    }
    if (!alive)
        return;
    // Each step after a callback or the animation checks alive again, since either may have
    // destroyed the button.
    animate();
    if (!alive)
        return;
    setOriginalPicture();
    // Change gets the state from before the flip, so it is true when the lock has just closed.
    if (Change)
        Change(!Authenticated);
}

bool AuthenticateButton::withinMe(int x, int y) const
{
    // The bounds are strict: a point at x or y of 0, or at the full width or height, counts as
    // outside.
    return x > 0 && x < width() && y > 0 && y < height();
}

void AuthenticateButton::setOriginalPicture()
{
    setcurrentpicture(Authenticated ? QStringLiteral("open") : QStringLiteral("locked"), QStringLiteral("standard"));
    setStatus(Authenticated ? openText : closedText);
}

void AuthenticateButton::animate()
{
    const QPointer<AuthenticateButton> alive(this);
    // Opening plays frames 1 to 15, closing 15 down to 1; when closing, step 3 shows frame 16 - 3
    // = 13.
    const bool opening = Authenticated;
    animating = true;
    for (int step = 1; step <= frameCount; ++step) {
        waitOneTick();
        // Leaves at once if the button was destroyed while events were processed.
        if (!alive)
            return;
        const int frame = opening ? step : frameCount + 1 - step;
        setcurrentpicture(QStringLiteral("animation"), twoDigits(frame));
    }
    playSound(opening ? openingSound : closingSound);
    animating = false;
}

void AuthenticateButton::bind(QObject* control, QLabel* statusText)
{
    // Only a binding addressed to this button takes the label.
    if (control == this)
        statusfield = statusText;
}

void AuthenticateButton::setStatus(const QString& text)
{
    if (statusfield)
        statusfield->setText(text);
}

void AuthenticateButton::playSound(const QString& name)
{
    // A missing sound yields an empty function, which is skipped.
    const auto sound = sounds.value(name);
    if (sound)
        sound();
}

void AuthenticateButton::setSounds()
{
    sounds.clear();
    for (const QString& name : {openingSound, closingSound}) {
        // loadSound always returns an empty function here, so the map stays empty and playSound
        // does nothing.
        if (auto sound = loadSound(lockSoundFile(name)))
            sounds.insert(name, sound);
    }
}

void AuthenticateButton::forceStatus(bool locked)
{
    // Sets the state directly, with no callbacks, animation or sound.
    Authenticated = !locked;
    setOriginalPicture();
}

void AuthenticateButton::setPicturesFolder(const QString& folder)
{
    picturesFolderOverride() = folder;
}

QString AuthenticateButton::picturesFolder()
{
    const QString& folder = picturesFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/Resources") : folder;
}

QString AuthenticateButton::lockSoundFile(const QString& name)
{
    QString path = soundFolder + name;
    path.replace(QLatin1Char(':'), QLatin1Char('/'));
    return SystemPaths::resolve(QStringLiteral("/System/") + path);
}

void AuthenticateButton::setTickWait(std::function<void()> wait)
{
    tickWaitOverride() = std::move(wait);
}

void AuthenticateButton::waitOneTick()
{
    if (const auto& wait = tickWaitOverride()) {
        wait();
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits about 16.7 ms, processing events and sleeping 1 ms at a time, so the window keeps
    // responding during the animation.
    while (waited.nsecsElapsed() < tickNanoseconds) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

void AuthenticateButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // E.g. the open state with rollover looks up "open_rollover", and an animation frame looks up
    // "animation_07".
    const QImage picture = pix.value(picstate + QLatin1Char('_') + mousestate);
    if (picture.isNull()) {
        // A state with no picture beeps and paints nothing.
        QApplication::beep();
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture, pictureArea);
    // The focus ring is drawn over the picture.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void AuthenticateButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();  // keeps the mouse: drag and release follow here
    // During the animation, presses are taken but change nothing.
    if (animating)
        return;
    mousedown = true;
    setcurrentpicture({}, QStringLiteral("pressed"));
}

void AuthenticateButton::mouseMoveEvent(QMouseEvent* event)
{
    // Only a press that began on this button is tracked: it shows pressed while the pointer stays
    // inside, standard outside.
    if (animating || !mousedown)
        return;
    const QPoint at = event->position().toPoint();
    setcurrentpicture({}, withinMe(at.x(), at.y()) ? QStringLiteral("pressed") : QStringLiteral("standard"));
}

void AuthenticateButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (animating)
        return;
    setcurrentpicture({}, QStringLiteral("standard"));
    const QPoint at = event->position().toPoint();
    // A click needs both a press that began here and a release inside the widget.
    const bool clicked = withinMe(at.x(), at.y()) && mousedown;
    mousedown = false;
    if (clicked)
        ActionMethod();
}

void AuthenticateButton::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event);
    // Coming back in with the button still held shows pressed again.
    if (!animating)
        setcurrentpicture({}, mousedown ? QStringLiteral("pressed") : QStringLiteral("rollover"));
}

void AuthenticateButton::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    if (!animating)
        setcurrentpicture({}, QStringLiteral("standard"));
}

void AuthenticateButton::keyPressEvent(QKeyEvent* event)
{
    // Only Space with no modifiers works the lock; other keys go to the base class.
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    event->accept();
    // Auto-repeat is ignored, so a held Space counts as one press.
    if (animating || event->isAutoRepeat())
        return;
    m_spaceDown = true;
    setcurrentpicture({}, QStringLiteral("pressed"));
}

void AuthenticateButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space)
        return QWidget::keyReleaseEvent(event);
    event->accept();
    // Outside the animation, std::exchange clears the flag and tells whether Space was pressed
    // here; a release without that press does nothing.
    if (animating || event->isAutoRepeat() || !std::exchange(m_spaceDown, false))
        return;
    setcurrentpicture({}, QStringLiteral("standard"));
    ActionMethod();
}

void AuthenticateButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so that the focus ring appears.
    update();
}

void AuthenticateButton::focusOutEvent(QFocusEvent* event)
{
    // A Space held while the focus left presses nothing.
    if (std::exchange(m_spaceDown, false) && !animating)
        setcurrentpicture({}, QStringLiteral("standard"));
    QWidget::focusOutEvent(event);
    // Repaints so that the focus ring goes away.
    update();
}
