/*
 * Shows warnings and keeps the countdown as notifications on the session bus of the user in front.
 * open works out from loginState who is in front, then either reads a warning's text from the
 * warning application's script or starts a countdown. saveCountdown records the countdown as
 * countdown.json in the host folder. At most once per clock minute, tickCountdown reads that file
 * back and replaces the notification with the minutes left. It deletes the file when time is up,
 * or when the login window or another user is in front. Both warnings and countdown reach the
 * session through notifyUser, which first checks the account against the uid.
 */
#include "linux_host/LinuxHost.h"
#include "linux_host/HostFolder.h"

#include "linux_host/FrontSession.h"
#include "linux_host/HostPlaces.h"
#include "linux_host/UserNotifier.h"
#include "model/EasyPrefs.h"
#include "model/PrefKeys.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

// Warnings and the countdown, as notifications in the user's own session.
namespace {
using HostPlaces::isPlainPath;

// The title used for the countdown, and for a warning whose script gives no title.
const QString kSummary = QStringLiteral("Nightfold");

// A value of a shell script's NAME="VALUE" line.
QString scriptValue(const QString& script, const QString& name)
{
    // Matches one whole line of the form NAME="VALUE", where the value holds no quotes; for name
    // title and the line title="Time is up" it captures Time is up. With no such line the capture
    // is empty.
    const QRegularExpression line(QStringLiteral("^") + name + QStringLiteral("=\"([^\"]*)\"$"),
                                  QRegularExpression::MultilineOption);
    return line.match(script).captured(1);
}

QString minutesText(qint64 minutes)
{
    // 1 gets the singular. Zero and negatives never reach here: open clamps to at least 1, and
    // tickCountdown stops before reaching 0.
    return minutes == 1 ? QStringLiteral("1 minute left on this computer.")
                        : QStringLiteral("%1 minutes left on this computer.").arg(minutes);
}
}  // namespace

std::optional<uint> LinuxHost::notifyUser(const QString& user, uint uid, const QString& summary, const QString& body,
                                          uint replacesId, bool critical)
{
    const auto account = m_accounts.account(user);
    // The account must still have the uid the caller saw in the session, and a user-bus lookup
    // must be configured, before anything is sent.
    if (!account || account->uid != uid || !m_config.userSessionBus) {
        log(QStringLiteral("No notification for %1: the account does not match its session").arg(user));
        return std::nullopt;
    }
    UserNotification notification;
    notification.summary = summary;
    notification.body = body;
    notification.replacesId = replacesId;
    notification.critical = critical;
    // In the desktop notification protocol, 0 means a critical warning never expires on its own,
    // while -1 leaves the timeout to the notification server.
    notification.expireTimeoutMs = critical ? 0 : -1;
    // The notifier gets the bus address for a uid through the config each time it needs one.
    UserNotifier notifier([this](uid_t id) { return m_config.userSessionBus(id); }, m_config.notifyTimeLimitMs);
    const BusResult<uint32_t> shown = notifier.notify(account->uid, account->gid, notification);
    if (!shown.ok()) {
        log(QStringLiteral("%1 was not shown the notification: %2").arg(user, shown.error()));
        return std::nullopt;
    }
    // The id lets a caller replace this same notification later through replacesId.
    return shown.value();
}

