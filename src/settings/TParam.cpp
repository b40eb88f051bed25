/*
 * Builds the account dialog and carries values between the caller's byte strings and the widgets.
 * Init and Init2 fill it, and Result and Result2 read it back after it closes, guarded by
 * Confirmed. The ports, timeouts and leave-on-server switch have no widget here; they wait in
 * members, which Button3Click lends to TParam2.
 */
#include "settings/TParam.h"

#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "settings/TParam2.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The texts of several lines hold CR LF between their lines; the memo shows them
// with its own line breaks.
QString MultiLineToQt(const std::string& Text)
{
    QString text = ToQt(Text);
    // CR LF must go first. If lone CRs were replaced before it, one CR LF would turn into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string MultiLineFromQt(const QPlainTextEdit& Memo)
{
    // The raw text keeps non-breaking spaces, which the plain-text export would turn
    // into blanks.
    QString text = Memo.document()->toRawText();
    // The raw text marks paragraphs and soft line breaks with Unicode separators; both become a
    // plain line feed before the conversion to bytes.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    std::string out;
    // Every line feed leaves as CR LF, so a text that came in with lone CRs or LFs goes back with
    // CR LF even if the user did not touch it.
    for (const char c : FromQt(text)) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

QLineEdit* TextEdit(QWidget* Parent, const char* Name)
{
    // The Qt parent deletes the widget, so the class keeps plain pointers and needs no destructor
    // for them.
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    return edit;
}

QPushButton* Button(QWidget* Parent, const QString& Caption, const char* Name)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    return button;
}

} // namespace

