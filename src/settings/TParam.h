#pragma once
// The account parameters dialog ("Peramètres"). The caller fills it with Init and
// Init2, shows it modally and takes the values back with Result and Result2, which
// change nothing unless the user pressed "OK". The four numbers and the
// leave-on-server switch are edited only through "Avancés..." and reach the caller
// only when this dialog is then confirmed.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TParam : public QDialog {
    Q_OBJECT
public:
    explicit TParam(QWidget* Parent = nullptr);

    void Init(const std::string& MailboxName, const std::string& DisplayName, const std::string& EmailAddress,
              const std::string& PopUser, const std::string& PopPassword, const std::string& ReplyAddress,
              const std::string& PopServer, const std::string& SmtpServer, const std::string& Signature,
              const std::string& KeepPassword, const std::string& LeaveOnServer, const std::string& AckText);
    void Init2(int PopPort, int PopTimeout, int SmtpPort, int SmtpTimeout);
    void Result(std::string& MailboxName, std::string& DisplayName, std::string& EmailAddress, std::string& PopUser,
                std::string& PopPassword, std::string& ReplyAddress, std::string& PopServer, std::string& SmtpServer,
                std::string& Signature, std::string& KeepPassword, std::string& LeaveOnServer,
                std::string& AckText) const;
    void Result2(int& PopPort, int& PopTimeout, int& SmtpPort, int& SmtpTimeout) const;

    // "Avancés...": edits the dialog's own copies with TParam2.
    void Button3Click();

    bool Confirmed = false;

    // The dialog's copies, edited only by TParam2.
    int PopPort = 110;
    int PopTimeout = 120;
    int SmtpPort = 25;
    int SmtpTimeout = 120;
    int LeaveOnServer = 0; // 1 = on

    QLineEdit* Edit1 = nullptr; // mailbox name
    QLineEdit* Edit2 = nullptr; // display name
    QLineEdit* Edit3 = nullptr; // e-mail address
    QLineEdit* Edit4 = nullptr; // POP3 user
    QLineEdit* Edit5 = nullptr; // POP3 password, shown as '*'
    QLineEdit* Edit6 = nullptr; // reply address
    QLineEdit* Edit7 = nullptr; // POP3 server
    QLineEdit* Edit8 = nullptr; // SMTP server
    QCheckBox* CheckBox1 = nullptr; // keep the password
    QPlainTextEdit* Memo1 = nullptr; // signature
    QPlainTextEdit* Memo2 = nullptr; // acknowledgment text
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"
    QPushButton* Button3 = nullptr; // "Avancés..."

public slots:
    void reject() override;
};
