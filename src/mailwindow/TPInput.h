#pragma once
// The password prompt ("Mot de passe") of the POP3 sessions: retrieval, purge and
// the remote consultation window.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TPInput : public QDialog {
    Q_OBJECT
public:
    explicit TPInput(QWidget* Owner = nullptr);
    // Empty unless "OK" (or Enter) closed the prompt: then the typed password.
    void Result(std::string& Password) const;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"
    bool Accepted = false;

protected:
    void showEvent(QShowEvent* Event) override;
};

// Shows the prompt modally (through the prompts): the typed password, empty when
// cancelled. The question of SessionPassword (mail/SessionPassword.h).
std::string AskPassword(QWidget* Owner = nullptr);
