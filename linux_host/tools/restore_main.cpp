// nightfold-restore: gives back every account Nightfold locked, exactly as it
// was, from the host's own records. Run as root by the package's removal (and
// by an administrator who wants every lock of ours lifted at once). Accounts
// without a record of ours (the administrator's own locks) are left alone.
//
//     nightfold-restore [--root DIR]
//
// --root: a machine whose files live below DIR (etc/shadow, var/lib/nightfold).
// Prints one line per account; status 0 when every restore succeeded, 1 when
// one failed, 2 on a bad argument.
#include "linux_host/HostStore.h"
#include "linux_host/LinuxHostConfig.h"
#include "linux_host/ShadowLock.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {
void say(FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    LinuxHostConfig config = LinuxHostConfig::real();
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--root") && !arguments[1].isEmpty()) {
        config = LinuxHostConfig::below(arguments[1]);
    } else if (!arguments.isEmpty()) {
        say(stderr, QStringLiteral("usage: nightfold-restore [--root DIR]"));
        return 2;
    }

    HostStore store(config);
    ShadowLock locks(config, store);
    bool allRestored = true;
    for (const ShadowLock::Result& result : locks.restoreEverything()) {
        say(result.ok() ? stdout : stderr, result.message);
        allRestored = allRestored && result.ok();
    }
    for (const QString& notice : store.takeNotices())
        say(stderr, notice);
    return allRestored ? 0 : 1;
}
