/*
 * Collects four search criteria and returns them in lower case once the dialog is confirmed. Every
 * way to confirm passes through Button2Click and every way to cancel through reject(), and these
 * two set the Confirmed flag that Result depends on. Result is meant to be called after the dialog
 * has closed.
 */
#include "mailwindow/TRech.h"

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRech::TRech(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TRech"));
    setWindowTitle(QStringLiteral("Rechercher"));

    auto* form = new QFormLayout;
    // The addresses of the members let one loop create all four edits. The two arrays go in step:
    // index 2 gives the caption "Destinataire", the object name "Edit3" and the member Edit3.
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    const QString captions[] = {QStringLiteral("Texte"), QStringLiteral("Expéditeur"), QStringLiteral("Destinataire"),
                                QStringLiteral("Sujet")};
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        auto* label = new QLabel(captions[i], this);
        label->setBuddy(edit);
        form->addRow(label, edit);
        connect(edit, &QLineEdit::returnPressed, this, &TRech::Button2Click);
        *edits[i] = edit;
    }

    Button1 = new QPushButton(QStringLiteral("Annuler"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter is wired to the edits themselves, so that it confirms once.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TRech::reject);
    connect(Button2, &QPushButton::clicked, this, &TRech::Button2Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The height comes from the finished layout, so this has to follow the addLayout calls.
    resize(380, minimumSizeHint().height());
}

// Escape and the window's close button also end here, since QDialog routes both to this virtual
// method. Clearing the flag matters when the same dialog is shown again after an earlier "OK".
void TRech::reject()
{
    Confirmed = false;
    QDialog::reject();
}

void TRech::Button2Click()
{
    Confirmed = true;
    accept();
}

// Four empty strings come from a cancelled dialog as well as from "OK" with nothing typed;
// Confirmed tells the two apart. Accented capitals are left alone: "Élan PRO" gives "Élan pro".
void TRech::Result(std::string& Text, std::string& From, std::string& To, std::string& Subject) const
{
    Text.clear();
    From.clear();
    To.clear();
    Subject.clear();
    if (!Confirmed)
        return;
    Text = AsciiLower(FromQt(Edit1->text()));
    From = AsciiLower(FromQt(Edit2->text()));
    To = AsciiLower(FromQt(Edit3->text()));
    Subject = AsciiLower(FromQt(Edit4->text()));
}
