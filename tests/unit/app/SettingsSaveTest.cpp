// The settings application's save: the agents stopped first, then a private
// temporary copy that the superuser copies into place.
#include "model/EasyPrefs.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "tests/unit/core/SettingsFileFixture.h"

#include <gtest/gtest.h>

namespace {
// The application's own state starts and ends fresh too.
class SettingsSaveTest : public SettingsFileFixture {
protected:
    void SetUp() override
    {
        SettingsFileFixture::SetUp();
        AppGlobals::resetForNewProcess();
    }
    void TearDown() override
    {
        SettingsFileFixture::TearDown();
        AppGlobals::resetForNewProcess();
    }
};
}  // namespace

TEST_F(SettingsSaveTest, SettingsApplicationKeepsADamagedFileAsideThroughThePrivilegedCopy)
{
    const QByteArray damaged = soundFile().bytes.left(100);
    writeSystemFile(SystemPaths::settingsFile, damaged);
    newProcess(Methods::Program::SettingsApplication);
    Methods::ReadPrefs();
    ASSERT_TRUE(Methods::SavePrefs());

    ASSERT_EQ(authorization.runs.size(), 3);
    EXPECT_EQ(authorization.runs[1].tool, QStringLiteral("/bin/cp"));
    EXPECT_EQ(authorization.runs[1].arguments, QStringList({"-f", "/etc/nightfold.conf", "/etc/nightfold.conf.damaged"}));
    EXPECT_EQ(readSystemFile(QStringLiteral("/etc/nightfold.conf.damaged")), damaged);
    EXPECT_EQ(debugLog.filter(QStringLiteral("a copy was kept as /etc/nightfold.conf.damaged")).size(), 1);
}

TEST_F(SettingsSaveTest, SettingsApplicationSavesThroughAPrivateTemporaryCopy)
{
    writeSystemFile(SystemPaths::settingsFile, num(0) + num(2) + userRecord("bob", 5, 11) + userRecord("carol", 0, 0));
    newProcess(Methods::Program::SettingsApplication);
    AppGlobals::savedAuthorization = 77;
    Methods::ReadPrefs();
    // Meanwhile an agent pass counted minutes and forced a log-out.
    writeSystemFile(SystemPaths::settingsFile, num(1) + text("justLoggedOut") + text("true") + num(2) + userRecord("bob", 31, 11)
                                                   + userRecord("carol", 3, 11));
    user(QStringLiteral("bob"))->Weekdays->Action = QStringLiteral("Switch Out");
    ASSERT_TRUE(Methods::SavePrefs());

    ASSERT_EQ(authorization.runs.size(), 2);
    EXPECT_EQ(authorization.runs[0].tool, QStringLiteral("/usr/bin/killall"));
    EXPECT_EQ(authorization.runs[0].arguments, QStringList({"NightfoldAgent"}));
    const auto& copy = authorization.runs[1];
    EXPECT_EQ(copy.tool, QStringLiteral("/bin/cp"));
    ASSERT_EQ(copy.arguments.size(), 3);
    EXPECT_EQ(copy.arguments[0], QStringLiteral("-f"));
    EXPECT_TRUE(copy.arguments[1].startsWith(QStringLiteral("/tmp/"))) << copy.arguments[1].toStdString();
    EXPECT_EQ(copy.arguments[2], QStringLiteral("/etc/nightfold.conf"));
    EXPECT_EQ(copy.sourceMode, 0644);  // readable once complete: a new /etc/nightfold.conf must be readable
    EXPECT_EQ(authorization.runs[0].reference, 77);
    EXPECT_EQ(copy.reference, 77);
    EXPECT_TRUE(temporaryFiles().isEmpty());

    newProcess();
    Methods::ReadPrefs();
    EXPECT_EQ(user(QStringLiteral("bob"))->Weekdays->Action, QStringLiteral("Switch Out"));
    EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, 31);
    EXPECT_EQ(user(QStringLiteral("carol"))->activeMinutes, 3);
    EXPECT_EQ(user(QStringLiteral("carol"))->activeDay, 11);
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
}

TEST_F(SettingsSaveTest, RefusedPrivilegedCopyReportsFalseAndLeavesNoTemporaryFile)
{
    Methods::ReadPrefs();
    ASSERT_TRUE(Methods::SaveSettings(true));
    const QByteArray previous = settings();

    newProcess(Methods::Program::SettingsApplication);
    Methods::ReadPrefs();
    EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, false);
    authorization.accept = false;
    EXPECT_FALSE(Methods::SavePrefs());
    EXPECT_EQ(settings(), previous);
    EXPECT_TRUE(temporaryFiles().isEmpty());
}
