// The mail window's message handling: reading and stepping through messages,
// deleting, restoring and emptying the trash, searching and the account parameters.
// The decisions are in Viewer, Trash and Search.
#include "mailwindow/TMail.h"

#include "mailbox/Folders.h"
#include "mailbox/MailboxFormat.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/MessageListModel.h"
#include "mailbox/Search.h"
#include "mailwindow/TRech.h"
#include "mailbox/Trash.h"
#include "mailbox/Viewer.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "settings/TParam.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>

namespace {

// Before is put in front of the raw bytes, so it goes through the same ToQt conversion as the
// line. The separator stands only between lines: two lines give one newline, and an empty vector
// gives an empty string.
QString JoinLines(const std::vector<std::string>& Lines, const char* Before = "")
{
    QStringList shown;
    shown.reserve(qsizetype(Lines.size()));
    for (const auto& line : Lines)
        shown << ToQt(Before + line);
    return shown.join(QLatin1Char('\n'));
}

void TellTrashFull()
{
    // A hex escape takes in every hex digit that follows it, so a letter from a to f straight
    // after \xE9 would be swallowed; the literal would have to be split there.
    MessageDlg("La corbeille contient d\xE9j\xE0 10 000 messages : videz-la avant de supprimer d'autres messages.",
               TMsgDlgType::Error, mbOK);
}

void TellFolderFull(int Folder)
{
    MessageDlg(FolderFullText(Folder, "ce message reste dans la corbeille."), TMsgDlgType::Error, mbOK);
}

// Status a record restored into Folder is written with.
std::string RestoredStatus(int Folder) { return std::string(FolderOf(Folder).RestoredStatus); }

} // namespace

// --- Viewer ------------------------------------------------------------------------

void TMail::LitFiche(std::vector<std::string>& Lines)
{
    const TReadOutcome read =
        ReadRecord(MailboxLines, CurrentFolder, Rows[CurrentFolder], Settings.CleanHtml != 0, Lines);
    // Both flags are only raised here, never lowered: a record that is not pending, or was already
    // read, leaves an earlier true as it was.
    if (read.Pending)
        PendingRead = true;
    if (read.MarkedRead)
        Modified = true;
}

void TMail::StringGrid1DblClick()
{
    // Row 0 of the grid is the header, so row 5 is record 4. The same shift by one applies
    // wherever Rows and the grid meet.
    Rows[CurrentFolder] = GridRow() - 1;
    std::vector<std::string> lines;
    LitFiche(lines);
    // A pending record goes back to the composer, so the viewer is neither filled nor shown.
    if (PendingRead) {
        SendAgain();
        return;
    }
    if (lines.empty())
        return;
    Memo2->setPlainText(JoinLines(lines));
    PageControl1->setCurrentWidget(TabSheet3);
    Frame.Valide2();
}

void TMail::Precedent()
{
    // A reference, so the clamped value is what LitFiche reads through Rows. At record 0 the
    // position stays and the same message is read again.
    int& position = Rows[CurrentFolder];
    position = std::max(0, position - 1);
    std::vector<std::string> lines;
    LitFiche(lines);
    if (!lines.empty())
        Memo2->setPlainText(JoinLines(lines));
}

void TMail::Suivant()
{
    int& position = Rows[CurrentFolder];
    // The outer max matters for an empty folder: with a count of 0, min gives -1 and max brings it
    // back to 0. With 3 records, position 2 stays at 2.
    position = std::max(0, std::min(position + 1, Counts[CurrentFolder] - 1));
    std::vector<std::string> lines;
    LitFiche(lines);
    if (!lines.empty())
        Memo2->setPlainText(JoinLines(lines));
}

void TMail::Marquer()
{
    if (PageControl1->currentWidget() != TabSheet1 || CurrentFolder != InboxFolder)
        return;
    Rows.Inbox = GridRow() - 1;
    // False means no record was changed, so the list is not refilled and the mailbox is not
    // flagged as modified.
    if (!MarkUnread(MailboxLines, Rows.Inbox))
        return;
    Remplit();
    SetGridRow(Rows.Inbox + 1);
    Modified = true;
}

