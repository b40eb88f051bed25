/*
 * Asks for a password in a small modal dialog and hands it back as a string. AskPassword builds
 * the dialog on the stack, runs it through the prompts and then calls Result, which relies on the
 * Accepted flag left by the buttons. The flag starts false, so closing the dialog without "OK"
 * gives an empty password.
 */
#include "mailwindow/TPInput.h"

#include "mailwindow/ScreenCentre.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPInput::TPInput(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TPInput"));
    setWindowTitle(QStringLiteral("Mot de passe"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Mot de passe"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(Edit1);
    Button1 = new QPushButton(QStringLiteral("Annuler"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    // A dialog border: the size its controls need, not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Accepted is set before accept() closes the dialog, because Result looks at this flag and not
    // at the dialog's return code.
    connect(Button2, &QPushButton::clicked, this, [this] {
        Accepted = true;
        accept();
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        Accepted = false;
        reject();
    });
    // Enter in the edit acts as "OK"; the key goes no further.
    connect(Edit1, &QLineEdit::returnPressed, Button2, &QPushButton::click);
}

// The base handler runs first; the centring is repeated at each showing.
void TPInput::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    CentreOnScreen(*this);
}

// Password is overwritten in every case, so a former value does not survive a cancelled prompt.
// "OK" on an empty field gives the same empty string as "Annuler": a caller that must tell them
// apart has to look at Accepted.
void TPInput::Result(std::string& Password) const { Password = Accepted ? FromQt(Edit1->text()) : std::string(); }

std::string AskPassword(QWidget* Owner)
{
    // The prompt lives until the function returns, so its edit can still be read after the dialog
    // has closed.
    TPInput prompt(Owner);
    Prompts().ExecDialog(prompt);
    std::string password;
    prompt.Result(password);
    return password;
}
