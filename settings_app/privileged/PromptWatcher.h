#pragma once

#include <QString>
#include <functional>

// Told while the administrator prompt waits for a password, so the
// application can show that it is asked (and where), stay alive, and let the
// administrator give up. Without one the wait blocks the calling thread.
class PromptWatcher {
public:
    virtual ~PromptWatcher() = default;
    // The prompt is waiting; where: where the password is asked, in words.
    // cancel ends the prompt; the start then fails as cancelled, without an alert.
    virtual void asking(const QString& where, std::function<void()> cancel) = 0;
    // The prompt has ended, answered or not.
    virtual void answered() = 0;
};

namespace PromptPlace {
// Where pkexec asks: the desktop's polkit agent; without one, the terminal
// this program was started from, if it has one.
QString describe();
}  // namespace PromptPlace
