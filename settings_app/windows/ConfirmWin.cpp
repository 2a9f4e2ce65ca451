/*
 * Implements a modal save / don't save / cancel question. Ask() runs the single instance modally
 * and reads Choice, which the three buttons' Action signals set. It then deletes the window, so
 * the next Ask starts with Choice back at Cancel. Escape and the close box go through reject() to
 * the Cancel button.
 */
#include "settings_app/windows/ConfirmWin.h"

#include "settings_app/controls/ModalButton.h"

#include <QLabel>
#include <QPointer>
#include <QStyle>

ConfirmWin* ConfirmWin::instance()
{
    static QPointer<ConfirmWin> window;
    if (!window)
        window = new ConfirmWin;
    return window;
}

int ConfirmWin::Ask()
{
    // Closing ends this window's life: the next question starts afresh.
    const QPointer<ConfirmWin> window = instance();
    window->exec();
    // The window may have been destroyed during exec; the guarded pointer then reads null and the
    // answer is Cancel.
    if (!window)
        return Cancel;
    const int choice = window->Choice;
    // Deleting here clears the static pointer in instance(), so a new window is built next time.
    delete window.data();
    return choice;
}

ConfirmWin::ConfirmWin()
{
    setWindowTitle(QStringLiteral("Save Changes..."));
    setFixedSize(282, 97);

    auto* Canvas1 = new QLabel(this);
    Canvas1->setGeometry(10, 9, 32, 32);
    Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Canvas1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));

    auto* StaticText1 = new QLabel(QStringLiteral("Would you like to save the changes you've made?"), this);
    StaticText1->setGeometry(56, 9, 200, 42);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setWordWrap(true);

    NoButton = new ModalButton(QStringLiteral("Don't Save"), this);
    NoButton->setGeometry(10, 62, 87, 20);
    CancelButton = new ModalButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(123, 62, 70, 20);
    YesButton = new ModalButton(QStringLiteral("Save"), this);
    YesButton->setGeometry(199, 62, 70, 20);
    YesButton->setDefault(true);

    // Each button only records its answer; what ends exec is up to the buttons.
    connect(NoButton, &ModalButton::Action, this, [this] { Choice = DontSave; });
    connect(CancelButton, &ModalButton::Action, this, [this] { Choice = Cancel; });
    connect(YesButton, &ModalButton::Action, this, [this] { Choice = Save; });
}

void ConfirmWin::reject()
{
    // A hidden dialog ignores reject; a visible one answers as if Cancel were pressed.
    if (isVisible())
        CancelButton->click();
}
