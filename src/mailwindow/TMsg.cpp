/*
 * Shows the fields of an attached-data file in a text box and exports them as a text file. Init
 * has to succeed before the dialog is run: it reads the file and fills the box with one line per
 * field. The export starts from the text in the box, not from the lines read, so changes typed
 * there are written out.
 */
#include "mailwindow/TMsg.h"

#include "mail/Attachments.h"
#include "mailwindow/MemoLines.h"
#include "mailwindow/ScreenCentre.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TMsg::TMsg(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TMsg"));
    setWindowTitle(QStringLiteral("Ficher attaché"));
    auto* panel = new QWidget(this);
    panel->setFixedHeight(33);
    SpeedButton1 = new QToolButton(panel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton1->setText(QStringLiteral("Exporter"));
    SpeedButton1->setToolTip(QStringLiteral("Exporter"));
    SpeedButton1->setAccessibleName(QStringLiteral("Exporter"));
    Button1 = new QPushButton(QStringLiteral("Fermer"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(SpeedButton1);
    row->addStretch();
    row->addWidget(Button1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    layout->addWidget(Memo1);
    setFixedSize(480, 360); // a dialog border
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMsg::SpeedButton1Click);
}

// Centring comes after the base class has handled the event, and is done again each time the
// dialog is shown.
void TMsg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    CentreOnScreen(*this);
}

bool TMsg::Init(const std::string& FileName)
{
    // Cleared first so that lines from an earlier file do not remain. When the read fails, Memo1
    // is left as it was.
    FileLines.clear();
    if (!ReadTextFile(FileName, FileLines))
        return false;
    QStringList lines;
    for (const auto& line : AttFieldLines(FileLines))
        lines << ToQt(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    return true;
}

std::vector<std::string> TMsg::Lines() const { return MemoLines(*Memo1); }

void TMsg::SpeedButton1Click()
{
    const std::vector<std::string> lines = Lines();
    if (lines.empty())
        return;
    TFileDialogOptions options;
    options.Filter = "Fichers texte+tabulations (*.txt)|*.txt";
    std::string path;
    if (!Prompts().SaveFileDialog(options, path) || path.empty())
        return;
    // The box's lines are combined into a single line, which replaces the lines Init had loaded.
    FileLines = {AttExportLine(lines)};
    std::string error;
    // When the write fails without giving a reason, a general message naming the path is shown
    // instead.
    if (!WriteTextFile(path, FileLines, &error))
        Prompts().ShowError(error.empty() ? CannotCreateFileText(path) : error);
}
