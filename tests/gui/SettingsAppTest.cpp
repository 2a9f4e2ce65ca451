/*
 * Tests the settings application's menu bar, its launch, its windows and its error handling
 * against the fixture's simulated machine. Each test gets a fresh SettingsApp from SetUp after
 * HelpRunner is reset, and TearDown destroys it after the fixture's own teardown. UrlCatcher
 * stands in for the browser: it registers itself as the handler of https and file URLs and records
 * each URL instead of opening it. Menu bars are built on a scratch widget with MenuBar1::build and
 * are looked up by menu and item names. MenuBar1::update, or a menu's aboutToShow, applies the
 * enabling and visibility rules. Many tests set AppGlobals::agentInstalled directly to choose
 * which rules apply.
 */
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "log/QMBroadcastingLog.h"
#include "log/RuntimeError.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/FileTypes.h"
#include "settings_app/app/HelpRunner.h"
#include "settings_app/app/HostDesktop.h"
#include "settings_app/controls/VersionStatic.h"
#include "settings_app/windows/AboutWin.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/NightfoldApplication.h"
#include "settings_app/windows/PrefsWin.h"
#include "settings_app/windows/SettingsApp.h"
#include "tests/gui/AppMachineFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {
// Catches what the application hands the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Both schemes are routed to the slot named "open"; QDesktopServices calls it by name with the
    // QUrl, which the Q_OBJECT macro and the moc include at the end make possible.
    UrlCatcher()
    {
        for (const char* scheme : {"https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregistering keeps a later test from routing URLs to a destroyed object.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class SettingsAppTest : public AppMachineFixture {
protected:
    void SetUp() override
    {
        AppMachineFixture::SetUp();
        // The reset comes before the app is made, so each test starts from HelpRunner's reset
        // state rather than from what an earlier test registered.
        HelpRunner::reset();
        app = std::make_unique<SettingsApp>();
    }
    void TearDown() override
    {
        AppMachineFixture::TearDown();
        app.reset();
    }

    // A window with its own bar, as every window of the application has.
    QMenuBar* windowWithBar()
    {
        // Replacing scratch deletes the widget built by the previous call, so a caller should use
        // only the bar from the latest call.
        scratch = std::make_unique<QWidget>();
        return MenuBar1::build(scratch.get());
    }

    // Only shown windows count, so windows created earlier and then hidden do not affect the
    // tally.
    static int visibleWindows()
    {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += window->isVisible() && window->isWindow() ? 1 : 0;
        return count;
    }

    std::unique_ptr<SettingsApp> app;
    std::unique_ptr<QWidget> scratch;
};

TEST_F(SettingsAppTest, TheBarHoldsEveryMenuAndItemInOrder)
{
    // Role is compared for separators too, because the ApplicationMenu's first separator carries
    // ApplicationSpecificRole while the others carry NoRole.
    struct Item {
        const char* name;  // "-" for a separator
        const char* text;
        QKeySequence shortcut;
        QAction::MenuRole role;
    };
    const auto separator = [](QAction::MenuRole role = QAction::NoRole) { return Item{"-", "", {}, role}; };
    // For example, ctrl(Qt::Key_Q) gives Ctrl+Q.
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(key)); };
    const QList<QPair<const char*, QList<Item>>> expected = {
        // Where a platform with an application menu puts these items.
        {"ApplicationMenu",
         {{"AppleAboutNightfold", "About Nightfold", {}, QAction::AboutRole},
          separator(QAction::ApplicationSpecificRole),
          {"AppleEnableNightfold", "Turn Off Nightfold...", {}, QAction::ApplicationSpecificRole},
          separator(),
          {"EditPreferences", "Preferences...", ctrl(Qt::Key_Comma), QAction::PreferencesRole},
          separator(),
          {"FileQuit", "Quit", ctrl(Qt::Key_Q), QAction::QuitRole}}},
        {"User",
         {{"UserShowSettings", "Show Settings", ctrl(Qt::Key_1), QAction::NoRole},
          separator(),
          {"UserClearTodaySchedule", "Remove custom settings for today", {}, QAction::NoRole},
          separator(),
          {"UserShowUsers", "Show Users", ctrl(Qt::Key_U), QAction::NoRole}}},
        {"EditMenu",
         {{"EditUndo", "Undo", ctrl(Qt::Key_Z), QAction::NoRole},
          separator(),
          {"EditCut", "Cut", ctrl(Qt::Key_X), QAction::NoRole},
          {"EditCopy", "Copy", ctrl(Qt::Key_C), QAction::NoRole},
          {"EditPaste", "Paste", ctrl(Qt::Key_V), QAction::NoRole},
          {"EditClear", "Clear", {}, QAction::NoRole},
          {"EditSelectAll", "Select All", ctrl(Qt::Key_A), QAction::NoRole}}},
        {"GoMenu",
         {{"GoQuillmarshWebsite", "Quillmarsh Web site", {}, QAction::NoRole},
          {"GoContactTechnicalSupport", "Contact Technical Support", {}, QAction::NoRole}}},
        {"HelpMenu",
         {{"HelpNightfoldHelp", "Nightfold Help", {}, QAction::NoRole},
          {"HelpContactTechnicalSupport", "Contact Technical Support", {}, QAction::NoRole},
          separator()}},
    };
    AppGlobals::agentInstalled = true;  // the defined text stands
    QMenuBar* bar = windowWithBar();
    const QList<QAction*> menus = bar->actions();
    // The bar must hold exactly these five menus; the size check stops the test before the loop
    // indexes past either list.
    ASSERT_EQ(menus.size(), expected.size());
    for (int m = 0; m < expected.size(); ++m) {
        const auto& [menuName, items] = expected[m];
        SCOPED_TRACE(menuName);
        QMenu* menu = menus[m]->menu();
        ASSERT_NE(menu, nullptr);
        // Bar order and lookup by name must agree for every menu.
        EXPECT_EQ(menu, MenuBar1::menu(bar, menuName));
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const Item& item = items[i];
            // Separators are matched by the "-" marker, and only their separator flag and role are
            // checked.
            if (QLatin1String(item.name) == QLatin1String("-")) {
                EXPECT_TRUE(actions[i]->isSeparator());
            } else {
                EXPECT_EQ(actions[i], MenuBar1::item(bar, item.name));
                EXPECT_EQ(actions[i]->text(), item.text);
                EXPECT_EQ(actions[i]->shortcut(), item.shortcut);
            }
            EXPECT_EQ(actions[i]->menuRole(), item.role);
        }
    }
    // The ampersand marks E as the mnemonic of the Edit menu.
    EXPECT_EQ(MenuBar1::menu(bar, "EditMenu")->title(), "&Edit");
    EXPECT_EQ(MenuBar1::menu(bar, "ApplicationMenu")->title(), "Nightfold");
}

