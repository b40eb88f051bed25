// The mail window's address-book commands: the editor, sender capture and cards.
// Each changes AddressBook in memory only; the book reaches the disk at close.
#include "mailwindow/TMail.h"

#include "addressbook/SenderCapture.h"
#include "addressbook/TRepert.h"
#include "addressbook/TTexte.h"
#include "mailwindow/ExistingFile.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>

void TMail::Repertoire()
{
    TRepert dialog(this);
    dialog.Init(AddressBook);
    Prompts().ExecDialog(dialog);
    dialog.Result(AddressBook);
}

void TMail::AjouAdr()
{
    // The sender is taken from the viewer's text, which is what the user is looking at only while
    // that page is in front.
    if (PageControl1->currentWidget() != TabSheet3)
        return;
    std::vector<std::string> lines;
    const QTextDocument* document = Memo2->document();
    lines.reserve(std::size_t(document->blockCount()));
    // A block is a whole paragraph, however many rows the viewer wraps it into, so a long header
    // line reaches CaptureSender in one piece.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(FromQt(block.text()));
    std::string entry;
    if (CaptureSender(lines, entry))
        AddressBook.push_back(entry);
}

void TMail::VCard()
{
    // OpenDialog1 is shared with the composer's "Join" button, which sets its own filter, so the
    // filter is set again before each use.
    OpenDialog1.Filter = "Fichiers Vcard (*.vcf)|*.vcf";
    std::string path;
    if (!ChooseExistingFile(OpenDialog1, path))
        return;
    TTexte dialog(this);
    if (!dialog.Init(path)) {
        ShowMessage(dialog.LoadError);
        return;
    }
    Prompts().ExecDialog(dialog);
    std::string entry;
    dialog.Result(entry);
    // An empty entry means there is nothing to add; without this test the book would gain a blank
    // line.
    if (!entry.empty())
        AddressBook.push_back(entry);
}