TParam::TParam(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TParam"));
    setWindowTitle(QStringLiteral("Peramètres"));

    // The order of creation is also the tab order: CheckBox1 is reached after Edit8, although it
    // stands beside the password field.
    Edit1 = TextEdit(this, "Edit1");
    Edit2 = TextEdit(this, "Edit2");
    Edit3 = TextEdit(this, "Edit3");
    Edit4 = TextEdit(this, "Edit4");
    Edit5 = TextEdit(this, "Edit5");
    Edit6 = TextEdit(this, "Edit6");
    Edit7 = TextEdit(this, "Edit7");
    Edit8 = TextEdit(this, "Edit8");
    Edit5->setEchoMode(QLineEdit::Password);
    Edit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    CheckBox1 = new QCheckBox(QStringLiteral("Conserver"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    // No caption on screen; a screen reader still needs a name.
    Memo2->setAccessibleName(QStringLiteral("Accusé de réception"));

    auto* grid = new QGridLayout;
    int row = 0;
    // Captures row by reference, so each call fills the next grid row: caption in column 0, field
    // in column 1 and, if given, Extra in column 2.
    auto addRow = [&](const QString& Caption, QWidget* Field, QWidget* Extra = nullptr) {
        auto* label = new QLabel(Caption, this);
        label->setBuddy(Field);
        grid->addWidget(label, row, 0);
        grid->addWidget(Field, row, 1);
        if (Extra)
            grid->addWidget(Extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Nom de la boîte aux lettres"), Edit1);
    addRow(QStringLiteral("Identification"), Edit2);
    addRow(QStringLiteral("Adresse Email complète"), Edit3);
    addRow(QStringLiteral("Nom d'utilisateur Pop3"), Edit4);
    addRow(QStringLiteral("Mot de passe Pop3"), Edit5, CheckBox1);
    addRow(QStringLiteral("Adresse pour les réponses"), Edit6);
    addRow(QStringLiteral("Serveur de réception (Pop3)"), Edit7);
    addRow(QStringLiteral("Serveur d'envoi (Smtp)"), Edit8);
    addRow(QStringLiteral("Signature"), Memo1);
    // After nine addRow calls row is 9, so the second memo lands right under the signature, in the
    // field column.
    grid->addWidget(Memo2, row, 1);

    Button1 = Button(this, QStringLiteral("Annuler"), "Button1");
    Button2 = Button(this, QStringLiteral("OK"), "Button2");
    Button3 = Button(this, QStringLiteral("Avancés..."), "Button3");
    // Enter in a one-line field presses "OK"; in the memos it starts a new line.
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TParam::reject);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Set before accept, which announces the result, so that whatever reacts to it can already
        // read the values.
        Confirmed = true;
        accept();
    });
    connect(Button3, &QPushButton::clicked, this, &TParam::Button3Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(520, 480);
}

void TParam::reject()
{
    // "Annuler", Escape and closing the window all end here. The reset also matters when the same
    // dialog is shown again after an earlier "OK": without it Result would hand out the cancelled
    // edits.
    Confirmed = false;
    QDialog::reject();
}

void TParam::Init(const std::string& MailboxName, const std::string& DisplayName, const std::string& EmailAddress,
                  const std::string& PopUser, const std::string& PopPassword, const std::string& ReplyAddress,
                  const std::string& PopServer, const std::string& SmtpServer, const std::string& Signature,
                  const std::string& KeepPassword, const std::string& LeaveOnServer, const std::string& AckText)
{
    Edit1->setText(ToQt(MailboxName));
    Edit2->setText(ToQt(DisplayName));
    Edit3->setText(ToQt(EmailAddress));
    Edit4->setText(ToQt(PopUser));
    Edit5->setText(ToQt(PopPassword));
    Edit6->setText(ToQt(ReplyAddress));
    Edit7->setText(ToQt(PopServer));
    Edit8->setText(ToQt(SmtpServer));
    // The two memos need their line breaks converted; the one-line fields take the text straight
    // from ToQt.
    Memo1->setPlainText(MultiLineToQt(Signature));
    Memo2->setPlainText(MultiLineToQt(AckText));
    // Only an upper-case "Y" is yes.
    CheckBox1->setChecked(KeepPassword == "Y");
    // The parameter hides the member, hence "this->". The switch is kept as 1 or 0 because TParam2
    // works with an int; Result turns it back into "Y" or "N".
    this->LeaveOnServer = LeaveOnServer == "Y" ? 1 : 0;
}

void TParam::Init2(int PopPort, int PopTimeout, int SmtpPort, int SmtpTimeout)
{
    // Without "this->" each line would assign the parameter to itself. If Init2 is not called, the
    // defaults from the class stay in force.
    this->PopPort = PopPort;
    this->PopTimeout = PopTimeout;
    this->SmtpPort = SmtpPort;
    this->SmtpTimeout = SmtpTimeout;
}

void TParam::Result(std::string& MailboxName, std::string& DisplayName, std::string& EmailAddress, std::string& PopUser,
                    std::string& PopPassword, std::string& ReplyAddress, std::string& PopServer,
                    std::string& SmtpServer, std::string& Signature, std::string& KeepPassword,
                    std::string& LeaveOnServer, std::string& AckText) const
{
    // All twelve strings are replaced or none: after a cancel the caller's variables keep what
    // they held.
    if (!Confirmed)
        return;
    MailboxName = FromQt(Edit1->text());
    DisplayName = FromQt(Edit2->text());
    EmailAddress = FromQt(Edit3->text());
    PopUser = FromQt(Edit4->text());
    PopPassword = FromQt(Edit5->text());
    ReplyAddress = FromQt(Edit6->text());
    PopServer = FromQt(Edit7->text());
    SmtpServer = FromQt(Edit8->text());
    Signature = MultiLineFromQt(*Memo1);
    AckText = MultiLineFromQt(*Memo2);
    // The password above is handed over even when the box is off; this flag only reports the
    // user's choice.
    KeepPassword = CheckBox1->isChecked() ? "Y" : "N";
    // Exactly 1 means on, matching what Init stores and what TParam2 returns.
    LeaveOnServer = this->LeaveOnServer == 1 ? "Y" : "N";
}

void TParam::Result2(int& PopPort, int& PopTimeout, int& SmtpPort, int& SmtpTimeout) const
{
    if (!Confirmed)
        return;
    // Here the plain names are the caller's variables and "this->" the dialog's copies, the
    // reverse of Init2.
    PopPort = this->PopPort;
    PopTimeout = this->PopTimeout;
    SmtpPort = this->SmtpPort;
    SmtpTimeout = this->SmtpTimeout;
}

void TParam::Button3Click()
{
    // Lives on the stack although it has a parent: it is destroyed on return, before the parent,
    // and leaves the parent's list of children by itself.
    TParam2 advanced(this);
    advanced.Init(PopPort, PopTimeout, SmtpPort, SmtpTimeout, LeaveOnServer);
    Prompts().ExecDialog(advanced);
    // Called however the dialog was closed, since TParam2::Result leaves its arguments alone
    // unless "OK" was pressed. The new values go into the members and are shown again if the
    // button is pressed a second time.
    advanced.Result(PopPort, PopTimeout, SmtpPort, SmtpTimeout, LeaveOnServer);
}
