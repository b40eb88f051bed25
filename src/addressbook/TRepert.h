#pragma once
// The address-book editor "Répertoire": four fields over a grid of the entries.
// It has no cancel: whatever the grid holds when it closes is the new book, and the
// fields shown are written back first however it closes.
#include "addressbook/BookEditor.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QToolButton;
class TBookGridModel;

class TRepert : public QDialog {
    Q_OBJECT
public:
    explicit TRepert(QWidget* Parent = nullptr);
    ~TRepert() override;

    void Init(const std::vector<std::string>& List);
    // Replaces the list by the entries, sorted.
    void Result(std::vector<std::string>& List) const;

    const TBookEditor& Book() const { return Editor; }

    QToolButton* SpeedButton1 = nullptr; // "Ajouter fiche"
    QToolButton* SpeedButton2 = nullptr; // "Supprimer fiche"
    QToolButton* SpeedButton10 = nullptr; // "Fiche précédente"
    QToolButton* SpeedButton11 = nullptr; // "Fiche suivante"
    QPushButton* Button1 = nullptr; // "Fermer"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr; // identity
    QLineEdit* Edit2 = nullptr; // address
    QLineEdit* Edit3 = nullptr; // comment
    QComboBox* ComboBox1 = nullptr; // group
    QTableView* StringGrid1 = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void StringGrid1Click(const QModelIndex& Index);

public slots:
    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TEntryFields Fields() const;
    // Shows the current entry, the grid and the group list after a command.
    void Show(bool SelectCurrent);
    void LitFiche();

    TBookEditor Editor;
    TBookGridModel* GridModel = nullptr;
};
