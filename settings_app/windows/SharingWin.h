#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Sharing the rules through the store: on or off, the administrator's
// connection line, and what this computer's agent last found (the store
// away). Opened from the preferences window, which holds the rights; its
// changes are saved with the preferences.
class SharingWin : public QDialog {
    Q_OBJECT
public:
    explicit SharingWin(QWidget* parent = nullptr);

    QCheckBox* ShareBox;
    QLineEdit* LineField;
    QLabel* AgentStatic;
    QLabel* ProblemStatic;
    QPushButton* WriteButton;

    // Asks for the store's password when none is held; false when refused.
    bool askPassword();
    void WriteButton_Action();
    // The controls into the preferences (saved by the preferences window).
    void apply();
    void refresh();
};
