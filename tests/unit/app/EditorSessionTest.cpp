#include "tests/unit/sim/SimMachineFixture.h"

#include "base/TextCompare.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/PrefKeys.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/EditorSession.h"
#include "tests/support/ManagedUsers.h"

#include <QFile>

namespace {
// The window around the session, without widgets: the controls are a set of
// values, the question takes its answers from a list.
class FakeWindow : public EditorSession {
public:
    EditorValues values;
    QList<int> answers;
    int questions = 0;
    int applyingShown = 0;
    QList<bool> modifiedMarks;  // each change of the window's mark

    bool SaveChanges(bool save) override { return saveEdits(save); }
    void makeDirty(bool value) override
    {
        if (value != isDirty)
            modifiedMarks.append(value);
        setDirty(value);
    }

    // As the window shows a user's schedule for a day: the edits carried
    // first, then the controls loaded.
    void show(const std::shared_ptr<NightfoldUser>& user, int day)
    {
        currentUser = user;
        carryEdits();
        takeSchedule(day);
        const bool wasDirty = isDirty;
        Ready = false;
        values = currentUser->isAdmin ? EditorValues() : ScheduleEditor::shown(*currentSchedule);
        values.day = day;
        finishLoading(wasDirty);
    }

    void choose(int login)
    {
        values.login = login;
        makeDirty(true);
    }

    using EditorSession::canClearToday;
    using EditorSession::clearToday;
    using EditorSession::keepOpen;
    using EditorSession::keepUnlocked;
    using EditorSession::resumeEditing;

protected:
    EditorValues editorValues() const override { return values; }
    int askToSave() override
    {
        ++questions;
        return answers.isEmpty() ? Cancel : answers.takeFirst();
    }
    void showApplyingChanges() override { ++applyingShown; }
};

// The settings application on the machine with an administrator's rights,
// on a Wednesday: alice (an administrator), bob and carol.
class EditorSessionTest : public SimMachineFixture {
protected:
    void SetUp() override
    {
        SimMachineFixture::SetUp();
        clock.set(LocalDateTime::fromParts(2026, 12, 9, 12, 0));
        Methods::setProgram(Methods::Program::SettingsApplication);
        startAgain();
        ASSERT_EQ(Globals::userCount(), 3);
    }

    // A new start on a settings file without rules, rights held and writes accepted.
    void startAgain()
    {
        QFile::remove(SystemPaths::resolve(SystemPaths::settingsFile));
        Globals::resetForNewProcess();
        Methods::ReadPrefs();
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, false);
        machine.setPromptAnswer(PromptAnswer::Accept);
        AppGlobals::savedAuthorization = machine.authorization().prompt();
        EXPECT_TRUE(Methods::SaveSettings(true));
        user("alice")->isAdmin = true;
    }

    static std::shared_ptr<NightfoldUser> user(const QString& name) { return managedUser(name); }

    // What the settings file holds, read as a new start of the application.
    std::shared_ptr<NightfoldUser> stored(const QString& name)
    {
        const qint64 rights = AppGlobals::savedAuthorization;
        Globals::resetForNewProcess();
        Methods::ReadPrefs();
        AppGlobals::savedAuthorization = rights;
        return user(name);
    }

    QByteArray settingsFile() const { return readSystemFile(SystemPaths::settingsFile); }

    bool agentRan() const { return machine.privilegedRuns().contains(SystemPaths::installedAgent); }

    // Writes are refused from now on: no rights held, the prompt cancelled.
    void refuseWrites()
    {
        AppGlobals::savedAuthorization = 0;
        machine.setPromptAnswer(PromptAnswer::Cancel);
    }

    FakeWindow window;
};

TEST_F(EditorSessionTest, SwitchingDaysCarriesTheEditsIntoTheScheduleLeftAndWritesNothing)
{
    const QByteArray before = settingsFile();
    window.show(user("bob"), EditorValues::Weekdays);
    EXPECT_FALSE(window.isDirty);
    window.choose(EditorValues::DontAllow);
    window.show(user("bob"), EditorValues::Weekends);

    EXPECT_TRUE(user("bob")->Weekdays->forceLock);
    EXPECT_FALSE(user("bob")->Weekends->forceLock);
    EXPECT_EQ(window.currentSchedule, user("bob")->Weekends);
    EXPECT_TRUE(window.isDirty);
    EXPECT_FALSE(window.scheduleChanged);
    EXPECT_EQ(window.modifiedMarks, QList<bool>{true});
    EXPECT_EQ(settingsFile(), before);

    // Without an edit since, showing another user carries nothing more.
    user("bob")->Weekends->forceLock = true;
    window.show(user("carol"), EditorValues::Weekdays);
    EXPECT_TRUE(user("bob")->Weekends->forceLock);
}

TEST_F(EditorSessionTest, AnAdministratorsRulesAreNeverOverwritten)
{
    user("alice")->Weekdays->forceLock = true;
    window.show(user("alice"), EditorValues::Weekdays);
    window.choose(EditorValues::AnyTime);
    window.show(user("carol"), EditorValues::Weekdays);
    EXPECT_TRUE(user("alice")->Weekdays->forceLock);
    EXPECT_TRUE(window.lastUser.isEmpty());
}

