/*
 * Shows a business-card file as readable lines and, at the press of a button, turns its first card
 * into an address-book entry. Init reads the file once into CardLines, and both the text in the
 * memo and the later entry are made from those lines. The order is Init, then the dialog, then
 * Result, which hands over whatever NewEntry holds however the dialog was closed.
 */
#include "addressbook/TTexte.h"

#include "addressbook/VCard.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A card is a few dozen lines; a file of many cards is shown up to this many.
constexpr std::size_t kMaxShownLines = 5000;
} // namespace

TTexte::TTexte(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TTexte"));
    setWindowTitle(QStringLiteral("Carte de visite"));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    SpeedButton1->setToolTip(QStringLiteral("Ajouter au répertoire"));
    SpeedButton1->setAccessibleName(QStringLiteral("Ajouter au répertoire"));
    SpeedButton1->setAutoRaise(true);
    Button1 = new QPushButton(QStringLiteral("Fermer"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Carte de visite"));

    auto* tools = new QHBoxLayout;
    tools->addWidget(SpeedButton1);
    tools->addStretch();
    tools->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(Memo1, 1);
    resize(360, 320);

    connect(SpeedButton1, &QToolButton::clicked, this, &TTexte::SpeedButton1Click);
    // Escape closes too (the dialog's own reject).
    connect(Button1, &QPushButton::clicked, this, &TTexte::reject);
}

bool TTexte::Init(const std::string& FileName)
{
    // Everything from an earlier card is dropped before reading, so after a failed call Result
    // gives an empty entry and not the previous one.
    CardLines.clear();
    NewEntry.clear();
    LoadError.clear();
    Memo1->clear();
    std::string data;
    if (!ReadBinaryFile(FileName, data)) {
        LoadError = "Le fichier " + FileName + " ne peut pas \xEAtre lu.";
        return false;
    }
    CardLines = CardFileLines(data);
    data.clear();
    // A readable file can still be something else; its lines are dropped too, so that a press of
    // the button would find nothing to make an entry from.
    if (!HoldsCard(CardLines)) {
        CardLines.clear();
        LoadError = "Le fichier " + FileName + " n'est pas une carte de visite (vCard).";
        return false;
    }
    std::vector<std::string> shown = CardDisplayLines(CardLines, kMaxShownLines);
    QString text;
    for (const std::string& line : shown) {
        text += ToQt(line);
        text += QLatin1Char('\n');
    }
    Memo1->setPlainText(text);
    return true;
}

void TTexte::Result(std::string& Entry) const { Entry = NewEntry; }

// Works from CardLines because the shown text has lost the property names. A second press replaces
// the entry with the same one and adds nothing.
void TTexte::SpeedButton1Click() { NewEntry = CardEntry(CardLines); }
