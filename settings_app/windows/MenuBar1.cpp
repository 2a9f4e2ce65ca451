/*
 * Builds each window's menu bar from one static table, giving each item its definition's name as
 * object name so code can find it by name. Items that a platform with an application menu would
 * move carry menu roles. When the bar is not native, placeApplicationItems moves them into a
 * Nightfold menu placed first. Handlers are bound by name after building. update disables the
 * window-owned and Edit items and then lets the application and the main window re-enable theirs;
 * it runs whenever a menu is about to show and, through the installed event filter, before
 * shortcuts are matched.
 */
#include "settings_app/windows/MenuBar1.h"

#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/NightfoldApplication.h"
#include "settings_app/windows/SettingsApp.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <functional>

namespace {
// The application-menu kinds the platform moves to its application menu; the
// About item goes to its About place.
enum class Kind { Ordinary, Separator, ApplicationMenu, ApplicationMenuAbout, ApplicationMenuSeparator, Preferences, Quit };

struct ItemDefinition {
    const char* name;  // nullptr for separators
    const char* text;
    // Used as a Qt::Key and combined with Ctrl in addItem.
    int key;  // with Ctrl; 0 for none
    Kind kind;
};

struct MenuDefinition {
    const char* name;
    const char* text;
    QList<ItemDefinition> items;
};

// The object name by which the event filter and all() find the bars.
const QString kBarName = QStringLiteral("MenuBar1");
const QString kApplicationMenuName = QStringLiteral("ApplicationMenu");

// Every menu and item in the order of definition.
const QList<MenuDefinition>& definitions()
{
    // A function-local static, built once on first use.
    static const QList<MenuDefinition> menus = {
        {"User", "User",
         {{"UserShowSettings", "Show Settings", Qt::Key_1, Kind::Ordinary},
          {nullptr, "-", 0, Kind::Separator},
          {"UserClearTodaySchedule", "Remove custom settings for today", 0, Kind::Ordinary},
          {nullptr, "-", 0, Kind::Separator},
          {"UserShowUsers", "Show Users", Qt::Key_U, Kind::Ordinary}}},
        {"EditMenu", "&Edit",
         {{"EditUndo", "Undo", Qt::Key_Z, Kind::Ordinary},
          {nullptr, "-", 0, Kind::Separator},
          {"EditCut", "Cut", Qt::Key_X, Kind::Ordinary},
          {"EditCopy", "Copy", Qt::Key_C, Kind::Ordinary},
          {"EditPaste", "Paste", Qt::Key_V, Kind::Ordinary},
          {"EditClear", "Clear", 0, Kind::Ordinary},
          {"EditSelectAll", "Select All", Qt::Key_A, Kind::Ordinary},
          {"EditPreferences", "Preferences...", Qt::Key_Comma, Kind::Preferences}}},
        {"GoMenu", "Go",
         {{"GoQuillmarshWebsite", "Quillmarsh Web site", 0, Kind::Ordinary},
          {"GoContactTechnicalSupport", "Contact Technical Support", 0, Kind::Ordinary},
          {"FileQuit", "Quit", Qt::Key_Q, Kind::Quit}}},
        {"HelpMenu", "Help",
         {{"HelpNightfoldHelp", "Nightfold Help", 0, Kind::Ordinary},
          {"HelpContactTechnicalSupport", "Contact Technical Support", 0, Kind::Ordinary},
          {nullptr, "-", 0, Kind::Separator},
          {"AppleAboutNightfold", "About Nightfold", 0, Kind::ApplicationMenuAbout},
          {nullptr, "-", 0, Kind::ApplicationMenuSeparator},
          {"AppleEnableNightfold", "Turn Off Nightfold...", 0, Kind::ApplicationMenu}}},
    };
    return menus;
}

QAction::MenuRole roleOf(Kind kind)
{
    switch (kind) {
    case Kind::ApplicationMenuAbout:
        return QAction::AboutRole;
    case Kind::ApplicationMenu:
    case Kind::ApplicationMenuSeparator:
        // Qt moves items with ApplicationSpecificRole into the application menu of a native macOS
        // menu bar. The separator gets the role so it moves along with them.
        return QAction::ApplicationSpecificRole;
    case Kind::Preferences:
        return QAction::PreferencesRole;
    case Kind::Quit:
        return QAction::QuitRole;
    case Kind::Ordinary:
    case Kind::Separator:
        break;
    }
    // No guessing from the text: only the items above move.
    return QAction::NoRole;
}

QAction* addItem(QMenu* menu, const ItemDefinition& definition)
{
    // Both separator kinds become real separators; only their menu roles differ.
    const bool separator = definition.kind == Kind::Separator || definition.kind == Kind::ApplicationMenuSeparator;
    QAction* action = separator ? menu->addSeparator() : menu->addAction(QString::fromLatin1(definition.text));
    // Separators have no name, so a lookup by name never finds them.
    if (definition.name)
        action->setObjectName(QLatin1String(definition.name));
    if (definition.key != 0)
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(definition.key)));
    action->setMenuRole(roleOf(definition.kind));
    return action;
}

