#pragma once
// The address picker "Adresses email": the book's addresses and groups, sorted; the
// composer's recipient buttons take one of them.
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class TAdresses : public QDialog {
    Q_OBJECT
public:
    explicit TAdresses(QWidget* Parent = nullptr);

    void Init(const std::vector<std::string>& List);
    // The selected item when confirmed and an item is selected; otherwise empty.
    void Result(std::string& Choice) const;

    bool Confirmed = false;

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"

public slots:
    void reject() override;

private:
    void ListBox1DblClick(QListWidgetItem* Item);
};

// Shows the picker over the book through the prompts and returns the choice: empty
// when cancelled or nothing chosen, an address, or "[group]" (see Picker.h for the
// group's name and BookLine.h for its members).
std::string ChooseAddress(QWidget* Owner, const std::vector<std::string>& AddressBook);
