#include "sim/gui/WindowPictures.h"

#include "model/AdminGroup.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Clock.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/windows/AboutWin.h"
#include "settings_app/windows/AppPictures.h"
#include "settings_app/windows/ConfirmWin.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/PrefsWin.h"
#include "settings_app/windows/UserPicker.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"
#include "sim/SimulatedMachine.h"
#include "sim/StartupItemInstaller.h"
#include "sim/clock/TestClock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {
struct Account {
    const char* name;
    const char* realName;
    QColor colour;
};
const Account kAccounts[] = {
    {"alice", "Alice Admin", QColor(0x4a, 0x78, 0xc2)},
    {"bob", "Bob Smith", QColor(0xd9, 0x7b, 0x29)},
    {"carol", "Carol Jones", QColor(0x5c, 0xa0, 0x4f)},
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A login picture of the account's own: its initial on a coloured disc.
QString writeLoginPicture(const Account& account)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(account.colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(picture.rect().adjusted(2, 2, -2, -2));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(26);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(account.realName[0])));
    }
    const QString path = QStringLiteral("/Library/User Pictures/%1.png").arg(QLatin1String(account.name));
    if (!SimFileSystem::makeFolders(QStringLiteral("/Library/User Pictures")) || !picture.save(SimFileSystem::realPath(path)))
        throw SimError(QStringLiteral("cannot write ") + path);
    return path;
}

// bob may use the computer from 07:00 to 21:00 on weekdays, three hours a day,
// and from 08:00 to 22:00 at weekends.
void giveEveningRules(NightfoldUser& user)
{
    const QDate day = Clock::now().date();
    const auto rules = [&](Schedule& schedule, QTime from, QTime to, double hours) {
        schedule.Clear();
        schedule.Enabled = schedule.NightfoldOn = schedule.UptimeOn = true;
        schedule.Uptime = LocalDateTime::fromDateAndTime(day, from);
        schedule.Nightfold = LocalDateTime::fromDateAndTime(day, to);
        schedule.MaxOn = hours < 24;
        schedule.MaxUsage = hours;
        schedule.Action = QStringLiteral("Log Out");
    };
    rules(*user.Weekdays, QTime(7, 0), QTime(21, 0), 3);
    rules(*user.Weekends, QTime(8, 0), QTime(22, 0), 24);
    user.GetSchedule();
}

void prepareMachine(SimulatedMachine& machine, const QString& shippedFolder)
{
    for (const Account& account : kAccounts)
        machine.addAccount(QLatin1String(account.name), QLatin1String(account.realName), QStringLiteral("/bin/bash"),
                           writeLoginPicture(account));
    machine.addAdmin(QStringLiteral("alice"));
    machine.logIn(QStringLiteral("bob"));
    StartupItemInstaller::install(machine, shippedFolder);
    machine.setPromptAnswer(PromptAnswer::Accept);
}

// What the application holds once an administrator has unlocked it.
void startSettingsApplication(SimulatedMachine& machine)
{
    Methods::setProgram(Methods::Program::SettingsApplication);
    UserClass::setApplicationPicture([] { return AppPictures::UsersPref(); });
    Methods::ReadPrefs();
    Methods::determineAdminStatus();
    for (int i = 1; i <= Globals::userCount(); ++i)
        if (Globals::Users[i]->Name == QLatin1String("bob"))
            giveEveningRules(*Globals::Users[i]);
    AppGlobals::savedAuthorization = machine.authorization().prompt();
}

class Pictures {
public:
    explicit Pictures(const QString& folder) : m_folder(folder) {}

    // Brings a window up and draws it.
    void window(const QString& name, const std::function<QWidget*()>& show)
    {
        QWidget* shown = show();
        settle();
        if (!shown || !shown->isVisible())
            throw SimError(name + QStringLiteral(": the window did not come up"));
        write(name, shown->grab().toImage());
    }

    void write(const QString& name, const QImage& picture)
    {
        const QString path = m_folder.filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path))
            throw SimError(QStringLiteral("cannot write ") + path);
        m_out << "wrote " << path << '\n';
    }

private:
    QDir m_folder;
    QTextStream m_out{stdout};
};

QWidget* unlock(MainWin* main)
{
    // As the agent-status window does after installing: both padlocks open, the editor shown.
    for (AuthenticateButton* padlock : {main->AuthenticateButton1, main->AuthenticateButton2})
        if (padlock)
            padlock->forceStatus(false);
    if (main->SettingsPanel)
        main->SettingsPanel->setCurrentIndex(0);
    return main;
}

QWidget* usersDrawer()
{
    if (UserPicker* drawer = UserPicker::existing())
        return drawer;
    UserPicker::instance()->openBesideMainWindow();
    return UserPicker::existing();
}

QWidget* agentStatus()
{
    EnablerWindow* status = EnablerWindow::instance();
    status->show();
    settle();
    return status;
}

QImage saveQuestion()
{
    QImage picture;
    QTimer::singleShot(0, [&picture] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            picture = dialog->grab().toImage();
            dialog->close();
        }
    });
    ConfirmWin::Ask();
    return picture;
}
}  // namespace

namespace WindowPictures {
void render(const QString& folder, const QString& shippedFolder)
{
    QTemporaryDir machineFolder;
    if (!machineFolder.isValid() || !QDir().mkpath(folder))
        throw SimError(QStringLiteral("cannot prepare ") + folder);
    // Friday 2026-12-11, 20:40: bob has twenty minutes left.
    TestClock clock(LocalDateTime::fromParts(2026, 12, 11, 20, 40));
    const ScopedSeams machineFolderSeams(
        {.clock = &clock, .rootFolder = machineFolder.path(), .temporaryFolder = QStringLiteral("/tmp")});
    SimulatedMachine machine;
    prepareMachine(machine, shippedFolder);
    const ScopedSeams machineSeams(machine.seams());
    startSettingsApplication(machine);

    Pictures pictures(folder);
    MainWin::setResizeDuration(0);
    MainWin* main = MainWin::instance();
    pictures.window(QStringLiteral("main-window-locked"), [main] {
        main->showAndRaise();
        main->CaptionTimer_Action();
        return main;
    });
    pictures.window(QStringLiteral("main-window-unlocked"), [main] { return unlock(main); });
    pictures.window(QStringLiteral("users-drawer"), usersDrawer);
    pictures.window(QStringLiteral("preferences"), [] {
        PrefsWin* prefs = PrefsWin::instance();
        prefs->show();
        return prefs;
    });
    pictures.window(QStringLiteral("agent-status"), agentStatus);
    pictures.window(QStringLiteral("about"), [] {
        AboutWin::instance()->show();
        return AboutWin::instance();
    });
    pictures.write(QStringLiteral("save-question"), saveQuestion());

    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace WindowPictures
