/*
 * Runs a throwaway PostgreSQL cluster in a QTemporaryDir for the lab programs. The first call to
 * start writes the password file, makes the data folder, runs initdb and picks a free loopback
 * port. Every call to start then forks the postmaster with its output appended to server.log and
 * polls until an admin connection succeeds. stop, freeze and thaw signal the remembered pid, while
 * backup and restore copy the data folder with the server stopped and then start it again. start
 * adds TLS options only when enableTls has already run. As root, every server command runs through
 * setpriv as the unprivileged user, and the files the server needs are chowned to that user.
 */
#include "lab/PrivatePostgres.h"

#include "share/StoreConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
constexpr uid_t kNobody = 65534;

// Binds a loopback socket to port 0 and reads back the port the kernel chose. The socket is closed
// before the server binds, and 0 comes back when binding fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool asRoot() { return ::geteuid() == 0; }

// The server's user: nobody when we are root (initdb refuses root), else us.
QStringList asServerUser(const QStringList& command)
{
    QStringList prefix;
    if (asRoot())
        prefix << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
               << QStringLiteral("--clear-groups") << QStringLiteral("--pdeathsig=KILL") << QStringLiteral("--");
    return prefix + command;
}

// A failed chown is only reported on stderr, and the caller goes on.
void giveToServerUser(const QString& path)
{
    if (asRoot() && ::chown(QFile::encodeName(path).constData(), kNobody, 65534) != 0)
        perror("chown");
}
}  // namespace

// Opens the temporary folder to others, so a server running as another user can reach the files
// inside.
PrivatePostgres::PrivatePostgres() { ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755); }

PrivatePostgres::~PrivatePostgres() { stop(); }

// Runs a command to completion, for up to two minutes, with its two output channels merged. On a
// timeout, a crash or a nonzero exit, it answers with the command line and its output.
QString PrivatePostgres::runAsServerUser(const QStringList& command)
{
    const QStringList full = asServerUser(command);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(full.first(), full.mid(1));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return full.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll());
    return {};
}

