// The real privileged runner, never privileged here: the root helper runs as
// this test's own process would, and only harmless tools are ever run.
#include "settings_app/privileged/AuthorizationHelperPolicy.h"
#include "settings_app/privileged/AuthorizationHelperProtocol.h"
#include "settings_app/privileged/HelperLaunchProblem.h"
#include "settings_app/privileged/SystemAuthorizationServices.h"
#include "tests/support/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
using AuthorizationHelperProtocol::Status;
using Words = std::vector<std::string>;

// The helper binary is located relative to the startup directory fixed at build time. The
// integration tests below fail at once if it is missing, rather than with confusing launch errors.
const QString kHelper = QStringLiteral(NIGHTFOLD_STARTUP_DIR "/../nightfold-authorization-helper");

// Reads from a string as the helper reads its input.
AuthorizationHelperProtocol::ReadExactly reader(const std::string& bytes)
{
    // The offset lives behind a shared_ptr because the lambda's call operator is const. Every copy
    // of the returned reader also advances the same position, so consecutive reads continue where
    // the previous one stopped.
    auto at = std::make_shared<std::size_t>(0);
    return [bytes, at](char* buffer, std::size_t count) {
        // A request for more bytes than remain fails without copying or moving the offset, so a
        // truncated input looks like end of input. For example, with 5 bytes and the offset at 3,
        // asking for 4 sees 2 < 4 and returns false. The subtraction cannot wrap because the
        // offset never passes the size.
        if (bytes.size() - *at < count)
            return false;
        bytes.copy(buffer, count, *at);
        *at += count;
        return true;
    };
}

// Encoding and then reading must give back the same words and the same status and payload. Each
// malformed request must be refused.
TEST(AuthorizationHelperProtocolTest, RequestsAndResponsesRoundTripAndNonsenseIsRejected)
{
    // Includes a path containing a space and an empty final word, so the encoding must keep word
    // boundaries and zero-length words intact.
    const Words words{"/bin/cp", "-Rf", "/Applications/Nightfold app/NightfoldStartup", ""};
    EXPECT_EQ(AuthorizationHelperProtocol::readRequest(reader(AuthorizationHelperProtocol::encodeRequest(words))), words);
    const auto response =
        AuthorizationHelperProtocol::readResponse(reader(AuthorizationHelperProtocol::encodeResponse(Status::Executed, "out\n")));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, Status::Executed);
    EXPECT_EQ(response->payload, "out\n");

    // A known-good request, cut one byte short below to check that an incomplete frame is refused.
    const std::string valid = AuthorizationHelperProtocol::encodeRequest({"/bin/echo", "Yeehaw!"});
    // Each entry breaks one rule of the request format: no bytes at all, a truncated frame, an
    // empty word list, 65 words, a 4097-character word, or an embedded NUL.
    const std::string rejected[] = {
        std::string(),                                                                   // end of input
        valid.substr(0, valid.size() - 1),                                               // cut short
        AuthorizationHelperProtocol::encodeRequest({}),                                  // no tool
        AuthorizationHelperProtocol::encodeRequest(Words(65, "x")),                      // too many words
        AuthorizationHelperProtocol::encodeRequest({"/bin/echo", std::string(4097, 'x')}),  // a word too long
        AuthorizationHelperProtocol::encodeRequest({"/bin/echo", std::string("Yee\0haw!", 8)}),  // a NUL inside
    };
    for (const std::string& bytes : rejected)
        EXPECT_FALSE(AuthorizationHelperProtocol::readRequest(reader(bytes)));
    // Response bytes that are not a valid frame must be refused as well.
    EXPECT_FALSE(AuthorizationHelperProtocol::readResponse(reader("?\0\0\0\0")));
}

