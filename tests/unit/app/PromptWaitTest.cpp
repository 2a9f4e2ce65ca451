// The administrator prompt's wait runs the event loop: timers fire while a
// fake pkexec (a script, never the real one) asks, the watcher can cancel it,
// and each way the prompt ends is told apart.
#include "settings_app/privileged/HelperLaunchProblem.h"
#include "settings_app/privileged/PromptWatcher.h"
#include "settings_app/privileged/SystemAuthorizationServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
const QString kHelper = QStringLiteral(NIGHTFOLD_STARTUP_DIR "/../nightfold-authorization-helper");

// A stand-in for pkexec that records its process id, then does body.
QString fakePrompt(const QTemporaryDir& folder, const QByteArray& body)
{
    const QString path = folder.filePath(QStringLiteral("pkexec"));
    QFile script(path);
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    script.write("#!/bin/sh\necho $$ > \"" + folder.filePath(QStringLiteral("pid")).toUtf8() + "\"\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool stillRunning(const QTemporaryDir& folder)
{
    QFile file(folder.filePath(QStringLiteral("pid")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == 0;
}

class RecordingWatcher : public PromptWatcher {
public:
    void asking(const QString& where, std::function<void()> cancel) override
    {
        ++askings;
        this->where = where;
        this->cancel = std::move(cancel);
    }
    void answered() override
    {
        ++answers;
        cancel = nullptr;
    }
    int askings = 0;
    int answers = 0;
    QString where;
    std::function<void()> cancel;
};
}  // namespace

TEST(PromptWaitTest, WhilePkexecAsksTheEventLoopRunsAndEachEndIsToldApart)
{
    using Kind = HelperLaunchProblem::Kind;
    struct Case {
        const char* prompt;  // the fake pkexec's body, after it has waited
        bool cancelAfterTicks;
        std::optional<Kind> problem;
        bool ran;
    };
    const Case cases[] = {
        // The administrator cancels in our window: the prompt ends, no alert.
        {"exec sleep 30", true, std::nullopt, false},
        // Dismissed in the desktop's dialog.
        {"sleep 0.3; exit 126", false, std::nullopt, false},
        // A wrong password: not a missing package.
        {"sleep 0.3; echo 'Error executing command as another user: Not authorized' >&2; echo >&2;"
         " echo 'This incident has been reported.' >&2; exit 127",
         false, Kind::Refused, false},
        // Answered: the helper runs.
        {"sleep 0.3; exec \"$@\"", false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        QTemporaryDir folder;
        SystemAuthorizationServices services({fakePrompt(folder, c.prompt), kHelper}, false);
        RecordingWatcher watcher;
        services.setPromptWatcher(&watcher);
        std::vector<HelperLaunchProblem> alerts;
        services.setProblemReporter([&](const HelperLaunchProblem& problem) { alerts.push_back(problem); });

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (c.cancelAfterTicks && ticks == 3 && watcher.cancel) {
                EXPECT_TRUE(stillRunning(folder));
                watcher.cancel();
            }
        });
        ticker.start(20);
        const bool ran = services.newShell()->Run("/bin/echo", true, {"Yeehaw!"});
        ticker.stop();

        EXPECT_EQ(ran, c.ran);
        EXPECT_GE(ticks, 3) << "the window's timers stopped while the prompt asked";
        EXPECT_EQ(watcher.askings, 1);
        EXPECT_EQ(watcher.answers, 1);
        EXPECT_TRUE(watcher.where.contains(QStringLiteral("password window"))) << watcher.where.toStdString();
        EXPECT_FALSE(stillRunning(folder)) << "the prompt outlived its wait";
        ASSERT_EQ(alerts.size(), c.problem ? 1u : 0u);
        if (c.problem) {
            EXPECT_EQ(alerts[0].kind, *c.problem);
            EXPECT_FALSE(alerts[0].remedy.contains(QStringLiteral("reinstall"))) << alerts[0].remedy.toStdString();
        }
    }
}
