/*
 * Tests saving and loading the simulated machine as a JSON file in a folder. A save followed by a
 * load into a fresh machine keeps account records, the admin group, logins, events, crontabs and
 * processes, all in their order. A file that is malformed or inconsistent is refused with a
 * SimError whose message starts with the file's path, and the already loaded machine keeps its
 * logins. JSON syntax errors are reported by line and column, and accounts listed without an id
 * are given free ones. A second suite checks that the machine's builder calls throw SimError for
 * requests the machine cannot satisfy.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "platform/SystemPaths.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

using SimMachineJson = SimMachineFixture;

namespace {
// The message a load raises; empty when the load went through.
QString loadError(SimulatedMachine& machine, const QString& folder)
{
    // Only SimError is caught. Any other exception escapes and fails the test, so an empty result
    // means load returned normally.
    try {
        machine.load(folder);
    } catch (const SimError& error) {
        return error.message();
    }
    return {};
}
}  // namespace

TEST_F(SimMachineJson, RoundTripKeepsRecordOrderAndState)
{
    // These lines go through the fixture's installed seams and change machine. The authority is
    // saved and then removed, which locks bob, and a hint with two values is added. The round trip
    // must therefore keep an appended key, a removed key and a property with several values.
    shell(QStringLiteral("niutil -createprop . /users/bob old_authority \";ShadowHash;\""));
    shell(QStringLiteral("niutil -destroyprop . /users/bob authentication_authority"));
    shell(QStringLiteral("niutil -createprop . /users/bob hint \"two words\" three"));
    // open only records an opened application when the path exists, so the warning application's
    // folder is made first. The recorded entry belongs to bob, the front user at that moment.
    ASSERT_TRUE(SimFileSystem::makeFolders(SystemPaths::warningApplication));
    shell(QStringLiteral("/usr/bin/open /Library/StartupItems/NightfoldStartup/NightfoldWarning.app"));
    // The noise list is set directly on the state, so that the list itself has to survive the
    // file.
    machine.state().osascriptNoise = {QStringLiteral("osascript: noise")};
    machine.setCrontab(QStringLiteral("carol"), QStringLiteral("0\t4\t*\t*\t1\t/usr/bin/some tool\n"));
    // This moves the machine away from the fixture's default of 10.3, so a version carried through
    // the file shows up as a change.
    machine.setOsVersion(QStringLiteral("10.2"));
    // alice has a login, so she may be brought to the front. This moves front away from bob before
    // the save.
    machine.bringToFront(QStringLiteral("alice"));

    // The temporary folder and the saved file are removed when folder goes out of scope.
    QTemporaryDir folder;
    ASSERT_NO_THROW(machine.save(folder.path()));
    SimulatedMachine loaded;
    ASSERT_NO_THROW(loaded.load(folder.path()));

    const MachineState& a = machine.state();
    const MachineState& b = loaded.state();
    // The sizes are asserted first so the index loop below cannot read past the end of b's
    // accounts.
    ASSERT_EQ(a.accounts.size(), b.accounts.size());
    for (qsizetype i = 0; i < a.accounts.size(); ++i) {
        EXPECT_EQ(a.accounts[i].directoryId, b.accounts[i].directoryId);
        EXPECT_EQ(a.accounts[i].record, b.accounts[i].record);
    }
    EXPECT_EQ(loaded.account(QStringLiteral("bob"))->entries().constLast().first, QStringLiteral("old_authority"));  // appended, stays last
    EXPECT_EQ(a.adminGroup, b.adminGroup);
    // root is already in the group before addAdmin runs, and alice is appended after it, giving
    // the order root, alice.
    EXPECT_EQ(b.adminGroup.values(QStringLiteral("users")), (QStringList{QStringLiteral("root"), QStringLiteral("alice")}));
    EXPECT_EQ(loaded.account(QStringLiteral("bob"))->values(QStringLiteral("hint")),
              (QStringList{QStringLiteral("two words"), QStringLiteral("three")}));
    EXPECT_EQ(b.osascriptNoise, a.osascriptNoise);
    EXPECT_EQ(b.frontUser, QStringLiteral("alice"));
    EXPECT_EQ(b.osVersion, QStringLiteral("10.2"));
    EXPECT_EQ(b.cgsessionPresent, false);
    // The logins are alice and then bob, in logIn order. Index 1 is bob, whose front application
    // stays Safari even though alice is now in front.
    ASSERT_EQ(b.logins.size(), 2);
    EXPECT_EQ(b.logins[1].frontApplication, QStringLiteral("Safari"));
    // Login times must come back equal to the saved ones, not be restamped at load time.
    EXPECT_EQ(b.logins[1].since, a.logins[1].since);
    EXPECT_EQ(b.crontabs, a.crontabs);
    EXPECT_EQ(b.processes.size(), a.processes.size());
    // nextPid is kept so that pids handed out after a load continue from the same number.
    EXPECT_EQ(b.nextPid, a.nextPid);
    EXPECT_EQ(loaded.eventTexts(), machine.eventTexts());
    // Event timestamps survive as well as event texts.
    EXPECT_EQ(b.events.constLast().at, a.events.constLast().at);
    EXPECT_EQ(b.openedApplications.constFirst().user, QStringLiteral("bob"));

    // Hand-editable: records are arrays of [key, value, ...], in record order,
    // each value of a property on its own.
    QFile file(folder.filePath(QStringLiteral("machine.json")));
    // The raw file is read back to check the on-disk layout, not only what load accepts.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // In the file, authentication_authority comes before picture, the same order in which niutil
    // -read prints bob's record.
    EXPECT_LT(json.indexOf("\"authentication_authority\""), json.indexOf("\"picture\""));
    const QJsonArray group = QJsonDocument::fromJson(json).object().value(QStringLiteral("adminGroup")).toArray();
    // The last property of the group is a single array: the key comes first, then each value as
    // its own element.
    EXPECT_EQ(group.last().toArray(), (QJsonArray{QStringLiteral("users"), QStringLiteral("root"), QStringLiteral("alice")}));
}

TEST_F(SimMachineJson, MalformedFilesAreErrorsAndLeaveTheMachineAlone)
{
    // This is a minimal complete machine with one account, eve with id 20. It shows that the same
    // machine loads once the file is right.
    const QByteArray valid = R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 20, "record": [["name", "eve"], ["shell", "/bin/sh"]]}]})";
    // Each case breaks one rule: JSON syntax, top-level shape, property and value types, a
    // whole-number id, an accepted enum or version, or a reference that must name an existing
    // login or account.
    const QList<QPair<const char*, QByteArray>> files = {
        {"not JSON", "{\"format\": "},
        {"not an object", "[1, 2]"},
        {"no format", R"({"accounts": []})"},
        {"no accounts", R"({"format": "nightfold-sim machine 1"})"},
        {"record not pairs", R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 1, "record": {"name": "eve"}}]})"},
        {"property without a key", R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 1, "record": [["name", "eve"], []]}]})"},
        {"noise not texts", R"({"format": "nightfold-sim machine 1", "accounts": [], "osascriptNoise": [1]})"},
        {"number as value", R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 1, "record": [["name", 7]]}]})"},
        {"id not whole", R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 1.5, "record": [["name", "eve"]]}]})"},
        {"unknown power", R"({"format": "nightfold-sim machine 1", "accounts": [], "power": "dozing"})"},
        {"unknown version", R"({"format": "nightfold-sim machine 1", "accounts": [], "osVersion": "10.9"})"},
        {"front user without login", R"({"format": "nightfold-sim machine 1", "accounts": [], "front": "user", "frontUser": "eve"})"},
        {"login of no account", R"({"format": "nightfold-sim machine 1", "accounts": [], "logins": [{"user": "eve", "loginwindowPid": 5}]})"},
        {"bad time", R"({"format": "nightfold-sim machine 1", "accounts": [], "events": [{"at": "2026-02-30 10:00:00", "text": "x"}]})"},
        {"root crontab", R"({"format": "nightfold-sim machine 1", "accounts": [], "crontabs": {"root": "x"}})"},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("machine.json"));
    // No file yet: the way to make one.
    EXPECT_EQ(loadError(machine, folder.path()),
              QStringLiteral("no machine in %1 (make one with: nightfold-sim init %1)").arg(folder.path()));
    // Every case rewrites the same file. Truncate drops the bytes a longer earlier case left
    // behind.
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const QString error = loadError(machine, folder.path());
        // The message begins with the path, so the user can tell which file was refused.
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        // bob's login from the fixture is still there after each refused file, so a failed load
        // leaves the current machine in place.
        EXPECT_TRUE(machine.isLoggedIn(QStringLiteral("bob")));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(valid);
    file.close();
    // A good file replaces the whole machine. The listing shows only eve with id 20, and the
    // fixture's accounts are gone.
    EXPECT_EQ(loadError(machine, folder.path()), QString());
    EXPECT_EQ(shell(QStringLiteral("niutil -list . /users")), QStringLiteral("20      eve\n"));
}

using SimMachineBuilders = SimMachineFixture;

TEST_F(SimMachineBuilders, RefuseWhatTheMachineLacksWithASimError)
{
    // Each case pairs a label with a lambda that captures the fixture's machine by reference, and
    // each lambda must throw SimError.
    const struct {
        const char* what;
        std::function<void()> build;
    } cases[] = {
        {"a second bob", [&] { machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob")); }},
        {"an account without a name", [&] { machine.addAccount(QString(), QStringLiteral("Nobody")); }},
        {"an admin without an account", [&] { machine.addAdmin(QStringLiteral("dave")); }},
        {"a login without an account", [&] { machine.logIn(QStringLiteral("dave")); }},
        {"carol in front without a login", [&] { machine.bringToFront(QStringLiteral("carol")); }},
        {"an unknown system", [&] { machine.setOsVersion(QStringLiteral("10.4")); }},
    };
    // The label is streamed into the failure message so that a case which did not throw is named.
    for (const auto& c : cases)
        EXPECT_THROW(c.build(), SimError) << c.what;
    // After all the refusals, the front user and the default version 10.3 are unchanged, so the
    // failed bringToFront and setOsVersion left no partial effect.
    EXPECT_EQ(machine.frontUser(), QStringLiteral("bob"));
    EXPECT_EQ(machine.state().osVersion, QStringLiteral("10.3"));
}

TEST_F(SimMachineJson, AJsonErrorIsNamedByLineAndColumn)
{
    const QList<QPair<QByteArray, const char*>> files = {
        {"{\n    \"format\": \"nightfold-sim machine 1\",\n    \"accounts\": [,]\n}\n", "line 3, column 18"},
        {"{\"format\": ", "line 1, column 11"},  // ended too soon
        // A column counts characters, not the bytes of an accented name.
        {"{\n  \"realname\": \"Zo\xc3\xab\" x\n}", "line 2, column 21"},
    };
    QTemporaryDir folder;
    for (const auto& [bytes, place] : files) {
        SCOPED_TRACE(place);
        QFile file(folder.filePath(QStringLiteral("machine.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const QString error = loadError(machine, folder.path());
        // The position forms the tail of the message, after the path and the parser's description.
        EXPECT_TRUE(error.endsWith(QLatin1String(place))) << error.toStdString();
    }
}

// Written by hand, an account may leave out its directory id: it gets the
// next free one, after every id the file gives, in listing order.
TEST_F(SimMachineJson, AnAccountWithoutAnIdGetsTheNextFreeOne)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("machine.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "nightfold-sim machine 1", "accounts": [
        {"record": [["name", "ann"]]}, {"id": 20, "record": [["name", "eve"]]}, {"record": [["name", "zed"]]}]})");
    file.close();
    ASSERT_EQ(loadError(machine, folder.path()), QString());
    // eve's given id 20 is the highest in the file, so the free ids start at 21. ann, the first
    // account without an id, gets 21 and zed gets 22, and the listing keeps the file's order
    // rather than sorting by id.
    EXPECT_EQ(shell(QStringLiteral("niutil -list . /users")), QStringLiteral("21      ann\n20      eve\n22      zed\n"));
}