// The policy is checked against real files, because several rules depend on what the source path
// actually is on disk.
TEST(AuthorizationHelperPolicyTest, OnlyTheSystemsOwnPrivilegedRunsAreAllowed)
{
    // Real files for the variable parts: a private temporary file and a source folder.
    QTemporaryFile settingsCopy(QStringLiteral("/tmp/nightfold.conf.XXXXXX"));
    // The crontab copy uses its own name pattern. Copying it onto the settings file is refused
    // below, so each pattern is tied to one destination.
    QTemporaryFile crontabCopy(QStringLiteral("/tmp/crontab.XXXXXX"));
    ASSERT_TRUE(settingsCopy.open() && crontabCopy.open());
    // The copy source must be an existing directory named NightfoldStartup, given as an absolute
    // path.
    QTemporaryDir application;
    ASSERT_TRUE(QDir().mkpath(application.path() + "/NightfoldStartup"));
    const std::string settingsTemp = settingsCopy.fileName().toStdString();
    const std::string crontabTemp = crontabCopy.fileName().toStdString();
    const std::string source = (application.path() + "/NightfoldStartup").toStdString();
    // A symbolic link inside the application folder. Using it as the copy source must be refused,
    // even though it sits in the right place.
    const std::string link = (application.path() + "/link").toStdString();
    ASSERT_TRUE(QFile::link("/etc/hostname", QString::fromStdString(link)));
    // A link in /tmp under a name of the right shape.
    QString linkName;
    {
        // This reserves a unique name with the settings pattern. The temporary file deletes itself
        // when the block ends, leaving the name free for a symbolic link.
        QTemporaryFile reserve(QStringLiteral("/tmp/nightfold.conf.XXXXXX"));
        ASSERT_TRUE(reserve.open());
        linkName = reserve.fileName();
    }
    // The resulting link matches the allowed name shape but points elsewhere, so it must be
    // refused.
    ASSERT_TRUE(QFile::link("/etc/hostname", linkName));
    const std::string linkInTmp = linkName.toStdString();
    // A second name for a file, and a file others may change: neither is only the application's.
    QTemporaryFile linked(QStringLiteral("/tmp/crontab.XXXXXX"));
    QTemporaryFile open(QStringLiteral("/tmp/nightfold.conf.XXXXXX"));
    ASSERT_TRUE(linked.open() && open.open());
    const QString secondName = linked.fileName() + QStringLiteral("2");
    // A hard link gives the crontab copy a link count of 2, so it is no longer reachable only by
    // its private name.
    ASSERT_EQ(::link(QFile::encodeName(linked.fileName()).constData(), QFile::encodeName(secondName).constData()), 0);
    // Making the file world-writable means others could change it between the check and the copy,
    // so it must be refused.
    ASSERT_TRUE(open.setPermissions(open.permissions() | QFile::WriteOther));

    // Each allowed run is an exact word list. A single extra or changed word, as in the refused
    // list, must fail.
    const std::vector<Words> allowed = {
        {"/bin/echo", "Yeehaw!"},
        {"/bin/cp", "-f", settingsTemp, "/etc/nightfold.conf"},
        {"/bin/cp", "-f", "/etc/nightfold.conf", "/etc/nightfold.conf.damaged"},
        {"/usr/bin/killall", "NightfoldAgent"},
        {"/usr/sbin/chown", "0:0", "/Library/StartupItems"},
        {"/usr/sbin/chown", "-R", "0:0", "/Library/StartupItems/NightfoldStartup"},
        {"/usr/sbin/chmod", "6550", "/Library/StartupItems"},
        {"/usr/sbin/chmod", "-R", "6550", "/Library/StartupItems/NightfoldStartup"},
        {"/bin/cp", "-Rf", source, "/Library/StartupItems/NightfoldStartup"},
        {"/bin/rm", "-f", "/etc/nightfold.conf"},
        {"/bin/rm", "-f", "/etc/nightfold.conf.spare"},
        {"/bin/rm", "-R", "-f", "/Library/StartupItems/NightfoldStartup"},
        {"/Library/StartupItems/NightfoldStartup/NightfoldAgent"},
        {"/bin/cat", "/var/cron/tabs/root"},
        {"/bin/cat", "/etc/nightfold.conf"},
        {"/bin/cp", crontabTemp, "/var/cron/tabs/root"},
        {"/usr/bin/touch", "/var/cron/tabs/"},
    };
    // The first and last word are streamed into the failure message to identify which entry
    // failed.
    for (const Words& words : allowed)
        EXPECT_TRUE(AuthorizationHelperPolicy::allows(words)) << words[0] << " " << words.back();

    // The refused runs cover extra or altered arguments, other targets, a relative or `..` source,
    // links, shared or missing temporary files, and a crontab for another user.
    const std::vector<Words> refused = {
        {"/bin/echo", "Yeehaw! again"},
        {"/bin/sh", "-c", "echo Yeehaw!"},
        {"/bin/cat", "/etc/shadow"},
        {"/bin/rm", "-R", "-f", "/"},
        {"/usr/bin/killall", "NightfoldAgent", "Finder"},
        {"/bin/cp", "-f", "/etc/shadow", "/etc/nightfold.conf"},
        {"/bin/cp", "-f", linkInTmp, "/etc/nightfold.conf"},
        {"/bin/cp", linked.fileName().toStdString(), "/var/cron/tabs/root"},
        {"/bin/cp", "-f", open.fileName().toStdString(), "/etc/nightfold.conf"},
        {"/bin/cp", "-f", crontabTemp, "/etc/nightfold.conf"},
        {"/bin/cp", "-f", "/tmp/nightfold.conf.nothere", "/etc/nightfold.conf"},
        {"/bin/cp", crontabTemp, "/var/cron/tabs/alice"},
        {"/bin/cp", "-Rf", "NightfoldStartup", "/Library/StartupItems/NightfoldStartup"},
        {"/bin/cp", "-Rf", source + "/../NightfoldStartup", "/Library/StartupItems/NightfoldStartup"},
        {"/bin/cp", "-Rf", link, "/Library/StartupItems/NightfoldStartup"},
        {"/bin/cp", "-Rf", "/etc", "/Library/StartupItems/NightfoldStartup"},
        {"/Library/StartupItems/NightfoldStartup/NightfoldAgent", "--anything"},
    };
    for (const Words& words : refused)
        EXPECT_FALSE(AuthorizationHelperPolicy::allows(words)) << words[0] << " " << words.back();
    // These two names are not owned by any QTemporaryFile, so the test removes them itself.
    QFile::remove(linkName);
    QFile::remove(secondName);
}

