// The composer page: a new message, a reply, the recipient and attachment buttons,
// the smileys, and the composer's contents as a send takes them. The decisions are
// in mail/Composer.
#include "mailwindow/TMail.h"

#include "addressbook/TAdresses.h"
#include "mail/Composer.h"
#include "mailwindow/ExistingFile.h"
#include "mailwindow/TSmileys.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

QString JoinShown(const std::vector<std::string>& Lines)
{
    QStringList shown;
    shown.reserve(qsizetype(Lines.size()));
    for (const auto& line : Lines)
        shown << ToQt(line);
    return shown.join(QLatin1Char('\n'));
}

// The lines of the text as the field shows them: a paragraph that the field wraps
// is one line per row shown. A field that is not shown has no rows yet: its
// paragraphs are its lines.
std::vector<std::string> ShownLines(const QPlainTextEdit& Memo)
{
    std::vector<std::string> lines;
    if (Memo.document()->isEmpty())
        return lines;
    QTextDocument* doc = Memo.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (Memo.isVisible()) {
            doc->documentLayout()->blockBoundingRect(block); // lays the block out if it is not yet
            const QTextLayout* layout = block.layout();
            if (layout && layout->lineCount() > 1) {
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine row = layout->lineAt(i);
                    lines.push_back(FromQt(text.mid(row.textStart(), row.textLength())));
                }
                continue;
            }
        }
        lines.push_back(FromQt(text));
    }
    return lines;
}

void AddChoice(QLineEdit& Field, const std::vector<std::string>& Book, const std::string& Choice)
{
    const std::string added = ExpandChoice(Book, Choice);
    if (added.empty())
        return;
    Field.setText(ToQt(AddToField(FromQt(Field.text()), added)));
}

} // namespace

void TMail::NouveauMsg()
{
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->clear();
    Memo1->clear();
    ReopenedRecord.clear();
    ++ComposerGeneration;
    PageControl1->setCurrentWidget(TabSheet2);
    Edit1->setFocus();
}

void TMail::Repondre()
{
    if (CurrentFolder != InboxFolder)
        return;
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->clear();
    Memo1->clear();
    if (PageControl1->currentWidget() == TabSheet1)
        Rows.Inbox = GridRow() - 1;
    std::vector<std::string> lines;
    LitFiche(lines);
    const TReplyFields reply = ReplyFields(lines);
    Edit1->setText(ToQt(reply.To));
    Edit3->setText(ToQt(reply.Subject));
    Memo1->setPlainText(JoinShown(reply.QuotedLines));
    ReopenedRecord.clear();
    ++ComposerGeneration;
    PageControl1->setCurrentWidget(TabSheet2);
    Edit3->setFocus();
}

void TMail::Button1Click() { AddChoice(*Edit1, AddressBook, ChooseAddress(this, AddressBook)); }

void TMail::Button2Click() { AddChoice(*Edit2, AddressBook, ChooseAddress(this, AddressBook)); }

void TMail::Button3Click()
{
    OpenDialog1.Filter = "tous les fichiers(*.*)|*.*";
    std::string path;
    if (!ChooseExistingFile(OpenDialog1, path))
        return;
    // ";" separates the attached files: such a name would come apart at sending time.
    if (path.find(';') != std::string::npos) {
        ShowMessage("Le fichier " + path +
                    " ne peut pas \xEAtre joint : son nom contient un \xAB ; \xBB, "
                    "qui s\xE9pare les fichiers joints. Renommez-le, puis recommencez.");
        return;
    }
    Edit4->setText(ToQt(AddToField(FromQt(Edit4->text()), path)));
}

void TMail::Smil()
{
    if (PageControl1->currentWidget() != TabSheet2)
        return;
    std::string code;
    {
        TSmileys dialog(this);
        Prompts().ExecDialog(dialog);
        dialog.Result(code);
    }
    // Cancelled or nothing chosen: the text stays as it is, its selection too.
    if (code.empty())
        return;
    QTextCursor cursor = Memo1->textCursor();
    cursor.insertText(ToQt(code));
    Memo1->setTextCursor(cursor);
}

TComposedMessage TMail::ComposedMessage() const
{
    TComposedMessage message;
    message.To = OneLine(FromQt(Edit1->text()));
    message.Cc = OneLine(FromQt(Edit2->text()));
    message.Subject = OneLine(FromQt(Edit3->text()));
    message.Join = OneLine(FromQt(Edit4->text()));
    const QString text = Memo1->toPlainText();
    if (!text.isEmpty())
        message.TextLines = SplitLines(FromQt(text));
    message.WireLines = ShownLines(*Memo1);
    return message;
}
