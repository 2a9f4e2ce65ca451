#pragma once

#include <QTimer>
#include <QWidget>

class NightfoldUser;
class UserBox;

// The users drawer: a narrow "Users" window against the main window's side,
// listing every managed user. One instance per process.
class UserPicker : public QWidget {
    Q_OBJECT
public:
    static UserPicker* instance();
    // The open drawer, else nullptr (a closed one is gone before it is deleted).
    static UserPicker* existing();
    ~UserPicker() override;
    // Shows the drawer beside the main window.
    void openBesideMainWindow();
    // Closes the drawer on request and remembers it stays closed (PrefKeys::showUsers).
    void Kill();
    // Selects the main window's current user, chosen there by other means.
    void showCurrentUser();

    UserBox* Box;

    // The drawer's events.
    void Open();
    void Close();
    void Box_Change();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Follows the main window when it moves or resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserPicker();
    // The user's row, -1 when the list has none.
    static int rowOf(const NightfoldUser& user);
    // Against the main window's right side, or its left where the screen
    // ends on the right.
    void placeBesideMainWindow();
    // Now and again while the window manager may still be framing the windows.
    void keepPlacing();

    QObject* m_mainWindow = nullptr;  // the window followed; compared, never used
    bool m_opened = false;
    bool m_closed = false;
    QTimer m_placing;
    int m_placings = 0;
};