// `{kHelper}` starts the helper directly, without a prompt program, so the real helper runs
// unprivileged. The `false` here contrasts with `true` in the superuser test.
TEST(SystemAuthorizationTest, TheHelperRunsAllowedToolsUntilItsAuthorizationIsFreed)
{
    ASSERT_TRUE(QFile::exists(kHelper)) << kHelper.toStdString();
    SystemAuthorizationServices services({kHelper}, false);

    auto shell = services.newShell();
    ASSERT_TRUE(shell->Run("/bin/echo", true, {"Yeehaw!"}));
    EXPECT_EQ(shell->Result(), "Yeehaw!\n");
    // A run the policy refuses fails and leaves an empty result, not the previous output.
    EXPECT_FALSE(shell->Run("/bin/echo", true, {"not on the list"}));
    EXPECT_EQ(shell->Result(), QString());
    // Retrieve hands out a reference to the held authorization. From then on it survives the
    // runner's destruction, which the count of 1 confirms.
    const qint64 reference = shell->Retrieve();
    shell.reset();
    EXPECT_EQ(services.heldCount(), 1);  // handed out: it outlives its runner

    // Another runner reuses it without a new prompt.
    auto second = services.newShell();
    // Assigning the reference lets a second runner reuse the held authorization, and the held
    // count stays at 1.
    second->Assign(reference);
    EXPECT_TRUE(second->Run("/bin/echo", true, {"Yeehaw!"}));
    EXPECT_EQ(services.heldCount(), 1);

    // Once freed, the reference no longer works, so later runs through it fail.
    services.freeAuthorization(reference);
    EXPECT_EQ(services.heldCount(), 0);
    EXPECT_FALSE(second->Run("/bin/echo", true, {"Yeehaw!"}));
}

// An authorization that was never retrieved is released together with the runner that obtained it.
TEST(SystemAuthorizationTest, AnAuthorizationNotHandedOutGoesWithItsRunner)
{
    SystemAuthorizationServices services({kHelper}, false);
    {
        auto shell = services.newShell();
        ASSERT_TRUE(shell->Run("/bin/echo", true, {"Yeehaw!"}));
        EXPECT_EQ(services.heldCount(), 1);
    }
    EXPECT_EQ(services.heldCount(), 0);
}

// Exit status 126 counts as a cancelled prompt. Nothing runs, Retrieve yields 0 and no
// authorization is held.
TEST(SystemAuthorizationTest, ACancelledPromptRunsNothing)
{
    // pkexec ends with 126 when the administrator dismisses the prompt.
    SystemAuthorizationServices services({"/bin/sh", "-c", "exit 126"}, false);
    auto shell = services.newShell();
    EXPECT_FALSE(shell->Run("/bin/echo", true, {"Yeehaw!"}));
    EXPECT_EQ(shell->Retrieve(), 0);
    EXPECT_EQ(services.heldCount(), 0);

    // A prompt program that does not exist also runs nothing.
    SystemAuthorizationServices missing({"/nonexistent/pkexec", kHelper}, false);
    EXPECT_FALSE(missing.newShell()->Run("/bin/echo", true, {"Yeehaw!"}));
}