// The application's handlers, bound by item name.
void bindHandlers(QMenuBar* bar)
{
    // Member pointers are resolved against SettingsApp::current() when triggered. If there is no
    // current app, the item does nothing.
    const QList<QPair<const char*, bool (SettingsApp::*)()>> handlers = {
        {"EditPreferences", &SettingsApp::EditPreferences_Action},
        {"AppleEnableNightfold", &SettingsApp::AppleEnableNightfold_Action},
        {"AppleAboutNightfold", &SettingsApp::AppleAboutNightfold_Action},
        {"UserShowSettings", &SettingsApp::UserShowSettings_Action},
        {"GoQuillmarshWebsite", &SettingsApp::GoQuillmarshWebsite_Action},
        {"HelpNightfoldHelp", &SettingsApp::HelpNightfoldHelp_Action},
        {"GoContactTechnicalSupport", &SettingsApp::GoContactTechnicalSupport_Action},
    };
    for (const auto& [name, handler] : handlers) {
        QObject::connect(MenuBar1::item(bar, QLatin1String(name)), &QAction::triggered, bar, [handler] {
            if (SettingsApp* app = SettingsApp::current())
                (app->*handler)();
        });
    }
    QObject::connect(MenuBar1::item(bar, QStringLiteral("FileQuit")), &QAction::triggered, bar, &NightfoldApplication::quitAsked);
}

// The focused text field, the platform's target of the Edit commands.
QLineEdit* focusedTextField()
{
    // Spin boxes, including time editors, keep their text in an inner QLineEdit, and the Edit
    // commands reach them through it.
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        return field;
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focus))
        return spinBox->findChild<QLineEdit*>();
    return nullptr;
}

void bindEditCommands(QMenuBar* bar)
{
    const QList<QPair<const char*, std::function<void(QLineEdit*)>>> commands = {
        {"EditUndo", [](QLineEdit* field) { field->undo(); }},
        {"EditCut", [](QLineEdit* field) { field->cut(); }},
        {"EditCopy", [](QLineEdit* field) { field->copy(); }},
        {"EditPaste", [](QLineEdit* field) { field->paste(); }},
        {"EditClear", [](QLineEdit* field) { field->del(); }},
        {"EditSelectAll", [](QLineEdit* field) { field->selectAll(); }},
    };
    for (const auto& [name, command] : commands) {
        // The focused field is looked up at trigger time, not when binding.
        QObject::connect(MenuBar1::item(bar, QLatin1String(name)), &QAction::triggered, bar, [command] {
            if (QLineEdit* field = focusedTextField())
                command(field);
        });
    }
}

bool belongsInApplicationMenu(Kind kind)
{
    // The same kinds for which roleOf returns a role other than NoRole.
    return kind == Kind::ApplicationMenu || kind == Kind::ApplicationMenuAbout || kind == Kind::ApplicationMenuSeparator
        || kind == Kind::Preferences || kind == Kind::Quit;
}

// What a platform with an application menu does: its items leave the menu
// that defines them for the application menu, in the order of definition,
// with the Preferences and Quit places after them. Without a global menu bar
// this bar gets that menu first, so they stay in reach while the Help menu
// that defines About and Turn On/Off is hidden.
void placeApplicationItems(QMenuBar* bar, const QList<QPair<QMenu*, QAction*>>& placed)
{
    // A native bar relocates items by their menu roles, so nothing is moved here.
    if (bar->isNativeMenuBar())
        return;
    auto* applicationMenu = new QMenu(QStringLiteral("Nightfold"), bar);
    applicationMenu->setObjectName(kApplicationMenuName);
    // Inserting before the first action makes this the first menu. On an empty bar value(0) is
    // null, and the menu is appended.
    bar->insertMenu(bar->actions().value(0), applicationMenu);
    QList<QAction*> places;
    for (const auto& [definedIn, action] : placed) {
        definedIn->removeAction(action);
        // With the table's order, placed holds Preferences, Quit, About, the separator and Turn
        // Off. The result is About, separator, Turn Off..., then separator and Preferences...,
        // then separator and Quit.
        if (action->menuRole() == QAction::PreferencesRole || action->menuRole() == QAction::QuitRole)
            places.append(action);
        else
            applicationMenu->addAction(action);
    }
    for (QAction* place : places) {
        applicationMenu->addSeparator()->setMenuRole(QAction::NoRole);
        applicationMenu->addAction(place);
    }
    // This menu is created outside build's loop, so it needs its own refresh connection.
    QObject::connect(applicationMenu, &QMenu::aboutToShow, bar, [bar] { MenuBar1::update(bar); });
}

