/*
 * Offers the smileys of SmileyItems in a list and returns the code of the chosen one. "Insérer"
 * and a double click take the same path, which sets Accepted and closes the dialog; Result then
 * turns the selected item's text into its code.
 */
#include "mailwindow/TSmileys.h"

#include "mail/Composer.h"
#include "platform/CodePage.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSmileys::TSmileys(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("Smileys"));
    setWindowTitle(QStringLiteral("Smileys"));
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Smileys"));
    // Keeps the items in the order SmileyItems gives them.
    ListBox1->setSortingEnabled(false);
    for (const auto& item : SmileyItems())
        ListBox1->addItem(ToQt(item));
    layout->addWidget(ListBox1);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Annuler"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The byte E9 is the "é", converted by ToQt. The escape ends there because "r" is no
    // hexadecimal digit; a following letter from a to f would be swallowed by it.
    Button2 = new QPushButton(ToQt("Ins\xE9rer"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button2Click(); });
}

void TSmileys::Button1Click()
{
    Accepted = false;
    reject();
}

void TSmileys::Button2Click()
{
    Accepted = true;
    accept();
}

void TSmileys::Result(std::string& Code) const
{
    Code.clear();
    // The current item is null when none has been chosen, and a list can have a current item that
    // is not selected; both cases leave Code empty, as does a cancelled dialog.
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!Accepted || !item || !item->isSelected())
        return;
    Code = SmileyCode(FromQt(item->text()));
}
