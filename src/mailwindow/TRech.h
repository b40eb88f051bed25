#pragma once
// The search criteria dialog ("Rechercher"): a text, a sender, a recipient and a
// subject. Enter in any of the four edits acts as "OK".
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

class TRech : public QDialog {
    Q_OBJECT
public:
    explicit TRech(QWidget* Parent = nullptr);

    // Empties all four, then, only when confirmed, sets them to the edits' contents
    // in lower case (A to Z only).
    void Result(std::string& Text, std::string& From, std::string& To, std::string& Subject) const;

    bool Confirmed = false;

    QLineEdit* Edit1 = nullptr; // "Texte"
    QLineEdit* Edit2 = nullptr; // "Expéditeur"
    QLineEdit* Edit3 = nullptr; // "Destinataire"
    QLineEdit* Edit4 = nullptr; // "Sujet"
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"

public slots:
    void reject() override;
    void Button2Click();
};
