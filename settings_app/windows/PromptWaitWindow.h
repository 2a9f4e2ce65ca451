#pragma once

#include "settings_app/privileged/PromptWatcher.h"

#include <QPointer>
#include <functional>

#include <QDialog>
#include <QTimer>

// While the administrator prompt waits for a password: a small window says
// that a password is asked and where, with a Cancel button that ends the
// prompt. It is modal to the application, so nothing else is started
// meanwhile, and the windows behind it go on redrawing and counting down.
// It appears after a short delay, so a prompt that fails at once (no agent)
// only shows its alert.
class PromptWaitWindow : public PromptWatcher {
public:
    PromptWaitWindow() = default;
    ~PromptWaitWindow() override;

    void asking(const QString& where, std::function<void()> cancel) override;
    void answered() override;

    // How long a prompt waits before the window shows (tests: 0).
    static void setShowDelay(int milliseconds);
    // The open window, if any (tests).
    QDialog* window() const { return m_window; }

private:
    QPointer<QDialog> m_window;
    QPointer<QTimer> m_showTimer;
    std::function<void()> m_cancel;
};
