/*
 * Edits the mail options through two modal dialogs that keep their changes to themselves until
 * "OK". TOption::Init copies a TMailOptions into the controls and into three keyword strings, and
 * Result copies them back after the dialog has closed. Each "..." button opens a TCles on one of
 * those strings, which shows the ";"-separated text one keyword per line and joins it again. Both
 * dialogs get their two buttons from the same helper and share one convention: a Confirmed flag
 * set by the buttons and read by Result. The order of calls is therefore Init, run the dialog,
 * Result.
 */
#include "mailwindow/TOptions.h"

#include "mailbox/MailboxFormat.h"
#include "mailwindow/MemoLines.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/Trim.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

// Cuts at each ";" and trims each piece. «pub; promo ;;gratuit;» has its separators at 3, 11, 12
// and 20: the pieces are "pub", "promo", an empty one, "gratuit" and an empty tail, so three
// keywords come back. An empty text gives an empty list.
std::vector<std::string> KeywordLines(const std::string& Keywords)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t semi = Keywords.find(';', begin);
        // After a final ";" begin equals the text's size, which substr accepts and answers with an
        // empty view; it can never go beyond, since semi is always a valid index.
        const std::string piece = Trim(
            std::string_view(Keywords).substr(begin, semi == std::string::npos ? std::string::npos : semi - begin));
        if (!piece.empty())
            lines.push_back(piece);
        if (semi == std::string::npos)
            return lines;
        begin = semi + 1;
    }
}

// Empty lines stay in the text: "pub", "", "vente" give "pub;;vente", and KeywordLines drops the
// gap on the next reading. A line that itself contains ";" comes back as several keywords.
std::string KeywordText(const std::vector<std::string>& Lines)
{
    std::string text;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (i)
            text += ';';
        text += Lines[i];
    }
    return text;
}

