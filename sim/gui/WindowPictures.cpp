/*
 * Draws every window of the settings application in a fixed scene and records what each window
 * shows, or checks a recorded set against a fresh drawing. renderInto builds a throwaway machine
 * under a test clock, opens it the way the gui command does, and writes one user's rules. It then
 * walks the application through its windows: Pictures saves each window as a PNG with its
 * description, and writeScenes gathers them into scenes.txt. check redraws into a temporary folder
 * and compares the descriptions line by line. The PNGs in the checked folder are matched only
 * against their recorded hashes.
 */
#include "sim/gui/WindowPictures.h"

#include "model/AdminGroup.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Clock.h"
#include "platform/Seams.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/UserBox.h"
#include "settings_app/windows/AboutWin.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/PrefsWin.h"
#include "settings_app/windows/SettingsApp.h"
#include "settings_app/windows/UserPicker.h"
#include "sim/SimCommandLine.h"
#include "sim/SimError.h"
#include "sim/SimulatedMachine.h"
#include "sim/clock/TestClock.h"
#include "sim/gui/SimGuiMachine.h"
#include "sim/gui/WindowDescription.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>

namespace {
const char* const kScenesFile = "scenes.txt";

struct Account {
    const char* name;
    const char* realName;
};
// makeMachine adds these accounts, makes alice the administrator and logs bob in.
const Account kAccounts[] = {{"alice", "Alice Admin"}, {"bob", "Bob Smith"}, {"carol", "Carol Jones"}};

void settle()
{
    // A fixed three rounds, so events posted while earlier ones are handled are delivered too; it
    // does not wait for the queue to empty.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QString fileHash(const QString& path)
{
    QFile file(path);
    // An unreadable file gives 'missing', which no 16-digit hex hash equals.
    return file.open(QIODevice::ReadOnly) ? WindowDescription::shortHash(file.readAll()) : QStringLiteral("missing");
}

// ---- The pictures and their record ----

class Pictures {
public:
    explicit Pictures(const QString& folder, QTextStream* progress) : m_folder(folder), m_progress(progress) {}

    void window(const QString& name, QWidget* shown)
    {
        // Pending events are handled first, so a window that was just opened is shown and laid out
        // before it is checked and grabbed.
        settle();
        if (!shown || !shown->isVisible())
            throw SimError(name + QStringLiteral(": the window did not come up"));
        write(name, shown->grab().toImage(), WindowDescription::describe(shown));
    }

    void write(const QString& name, const QImage& picture, const QStringList& description)
    {
        const QString path = m_folder.filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path))
            throw SimError(QStringLiteral("cannot write ") + path);
        // Keyed by picture name, so drawing the same name twice keeps only the later description.
        m_scenes[name] = description;
        if (m_progress)
            *m_progress << "wrote " << path << '\n';
    }

