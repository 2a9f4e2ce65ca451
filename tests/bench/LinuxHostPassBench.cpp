// The Linux host answering one agent pass's requests with 1,000 and 10,000
// accounts in a passwd below a root folder: the listing, every account's
// record, the administrators, sw_vers and the questions about who is at the
// machine (logind unreachable here, so the login window is in front). None
// of it starts a process: only locks, unlocks and crontabs do.
#include "linux_host/LinuxHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

void BM_LinuxHostPass(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\n";
    QByteArray shadow = "root:*:19000:0:99999:7:::\n";
    QByteArray group = "root:x:0:\nsudo:x:27:user01000\n";
    for (int i = 0; i < state.range(0); ++i) {
        const QByteArray name = QStringLiteral("user%1").arg(1000 + i, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray uid = QByteArray::number(1000 + i);
        passwd += name + ":x:" + uid + ':' + uid + ':' + name + " Example:/home/" + name + ":/bin/bash\n";
        shadow += name + ":$6$salt$somehashofthisaccount:19000:0:99999:7:::\n";
        group += name + ":x:" + uid + ":\n";
    }
    writeFile(root + QStringLiteral("/etc/passwd"), passwd);
    writeFile(root + QStringLiteral("/etc/shadow"), shadow);
    writeFile(root + QStringLiteral("/etc/group"), group);
    writeFile(root + QStringLiteral("/etc/login.defs"), "UID_MIN 1000\nUID_MAX 60000\n");

    LinuxHostConfig config = LinuxHostConfig::below(root);
    config.systemBusAddress = QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus");
    config.procFolder = root + QStringLiteral("/proc");
    LinuxHost host(config);
    // Something kept for one account, as after a lock or a stored hint.
    host.answer(Request::Shell{Request::CreateProperty{QStringLiteral("user01001"), QStringLiteral("hint"), {QStringLiteral("x")}}});

    qint64 bytes = 0;
    for (auto _ : state) {
        QString text = host.answer(Request::Shell{Request::ListAccounts{}});
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            bytes += host.answer(Request::Shell{Request::ReadAccount{line.section(QLatin1Char(' '), -1)}}).size();
        for (const Request::Shell& request :
             {Request::Shell{Request::SystemVersion{}}, Request::Shell{Request::ReadAdminGroup{}},
              Request::Shell{Request::LoginWindowOwners{}}, Request::Shell{Request::Ask{Request::Question::FrontApplicationPath}},
              Request::Shell{Request::ProcessList{}}})
            bytes += host.answer(request).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["per_account"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_LinuxHostPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
