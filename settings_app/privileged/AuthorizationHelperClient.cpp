#include "settings_app/privileged/AuthorizationHelperClient.h"

#include "settings_app/privileged/PromptWatcher.h"

#include <QEventLoop>
#include <QPointer>
#include <cstdio>

namespace {
using AuthorizationHelperProtocol::Status;

// The helper's end states give it a few seconds to notice its input closed.
constexpr int kEndWaitMs = 5000;
// Enough for the prompt's reason; a chatty launcher cannot grow it further.
constexpr qsizetype kKeptErrorBytes = 8192;
// A cancelled prompt gets this long to end on SIGTERM before it is killed.
constexpr int kCancelWaitMs = 2000;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
}  // namespace

AuthorizationHelperClient::~AuthorizationHelperClient() { stop(); }

bool AuthorizationHelperClient::start(const QStringList& launcher, PromptWatcher* watcher)
{
    m_startFailure = {};
    if (launcher.isEmpty())
        return false;
    // Prompt and tool messages still go where the application's own go; the
    // prompt's are read on the way, for the reason when it fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!m_errorsPassedOn) {
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { takeErrorOutput(); });
        m_errorsPassedOn = true;
    }
    m_keepingErrors = true;
    m_process.start(launcher.first(), launcher.mid(1));
    if (!m_process.waitForStarted(-1)) {
        m_keepingErrors = false;
        return false;
    }
    m_startFailure.launched = true;
    // The administrator may take any time to answer the prompt.
    if (watcher && !awaitPrompt(*watcher)) {
        stop();
        takeErrorOutput();
        m_keepingErrors = false;
        m_startFailure.cancelled = true;
        return false;
    }
    const auto ready = readResponse();
    if (ready && ready->status == Status::Ready) {
        m_keepingErrors = false;
        m_startFailure = {};
        return true;
    }
    stop();
    takeErrorOutput();
    m_keepingErrors = false;
    m_startFailure.crashed = m_process.exitStatus() == QProcess::CrashExit;
    m_startFailure.exitCode = m_process.exitCode();
    return false;
}

bool AuthorizationHelperClient::awaitPrompt(PromptWatcher& watcher)
{
    QEventLoop loop;
    bool cancelled = false;
    const auto settled = [this] { return m_process.bytesAvailable() > 0 || m_process.state() == QProcess::NotRunning; };
    const QMetaObject::Connection said = QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (settled())
            loop.quit();
    });
    const QMetaObject::Connection ended =
        QObject::connect(&m_process, &QProcess::finished, &loop, [&] { loop.quit(); });
    // The prompt (pkexec) still runs as its caller, so it can be ended from
    // here; once the helper runs as root, closing its input ends it.
    watcher.asking(PromptPlace::describe(), [&] {
        cancelled = true;
        m_process.terminate();
        loop.quit();
    });
    if (!settled())
        loop.exec();
    watcher.answered();
    QObject::disconnect(said);
    QObject::disconnect(ended);
    // The loop also ends when the application quits meanwhile: that gives up too.
    if (!cancelled && !settled()) {
        cancelled = true;
        m_process.terminate();
    }
    if (cancelled && !m_process.waitForFinished(kCancelWaitMs))
        m_process.kill();
    return !cancelled;
}

void AuthorizationHelperClient::takeErrorOutput()
{
    const QByteArray text = m_process.readAllStandardError();
    if (text.isEmpty())
        return;
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
    if (m_keepingErrors)
        m_startFailure.errorOutput += text.left(kKeptErrorBytes - m_startFailure.errorOutput.size());
}

std::optional<AuthorizationHelperProtocol::Response> AuthorizationHelperClient::run(const QString& tool, const QStringList& arguments)
{
    if (!isRunning())
        return std::nullopt;
    std::vector<std::string> words{utf8(tool)};
    for (const QString& argument : arguments)
        words.push_back(utf8(argument));
    const std::string request = AuthorizationHelperProtocol::encodeRequest(words);
    if (m_process.write(request.data(), static_cast<qint64>(request.size())) != static_cast<qint64>(request.size()))
        return std::nullopt;
    while (m_process.bytesToWrite() > 0) {
        if (!m_process.waitForBytesWritten(-1))
            return std::nullopt;
    }
    return readResponse();
}

std::optional<AuthorizationHelperProtocol::Response> AuthorizationHelperClient::readResponse()
{
    const auto readExactly = [this](char* buffer, std::size_t count) {
        while (m_process.bytesAvailable() < static_cast<qint64>(count)) {
            if (!m_process.waitForReadyRead(-1))
                return false;
        }
        return m_process.read(buffer, static_cast<qint64>(count)) == static_cast<qint64>(count);
    };
    return AuthorizationHelperProtocol::readResponse(readExactly);
}

void AuthorizationHelperClient::stop()
{
    if (!isRunning())
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kEndWaitMs)) {
        // A helper running as the superuser cannot be killed from here; one
        // that does not end is left to notice its closed input.
        m_process.kill();
        m_process.waitForFinished(kEndWaitMs);
    }
}
