#pragma once
// The advanced account parameters ("Avancés"): ports, inactivity delays and whether
// fetched messages stay on the server. Created for one use by the account dialog.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TParam2 : public QDialog {
    Q_OBJECT
public:
    explicit TParam2(QWidget* Parent = nullptr);

    void Init(int PopPort, int PopTimeout, int SmtpPort, int SmtpTimeout, int LeaveOnServer);
    // Only when confirmed: converts the four fields in order and stores each value as
    // soon as it is converted; a field that is not a valid integer stops there, so it,
    // the fields after it and the check box keep their previous values.
    void Result(int& PopPort, int& PopTimeout, int& SmtpPort, int& SmtpTimeout, int& LeaveOnServer) const;

    bool Confirmed = false;

    QGroupBox* GroupBox1 = nullptr; // "Serveur Pop3"
    QGroupBox* GroupBox2 = nullptr; // "Serveur Smtp"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr; // POP3 port
    QLineEdit* Edit2 = nullptr; // POP3 delay
    QLineEdit* Edit3 = nullptr; // SMTP port
    QLineEdit* Edit4 = nullptr; // SMTP delay
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
