// Runs a fuzz target once over every file of its seed corpus: the regression
// test of the normal build, which has no libFuzzer. Each input runs in a child
// process, so one that breaks a promise (and aborts) does not hide the others:
// every failing input is named, and the run fails if any did.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// Whether the input ran to its end in a child of its own. The child exits
// normally, so a sanitizer's leak check still runs there.
bool runsCleanly(const QByteArray& bytes)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        std::exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        } else {
            files.append(path);
        }
    }
    files.sort();
    if (files.isEmpty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 1;
    }
    QStringList failed;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        std::fprintf(stderr, "%s\n", qPrintable(QFileInfo(path).fileName()));
        if (!runsCleanly(file.readAll()))
            failed.append(QFileInfo(path).fileName());
    }
    std::fprintf(stderr, "%lld inputs ran\n", static_cast<long long>(files.size()));
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "%lld failed: %s\n", static_cast<long long>(failed.size()), qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}
