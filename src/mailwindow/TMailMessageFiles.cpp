// The mail window's message files: importing a message file into the shown folder,
// exporting the current message, inserting a text file into the composer and
// printing the viewer. The file rules are in MessageFiles.
#include "mailwindow/TMail.h"

#include "mail/MessageFiles.h"
#include "mailbox/MailboxFormat.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"
#include "platformui/TextPrinter.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>

bool TMail::Importer()
{
    OpenDialog1.Filter = "Fichiers mail (*.eml)|*.eml";
    std::string path;
    if (!Prompts().OpenFileDialog(OpenDialog1, path))
        return false;
    std::string data;
    std::string error;
    if (!ReadImportedFile(path, MaxImportedMessageBytes, data, error)) {
        ShowMessage(error);
        return false;
    }
    TLines lines = SplitTextLines(data);
    data.clear();
    // A message saved by another mail program keeps its text in the record and
    // its attached files in the attachments folder, as a fetched one does.
    std::vector<std::string> saved;
    if (IsEncodedInternetMessage(lines)) {
        TAttachmentSaver saver;
        saver.AttachmentDir = AttachmentDir;
        Frame.SetStatusText(AttachmentDecodingText);
        try {
            lines = FetchedRecordLines(lines, saver, saved);
        } catch (const std::exception& e) {
            Frame.SetStatusText("");
            MessageDlg(std::string(e.what()) + " : le message n'a pas \xE9t\xE9 import\xE9.", TMsgDlgType::Error, mbOK);
            return false;
        }
        Frame.SetStatusText("");
    }
    RecordStatus = "N";
    if (!EcritFiche(lines)) {
        RemoveFiles(saved);
        return false;
    }
    // The remembered position may hold a record's number, one less than its row:
    // the new record is added at the end and the cursor stays where it was.
    const int listRow = GridRow();
    Remplit();
    SetGridRow(listRow);
    return true;
}

void TMail::Exporte()
{
    // From the list, the message under the cursor: the remembered position may
    // still name the one opened last.
    if (PageControl1->currentWidget() == TabSheet1)
        Rows[CurrentFolder] = GridRow() - 1;
    // Rendering a pending message for the file must not make the next opened
    // message go to the composer.
    const bool pendingRead = PendingRead;
    TLines lines;
    LitFiche(lines);
    PendingRead = pendingRead;
    if (lines.empty()) {
        ShowMessage(NothingToExportText());
        return;
    }
    TFileDialogOptions options = SaveDialog1;
    options.FileName = ProposedExportName(lines);
    std::string path;
    if (!Prompts().SaveFileDialog(options, path))
        return;
    if (PathLostCharacters(path)) {
        MessageDlg(UnsupportedNameText(), TMsgDlgType::Error, mbOK);
        return;
    }
    const QFileInfo target(ToQt(path));
    if (target.isDir()) {
        MessageDlg(FolderNotFileText(path), TMsgDlgType::Error, mbOK);
        return;
    }
    if (target.exists() &&
        MessageDlg(ReplaceFileQuestion(path), TMsgDlgType::Confirmation, mbYes | mbNo) != TModalResult::Yes)
        return;
    std::string error;
    if (!WriteTextFile(path, ExportFileLines(lines), &error))
        MessageDlg(error, TMsgDlgType::Error, mbOK);
}

void TMail::ImportTexte()
{
    if (PageControl1->currentWidget() != TabSheet2)
        return;
    OpenDialog1.Filter = "Fichiers texte (*.txt)|*.txt";
    std::string path;
    if (!Prompts().OpenFileDialog(OpenDialog1, path))
        return;
    std::string data;
    std::string error;
    if (!ReadImportedFile(path, MaxInsertedTextBytes, data, error)) {
        ShowMessage(error);
        return;
    }
    // A text file written elsewhere is often UTF-8; the body keeps what the code
    // page can hold.
    const bool utf8 = IsUtf8WithNonAscii(data);
    if (utf8 && data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        data.erase(0, 3); // byte order mark
    const std::string text = InsertedText(SplitTextLines(data));
    Memo1->insertPlainText(utf8 ? QString::fromUtf8(text.data(), qsizetype(text.size())) : ToQt(text));
    Memo1->setFocus();
}

void TMail::Imprimer(QPrinter& Printer)
{
    if (PageControl1->currentWidget() != TabSheet3)
        return;
    TLines lines;
    const QTextDocument* document = Memo2->document();
    lines.reserve(std::size_t(document->blockCount()));
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(FromQt(block.text()));
    std::string error;
    if (!PrintTextLines(Printer, Memo2->font(), lines, &error))
        Prompts().ShowError(error);
}