void TMail::Selectall()
{
    if (PageControl1->currentWidget() != TabSheet1)
        return;
    // The grid's row count includes the header: 11 grid rows hold 10 records. Taking the smaller
    // number keeps the last index inside the model, whose rows start at 0 without a header.
    const int count = std::min(Counts[CurrentFolder], GridRowCount() - 1);
    if (count < 1)
        return;
    const QItemSelection all(ListModel->index(0, 0), ListModel->index(count - 1, ListModel->columnCount() - 1));
    StringGrid1->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void TMail::Copier()
{
    // Each field with a selection replaces the clipboard: the last one wins.
    Edit1->copy();
    Edit2->copy();
    Edit3->copy();
    Edit4->copy();
    Memo1->copy();
}

void TMail::Coller()
{
    // The paste goes to one field at most, the one with the focus; with the focus elsewhere
    // nothing happens.
    QWidget* focused = focusWidget();
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        if (focused == edit) {
            edit->paste();
            return;
        }
    if (focused == Memo1)
        Memo1->paste();
}

// --- Trash ---------------------------------------------------------------------------

namespace {

// Top and bottom grid rows of the list's selection; the cursor row when nothing is
// selected.
std::pair<int, int> SelectedRows(const QTableView& Grid, int CursorRow)
{
    // Grid rows start at 1, so -1 can stand for "no range seen yet". Several ranges become one
    // span: model rows 2 to 3 and 7 give {3, 8}.
    int top = -1;
    int bottom = -1;
    for (const QItemSelectionRange& range : Grid.selectionModel()->selection()) {
        if (top < 0 || range.top() + 1 < top)
            top = range.top() + 1;
        bottom = std::max(bottom, range.bottom() + 1);
    }
    if (top < 0)
        return {CursorRow, CursorRow};
    return {top, bottom};
}

} // namespace

void TMail::Supprime()
{
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheet3) {
        // From the viewer, SuppMsg deletes the message being read, then the double-click handler
        // opens the record under the list's cursor.
        SuppMsg();
        StringGrid1DblClick();
        return;
    }
    if (page != TabSheet1)
        return;

    const auto [top, bottom] = SelectedRows(*StringGrid1, GridRow());
    RecordStatus = DeletedStatus(CurrentFolder);
    TRangeResult result;
    try {
        result = DeleteRange(MailboxLines, Counts, Rows, Modified, CurrentFolder, top - 1, bottom - 1);
    } catch (const TConvertError& e) {
        Prompts().ShowError(e.what());
        // The list is refilled after an error too, so that it shows the records as DeleteRange
        // left them.
        Remplit();
        return;
    }
    // No return here, unlike the error above: the list is refilled even when the trash could not
    // take the whole range.
    if (result.TargetFull)
        TellTrashFull();
    Remplit();
    if (SelectedRows(*StringGrid1, GridRow()).first > 1)
        SetGridRow(GridRow() + 1);
}

void TMail::SuppMsg()
{
    const bool listShown = PageControl1->currentWidget() == TabSheet1;
    // From the list, the top row of the selection is the one deleted; from the viewer, the
    // remembered position already names the message shown.
    if (listShown)
        Rows[CurrentFolder] = SelectedRows(*StringGrid1, GridRow()).first - 1;
    RecordStatus = DeletedStatus(CurrentFolder);
    TMoveOutcome outcome;
    try {
        outcome = DeleteRecord(MailboxLines, Counts, Rows, Modified, CurrentFolder);
    } catch (const TConvertError& e) {
        Prompts().ShowError(e.what());
        return;
    }
    if (outcome == TMoveOutcome::TargetFull)
        TellTrashFull();
    if (outcome != TMoveOutcome::Moved)
        return;
    // After the move the remembered position stands for another record, which is read in place of
    // the deleted one. When there is none, the viewer keeps its text.
    if (PageControl1->currentWidget() == TabSheet3) {
        std::vector<std::string> lines;
        LitFiche(lines);
        if (!lines.empty())
            Memo2->setPlainText(JoinLines(lines));
    }
}

