/*
 * Picks the sentence that tells the administrator where the password will be asked, depending on
 * whether this process has a controlling terminal.
 */
#include "settings_app/privileged/PromptWatcher.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
// The controlling terminal's name, which pkexec's own prompt opens; empty without one.
QString controllingTerminal()
{
    // Opening /dev/tty succeeds only when there is a controlling terminal. After that, the name of
    // a standard stream that is a terminal is preferred, and /dev/tty is used when none of the
    // three streams is one.
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return QString();
    ::close(terminal);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (const char* name = ::isatty(fd) ? ::ttyname(fd) : nullptr)
            return QString::fromLocal8Bit(name);
    }
    return QStringLiteral("/dev/tty");
}
}  // namespace

QString PromptPlace::describe()
{
    const QString terminal = controllingTerminal();
    if (terminal.isEmpty())
        return QStringLiteral("Enter it in the password window your desktop shows.");
    return QStringLiteral("Enter it in the password window your desktop shows or, if none appears, in the terminal "
                          "Nightfold was started from (%1).")
        .arg(terminal);
}
