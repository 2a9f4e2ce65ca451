// While a fake pkexec (a script, never the real one) asks for the password,
// the waiting window says so, the event loop goes on, and its Cancel ends
// the prompt without an alert.
#include "settings_app/privileged/HelperLaunchProblem.h"
#include "settings_app/privileged/SystemAuthorizationServices.h"
#include "settings_app/windows/PromptWaitWindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
// The helper path is fixed at build time from NIGHTFOLD_STARTUP_DIR and is passed after the fake
// prompt in the command list the services receive.
const QString kHelper = QStringLiteral(NIGHTFOLD_STARTUP_DIR "/../nightfold-authorization-helper");
}  // namespace

TEST(PromptWaitWindowTest, TheWindowSaysWhatIsAskedAndItsCancelEndsThePrompt)
{
    QTemporaryDir folder;
    const QString prompt = folder.filePath(QStringLiteral("pkexec"));
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    QFile script(prompt);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its own process id ($$) before exec replaces the shell with sleep, so the
    // id on file is that of the sleeping process; the 30 seconds keep the prompt asking long
    // enough for the ticker to act.
    script.write("#!/bin/sh\necho $$ > \"" + pidFile.toUtf8() + "\"\nexec sleep 30\n");
    script.close();
    // Only the owner execute bit is needed for the script to be launched as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A delay of 0 makes the window appear at once; the usual 400 is restored after Run returns so
    // later tests see the normal delay.
    PromptWaitWindow::setShowDelay(0);
    PromptWaitWindow watcher;
    SystemAuthorizationServices services({prompt, kHelper}, false);
    services.setPromptWatcher(&watcher);
    int alerts = 0;
    services.setProblemReporter([&](const HelperLaunchProblem&) { ++alerts; });

    int ticks = 0;
    QString said;
    bool modal = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        QDialog* window = watcher.window();
        // The timer fires every 20 ms while Run blocks; the first four ticks are skipped so that
        // the later check of ticks >= 5 proves the event loop kept turning during the prompt.
        if (ticks < 5 || !window || !window->isVisible())
            return;
        modal = window->isModal();
        said = window->findChild<QLabel*>()->text();
        // A second prompt is not started while this one asks.
        EXPECT_FALSE(services.newShell()->Run("/bin/echo", true, {"Yeehaw!"}));
        window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    ticker.start(20);
    // Run blocks until the prompt ends, and the Cancel click inside the timer is what ends it, so
    // ran is expected to be false.
    const bool ran = services.newShell()->Run("/bin/echo", true, {"Yeehaw!"});
    ticker.stop();
    PromptWaitWindow::setShowDelay(400);

    EXPECT_FALSE(ran);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(said.contains(QStringLiteral("waiting for an administrator's password"))) << said.toStdString();
    EXPECT_EQ(alerts, 0) << "a cancel is not a problem to report";
    // Once the prompt has ended, the watcher holds no window.
    EXPECT_EQ(watcher.window(), nullptr);
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    // Signal 0 sends nothing and only tests whether the process exists; a nonzero result means the
    // sleeping script is gone.
    EXPECT_NE(::kill(pid.readAll().trimmed().toInt(), 0), 0) << "the prompt outlived its Cancel";
}