    // scenes.txt: each picture's file name and hash, then what it shows, indented.
    void writeScenes() const
    {
        // readScenes skips lines that start with '#'.
        QStringList text{QStringLiteral("# What each picture shows, as \"nightfold-sim pictures\" drew it from the running"),
                         QStringLiteral("# application; make test compares it with what the current code shows."),
                         QStringLiteral("# Draw them anew with tools/render_windows.sh.")};
        for (const auto& [name, description] : m_scenes) {
            const QString file = name + QStringLiteral(".png");
            // The hash is taken from the PNG as saved on disk, which is how check hashes the file
            // it finds.
            text << file + QLatin1Char(' ') + fileHash(m_folder.filePath(file));
            for (const QString& line : description)
                text << QStringLiteral("  ") + line;
        }
        QFile scenes(m_folder.filePath(QLatin1String(kScenesFile)));
        // The file is truncated, so no longer, earlier record survives past the new text.
        if (!scenes.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
            || scenes.write((text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
            throw SimError(QStringLiteral("cannot write ") + scenes.fileName());
    }

private:
    QDir m_folder;
    QTextStream* m_progress;
    // A sorted map, so scenes.txt lists the pictures by name whatever order they were drawn in.
    std::map<QString, QStringList> m_scenes;
};

// ---- The machine and the application ----

// As a person makes one: "nightfold-sim init", then the accounts added to
// machine.json, with whatever pictures the machine gives them.
void makeMachine(const QString& folder, const QString& shippedFolder)
{
    QString said;
    QTextStream out(&said);
    // init's output and its errors go into one string, so the message for a failed init carries
    // what it said.
    if (SimCommandLine(out, out, shippedFolder).run({QStringLiteral("init"), folder}) != 0)
        throw SimError(QStringLiteral("cannot make a machine: ") + said.trimmed());
    // The root seam makes the machine's files load and save below folder; it ends when the
    // function returns.
    const ScopedSeams root({.rootFolder = folder});
    SimulatedMachine machine;
    machine.load(folder);
    for (const Account& account : kAccounts)
        machine.addAccount(QLatin1String(account.name), QLatin1String(account.realName));
    machine.addAdmin(QStringLiteral("alice"));
    machine.logIn(QStringLiteral("bob"));
    machine.save(folder);
}

// bob may use the computer from 07:00 to 21:00 on weekdays, three hours a day,
// and from 08:00 to 22:00 at weekends: the settings an earlier session saved.
void writeEveningRules()
{
    Methods::setProgram(Methods::Program::Agent);
    Methods::ReadPrefs();
    const QDate day = Clock::now().date();
    const auto rules = [&](Schedule& schedule, QTime from, QTime to, double hours) {
        schedule.Clear();
        schedule.Enabled = schedule.NightfoldOn = schedule.UptimeOn = true;
        schedule.Uptime = LocalDateTime::fromDateAndTime(day, from);
        schedule.Nightfold = LocalDateTime::fromDateAndTime(day, to);
        // Only a day shorter than 24 hours sets a maximum, so the weekend rules have none.
        schedule.MaxOn = hours < 24;
        schedule.MaxUsage = hours;
        schedule.Action = QStringLiteral("Log Out");
    };
    // Users are numbered from 1 to userCount, and only bob gets rules.
    for (int i = 1; i <= Globals::userCount(); ++i) {
        NightfoldUser& user = *Globals::Users[i];
        if (user.Name != QLatin1String("bob"))
            continue;
        rules(*user.Weekdays, QTime(7, 0), QTime(21, 0), 3);
        rules(*user.Weekends, QTime(8, 0), QTime(22, 0), 24);
        user.GetSchedule();
    }
    if (!Methods::SaveSettings(true))
        throw SimError(QStringLiteral("cannot write the settings file"));
    // Leaves the application's globals fresh for the settings application that is opened
    // afterwards.
    AppGlobals::resetForNewProcess();
}

QMenuBar* menuBarOf(QMainWindow* window)
{
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    if (!bar)
        throw SimError(QStringLiteral("the main window has no menu bar"));
    return bar;
}

void choose(QMenuBar* bar, const QString& item)
{
    QAction* action = MenuBar1::item(bar, item);
    // A missing or disabled item is an error, rather than a picture of the wrong window.
    if (!action || !action->isEnabled())
        throw SimError(QStringLiteral("no menu item ") + item);
    action->trigger();
    // Settling after the trigger lets the window the item opens come up before it is drawn.
    settle();
}

template <typename Window>
Window* openWindow()
{
    // Returns the first visible top-level window of the type, or null, which Pictures::window
    // reports as a window that did not come up.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Window*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

// The application opens on the administrator who runs it, who has no rules;
// the person he came to set up is chosen in the drawer, as he would.
void chooseInDrawer(const QString& realName)
{
    UserPicker* drawer = UserPicker::existing();
    // The match is on the exact real name, and the first match is chosen.
    const QList<QListWidgetItem*> found = drawer ? drawer->Box->findItems(realName, Qt::MatchExactly) : QList<QListWidgetItem*>();
    if (found.isEmpty())
        throw SimError(QStringLiteral("the drawer does not list ") + realName);
    drawer->Box->setCurrentItem(found.first());
    settle();
}

// The question, drawn while it waits for its answer, then answered "Don't Save".
void drawSaveQuestion(Pictures& pictures, MainWin* main)
{
    // A setting is changed first; the padlock's action below is then expected to raise the
    // question as a modal widget.
    main->login[0]->click();  // "Don't allow user to log in"
    bool drawn = false;
    // The modal question runs its own event loop inside ActionMethod, so this zero timer fires
    // while the question waits, draws it and answers it. drawn, captured by reference, shows
    // afterwards whether that happened.
    QTimer::singleShot(0, [&] {
        QWidget* question = QApplication::activeModalWidget();
        // With no modal widget up, drawn stays false and the error below follows.
        if (!question)
            return;
        pictures.write(QStringLiteral("save-question"), question->grab().toImage(), WindowDescription::describe(question));
        drawn = true;
        for (QPushButton* button : question->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Don't Save"))
                return button->click();
    });
    main->AuthenticateButton2->ActionMethod();
    if (!drawn)
        throw SimError(QStringLiteral("save-question: the question did not come up"));
}

void drawWindows(Pictures& pictures)
{
    MainWin* main = MainWin::existing();
    pictures.window(QStringLiteral("main-window-locked"), main);
    // The padlock clicked: the administrator's prompt answers, the drawer opens as remembered.
    main->AuthenticateButton1->ActionMethod();
    chooseInDrawer(QStringLiteral("Bob Smith"));
    pictures.window(QStringLiteral("main-window-unlocked"), main);
    pictures.window(QStringLiteral("users-drawer"), UserPicker::existing());

    QMenuBar* bar = menuBarOf(main);
    choose(bar, QStringLiteral("EditPreferences"));
    pictures.window(QStringLiteral("preferences"), PrefsWin::existing());
    // Each window is closed before the next menu item is chosen, so only the window just opened is
    // found and grabbed.
    PrefsWin::existing()->close();
    choose(bar, QStringLiteral("AppleEnableNightfold"));
    pictures.window(QStringLiteral("agent-status"), EnablerWindow::existing());
    EnablerWindow::existing()->close();
    choose(bar, QStringLiteral("AppleAboutNightfold"));
    pictures.window(QStringLiteral("about"), openWindow<AboutWin>());
    openWindow<AboutWin>()->close();
    settle();
    drawSaveQuestion(pictures, main);
}

void renderInto(const QString& folder, const QString& shippedFolder, QTextStream* progress)
{
    // The machine lives in a temporary folder that is removed when renderInto returns; only the
    // pictures go to folder.
    QTemporaryDir machineFolder;
    if (!machineFolder.isValid() || !QDir().mkpath(folder))
        throw SimError(QStringLiteral("cannot prepare ") + folder);
    // Friday 2026-12-11, 20:40: Friday evening follows bob's weekend rules, until 22:00.
    TestClock clock(LocalDateTime::fromParts(2026, 12, 11, 20, 40));
    const ScopedSeams clockSeams({.clock = &clock});
    makeMachine(machineFolder.path(), shippedFolder);
    SimGuiMachine machine(machineFolder.path(), QCoreApplication::applicationFilePath());
    // open() installs the machine as shell and runner, so the rules written next land in its
    // files.
    machine.open();
    writeEveningRules();

    Pictures pictures(folder, progress);
    // The padlock's animation and the window's resizing, without their waits.
    AuthenticateButton::setTickWait([] {});
    MainWin::setResizeDuration(0);
    try {
        SettingsApp app;
        app.Open();
        drawWindows(pictures);
        pictures.writeScenes();
    } catch (...) {
        QApplication::closeAllWindows();
        AuthenticateButton::setTickWait(nullptr);
        throw;
    }
    QApplication::closeAllWindows();
    // Objects that the closed windows queued for deferred deletion are deleted now, before the
    // machine closes and its seams go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AuthenticateButton::setTickWait(nullptr);
    machine.close();
}

// scenes.txt as picture file name → its recorded hash and what it shows.
struct Scene {
    QString hash;
    QStringList shows;
};

// A picture line must split on single spaces into exactly a name and a hash. Indented lines keep
// their two-space indent and belong to the latest picture line, and a name seen twice keeps the
// later hash and gathers both sets of lines.
std::map<QString, Scene> readScenes(const QString& folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(kScenesFile)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw SimError(QStringLiteral("cannot read ") + file.fileName());
    std::map<QString, Scene> scenes;
    Scene* current = nullptr;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char(' '))) {
            if (!current)
                throw SimError(file.fileName() + QStringLiteral(": a description before any picture"));
            current->shows << line;
            continue;
        }
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 2)
            throw SimError(file.fileName() + QStringLiteral(": not a picture line: ") + line);
        // Inserting into a std::map leaves earlier elements in place, so current stays valid as
        // more pictures are added.
        current = &scenes[parts[0]];
        current->hash = parts[1];
    }
    return scenes;
}
}  // namespace

