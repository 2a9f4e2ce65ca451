// The settings application started where no window can be shown (a text
// console, ssh, cron): one line saying why, status 1, and no Qt abort.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {
TEST(NoDisplayTest, WithoutADisplayTheApplicationSaysSoInOneLine)
{
    // Unset; a platform that needs an X11 display; one that needs Wayland; both tried in turn.
    for (const char* platform : {"", "xcb", "wayland", "wayland;xcb"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (*platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        // An empty display is no display.
        environment.insert(QStringLiteral("DISPLAY"), QString());

        QProcess application;
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(NIGHTFOLD_PROGRAM), {});
        ASSERT_TRUE(application.waitForStarted());
        if (!application.waitForFinished(20000)) {
            application.kill();
            application.waitForFinished();
            FAIL() << "the application did not end";
        }
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 1);
        EXPECT_EQ(application.readAllStandardError(), "Nightfold needs a desktop session (no display found).\n");
        EXPECT_EQ(application.readAllStandardOutput(), "");
    }
}
}  // namespace
