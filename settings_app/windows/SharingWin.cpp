/*
 * A dialog for switching rule sharing on or off and editing the store's connection line, seeded
 * from StoreSharing when it is built. OK runs apply, which writes the line and the flag to
 * StoreSharing and, when sharing is on, asks for the password if none is held. Cancel leaves
 * StoreSharing untouched. The write button stores the line, asks for the password, writes the
 * rules at once and shows the outcome. refresh shows the agent's view and the last problem.
 */
#include "settings_app/windows/SharingWin.h"

#include "settings_app/app/StoreSharing.h"
#include "settings_app/windows/SystemFonts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SharingWin::SharingWin(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sharing"));
    auto* layout = new QVBoxLayout(this);
    ShareBox = new QCheckBox(QStringLiteral("Share Rules Through the Store"), this);
    layout->addWidget(ShareBox);
    auto* explanation = new QLabel(QStringLiteral("Each save also writes the rules to the store, and every computer that shares "
                                                  "takes them and counts one daily limit. The store's password is asked for "
                                                  "and never kept."),
                                   this);
    explanation->setFont(SystemFonts::smallSystem());
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addWidget(new QLabel(QStringLiteral("Store (host=... dbname=... user=...):"), this));
    LineField = new QLineEdit(this);
    layout->addWidget(LineField);
    AgentStatic = new QLabel(this);
    AgentStatic->setWordWrap(true);
    layout->addWidget(AgentStatic);
    ProblemStatic = new QLabel(this);
    ProblemStatic->setWordWrap(true);
    layout->addWidget(ProblemStatic);
    WriteButton = new QPushButton(QStringLiteral("Write Rules to the Store Now"), this);
    layout->addWidget(WriteButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    setFixedWidth(380);

    // The controls are seeded from the current StoreSharing state before any handler is connected.
    ShareBox->setChecked(StoreSharing::enabled());
    LineField->setText(StoreSharing::adminLine());
    connect(WriteButton, &QPushButton::clicked, this, [this] { WriteButton_Action(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the status labels once at construction.
    refresh();
}

void SharingWin::refresh()
{
    AgentStatic->setText(StoreSharing::agentView());
    ProblemStatic->setText(StoreSharing::lastProblem());
    // The problem label is hidden when there is no problem, so no empty line shows.
    ProblemStatic->setVisible(!StoreSharing::lastProblem().isEmpty());
}

bool SharingWin::askPassword()
{
    // A password that is already held is reused without asking.
    if (StoreSharing::hasPassword())
        return true;
    bool given = false;
    const QString password = QInputDialog::getText(this, QStringLiteral("Store Password"),
                                                   QStringLiteral("The password of the store's administrator:"),
                                                   QLineEdit::Password, QString(), &given);
    // Cancelling or an empty entry counts as a refusal, and nothing is stored.
    if (!given || password.isEmpty())
        return false;
    StoreSharing::setPassword(password);
    return true;
}

void SharingWin::apply()
{
    StoreSharing::setAdminLine(LineField->text());
    StoreSharing::setEnabled(ShareBox->isChecked());
    // The password is asked only when sharing is on. A refusal does not undo the line and flag set
    // above.
    if (ShareBox->isChecked())
        askPassword();
}

void SharingWin::WriteButton_Action()
{
    StoreSharing::setAdminLine(LineField->text());
    // Reads the line back, so the field shows what StoreSharing kept.
    LineField->setText(StoreSharing::adminLine());
    if (askPassword()) {
        // An empty result means the write succeeded; otherwise the text is the reason it failed.
        const QString why = StoreSharing::writeRules();
        if (!why.isEmpty())
            StoreSharing::forget();  // most often a wrong password: asked again next time
        ProblemStatic->setText(why.isEmpty() ? QStringLiteral("The rules are in the store.") : why);
        ProblemStatic->setVisible(true);
    }
    // The agent's view is refreshed whether or not a write ran.
    AgentStatic->setText(StoreSharing::agentView());
}