QString PrivatePostgres::start()
{
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // Only the first successful start initialises the cluster. Later starts, after stop, backup or
    // restore, reuse the data folder and the same port.
    if (!m_initialised) {
        // initdb reads the superuser's password from this file, so the file must exist and belong
        // to the server user before initdb runs.
        const QString passwordFile = m_folder.filePath(QStringLiteral("pw"));
        QFile pw(passwordFile);
        if (!pw.open(QIODevice::WriteOnly) || pw.write(m_password.toUtf8() + "\n") < 0)
            return QStringLiteral("cannot write ") + passwordFile;
        pw.close();
        giveToServerUser(passwordFile);
        QDir().mkpath(data);
        giveToServerUser(data);
        const QString why = runAsServerUser({kBin + QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                                             QStringLiteral("postgres"), QStringLiteral("--auth=scram-sha-256"),
                                             QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                                             QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
        if (!why.isEmpty())
            return why;
        m_initialised = true;
        // The port is chosen once and kept, so connection lines made earlier still work after a
        // restart.
        m_port = freePort();
    }
    const QString log = m_folder.filePath(QStringLiteral("server.log"));
    QStringList tls;
    if (m_tls)
        tls << QStringLiteral("-c") << QStringLiteral("ssl=on") << QStringLiteral("-c")
            << QStringLiteral("ssl_cert_file=") + caFile() << QStringLiteral("-c")
            << QStringLiteral("ssl_key_file=") + m_folder.filePath(QStringLiteral("server.key"));
    // The server listens on loopback only, with no Unix socket, durability off for speed and
    // little shared memory. The TLS options are appended last.
    const QStringList command = asServerUser(
        {kBin + QStringLiteral("postgres"), QStringLiteral("-D"), data, QStringLiteral("-p"), QString::number(m_port),
         QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
         QStringLiteral("unix_socket_directories="), QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
         QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
         QStringLiteral("-c"), QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"), QStringLiteral("max_connections=60")}) + tls;
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("cannot fork");
    // The child opens the log in append mode and puts it onto stdout and stderr before exec, so
    // every restart adds to the same server.log. The child exits with 127 when exec fails.
    if (pid == 0) {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // The byte arrays live in their own vector, so the char pointers in argv stay valid until
        // exec.
        std::vector<QByteArray> bytes;
        for (const QString& part : command)
            bytes.push_back(part.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& part : bytes)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    m_pid = pid;
    const QString why = waitUntilReady();
    if (!why.isEmpty()) {
        QFile text(log);
        text.open(QIODevice::ReadOnly);
        // Adds the last 2000 bytes of the server log to the reason.
        return why + QStringLiteral("\n") + QString::fromUtf8(text.readAll().right(2000));
    }
    return {};
}

QString PrivatePostgres::enableTls()
{
    const QString key = m_folder.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), caFile(),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAll());
    ::chmod(QFile::encodeName(key).constData(), 0600);
    giveToServerUser(key);
    giveToServerUser(caFile());
    m_tls = true;
    return {};
}

// Polls every 100 ms for up to a minute. If the child has exited, it is reaped, m_pid is cleared
// and the start counts as failed. A successful admin connection means the server is ready.
QString PrivatePostgres::waitUntilReady()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        int status = 0;
        if (::waitpid(pid_t(m_pid), &status, WNOHANG) == pid_t(m_pid)) {
            m_pid = 0;
            return QStringLiteral("the server ended at start");
        }
        StoreConnection::Error error;
        if (StoreConnection::open(adminLine(), error, 2))
            return {};
        QThread::msleep(100);
    }
    return QStringLiteral("the server did not start within a minute");
}

// Does nothing when no server runs, including when it ended at start. SIGCONT goes first, so a
// frozen server can act on the fast-shutdown SIGINT. The wait then lasts up to 20 s in 20 ms steps
// before SIGKILL and a blocking wait.
void PrivatePostgres::stop()
{
    if (m_pid == 0)
        return;
    ::kill(pid_t(m_pid), SIGCONT);
    ::kill(pid_t(m_pid), SIGINT);  // fast shut-down: sessions ended, no waiting for them
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid_t(m_pid), &status, WNOHANG) == 0) {
        if (clock.elapsed() > 20000) {
            ::kill(pid_t(m_pid), SIGKILL);
            ::waitpid(pid_t(m_pid), &status, 0);
            break;
        }
        QThread::msleep(20);
    }
    m_pid = 0;
}

void PrivatePostgres::freeze()
{
    if (m_pid)
        ::kill(pid_t(m_pid), SIGSTOP);
}

void PrivatePostgres::thaw()
{
    if (m_pid)
        ::kill(pid_t(m_pid), SIGCONT);
}

// The copy is taken while the server is stopped, so its files are not being written. The answer is
// that of the restart.
QString PrivatePostgres::backup()
{
    stop();
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_folder.filePath(QStringLiteral("data")), m_folder.filePath(QStringLiteral("backup"))});
    if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
        return QStringLiteral("cannot copy the data folder");
    return start();
}

QString PrivatePostgres::restore()
{
    stop();
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // The data folder is removed first, so cp -a creates a fresh folder named data instead of
    // copying into the old one.
    QDir(data).removeRecursively();
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_folder.filePath(QStringLiteral("backup")), data});
    if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
        return QStringLiteral("cannot copy the backup back");
    return start();
}

QString PrivatePostgres::adminLine(const QString& dbname) const
{
    // Uses lineAs for the postgres role and appends the requested dbname after it.
    return lineAs(QStringLiteral("postgres"), m_password) + QStringLiteral(" dbname=") + dbname;
}

QString PrivatePostgres::lineAs(const QString& role, const QString& password) const
{
    // Role and password are quoted with StoreConnection::quoteValue. The host is always loopback,
    // and the port is the one chosen at the first start.
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=%2 password=%3")
        .arg(m_port)
        .arg(StoreConnection::quoteValue(role), StoreConnection::quoteValue(password));
}
