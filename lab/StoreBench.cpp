/*
 * Measures how many agent passes one shared store sustains. It starts a private PostgreSQL with
 * TLS and creates the schema and four machine accounts. For plain connections and then for TLS
 * verify-full, it runs four client threads for a fixed time, each sending the agent's report
 * statement over a new connection per pass. It prints the measured rate and the CPU cost per pass,
 * counting server and client together. Both are compared with what 500 machines reporting once a
 * minute need.
 */
#include "lab/StoreBench.h"

#include "lab/PrivatePostgres.h"
#include "share/ShareAdmin.h"
#include "share/StoreConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {
constexpr int kClients = 4;  // machines reporting at once
// 500 machines reporting once a minute need 500/60, about 8.3 passes a second.
constexpr double kNeededFor500 = 500.0 / 60.0;

// The agent's statement, as SharedPass sends it.
const char kPass[] =
    "SELECT o.others, r.revision, CASE WHEN r.revision > $5::bigint THEN r.body END "
    "FROM (SELECT nightfold.report($1::date, $2::text[], $3::integer[], $4::integer[]) AS others) o "
    "LEFT JOIN nightfold.rules r ON r.id = 1";

// CPU seconds the server has used, its ended backends included.
double serverCpuSeconds(qint64 pid)
{
    // The text is cut after the last ')' so that a command name containing spaces cannot shift the
    // fields. After the cut, index 0 is the state field, so indexes 11 to 14 are utime, stime,
    // cutime and cstime, in clock ticks. An unreadable file gives 0.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    double ticks = 0;
    for (int i : {11, 12, 13, 14})  // utime, stime, cutime, cstime
        ticks += fields.value(i).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // RUSAGE_SELF covers every thread of this process, so the client threads' CPU time is
    // included.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts one thread per connection line, each running passes back to back for the given seconds.
// Successes and failures are counted in shared atomics. The rate is successes divided by the
// nominal seconds.
double passesPerSecond(const QStringList& lines, int seconds, int& failures, long& total)
{
    std::atomic<long> passes{0};
    std::atomic<long> failed{0};
    std::vector<std::thread> clients;
    for (const QString& line : lines) {
        clients.emplace_back([&, line] {
            QElapsedTimer clock;
            clock.start();
            int minute = 0;
            while (clock.elapsed() < seconds * 1000) {
                StoreConnection::Error error;
                const auto store = StoreConnection::open(line, error);
                // A pass fails when the connection cannot open or the statement returns an error.
                // The minute moves on every pass and wraps at 1440, so successive passes report
                // different minutes.
                const bool ok = store
                    && !store->exec(QString::fromLatin1(kPass), {"2026-12-09", "{bob,carol}", QByteArray("{") + QByteArray::number(minute % 1440) + ",0}",
                                                                 "{0,0}", "0"})
                            .error;
                ++minute;
                (ok ? passes : failed)++;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    failures = int(failed);
    total = passes;
    return double(passes) / seconds;
}
}  // namespace

namespace StoreBench {
int run(QTextStream& out, QTextStream& err, int secondsEach)
{
    PrivatePostgres server;
    // TLS is enabled before the only start, because start adds the TLS options only when they are
    // already set.
    QString why = server.enableTls();
    if (why.isEmpty())
        why = server.start();
    if (!why.isEmpty()) {
        err << "nightfold-lab: " << why << '\n';
        return 2;
    }
    const QString admin = server.adminLine();
    ShareAdmin::Outcome step = ShareAdmin::init(admin);
    if (step.ok) {
        StoreConnection::Error error;
        if (const auto store = StoreConnection::open(admin, error))
            store->run(QStringLiteral("INSERT INTO nightfold.meta VALUES ('fixed_day', '2026-12-09')"));
    }
    QStringList plain;
    QStringList tls;
    // The loop stops at the first failed addMachine. Each connection line is used twice: once with
    // TLS off, and once verified against the server's own certificate.
    for (int i = 0; i < kClients && step.ok; ++i) {
        step = ShareAdmin::addMachine(admin, QStringLiteral("bench-%1").arg(i));
        plain << step.lines.value(0) + QStringLiteral(" sslmode=disable");
        tls << step.lines.value(0) + QStringLiteral(" sslmode=verify-full sslrootcert=") + server.caFile();
    }
    if (!step.ok) {
        err << "nightfold-lab: " << step.why << '\n';
        return 2;
    }
    out << "One PostgreSQL 15 on this machine (" << std::thread::hardware_concurrency() << " cores), " << kClients
        << " machines reporting at once, a new connection per pass:\n";
    for (const auto& [name, lines] : {std::pair{QStringLiteral("without TLS"), plain}, std::pair{QStringLiteral("TLS verify-full"), tls}}) {
        int failures = 0;
        long total = 0;
        // CPU is sampled before and after each run, counting the server and this process. Dividing
        // by at least 1 means a run with no passes does not divide by zero.
        const double cpuBefore = serverCpuSeconds(server.pid()) + ownCpuSeconds();
        const double rate = passesPerSecond(lines, secondsEach, failures, total);
        // CPU per pass, server and client together: what an idle machine's cores would take.
        const double cpuPerPass = (serverCpuSeconds(server.pid()) + ownCpuSeconds() - cpuBefore) / double(std::max(1L, total));
        // The estimate divides the number of cores by the CPU per pass. For example, 8 cores at 4
        // ms a pass give 2000 passes a second, 240 times the 8.3 needed.
        const double idleRate = cpuPerPass > 0 ? std::thread::hardware_concurrency() / cpuPerPass : 0;
        out << QStringLiteral("  %1: %2 passes/s measured (%3x what 500 machines need, %4/s); %5 ms CPU a pass, "
                              "so about %6 passes/s (%7x) on idle cores%8\n")
                   .arg(name.leftJustified(16))
                   .arg(rate, 0, 'f', 1)
                   .arg(rate / kNeededFor500, 0, 'f', 1)
                   .arg(kNeededFor500, 0, 'f', 1)
                   .arg(cpuPerPass * 1000, 0, 'f', 1)
                   .arg(idleRate, 0, 'f', 0)
                   .arg(idleRate / kNeededFor500, 0, 'f', 0)
                   .arg(failures ? QStringLiteral(", %1 failed").arg(failures) : QString());
        out.flush();
    }
    return 0;
}
}  // namespace StoreBench
