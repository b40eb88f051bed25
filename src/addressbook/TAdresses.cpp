/*
 * Shows the picker's items in a list and hands back the chosen one as text. Init fills the list,
 * the dialog runs, and Result reads the selection afterwards. Confirmed links these steps: OK and
 * a double click set it, reject clears it, and without it Result stays empty.
 */
#include "addressbook/TAdresses.h"

#include "addressbook/Picker.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TAdresses::TAdresses(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TAdresses"));
    setWindowTitle(QStringLiteral("Adresses email"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Lets the list measure one row for all, which matters with a long book.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setAccessibleName(QStringLiteral("Adresses email"));
    Button1 = new QPushButton(QStringLiteral("Annuler"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
    resize(300, 360);

    connect(Button1, &QPushButton::clicked, this, &TAdresses::reject);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Set before accept, so it already holds when the dialog finishes.
        Confirmed = true;
        accept();
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TAdresses::ListBox1DblClick);
}

void TAdresses::Init(const std::vector<std::string>& List)
{
    QStringList items;
    const std::vector<std::string> picked = PickerItems(List);
    items.reserve(static_cast<qsizetype>(picked.size()));
    for (const std::string& item : picked)
        items.append(ToQt(item));
    ListBox1->clear();
    ListBox1->addItems(items);
}

// Pressing OK with nothing selected also gives an empty choice.
void TAdresses::Result(std::string& Choice) const
{
    Choice.clear();
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (Confirmed && !selected.isEmpty())
        Choice = FromQt(selected.first()->text());
}

// Escape and the window's close button come through here too, so a dialog used again does not keep
// an earlier confirmation.
void TAdresses::reject()
{
    Confirmed = false;
    QDialog::reject();
}

void TAdresses::ListBox1DblClick(QListWidgetItem* Item)
{
    if (!Item)
        return;
    // Result reads the selection, so the clicked item is made current before the dialog closes.
    ListBox1->setCurrentItem(Item);
    Confirmed = true;
    accept();
}

std::string ChooseAddress(QWidget* Owner, const std::vector<std::string>& AddressBook)
{
    TAdresses dialog(Owner);
    dialog.Init(AddressBook);
    // The dialog's return code is not needed, since Confirmed already tells how it ended.
    Prompts().ExecDialog(dialog);
    std::string choice;
    dialog.Result(choice);
    return choice;
}
