// The Linux host reading a passwd database of 1,000 and 10,000 accounts below
// a root folder (fgetpwent, the shadow file's names, AccountsService's
// folders; every tenth account has an icon): the standard accounts alone, and
// with the "niutil -list" and every "niutil -read" text a pass asks for.
#include "linux_host/AccountDatabase.h"
#include "linux_host/AccountRecordText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// A file that cannot be opened is left unwritten, with no error.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

// Builds etc/passwd, shadow, group and login.defs under a temporary folder, with root and daemon
// ahead of the generated accounts.
class PasswdRoot {
public:
    explicit PasswdRoot(int accounts)
    {
        const QString root = m_folder.path();
        QDir().mkpath(root + QStringLiteral("/etc"));
        QDir().mkpath(root + QStringLiteral("/var/lib/AccountsService/icons"));
        QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
        QByteArray shadow = "root:*:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n";
        // The sudo group holds user01000, the first generated account.
        QByteArray group = "root:x:0:\nsudo:x:27:user01000\n";
        for (int i = 0; i < accounts; ++i) {
            // Five-digit names from uid 1000 up: i = 0 gives user01000 with uid 1000, i = 9000
            // gives user10000.
            const QByteArray name = QStringLiteral("user%1").arg(1000 + i, 5, 10, QLatin1Char('0')).toUtf8();
            const QByteArray uid = QByteArray::number(1000 + i);
            passwd += name + ":x:" + uid + ':' + uid + ':' + name + " Example,Room " + uid + ",,:/home/" + name + ":/bin/bash\n";
            shadow += name + ":$6$salt$somehashofthisaccount:19000:0:99999:7:::\n";
            group += name + ":x:" + uid + ":\n";
            // Accounts 0, 10, 20 and so on get an icon file holding the bytes "png", so 1000
            // accounts have 100 icons.
            if (i % 10 == 0)
                writeFile(root + QStringLiteral("/var/lib/AccountsService/icons/") + QString::fromUtf8(name), "png");
        }
        writeFile(root + QStringLiteral("/etc/passwd"), passwd);
        writeFile(root + QStringLiteral("/etc/shadow"), shadow);
        writeFile(root + QStringLiteral("/etc/group"), group);
        // The uid range starts at 1000, where the generated accounts start and above root's 0 and
        // daemon's 1; the count check expects exactly the generated accounts.
        writeFile(root + QStringLiteral("/etc/login.defs"), "UID_MIN 1000\nUID_MAX 60000\n");
    }

    LinuxHostConfig config() const { return LinuxHostConfig::below(m_folder.path()); }

private:
    QTemporaryDir m_folder;
};

void perAccount(benchmark::State& state)
{
    // Iterations times accounts as an inverted rate reports seconds per account: 1000 accounts
    // over 50 iterations in 2 s gives 40 µs.
    state.counters["per_account"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LinuxStandardAccounts(benchmark::State& state)
{
    const PasswdRoot root(int(state.range(0)));
    const AccountDatabase database(root.config());
    for (auto _ : state) {
        const QList<LinuxAccount> accounts = database.standardAccounts();
        // The run goes on but is marked failed when the count differs from the accounts written.
        if (accounts.size() != state.range(0))
            state.SkipWithError("wrong number of accounts");
        benchmark::DoNotOptimize(accounts);
    }
    perAccount(state);
}

void BM_LinuxListingAndEveryRecord(benchmark::State& state)
{
    const PasswdRoot root(int(state.range(0)));
    const AccountDatabase database(root.config());
    for (auto _ : state) {
        const QList<LinuxAccount> accounts = database.standardAccounts();
        // Each iteration builds the listing, every account's record and the admin group text into
        // one string, as one pass's answers.
        QString text = AccountRecordText::list(accounts);
        for (const LinuxAccount& account : accounts)
            text += AccountRecordText::read(account, {}, false);
        text += AccountRecordText::adminGroup(database.adminMembers());
        benchmark::DoNotOptimize(text);
    }
    perAccount(state);
}
}  // namespace

BENCHMARK(BM_LinuxStandardAccounts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinuxListingAndEveryRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