QString LinuxHost::open(const QString& path)
{
    // The path must be a plain system path whose real file exists below the root; otherwise the
    // answer is the missing-file text.
    if (!isPlainPath(path) || !QFileInfo::exists(realPath(path)))
        return QStringLiteral("The file %1 does not exist.\n").arg(path);
    const auto state = loginState();
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    // When the login window is in front, nothing is shown, yet the answer stays empty, as for a
    // successful open.
    if (front.loginWindow) {
        log(QStringLiteral("Nothing shown: nobody is in front (%1)").arg(front.reason));
        return QString();
    }
    if (path == SystemPaths::warningApplication) {
        const QString script = realPath(path + QStringLiteral("/Contents/MacOS/NightfoldWarning"));
        QFile file(script);
        // Only the first 64 KiB of the script are read; a script that cannot be opened gives empty
        // text and so no warning.
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(65536)) : QString();
        const QString title = scriptValue(text, QStringLiteral("title"));
        const QString message = scriptValue(text, QStringLiteral("message"));
        if (message.isEmpty()) {
            log(QStringLiteral("No warning shown: its text cannot be read from ") + script);
            return QString();
        }
        // Warnings are critical and replace nothing; an empty title falls back to kSummary.
        notifyUser(front.user, front.uid, title.isEmpty() ? kSummary : title, message, 0, true);
        return QString();
    }
    // Any other application is the settings application coming up for the countdown.
    const qint64 minutes = qMax(1, EasyPrefs::GetPrefNumber(PrefKeys::countMinutes));
    // The time is taken before notifying. For example, with now at 1000 s and 5 minutes, endsAt =
    // 960 + 300 = 1260, the start of minute 21. If the notification failed, nothing is saved and
    // no countdown runs.
    const qint64 now = Clock::now().totalSeconds();
    const auto id = notifyUser(front.user, front.uid, kSummary, minutesText(minutes), 0, false);
    // The rules end on a whole minute: the one this pass's minute began, plus
    // the countdown; cron starts a pass some seconds into its minute.
    if (id)
        saveCountdown(Countdown{front.user, front.uid, now / 60 * 60 + minutes * 60, now, *id});
    return QString();
}

QString LinuxHost::countdownFile() const { return m_config.hostFolder + QStringLiteral("/countdown.json"); }

std::optional<LinuxHost::Countdown> LinuxHost::countdown() const
{
    QFile file(countdownFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 4096 bytes are parsed. A file that is missing, unparseable or has no string
    // user means no countdown; the numbers come back from JSON doubles and are truncated.
    const QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    if (!object.value(QStringLiteral("user")).isString())
        return std::nullopt;
    return Countdown{object.value(QStringLiteral("user")).toString(),
                     static_cast<uint>(object.value(QStringLiteral("uid")).toDouble()),
                     static_cast<qint64>(object.value(QStringLiteral("endsAt")).toDouble()),
                     static_cast<qint64>(object.value(QStringLiteral("shownAt")).toDouble()),
                     static_cast<uint>(object.value(QStringLiteral("id")).toDouble())};
}

void LinuxHost::saveCountdown(const std::optional<Countdown>& countdown) const
{
    // No countdown deletes the file, which is how tickCountdown ends one.
    if (!countdown) {
        QFile::remove(countdownFile());
        return;
    }
    // If the host folder cannot be made, nothing is written and any older file stays.
    if (!HostFolder::make(m_config.hostFolder))
        return;
    const QJsonObject object{{QStringLiteral("user"), countdown->user},
                             {QStringLiteral("uid"), double(countdown->uid)},
                             {QStringLiteral("endsAt"), double(countdown->endsAt)},
                             {QStringLiteral("shownAt"), double(countdown->shownAt)},
                             {QStringLiteral("id"), double(countdown->notificationId)}};
    // QSaveFile writes to a temporary file and renames it on commit, so countdown() never reads
    // half a file; only the owner may read or write it.
    QSaveFile file(countdownFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Once a minute the countdown's notification is replaced with the time left;
// it ends with the time, or when its user is no longer in front.
void LinuxHost::tickCountdown()
{
    const qint64 now = Clock::now().totalSeconds();
    // m_countdownMinute makes further calls within the same clock minute do nothing; its start
    // value of -1 lets the first call through.
    if (now / 60 == m_countdownMinute)
        return;
    m_countdownMinute = now / 60;
    auto running = countdown();
    if (!running)
        return;
    // Nothing is replaced in the minute the notification was last shown, which includes the minute
    // open started it.
    if (now / 60 == running->shownAt / 60)
        return;
    // Minutes left, rounded up. With endsAt 1260: now 1150 gives (110 + 59) / 60 = 2, now 1201
    // gives 1, and now 1260 gives 0, which ends the countdown.
    const qint64 left = (running->endsAt - now + 59) / 60;
    // logind is asked only while time remains.
    const auto state = left > 0 ? loginState() : std::nullopt;
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    if (left <= 0 || front.loginWindow || front.user != running->user) {
        saveCountdown(std::nullopt);
        return;
    }
    // shownAt moves on even if this notification failed. When no new id comes back, the old one is
    // kept for the next replacement.
    const auto id = notifyUser(running->user, running->uid, kSummary, minutesText(left), running->notificationId, false);
    running->shownAt = now;
    if (id)
        running->notificationId = *id;
    saveCountdown(running);
}

