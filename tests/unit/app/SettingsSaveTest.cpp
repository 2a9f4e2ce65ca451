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
    EXPECT_EQ(copy.sourceMode, 0600);  // a new /etc/nightfold.conf is the superuser's alone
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

// The settings file is the superuser's alone. The application, run by an
// administrator, cannot open it at its start and shows nothing of it; with
// the authorization given when the padlock is opened it reads it through the
// privileged runner, byte for byte. Until then it saves nothing over it.
TEST_F(SettingsSaveTest, TheSuperusersFileIsReadThroughThePrivilegedRunnerOnceAuthorized)
{
    ScheduleFields weekdays;
    weekdays.action = "Switch Out";
    weekdays.maxOn = weekdays.enabled = true;
    weekdays.maxUsage = 1.5;
    writeSystemFile(SystemPaths::settingsFile, num(1) + text("showWarning") + text("false") + num(1) + userRecord("bob", 5, 11, weekdays));
    ASSERT_EQ(::chmod(QFile::encodeName(SystemPaths::resolve(SystemPaths::settingsFile)).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);  // the way there is open, as /etc is
    newProcess(Methods::Program::SettingsApplication);

    struct AsAnAdministrator {
        AsAnAdministrator() { ::setfsuid(65534); }
        ~AsAnAdministrator() { ::setfsuid(0); }
    } administrator;
    ASSERT_EQ(::setfsuid(static_cast<uid_t>(-1)), 65534) << "the test reads files as another account (needs root)";
    Methods::ReadPrefs();
    EXPECT_EQ(user(QStringLiteral("bob"))->Weekdays->Action, QString());
    EXPECT_FALSE(Methods::readSettingsWithRights());  // no authorization yet
    // Nothing read, nothing written over it: the rules would be lost.
    EXPECT_FALSE(Methods::SavePrefs());
    for (const FakeAuthorization::Run& run : authorization.runs)
        EXPECT_NE(run.tool, QStringLiteral("/bin/cp"));
    authorization.runs.clear();

    AppGlobals::savedAuthorization = 77;
    ASSERT_TRUE(Methods::readSettingsWithRights());
    ASSERT_EQ(authorization.runs.size(), 1);
    EXPECT_EQ(authorization.runs[0].tool, QStringLiteral("/bin/cat"));
    EXPECT_EQ(authorization.runs[0].arguments, QStringList{QStringLiteral("/etc/nightfold.conf")});
    EXPECT_EQ(authorization.runs[0].reference, 77);
    EXPECT_EQ(user(QStringLiteral("bob"))->Weekdays->Action, QStringLiteral("Switch Out"));
    EXPECT_EQ(user(QStringLiteral("bob"))->Weekdays->MaxUsage, 1.5);
    EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, 5);
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning));
    EXPECT_TRUE(EasyPrefs::GetPrefFolderItem(PrefKeys::appLocation).has_value());
}