void TMail::Retablir()
{
    if (CurrentFolder != TrashFolder)
        return;
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheet1)
        Rows.Trash = GridRow() - 1;
    // Starts as a valid folder because the catch block also passes it to RestoredStatus, and
    // RestoreRecord may throw before it has set a target.
    int target = TrashFolder;
    TMoveOutcome outcome;
    try {
        outcome = RestoreRecord(MailboxLines, Counts, Rows, Modified, &target);
    } catch (const TConvertError& e) {
        RecordStatus = RestoredStatus(target);
        Prompts().ShowError(e.what());
        return;
    }
    RecordStatus = RestoredStatus(target);
    // The message is still in the trash, so neither the list nor the viewer needs refreshing.
    if (outcome == TMoveOutcome::TargetFull) {
        TellFolderFull(target);
        return;
    }
    if (outcome != TMoveOutcome::Moved)
        return;
    if (page == TabSheet1) {
        Remplit();
    } else if (page == TabSheet3) {
        std::vector<std::string> lines;
        LitFiche(lines);
        if (!lines.empty())
            Memo2->setPlainText(JoinLines(lines));
    }
}

void TMail::Vider()
{
    // EmptyTrash works on a copy of the counts and only the trash count is taken back, so the
    // other two folders keep theirs whatever it does.
    TFolderCounts counts;
    counts.Inbox = Counts.Inbox;
    counts.Sent = Counts.Sent;
    counts.Trash = Counts.Trash;
    EmptyTrash(MailboxLines, counts);
    Counts.Trash = counts.Trash;
    if (PageControl1->currentWidget() == TabSheet1)
        Remplit();
    Modified = true;
}

// --- Search ---------------------------------------------------------------------------

void TMail::Rechercher()
{
    {
        // The inner block destroys the dialog before the search runs. The criteria go into members
        // so that Continuer can resume with them later.
        TRech dialog(this);
        Prompts().ExecDialog(dialog);
        dialog.Result(SearchText, SearchFrom, SearchTo, SearchSubject);
    }
    // Continuer calls back here when it has no criteria, so going on with four empty fields would
    // open the dialog again at once.
    if (SearchText.empty() && SearchFrom.empty() && SearchTo.empty() && SearchSubject.empty())
        return;
    SearchPosition = 0;
    Continuer();
}

void TMail::Continuer()
{
    const TSearchCriteria criteria{SearchText, SearchFrom, SearchTo, SearchSubject};
    // Nothing to continue: ask for criteria rather than select a record at random.
    if (criteria.Count() == 0) {
        Rechercher();
        return;
    }
    TSearchResult result;
    try {
        result = ContinueSearch(MailboxLines, CurrentFolder, criteria, SearchPosition);
    } catch (const TConvertError& e) {
        Prompts().ShowError(e.what());
        return;
    }
    if (result.Outcome != TSearchOutcome::Found) {
        ShowMessage("Recherche infructueuse");
        return;
    }
    // Kept for the next Continuer, which goes on from this position. A failed search returns
    // earlier and leaves the old one in place.
    SearchPosition = result.Position;
    SetGridRow(result.Row);
    StringGrid1Click();
}

// --- Account parameters -------------------------------------------------------------------

void TMail::Options()
{
    {
        TParam dialog(this);
        dialog.Init(Account.MailboxName, Account.DisplayName, Account.EmailAddress, Account.PopUser,
                    Account.PopPassword, Account.ReplyAddress, Account.PopServer, Account.SmtpServer, Account.Signature,
                    Account.KeepPassword, Account.LeaveOnServer, Account.AckText);
        dialog.Init2(Account.PopPort, Account.PopTimeout, Account.SmtpPort, Account.SmtpTimeout);
        Prompts().ExecDialog(dialog);
        // The fields come back in the order Init received them; a field added to one call has to
        // be added to the other, or its edits are lost.
        dialog.Result(Account.MailboxName, Account.DisplayName, Account.EmailAddress, Account.PopUser,
                      Account.PopPassword, Account.ReplyAddress, Account.PopServer, Account.SmtpServer,
                      Account.Signature, Account.KeepPassword, Account.LeaveOnServer, Account.AckText);
        dialog.Result2(Account.PopPort, Account.PopTimeout, Account.SmtpPort, Account.SmtpTimeout);
    }
    // Also after "Annuler": the block always reflects the fields.
    EcritHead();
}
