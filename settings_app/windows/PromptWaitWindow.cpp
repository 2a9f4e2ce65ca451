/*
 * Shows a modal window saying a password is awaited while the administrator prompt runs. The
 * window is created at once but opened only after a delay, 400 ms by default, so a prompt answered
 * sooner never shows it. asking replaces any earlier window. answered drops the cancel callback,
 * then hides and deletes the window.
 */
#include "settings_app/windows/PromptWaitWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
int g_showDelay = 400;
}  // namespace

PromptWaitWindow::~PromptWaitWindow() { answered(); }

void PromptWaitWindow::setShowDelay(int milliseconds) { g_showDelay = milliseconds; }

void PromptWaitWindow::asking(const QString& where, std::function<void()> cancel)
{
    // Drops any previous window and callback before the new one is built.
    answered();
    m_cancel = std::move(cancel);
    auto* window = new QDialog(QApplication::activeWindow());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Nightfold"));
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window);
    auto* text = new QLabel(QStringLiteral("Nightfold is waiting for an administrator's password.\n") + where, window);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, window);
    layout->addWidget(buttons);
    // Cancel, Escape and closing the window all give up the prompt.
    QObject::connect(window, &QDialog::rejected, window, [this] {
        // std::exchange clears m_cancel before the callback runs, so it runs at most once, and not
        // at all after answered has cleared it.
        if (const auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    m_window = window;
    // The timer is a child of the window, so deleting the window in answered also removes the
    // pending open.
    m_showTimer = new QTimer(window);
    m_showTimer->setSingleShot(true);
    QObject::connect(m_showTimer, &QTimer::timeout, window, &QDialog::open);
    m_showTimer->start(g_showDelay);
}

void PromptWaitWindow::answered()
{
    m_cancel = nullptr;
    if (QDialog* window = m_window) {
        m_window = nullptr;
        window->hide();
        window->deleteLater();
    }
}