TEST_F(SettingsAppTest, LaunchShowsOneWindowAndTheMenusFollowTheAgent)
{
    struct Case {
        const char* name;
        Agent agent;
        bool mainWindow;
        const char* toggleText;
    };
    // Only a current agent leads to the main window; a missing or outdated one leads to the
    // enabler window, and the toggle then offers to turn Nightfold on.
    const Case cases[] = {
        {"missing", Agent::Missing, false, "Turn On Nightfold..."},
        {"outdated", Agent::Outdated, false, "Turn On Nightfold..."},
        {"current", Agent::Current, true, "Turn Off Nightfold..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no open windows and the installed folder removed, so prepareAgent
        // lays down only that case's agent.
        closeAllWindows();
        QDir(SystemPaths::resolve(SystemPaths::installedFolder)).removeRecursively();
        prepareAgent(c.agent);

        app->Open();

        EXPECT_EQ(AppGlobals::agentInstalled, c.mainWindow);
        EXPECT_EQ(visibleWindows(), 1);
        EXPECT_EQ(MainWin::existing() && MainWin::existing()->isVisible(), c.mainWindow);
        EXPECT_EQ(EnablerWindow::existing() && EnablerWindow::existing()->isVisible(), !c.mainWindow);

        QMenuBar* bar = windowWithBar();
        // The rules run as a menu is about to show.
        MenuBar1::item(bar, "AppleEnableNightfold")->setText(QString());
        // The signal is emitted on the User menu, yet the checks below cover items of other menus,
        // so the rules update the whole bar.
        emit MenuBar1::menu(bar, "User")->aboutToShow();
        EXPECT_EQ(MenuBar1::item(bar, "AppleEnableNightfold")->text(), c.toggleText);
        EXPECT_EQ(MenuBar1::item(bar, "UserShowSettings")->isEnabled(), c.mainWindow);
        EXPECT_EQ(MenuBar1::item(bar, "EditPreferences")->isEnabled(), c.mainWindow);
        for (const char* alwaysOn : {"AppleEnableNightfold", "AppleAboutNightfold", "GoQuillmarshWebsite", "GoContactTechnicalSupport"})
            EXPECT_TRUE(MenuBar1::item(bar, alwaysOn)->isEnabled()) << alwaysOn;
        // Items only the main window enables stay off elsewhere.
        EXPECT_FALSE(MenuBar1::item(bar, "UserShowUsers")->isEnabled());
        EXPECT_FALSE(MenuBar1::item(bar, "UserClearTodaySchedule")->isEnabled());
    }
}

TEST_F(SettingsAppTest, AShortcutFollowsTheRulesOfItsMenu)
{
    QMenuBar* bar = windowWithBar();
    scratch->show();
    scratch->activateWindow();
    // The window must be active for the Ctrl+1 shortcut to reach the bar's actions.
    ASSERT_TRUE(QTest::qWaitForWindowActive(scratch.get()));

    // The bar was brought up to date with the agent missing; it is now there.
    QTest::keyClick(scratch.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(MainWin::existing(), nullptr);
    AppGlobals::agentInstalled = true;
    // No MenuBar1::update call comes between the two presses, so the shortcut applies the current
    // rules when pressed, and the toggle text is updated along the way.
    QTest::keyClick(scratch.get(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_NE(MainWin::existing(), nullptr);
    EXPECT_TRUE(MainWin::existing()->isVisible());
    EXPECT_EQ(MenuBar1::item(bar, "AppleEnableNightfold")->text(), "Turn Off Nightfold...");
}

TEST_F(SettingsAppTest, OpenReadsTheSettingsMarksAdministratorsAndRecordsWhereTheApplicationIs)
{
    // A bar built before Open shows that Open also changes bars that already exist.
    QMenuBar* earlier = windowWithBar();
    EXPECT_TRUE(MenuBar1::menu(earlier, "HelpMenu")->menuAction()->isVisible());

    app->Open();

    // The machine has two users, held at indexes 1 and 2, and only alice is an administrator.
    ASSERT_EQ(Globals::userCount(), 2);
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(Globals::Users[i]->isAdmin, Globals::Users[i]->Name == "alice") << Globals::Users[i]->Name.toStdString();
    // The application's own file, as a system path: the agent opens it for a countdown.
    EXPECT_EQ(EasyPrefs::GetPrefFolderItem(PrefKeys::appLocation.name, std::nullopt), SystemPaths::toSystemPath(Methods::applicationFolder() + "/Nightfold"));
    // This setting is what lets the last test end the event loop by closing its only window.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    // The help menu is hidden in every bar, those built before and after.
    EXPECT_FALSE(MenuBar1::menu(earlier, "HelpMenu")->menuAction()->isVisible());
    EXPECT_FALSE(MenuBar1::menu(EnablerWindow::existing()->menuBar(), "HelpMenu")->menuAction()->isVisible());
}

TEST_F(SettingsAppTest, ShowSettingsReusesTheOneMainWindow)
{
    prepareAgent(Agent::Current);
    app->Open();
    MainWin* first = MainWin::existing();
    ASSERT_NE(first, nullptr);

    QMenuBar* bar = windowWithBar();
    // Triggering twice must bring back the same window rather than make a second one.
    MenuBar1::item(bar, "UserShowSettings")->trigger();
    MenuBar1::item(bar, "UserShowSettings")->trigger();
    EXPECT_EQ(MainWin::existing(), first);
    EXPECT_TRUE(first->isVisible());
    int mainWindows = 0;
    // Every MainWin among the top-level widgets counts, visible or not, so a hidden duplicate
    // would also fail the check.
    for (QWidget* window : QApplication::topLevelWidgets())
        mainWindows += qobject_cast<MainWin*>(window) ? 1 : 0;
    EXPECT_EQ(mainWindows, 1);
}

TEST_F(SettingsAppTest, MenuItemsOpenTheirWindowsAndAddresses)
{
    UrlCatcher browser;
    QMenuBar* bar = windowWithBar();
    const auto visible = [](QWidget* window) { return window && window->isVisible(); };
    AppGlobals::agentInstalled = true;
    // The bar is updated with the agent installed so that Preferences is enabled; QAction::trigger
    // does nothing on a disabled action.
    MenuBar1::update(bar);

    MenuBar1::item(bar, "EditPreferences")->trigger();
    EXPECT_TRUE(visible(PrefsWin::existing()));
    MenuBar1::item(bar, "AppleEnableNightfold")->trigger();
    EXPECT_TRUE(visible(EnablerWindow::existing()));
    MenuBar1::item(bar, "AppleAboutNightfold")->trigger();
    EXPECT_TRUE(visible(AboutWin::instance()));

    MenuBar1::item(bar, "GoQuillmarshWebsite")->trigger();
    MenuBar1::item(bar, "GoContactTechnicalSupport")->trigger();
    // The URLs arrive in the order the items were triggered.
    EXPECT_EQ(browser.opened, (QList<QUrl>{SettingsApp::websiteAddress(), SettingsApp::supportAddress()}));
    AboutWin::instance()->close();
}

// On a Linux PC: the computer is not a Mac, the Go menu opens the installed
// documentation, and nothing offers a target that is not there.
TEST_F(SettingsAppTest, OnLinuxTheWordsAreTheComputersAndTheGoMenuOpensTheDocumentation)
{
    QTemporaryDir documentation;
    HostDesktop::setLinux(documentation.path());
    // The unique_ptr serves as a scope guard: its pointer is non-null, so the deleter runs
    // HostDesktop::reset when the test ends, even after a failed ASSERT returns early.
    const std::unique_ptr<void, void (*)(void*)> reset(this, [](void*) { HostDesktop::reset(); });
    UrlCatcher browser;
    QMenuBar* bar = windowWithBar();
    AppGlobals::agentInstalled = true;

    // Not installed: the item is not offered.
    MenuBar1::update(bar);
    // With the documentation folder still empty, the Go item and both support items are hidden.
    EXPECT_FALSE(MenuBar1::item(bar, "GoQuillmarshWebsite")->isVisible());
    for (const char* hidden : {"GoContactTechnicalSupport", "HelpContactTechnicalSupport"})
        EXPECT_FALSE(MenuBar1::item(bar, hidden)->isVisible()) << hidden;

    // An empty README.md is enough: the next update shows the item under its Linux name, and
    // triggering it opens that file's URL.
    QFile readme(documentation.filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();
    MenuBar1::update(bar);
    QAction* documentationItem = MenuBar1::item(bar, "GoQuillmarshWebsite");
    EXPECT_TRUE(documentationItem->isVisible());
    EXPECT_EQ(documentationItem->text(), "Nightfold Documentation");
    documentationItem->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl::fromLocalFile(readme.fileName())});

    MenuBar1::item(bar, "EditPreferences")->trigger();
    ASSERT_TRUE(PrefsWin::existing());
    // The after-menu's first entry uses the Linux wording.
    EXPECT_EQ(PrefsWin::existing()->AfterMenu->itemText(0), "Leave computer on");
    PrefsWin::existing()->close();
}

TEST_F(SettingsAppTest, HelpOpensTheBookBesideTheApplicationOrReportsQuietly)
{
    UrlCatcher browser;
    QStringList reported;
    // Each debug message is collected here; the writer is cleared at the end so later tests do not
    // write into this destroyed list.
    App::setDebugLogWriter([&](const QString& message) { reported.append(message); });
    const QString help = applicationFolder + "/Help";

    // No help folder: nothing to register, nothing to open.
    HelpRunner::RegisterHelpMachO();
    // The action reports the missing folder and opens nothing.
    app->HelpNightfoldHelp_Action();
    EXPECT_EQ(reported, QStringList{"Unable to locate the help files."});

    QDir().mkpath(help);
    reported.clear();
    HelpRunner::RegisterHelpMachO();
    // An existing but empty help folder still fails registration, with an error code in the
    // message.
    EXPECT_EQ(reported, QStringList{"Help was not successfully registered (OS error -43)."});

    writeFile(help + "/index.html", "<html></html>");
    writeFile(help + "/rules.html", "<html></html>");
    reported.clear();
    HelpRunner::RegisterHelpMachO();
    app->HelpNightfoldHelp_Action();
    HelpRunner::OpenHelpMachO("rules.html", "limits");
    HelpRunner::OpenHelpMachO("../../outside.html", QString());
    // Exactly one report arrives, and the browser receives only the index and the rules page; the
    // path climbing out of the help folder is not opened.
    EXPECT_EQ(reported, QStringList{"Unable to locate the help files."});
    QUrl rules = QUrl::fromLocalFile(help + "/rules.html");
    // The second argument of OpenHelpMachO becomes the URL's fragment.
    rules.setFragment("limits");
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl::fromLocalFile(help + "/index.html"), rules}));

    // An application folder that does not exist gives the failure message without an error code.
    Methods::setApplicationFolder(root.path() + "/nowhere");
    reported.clear();
    HelpRunner::RegisterHelpMachO();
    EXPECT_EQ(reported, QStringList{"Help was not successfully registered."});
    App::setDebugLogWriter({});
}

