#pragma once
// The smiley picker: a list of smileys with their meaning; "Insérer" hands back the
// chosen one's code.
#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;

class TSmileys : public QDialog {
    Q_OBJECT
public:
    explicit TSmileys(QWidget* Owner = nullptr);

    // The chosen code: empty unless closed with "Insérer" with an item selected.
    void Result(std::string& Code) const;

    void Button1Click(); // "Annuler"
    void Button2Click(); // "Insérer"

    bool Accepted = false;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