// A stand-in for pkexec: a script in a temporary folder, never the real one.
QString fakePrompt(const QTemporaryDir& folder, const QByteArray& body)
{
    // The script is written into the test's temporary folder, with the given body after a shell
    // header line.
    const QString path = folder.filePath(QStringLiteral("pkexec"));
    QFile script(path);
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    // Owner-only read, write and execute permissions make the script runnable as the prompt
    // program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(SystemAuthorizationTest, APromptThatCannotAskTellsTheAdministratorWhatToInstall)
{
    using Kind = HelperLaunchProblem::Kind;
    // Each case pairs a prompt behaviour with the problem kind expected from it. It also gives a
    // substring the remedy text must contain.
    struct Case {
        const char* prompt;  // the fake pkexec's body; nullptr: no pkexec at all
        bool helperThere;
        std::optional<Kind> problem;
        const char* remedyNames;
    };
    const Case cases[] = {
        {nullptr, true, Kind::NoPrompt, "\"pkexec\""},
        {"exec \"$@\"", false, Kind::NoHelper, "--reinstall nightfold"},
        {"echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127", true,
         Kind::NoAgent, "polkit agent"},
        // Started from the desktop's menu, no agent and no terminal for pkexec's own prompt.
        {"echo 'Error creating textual authentication agent: Error opening current controlling terminal for the process "
         "(/dev/tty): No such device or address' >&2; exit 127",
         true, Kind::NoAgent, "polkit agent"},
        {"echo 'Error registering local authentication agent: GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed' >&2;"
         " exit 127",
         true, Kind::NoAgent, "polkit agent"},
        // No system bus at all: the bus is what is missing, not polkitd.
        {"echo 'Error getting authority: Error initializing authority: Could not connect: No such file or directory' >&2;"
         " exit 127",
         true, Kind::NoBus, "systemctl start dbus"},
        {"echo 'Error getting authority: Error initializing authority: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
         "The name org.freedesktop.PolicyKit1 was not provided by any .service files' >&2; exit 127",
         true, Kind::NoAuthority, "\"polkitd\""},
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 127", true, Kind::Refused, "\"sudo\""},
        {"exit 3", true, Kind::Failed, "--reinstall nightfold"},
        {"kill -9 $$", true, Kind::Failed, "--reinstall nightfold"},
        {"exit 126", true, std::nullopt, ""},  // the administrator cancelled: no alert
        {"exec \"$@\"", true, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt ? c.prompt : "no pkexec");
        QTemporaryDir folder;
        // With no body, the prompt path names a file never created in the folder. This models a
        // system without pkexec.
        const QString prompt = c.prompt ? fakePrompt(folder, c.prompt) : folder.filePath(QStringLiteral("pkexec"));
        // Without a helper, the path points into the empty folder, so the prompt runs a program
        // that is not there.
        const QString helper = c.helperThere ? kHelper : folder.filePath(QStringLiteral("nightfold-authorization-helper"));
        SystemAuthorizationServices services({prompt, helper}, false);
        std::vector<HelperLaunchProblem> alerts;
        // Collects every reported problem, so the test can check that exactly one alert follows
        // each failure.
        services.setProblemReporter([&](const HelperLaunchProblem& problem) { alerts.push_back(problem); });

        const bool ran = services.newShell()->Run("/bin/echo", true, {"Yeehaw!"});
        // The run succeeds only when no problem is expected, a prompt exists and it does not
        // cancel. For example, `exec "$@"` with the helper present runs, while `exit 126` neither
        // runs nor raises an alert.
        EXPECT_EQ(ran, !c.problem && c.prompt && QByteArray(c.prompt) != "exit 126");
        ASSERT_EQ(alerts.size(), c.problem ? 1u : 0u);
        // The stored last problem must agree with whether an alert was sent.
        EXPECT_EQ(services.lastProblem().has_value(), c.problem.has_value());
        if (!c.problem)
            continue;
        EXPECT_EQ(alerts[0].kind, *c.problem);
        EXPECT_FALSE(alerts[0].reason.isEmpty());
        // The remedy must name what to install or start, and the message shows the full remedy
        // text on failure.
        EXPECT_TRUE(alerts[0].remedy.contains(QString::fromUtf8(c.remedyNames))) << alerts[0].remedy.toStdString();
    }
}

TEST(SystemAuthorizationTest, TheSuperuserRunsTheToolsItselfUnderTheSameRules)
{
    // With `true`, the run succeeds even though the prompt path does not exist. The tools are
    // started without launching any prompt.
    SystemAuthorizationServices services({"/nonexistent/pkexec"}, true);
    auto shell = services.newShell();
    ASSERT_TRUE(shell->Run("/bin/echo", true, {"Yeehaw!"}));
    EXPECT_EQ(shell->Result(), "Yeehaw!\n");
    // A nonzero reference is handed out, unlike the zero after a cancelled prompt.
    EXPECT_NE(shell->Retrieve(), 0);
    // Running without a prompt still applies the same allow list.
    EXPECT_FALSE(shell->Run("/bin/echo", true, {"not on the list"}));
}
}  // namespace