// Refreshes the active window's bar before its shortcuts are looked up, so a
// shortcut follows the same rules as its menu.
class ShortcutRefresher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ShortcutOverride reaches the focused widget before Qt matches shortcuts. Returning false
        // lets the event continue unchanged.
        if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            // Only a bar that is a direct child of the top-level window and carries kBarName
            // counts.
            if (auto* bar = window->findChild<QMenuBar*>(kBarName, Qt::FindDirectChildrenOnly))
                MenuBar1::update(bar);
        }
        return false;
    }
};

void installShortcutRefresher()
{
    // Installs at most one filter per process. Parented to qApp, the filter is deleted with it.
    // Without a qApp nothing is installed, and a later call can still install it.
    static ShortcutRefresher* refresher = nullptr;
    if (refresher || !qApp)
        return;
    refresher = new ShortcutRefresher;
    refresher->setParent(qApp);
    qApp->installEventFilter(refresher);
}
}  // namespace

namespace MenuBar1 {
QMenuBar* build(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(kBarName);
    QList<QPair<QMenu*, QAction*>> applicationItems;
    for (const MenuDefinition& definition : definitions()) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(definition.text));
        menu->setObjectName(QLatin1String(definition.name));
        for (const ItemDefinition& item : definition.items) {
            QAction* action = addItem(menu, item);
            if (belongsInApplicationMenu(item.kind))
                applicationItems.append({menu, action});
        }
        QObject::connect(menu, &QMenu::aboutToShow, bar, [bar] { update(bar); });
    }
    placeApplicationItems(bar, applicationItems);
    SettingsApp* app = SettingsApp::current();
    // The Help menu shows when there is no current app, or when the app allows it.
    menu(bar, QStringLiteral("HelpMenu"))->menuAction()->setVisible(!app || app->helpMenuVisible());
    bindHandlers(bar);
    bindEditCommands(bar);
    // A QMainWindow takes the bar as its menu bar. For other widgets the bar stays a plain child.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
        mainWindow->setMenuBar(bar);
    installShortcutRefresher();
    // Sets the initial enabled states before the bar is first shown.
    update(bar);
    return bar;
}

QAction* item(QMenuBar* bar, const QString& name)
{
    return bar ? bar->findChild<QAction*>(name) : nullptr;
}

QMenu* menu(QMenuBar* bar, const QString& name)
{
    return bar ? bar->findChild<QMenu*>(name) : nullptr;
}

void update(QMenuBar* bar)
{
    // Disabling first and then letting the app and the main window enable means an item stays on
    // only when a handler enables it. The main window runs last, so its choice stands.
    if (!bar)
        return;
    // Items only a window enables, and the one without a handler.
    for (const char* name : {"UserClearTodaySchedule", "UserShowUsers", "HelpContactTechnicalSupport"})
        item(bar, QLatin1String(name))->setEnabled(false);
    // The Edit items are enabled only while a text field or spin box has focus.
    const bool editing = focusedTextField() != nullptr;
    for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
        item(bar, QLatin1String(name))->setEnabled(editing);
    if (SettingsApp* app = SettingsApp::current())
        app->EnableMenuItems(bar);
    if (auto* mainWindow = qobject_cast<MainWin*>(bar->window()))
        mainWindow->EnableMenuItems(bar);
}

QList<QMenuBar*> all()
{
    QList<QMenuBar*> bars;
    // Collects one bar per top-level window that has a direct child named kBarName.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* bar = window->findChild<QMenuBar*>(kBarName, Qt::FindDirectChildrenOnly))
            bars.append(bar);
    }
    return bars;
}
}  // namespace MenuBar1