TEST_F(SettingsAppTest, AnErrorNoHandlerCaughtIsLoggedAndTheProgramGoesOn)
{
    // deliverGuarded catches the error, logs it and returns false.
    const auto fail = []() -> bool { throw RuntimeError(RuntimeError::Kind::NilObject); };
    EXPECT_FALSE(NightfoldApplication::deliverGuarded(fail));
    // UnhandledException returns true for the error handed in and logs it as well.
    EXPECT_TRUE(app->UnhandledException(std::make_exception_ptr(RuntimeError(RuntimeError::Kind::OutOfBounds))));

    ASSERT_NE(ErrorAndLoggingGlobals::applicationLog(), nullptr);
    QStringList messages;
    for (const auto& entry : ErrorAndLoggingGlobals::applicationLog()->entries())
        messages.append(entry->getMessage());
    // Both errors are logged in the order raised, each naming its kind in lower case.
    EXPECT_EQ(messages, (QStringList{"There was a nilobject error in untrapped location .",
                                     "There was a outofbounds error in untrapped location ."}));
    // A call that does not throw gives back its own result.
    EXPECT_TRUE(NightfoldApplication::deliverGuarded([] { return true; }));
}

TEST_F(SettingsAppTest, TheApplicationIsTheSettingsProgramWithItsOwnDebugLogAndVersion)
{
    EXPECT_EQ(SettingsApp::current(), app.get());
    EXPECT_EQ(Methods::program(), Methods::Program::SettingsApplication);
    // The version the program was built as.
    EXPECT_FALSE(QCoreApplication::applicationVersion().isEmpty());
    // An empty string and the built version give the same text, so the control falls back to the
    // built version.
    EXPECT_EQ(VersionStatic::versionText(QCoreApplication::applicationVersion()), VersionStatic::versionText(QString()));
    App::DebugLog("dropped");
    // In this program App::DebugLog puts nothing into the fixture's debugLog.
    EXPECT_TRUE(debugLog.isEmpty());

    // Exactly two types are registered; "Prefs" and "prefs" find the same entry, while the type
    // code "PREF" finds none and gives an empty name.
    FileTypes::registerTypes();
    ASSERT_EQ(FileTypes::registered().size(), 2);
    EXPECT_EQ(FileTypes::find("PREF").name, QString());  // a type code is no name
    EXPECT_EQ(FileTypes::find("text").creator, "R*ch");
    EXPECT_EQ(FileTypes::find("text").type, "TEXT");
    EXPECT_EQ(FileTypes::find("Prefs").creator, "NfLd");
    EXPECT_EQ(FileTypes::find("prefs").type, "PREF");
}

TEST_F(SettingsAppTest, ClosingTheLastWindowQuitsAndDropsTheRights)
{
    // These rights must be released by the close below.
    ASSERT_TRUE(Methods::Authorize());
    app->Open();
    ASSERT_EQ(visibleWindows(), 1);

    // A zero-delay timer runs only once exec has started the loop, so the close happens inside the
    // loop.
    QTimer::singleShot(0, [] { EnablerWindow::existing()->close(); });
    // Only a safeguard: the close ends the loop at once.
    QTimer safeguard;
    safeguard.setSingleShot(true);
    QObject::connect(&safeguard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program did not quit";
        QCoreApplication::exit(1);
    });
    safeguard.start(10000);
    // An exit code of 0 means the loop ended because the last window closed, not through the
    // safeguard's exit(1).
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // Both the saved authorization and the machine's held references must be back to zero.
    EXPECT_EQ(AppGlobals::savedAuthorization, 0);
    EXPECT_EQ(machine.authorization().heldReferences(), 0);
}
}  // namespace

#include "SettingsAppTest.moc"