TEST_F(EditorSessionTest, LockingAsksOnlyAboutEditsAndDoesWhatTheAnswerSays)
{
    struct Case {
        const char* name;
        bool edit;
        int answer;
        bool refused;
        bool keepsUnlocked;
        bool written;
    };
    const Case cases[] = {
        {"no edits", false, FakeWindow::Save, false, false, false},
        {"cancel", true, FakeWindow::Cancel, false, true, false},
        {"don't save", true, FakeWindow::DontSave, false, false, false},
        {"save", true, FakeWindow::Save, false, false, true},
        {"save refused", true, FakeWindow::Save, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        FakeWindow window;
        window.show(user("bob"), EditorValues::Weekdays);
        if (c.edit) {
            // One edit carried into the weekday rules, one still in the editor.
            window.choose(EditorValues::DontAllow);
            window.show(user("bob"), EditorValues::Weekends);
            window.choose(EditorValues::DontAllow);
        }
        if (c.refused)
            refuseWrites();
        machine.clearLogs();
        window.answers = {c.answer};

        EXPECT_EQ(window.keepUnlocked(), c.keepsUnlocked);
        EXPECT_EQ(window.questions, c.edit ? 1 : 0);
        EXPECT_EQ(window.isDirty, c.edit && !c.written);
        // The agent runs at once after a save, and only then.
        EXPECT_EQ(window.applyingShown, c.written ? 1 : 0);
        EXPECT_EQ(agentRan(), c.written);
        // Don't Save drops the edits with a new reading of the file.
        EXPECT_EQ(user("bob")->Weekdays->forceLock, c.edit && c.answer != FakeWindow::DontSave);
        EXPECT_EQ(window.scheduleChanged, c.keepsUnlocked);
        const auto bob = stored("bob");
        EXPECT_EQ(bob->Weekdays->forceLock, c.written);
        EXPECT_EQ(bob->Weekends->forceLock, c.written);
    }
}

TEST_F(EditorSessionTest, ClosingAsksOnlyOnTheSettingsPageWithEdits)
{
    struct Case {
        const char* name;
        bool settingsPage;
        bool edit;
        int answer;
        bool refused;
        bool keepsOpen;
        bool written;
    };
    const Case cases[] = {
        {"status page", false, true, FakeWindow::Save, false, false, false},
        {"no edits", true, false, FakeWindow::Save, false, false, false},
        {"cancel", true, true, FakeWindow::Cancel, false, true, false},
        {"don't save", true, true, FakeWindow::DontSave, false, false, false},
        {"save", true, true, FakeWindow::Save, false, false, true},
        {"save refused", true, true, FakeWindow::Save, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        FakeWindow window;
        window.show(user("bob"), EditorValues::Weekdays);
        if (c.edit)
            window.choose(EditorValues::DontAllow);
        if (c.refused)
            refuseWrites();
        machine.clearLogs();
        window.answers = {c.answer};

        EXPECT_EQ(window.keepOpen(c.settingsPage), c.keepsOpen);
        EXPECT_EQ(window.questions, c.settingsPage && c.edit ? 1 : 0);
        // Closing does not run the agent.
        EXPECT_EQ(window.applyingShown, 0);
        EXPECT_FALSE(agentRan());
        EXPECT_EQ(stored("bob")->Weekdays->forceLock, c.written);
    }
}

// A custom day from yesterday (the window open across midnight) goes before
// the write, which would otherwise stamp it with today's date.
TEST_F(EditorSessionTest, AWriteDropsACustomDayLeftOverFromYesterday)
{
    user("carol")->Today->Modified = true;
    user("carol")->Today->forceLock = true;
    user("carol")->Today->Today = LocalDateTime::fromParts(2026, 12, 8, 22, 0);
    window.show(user("bob"), EditorValues::Weekdays);
    window.choose(EditorValues::Between);
    ASSERT_TRUE(window.SaveChanges(true));
    EXPECT_FALSE(window.isDirty);
    EXPECT_FALSE(window.scheduleChanged);
    EXPECT_TRUE(stored("bob")->Weekdays->NightfoldOn);
    EXPECT_FALSE(user("carol")->Today->Modified);
}

TEST_F(EditorSessionTest, ClearingTodayDropsTheEditsOfTheCustomDayOnly)
{
    for (const int day : {EditorValues::Today, EditorValues::Weekdays}) {
        SCOPED_TRACE(day);
        FakeWindow window;
        user("bob")->Today->Modified = true;
        window.show(user("bob"), day);
        EXPECT_TRUE(window.canClearToday());
        window.choose(EditorValues::DontAllow);
        window.clearToday();
        EXPECT_FALSE(user("bob")->Today->Modified);
        EXPECT_FALSE(window.canClearToday());
        EXPECT_EQ(window.scheduleChanged, day != EditorValues::Today);
    }
    FakeWindow nobody;
    EXPECT_FALSE(nobody.canClearToday());
}

// The status page renews the day's schedule while the window is locked:
// unlocking again on "Today" edits the renewed one.
TEST_F(EditorSessionTest, UnlockingAgainOnTodayEditsTheScheduleInForce)
{
    window.show(user("bob"), EditorValues::Today);
    const std::shared_ptr<Schedule> before = window.currentSchedule;
    user("bob")->GetSchedule();
    ASSERT_NE(user("bob")->Today, before);
    window.resumeEditing();
    EXPECT_EQ(window.currentSchedule, user("bob")->Today);

    window.show(user("bob"), EditorValues::Weekdays);
    window.resumeEditing();
    EXPECT_EQ(window.currentSchedule, user("bob")->Weekdays);
}
}  // namespace