namespace WindowPictures {
void render(const QString& folder, const QString& shippedFolder)
{
    QTextStream out(stdout);
    renderInto(folder, shippedFolder, &out);
}

bool check(const QString& folder, const QString& shippedFolder, QTextStream& out)
{
    // The record is read before anything is drawn, so a missing scenes.txt fails without any
    // drawing.
    const std::map<QString, Scene> recorded = readScenes(folder);
    QTemporaryDir drawnFolder;
    if (!drawnFolder.isValid())
        throw SimError(QStringLiteral("cannot make a temporary folder"));
    renderInto(drawnFolder.path(), shippedFolder, nullptr);
    const std::map<QString, Scene> drawn = readScenes(drawnFolder.path());

    // A drawing that produced nothing counts as out of date.
    bool current = !drawn.empty();
    const auto differ = [&](const QString& what) {
        out << what << '\n';
        current = false;
    };
    for (const auto& [file, scene] : drawn) {
        const auto found = recorded.find(file);
        if (found == recorded.end()) {
            differ(file + QStringLiteral(": not drawn yet"));
            continue;
        }
        if (found->second.shows != scene.shows) {
            differ(file + QStringLiteral(": the window now shows otherwise:"));
            const QStringList& was = found->second.shows;
            // Lines are compared at the same position: with 3 recorded and 4 drawn lines, i = 3
            // prints an empty '-' line and the fourth line as '+', and a single inserted line
            // marks every later line as changed.
            for (qsizetype i = 0; i < std::max(was.size(), scene.shows.size()); ++i) {
                const QString before = i < was.size() ? was[i] : QString();
                const QString now = i < scene.shows.size() ? scene.shows[i] : QString();
                if (before != now)
                    out << "  - " << before.trimmed() << "\n  + " << now.trimmed() << '\n';
            }
        }
        // The PNG in folder is compared with the hash recorded beside it, not with the new
        // drawing, so pixels drawn with other fonts do not count.
        if (fileHash(QDir(folder).filePath(file)) != found->second.hash)
            differ(file + QStringLiteral(": the file is not the one drawn with scenes.txt"));
    }
    // Pictures that are recorded but no longer produced also make the folder out of date.
    for (const auto& [file, scene] : recorded)
        if (!drawn.count(file))
            differ(file + QStringLiteral(": no longer drawn"));
    if (!current)
        out << "The pictures in " << folder << " are not what the current code shows: run tools/render_windows.sh\n";
    return current;
}
}  // namespace WindowPictures
