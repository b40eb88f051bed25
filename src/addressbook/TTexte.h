#pragma once
// The business-card viewer "Carte de visite": the card as readable lines, and a
// button that makes its book entry. It has no cancel; the entry is handed back
// however it closes (empty when the button was not pressed).
#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TTexte : public QDialog {
    Q_OBJECT
public:
    explicit TTexte(QWidget* Parent = nullptr);

    // Reads the card file once and shows it. False when the file cannot be read or
    // holds no card: LoadError then says why, in French, and nothing is shown.
    bool Init(const std::string& FileName);
    void Result(std::string& Entry) const;

    std::vector<std::string> CardLines; // the file's lines as read
    std::string NewEntry;
    std::string LoadError;

    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // "Ajouter au répertoire"
    QPushButton* Button1 = nullptr; // "Fermer"

    void SpeedButton1Click();
};
