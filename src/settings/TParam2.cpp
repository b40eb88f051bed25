/*
 * Edits two ports, two timeouts and the leave-on-server switch for the account dialog. Init puts
 * the numbers into text fields, an event filter keeps typed non-digits out of them, and Result
 * converts the texts back through references. Because text can also arrive by pasting, the filter
 * is no guarantee, and TryStrToInt checks each field again in full.
 */
#include "settings/TParam2.h"

#include "platform/CodePage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// A decimal integer: optional leading blanks, an optional sign, digits and nothing
// after them, within the range of int.
bool TryStrToInt(const QString& Text, int& Value)
{
    // Value is written only on success, so a caller keeps its old number when the text is refused.
    const std::string text = FromQt(Text);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Refuses an empty text, blanks alone and a sign without digits.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        // Trailing blanks are refused as well: " 25" converts, "25 " does not.
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        // One more than INT_MAX is let through because the sign is applied later: "-2147483648" is
        // valid, while "2147483648" fails the range check below. Stopping here also keeps v from
        // overflowing on long input.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    Value = static_cast<int>(v);
    return true;
}

QLineEdit* NumberEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    return edit;
}

// True for a typed character the number fields refuse: anything printable but a
// digit. Backspace, Enter, Escape, Tab and the editing shortcuts pass.
bool RefusedInNumber(const QKeyEvent& Key)
{
    const QString text = Key.text();
    if (text.isEmpty())
        return false;
    // Control characters carry text too: Backspace is 8, and Ctrl+V arrives as 22, so pasting
    // stays possible.
    const QChar c = text.at(0);
    if (c.unicode() < 32 || c.unicode() == 127)
        return false;
    // A minus or plus sign is refused when typed, though TryStrToInt accepts one in pasted text.
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

TParam2::TParam2(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TParam2"));
    setWindowTitle(QStringLiteral("Avancés"));

    GroupBox1 = new QGroupBox(QStringLiteral("Serveur Pop3"), this);
    GroupBox2 = new QGroupBox(QStringLiteral("Serveur Smtp"), this);
    // The fields belong to their group boxes, which delete them; the dialog in turn deletes the
    // boxes.
    Edit1 = NumberEdit(GroupBox1, "Edit1");
    Edit2 = NumberEdit(GroupBox1, "Edit2");
    Edit3 = NumberEdit(GroupBox2, "Edit3");
    Edit4 = NumberEdit(GroupBox2, "Edit4");
    Label1 = new QLabel(QStringLiteral("Numéro de port"), GroupBox1);
    Label2 = new QLabel(QStringLiteral("Délai d'inactivité (sec)"), GroupBox1);
    Label3 = new QLabel(QStringLiteral("Numéro de port"), GroupBox2);
    Label4 = new QLabel(QStringLiteral("Délai d'inactivité (sec)"), GroupBox2);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit3);
    Label4->setBuddy(Edit4);
    // The dialog sees the events of the four fields before they do, so one eventFilter serves them
    // all.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->installEventFilter(this);

    auto* pop = new QFormLayout(GroupBox1);
    pop->addRow(Label1, Edit1);
    pop->addRow(Label2, Edit2);
    auto* smtp = new QFormLayout(GroupBox2);
    smtp->addRow(Label3, Edit3);
    smtp->addRow(Label4, Edit4);

    CheckBox1 = new QCheckBox(QStringLiteral("Laisser les messages sur le serveur"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    Button1 = new QPushButton(QStringLiteral("Annuler"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TParam2::reject);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Result copies nothing without this flag, so it is set before accept closes the dialog.
        Confirmed = true;
        accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
}

void TParam2::reject()
{
    // Escape and closing the window come through here as well as "Annuler", so each of them
    // discards the edits.
    Confirmed = false;
    QDialog::reject();
}

bool TParam2::eventFilter(QObject* Watched, QEvent* Event)
{
    // The type has to be tested first, since only a key event may be cast to QKeyEvent. Returning
    // true swallows the key, and the field never receives it.
    if (Event->type() == QEvent::KeyPress && RefusedInNumber(*static_cast<QKeyEvent*>(Event)))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TParam2::Init(int PopPort, int PopTimeout, int SmtpPort, int SmtpTimeout, int LeaveOnServer)
{
    Edit1->setText(QString::number(PopPort));
    Edit2->setText(QString::number(PopTimeout));
    Edit3->setText(QString::number(SmtpPort));
    Edit4->setText(QString::number(SmtpTimeout));
    // Only 1 ticks the box. Another value, such as 2, shows as off and comes back as 0 after "OK".
    CheckBox1->setChecked(LeaveOnServer == 1);
}

void TParam2::Result(int& PopPort, int& PopTimeout, int& SmtpPort, int& SmtpTimeout, int& LeaveOnServer) const
{
    if (!Confirmed)
        return;
    // A field that does not convert ends the copy silently.
    int value = 0;
    // The fields are taken in a fixed order, each written as soon as it converts. With "995" in
    // Edit1 and an empty Edit2, PopPort becomes 995, while both timeouts, SmtpPort and
    // LeaveOnServer keep the caller's values.
    if (!TryStrToInt(Edit1->text(), value))
        return;
    PopPort = value;
    if (!TryStrToInt(Edit2->text(), value))
        return;
    PopTimeout = value;
    if (!TryStrToInt(Edit3->text(), value))
        return;
    SmtpPort = value;
    if (!TryStrToInt(Edit4->text(), value))
        return;
    SmtpTimeout = value;
    // Reached only when all four numbers converted, so a change to the switch depends on them too.
    LeaveOnServer = CheckBox1->isChecked() ? 1 : 0;
}