// Takes one slash at most: "/tmp//" becomes "/tmp/". The size test comes first, so back() is not
// called on an empty string.
std::string WithoutTrailingSlash(std::string Dir)
{
    if (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

namespace {

// "Annuler" (Button1) and "OK" (Button2), kept from being the default button; OK
// confirms the dialog, Annuler does not. Returns the right-aligned row holding them.
QHBoxLayout* ConfirmButtons(QDialog* Dialog, QPushButton*& Cancel, QPushButton*& Ok, bool& Confirmed)
{
    Cancel = new QPushButton(QStringLiteral("Annuler"), Dialog);
    Cancel->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
    // then press "Annuler".
    Cancel->setAutoDefault(false);
    Ok = new QPushButton(QStringLiteral("OK"), Dialog);
    Ok->setObjectName(QStringLiteral("Button2"));
    Ok->setAutoDefault(false);
    // Confirmed is captured by reference, so it has to live as long as the connection: both
    // callers pass a member of the dialog itself. The flag is set before accept(), so whoever is
    // told of the closing already sees the final value.
    QObject::connect(Ok, &QPushButton::clicked, Dialog, [Dialog, &Confirmed] {
        Confirmed = true;
        Dialog->accept();
    });
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, [Dialog, &Confirmed] {
        Confirmed = false;
        Dialog->reject();
    });
    // The row is created without a parent; it gets its owner when the calling constructor adds it
    // to the dialog's layout.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Cancel);
    row->addWidget(Ok);
    return row;
}

} // namespace

// --- TCles ----------------------------------------------------------------------------

TCles::TCles(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TCles"));
    setWindowTitle(QStringLiteral("Liste des mots-clés"));
    auto* label = new QLabel(QStringLiteral("Entrer un mot par ligne"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, one visible line is one keyword, as the label asks.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    label->setBuddy(Memo1);
    QHBoxLayout* buttons = ConfirmButtons(this, Button1, Button2, Confirmed);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
}

// Each keyword is followed by a line break, the last one too, so the memo ends with an empty line
// ready for typing; Lines() takes that line off again.
void TCles::Init(const std::string& Keywords)
{
    std::string text;
    for (const auto& line : KeywordLines(Keywords))
        text += line + "\n";
    Memo1->setPlainText(ToQt(text));
}

std::vector<std::string> TCles::Lines() const
{
    // A last line break ends the last keyword; it does not start another.
    std::vector<std::string> lines = MemoLines(*Memo1);
    // Only one empty line is removed, at the end; the others go on to KeywordText as they are.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Leaves Keywords untouched after "Annuler" or any other way of closing, since Confirmed starts
// false and only "OK" sets it.
void TCles::Result(std::string& Keywords) const
{
    if (Confirmed)
        Keywords = KeywordText(Lines());
}

// --- TOption ---------------------------------------------------------------------------

TOption::TOption(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TOption"));
    setWindowTitle(QStringLiteral("Options des Emails"));
    // One validator serves both number fields. The pattern also matches an empty text and any
    // number of digits, so Result still has to fill in empty fields and check the conversion.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setValidator(digits);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setValidator(digits);
    CheckBox1 = new QCheckBox(QStringLiteral("Activer les filtres"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The three buttons all show "...", so each takes the caption of its row as its accessible
    // name to be told apart.
    auto button = [this](const char* Name, const QString& Label) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setText(QStringLiteral("..."));
        b->setAccessibleName(Label);
        return b;
    };
    const QString fromLabel = QStringLiteral("Lorsque From: contient les noms");
    const QString subjectLabel = QStringLiteral("Lorsque Subject: contient les mots");
    const QString bodyLabel = QStringLiteral("Lorsque le corps du message contient");
    SpeedButton1 = button("SpeedButton1", fromLabel);
    SpeedButton2 = button("SpeedButton2", subjectLabel);
    SpeedButton3 = button("SpeedButton3", bodyLabel);
    QHBoxLayout* buttons = ConfirmButtons(this, Button1, Button2, Confirmed);

    auto* top = new QFormLayout;
    auto* dirLabel = new QLabel(QStringLiteral("Chemin pour les fichiers joints"), this);
    dirLabel->setBuddy(Edit1);
    top->addRow(dirLabel, Edit1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(Edit2);
    sizeRow->addWidget(new QLabel(QStringLiteral("Octets"), this));
    auto* sizeLabel = new QLabel(QStringLiteral("Ne pas rapatrier les fichiers d'une taille >=  (0 = illimité)"), this);
    sizeLabel->setBuddy(Edit2);
    top->addRow(sizeLabel, sizeRow);

    auto* group = new QGroupBox(QStringLiteral("Laisser sur le serveur"), this);
    auto* filters = new QFormLayout(group);
    filters->addRow(new QLabel(fromLabel, group), SpeedButton1);
    filters->addRow(new QLabel(subjectLabel, group), SpeedButton2);
    filters->addRow(new QLabel(bodyLabel, group), SpeedButton3);
    auto* thresholdLabel = new QLabel(QStringLiteral("Quantité significative (sauf From)"), group);
    thresholdLabel->setBuddy(Edit3);
    filters->addRow(thresholdLabel, Edit3);
    filters->addRow(CheckBox1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // Enter in a field goes through the "OK" button's click, so that Confirmed is set; calling
    // accept() directly would close the dialog with the flag still false.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        connect(edit, &QLineEdit::returnPressed, Button2, &QPushButton::click);
    // Each button hands its own working copy by reference; the caller's options stay out of reach
    // until Result.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { EditKeywords(FromKeywords); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { EditKeywords(SubjectKeywords); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { EditKeywords(BodyKeywords); });
}

// The editor is read after ExecDialog returns, when its Confirmed flag is settled. Keywords
// confirmed here are still lost if the options dialog is then cancelled, as only the working copy
// has changed.
void TOption::EditKeywords(std::string& Keywords)
{
    TCles cles(this);
    cles.Init(Keywords);
    Prompts().ExecDialog(cles);
    cles.Result(Keywords);
}

void TOption::Init(const TMailOptions& Values)
{
    Edit1->setText(ToQt(Values.AttachmentDir));
    Edit2->setText(QString::number(Values.SizeLimit));
    Edit3->setText(QString::number(Values.FilterThreshold));
    // Only 1 counts as enabled. Any other value shows an unchecked box and is written back as 0 on
    // "OK".
    CheckBox1->setChecked(Values.FiltersEnabled == 1);
    FromKeywords = Values.FromKeywords;
    SubjectKeywords = Values.SubjectKeywords;
    BodyKeywords = Values.BodyKeywords;
}

// False means a refused number only: a cancelled dialog returns true with Values unchanged, so
// true does not prove that anything was stored.
bool TOption::Result(TMailOptions& Values)
{
    if (!Confirmed)
        return true;
    // An empty size becomes 0, which the label describes as unlimited, and an empty threshold
    // becomes 2, the default of TMailOptions. The fields themselves are filled in, so the loop
    // below reads the replaced texts.
    if (Edit2->text().isEmpty())
        Edit2->setText(QStringLiteral("0"));
    if (Edit3->text().isEmpty())
        Edit3->setText(QStringLiteral("2"));
    Values.AttachmentDir = FromQt(Edit1->text());
    Values.FromKeywords = FromKeywords;
    Values.SubjectKeywords = SubjectKeywords;
    Values.BodyKeywords = BodyKeywords;
    int number = 0;
    // The size is taken before the threshold. With 5000 in Edit2 and a text in Edit3 that
    // TryStrToInt refuses, SizeLimit is already 5000 when false is returned, while FilterThreshold
    // and FiltersEnabled keep their old values.
    for (QLineEdit* edit : {Edit2, Edit3}) {
        const std::string text = FromQt(edit->text());
        if (!TryStrToInt(text, number)) {
            Prompts().ShowError(NotAnIntegerText(text));
            return false;
        }
        (edit == Edit2 ? Values.SizeLimit : Values.FilterThreshold) = number;
    }
    Values.FiltersEnabled = CheckBox1->isChecked() ? 1 : 0;
    return true;
}
