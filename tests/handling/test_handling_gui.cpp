// The mail window's handling commands and the search and account dialogs, with
// scripted prompts.
#include "CommandSetFrame.h"
#include "MailWindowFixture.h"
#include "MailboxFixture.h"

#include "ScriptedPrompts.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "mailwindow/TRech.h"
#include "settings/TParam.h"
#include "settings/TParam2.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// Inbox records "i0".. with statuses, sent records "s0".., trash records "t0"..
TLines Box(int Inbox, int Sent, int Trash)
{
    // The first inbox record is unread (N) and the others read (L). In the trash the status tells
    // where a record came from: t0 carries OU and restores to the sent folder, later ones carry IN
    // and restore to the inbox. Box(2, 1, 2) gives i0 N, i1 L, s0 E, t0 OU, t1 IN.
    TLines l = HeadBlock();
    for (int i = 0; i < Inbox; ++i)
        l = Cat({l, Rec(InboxFolder, i, i == 0 ? "N" : "L", Msg("i" + std::to_string(i)))});
    for (int i = 0; i < Sent; ++i)
        l = Cat({l, Rec(SentFolder, i, "E", Msg("s" + std::to_string(i)))});
    for (int i = 0; i < Trash; ++i)
        l = Cat({l, Rec(TrashFolder, i, i == 0 ? "OU" : "IN", Msg("t" + std::to_string(i)))});
    return l;
}

// Text of the memo on TabSheet3, the page where an opened message is read. The composer has its
// own memo, Memo1.
QString Viewer(const TMail& m) { return m.Memo2->toPlainText(); }

// Top and Bottom are grid rows counted from 1, as in SetGridRow and GridRow, while model rows
// count from 0. Rows 4 to 6 therefore become model rows 3 to 5, across the five columns 0 to 4.
void SelectRows(TMail& m, int Top, int Bottom)
{
    auto* model = m.StringGrid1->model();
    // Selecting through the selection model does not move the current index, so the cursor is
    // placed first, on the top row. NoUpdate keeps that move from touching the selection, which
    // the next call replaces as a whole.
    m.StringGrid1->selectionModel()->setCurrentIndex(model->index(Top - 1, 0), QItemSelectionModel::NoUpdate);
    m.StringGrid1->selectionModel()->select(QItemSelection(model->index(Top - 1, 0), model->index(Bottom - 1, 4)),
                                            QItemSelectionModel::ClearAndSelect);
}

// Inverse of SelectRows: the selected rows as grid rows counted from 1. selectedRows() reports a
// row only when all its columns are selected, so a partly selected row would be left out here.
QList<int> SelectedGridRows(const TMail& m)
{
    QList<int> rows;
    for (const QModelIndex& i : m.StringGrid1->selectionModel()->selectedRows())
        rows << i.row() + 1;
    // The selection model promises no particular order, so the rows are sorted to let tests
    // compare against a plain list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// QtTest calls init and cleanup around each test function, and again around each data row, so
// every run starts with a new window, frame and prompt script. Tests may thus change counters,
// lines and queued dialogs freely.
class TestHandlingGui : public QObject {
    Q_OBJECT

    std::unique_ptr<TCommandSetFrame> frame;
    // Constructed with a reference to *frame, so it is created after the frame and destroyed
    // before it.
    std::unique_ptr<TMail> mail;
    // Dialogs holds the scripts that act as the user when a dialog opens, queued before the
    // command that opens it. Log records the prompts that came up, and Messages() gives the
    // message texts among them.
    std::unique_ptr<TScriptedPrompts> prompts;

    // Loads the lines as a load would leave them and lists Folder.
    void Open(const TLines& Lines, int Folder = InboxFolder)
    {
        ShowLoadedMailbox(*mail, Lines, Folder);
        // Command sets recorded while the mailbox was being shown are dropped, so a test sees only
        // those caused by its own actions.
        frame->Sets.clear();
    }

private slots:
    void init()
    {
        // The frame must exist before the window, whose constructor takes it by reference.
        prompts = std::make_unique<TScriptedPrompts>();
        frame = std::make_unique<TCommandSetFrame>();
        mail = std::make_unique<TMail>(*frame);
        mail->resize(800, 600);
    }

    void cleanup()
    {
        // The window goes first because it was built on the frame; the default order of
        // destruction is not relied on here.
        mail.reset();
        frame.reset();
        prompts.reset();
    }

    // --- Viewer ----------------------------------------------------------------

    void openUnreadMessage()
    {
        // Grid row 1 is record 0, the one Box marks N. Opening it with Return must do three
        // things: show the text without its status line, switch to the Valide2 command set and
        // turn N into L in the mailbox lines.
        Open(Box(3, 0, 0));
        mail->SetGridRow(1);
        QTest::keyClick(mail->StringGrid1, Qt::Key_Return);
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i0")));
        QVERIFY(!Viewer(*mail).contains(QStringLiteral("XStatus")));
        QCOMPARE(frame->Sets, QStringList{"Valide2"});
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 0)), QByteArray("XStatus:L"));
        QVERIFY(mail->Modified);
        // After opening, Rows.Inbox holds the record number counted from 0, one less than the grid
        // row.
        QCOMPARE(mail->Rows.Inbox, 0);

        // A read message changes nothing.
        mail->Liste(InboxFolder);
        // The first opening set the flag, so it is cleared to show that opening i1, already L,
        // does not raise it again.
        mail->Modified = false;
        mail->SetGridRow(2);
        mail->StringGrid1DblClick();
        QVERIFY(!mail->Modified);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i1")));
    }

    // Both lines of this record are ones the viewer leaves out. With nothing left to show, the
    // window stays on the list page and no command set is requested.
    void messageOfHiddenLinesLeavesTheList()
    {
        Open(Cat({Rec(InboxFolder, 0, "L", {"Received: x", "Message-Id: <a@b>"})}));
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);
        QVERIFY(frame->Sets.isEmpty());
        // An empty row opens nothing either.
        mail->SetGridRow(5);
        // The mailbox has one record, so row 5 is blank.
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);
    }

    // A sent record with status A is opened for editing instead of reading. Row 2 is record 1, the
    // pending one; row 1 holds a record already sent (E), used further down for contrast.
    void pendingMessageOpensTheComposer()
    {
        const TLines pending = {"From: Moi <moi@x.fr>",
                                "To: Paul <paul@x.fr>",
                                "Carbon-Copy: marie@x.fr",
                                "Subject: Photos",
                                "X-join: /tmp/photo.jpg",
                                "Date: 05/03/2002",
                                "",
                                "Voici."};
        Open(Cat({Rec(SentFolder, 0, "E", Msg("parti")), Rec(SentFolder, 1, "A", pending)}), SentFolder);
        // Stale text in the copy field, which must be replaced by the record's own Carbon-Copy
        // value and not kept or added to.
        mail->Edit2->setText(QStringLiteral("ancien"));
        mail->SetGridRow(2);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet2);
        QVERIFY(!frame->Sets.contains(QStringLiteral("Valide2")));
        // The fields come back as they were typed.
        QCOMPARE(mail->Edit1->text(), QStringLiteral("Paul <paul@x.fr>"));
        // Carbon-Copy fills Edit2, X-join fills Edit4 and the lines after the blank one fill
        // Memo1.
        QCOMPARE(mail->Edit2->text(), QStringLiteral("marie@x.fr"));
        QCOMPARE(mail->Edit3->text(), QStringLiteral("Photos"));
        QCOMPARE(mail->Edit4->text(), QStringLiteral("/tmp/photo.jpg"));
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("Voici."));
        // Loading a record into the composer is not sending it: the status stays A.
        QCOMPARE(Q(StatusOf(mail->MailboxLines, SentFolder, 1)), QByteArray("XStatus:A"));

        // Until the list is shown again, opening any record goes to the composer.
        mail->PageControl1->setCurrentWidget(mail->TabSheet1);
        // The page was switched by hand, without Liste, so the window still treats openings as
        // going to the composer. Even the E record in row 1 lands there, and Edit2 is emptied
        // because that message has no copy line.
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet2);
        QCOMPARE(mail->Edit3->text(), QStringLiteral("parti"));
        QCOMPARE(mail->Edit2->text(), QString());
        // Liste ends that state: the same row 1 now opens in the viewer.
        mail->Liste(SentFolder);
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
    }

    void sendAgainTakesTheRecipientAsTyped()
    {
        // The address has no angle brackets and must come back whole. The spaces around the
        // subject are dropped, so "   Sans crochets  " becomes "Sans crochets".
        Open(Cat({Rec(SentFolder, 0, "A", {"To: paul@x.fr", "Subject:   Sans crochets  "})}), SentFolder);
        mail->SetGridRow(1);
        mail->SendAgain();
        QCOMPARE(mail->Edit1->text(), QStringLiteral("paul@x.fr"));
        QCOMPARE(mail->Edit3->text(), QStringLiteral("Sans crochets"));
        // Only with the sent folder shown.
        mail->Liste(InboxFolder);
        // A marker text: SendAgain with the inbox shown must neither overwrite the recipient nor
        // leave the list page.
        mail->Edit1->setText(QStringLiteral("garde"));
        mail->SendAgain();
        QCOMPARE(mail->Edit1->text(), QStringLiteral("garde"));
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);
    }

    // Stepping stops at the ends and does not wrap around. From record 0, Precedent stays at 0;
    // two Suivant calls reach 2, a third stays at 2, and Precedent then goes to 1.
    void stepThroughAtBothEnds()
    {
        Open(Box(3, 0, 0));
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        // Opening the first message requested Valide2. Clearing it lets the last check prove that
        // stepping within the viewer requests no command set.
        frame->Sets.clear();
        mail->Precedent();
        QCOMPARE(mail->Rows.Inbox, 0);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i0")));
        mail->Suivant();
        mail->Suivant();
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i2")));
        mail->Suivant();
        QCOMPARE(mail->Rows.Inbox, 2);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i2")));
        mail->Precedent();
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i1")));
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
        QVERIFY(frame->Sets.isEmpty());
    }

    // Marquer sets the status back to N in the mailbox lines and in column 0 of the grid, and
    // keeps the cursor on its row. It acts only from the inbox list.
    void markUnread()
    {
        Open(Box(3, 1, 0));
        mail->SetGridRow(2);
        mail->Marquer();
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 1)), QByteArray("XStatus:N"));
        QCOMPARE(mail->GridCell(0, 2), std::string("N"));
        QCOMPARE(mail->GridRow(), 2);
        QVERIFY(mail->Modified);

        // Not in the viewer, not in the sent folder.
        mail->Modified = false;
        // Row 3 is record 2, status L. Opening it leaves Modified false, so the final check covers
        // both refused calls, the one in the viewer and the one in the sent folder.
        mail->SetGridRow(3);
        mail->StringGrid1DblClick();
        mail->Marquer();
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 2)), QByteArray("XStatus:L"));
        mail->Liste(SentFolder);
        mail->SetGridRow(1);
        mail->Marquer();
        QCOMPARE(Q(StatusOf(mail->MailboxLines, SentFolder, 0)), QByteArray("XStatus:E"));
        QVERIFY(!mail->Modified);
    }

    void selectAll()
    {
        Open(Box(3, 0, 0));
        mail->Selectall();
        QCOMPARE(SelectedGridRows(*mail), (QList<int>{1, 2, 3}));
        // Three rows of five columns. The blank rows below the records must not be selected.
        QCOMPARE(mail->StringGrid1->selectionModel()->selectedIndexes().size(), 15);
        Open(Box(0, 0, 0));
        // Anything still selected from the three-record mailbox would hide the result for the
        // empty one.
        mail->StringGrid1->clearSelection();
        mail->Selectall();
        QVERIFY(SelectedGridRows(*mail).isEmpty());
    }

    void copyAndPaste()
    {
        // Coller goes by the field that has the focus, so the window is really shown before focus
        // is set.
        mail->show();
        QVERIFY(QTest::qWaitForWindowExposed(mail.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
        mail->PageControl1->setCurrentWidget(mail->TabSheet2);
        mail->Edit2->setText(QStringLiteral("copie"));
        mail->Edit2->selectAll();
        mail->Memo1->setPlainText(QStringLiteral("le texte"));
        // Positions 3 to 8 of "le texte" cover "texte". Edit2 has a selection as well, so this
        // also settles which one Copier takes: the memo's.
        QTextCursor cursor = mail->Memo1->textCursor();
        cursor.setPosition(3);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        mail->Memo1->setTextCursor(cursor);
        mail->Copier();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texte"));

        // A new cursor on the document stands at its start with no selection, which clears the one
        // set above.
        mail->Memo1->setTextCursor(QTextCursor(mail->Memo1->document()));
        mail->Edit2->deselect();
        mail->Copier(); // no selection anywhere: the clipboard stays
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texte"));

        mail->Edit3->setFocus();
        QCOMPARE(mail->focusWidget(), mail->Edit3);
        mail->Coller();
        QCOMPARE(mail->Edit3->text(), QStringLiteral("texte"));
        mail->PageControl1->setCurrentWidget(mail->TabSheet3);
        // In the viewer, pasting must change neither the displayed message nor the composer's text
        // behind it.
        mail->Memo2->setFocus();
        mail->Coller();
        QCOMPARE(mail->Memo2->toPlainText(), QString());
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("le texte"));
    }

    // --- Trash -----------------------------------------------------------------

    void deleteSelectedRows_data()
    {
        // top and bottom are the rows deleted, cursor is the grid row expected afterwards and left
        // the number of inbox records that remain.
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("left");
        // Three of eight go, so five remain. The cursor stays on row 4, which now shows what was
        // in row 7.
        QTest::newRow("rows 4 to 6 of 8") << 4 << 6 << 4 << 5;
        QTest::newRow("row 1") << 1 << 1 << 1 << 7;
        // No row 8 is left after this, so the cursor has to step back to 7.
        QTest::newRow("last row") << 8 << 8 << 7 << 7;
    }

    void deleteSelectedRows()
    {
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(int, cursor);
        QFETCH(int, left);
        // One record is already in the trash, hence the 1 in the expected trash count: deleting
        // rows 4 to 6 gives 1 + 8 - 5 = 4.
        Open(Box(8, 0, 1));
        SelectRows(*mail, top, bottom);
        QTest::keyClick(mail->StringGrid1, Qt::Key_Delete);
        QCOMPARE(mail->Counts.Inbox, left);
        QCOMPARE(mail->Counts.Trash, 1 + 8 - left);
        QCOMPARE(mail->GridRow(), cursor);
        QCOMPARE(mail->GridCell(4, left + 1), std::string()); // the rows below are empty now
        // Deleted records are added to the end of the trash in list order, so the last one there
        // is the bottom row's. For rows 4 to 6 that is record 5, "i5".
        QCOMPARE(Subjects(mail->MailboxLines, TrashFolder, mail->Counts.Trash).last(),
                 QByteArray("i") + QByteArray::number(bottom - 1));
        QVERIFY(mail->Modified);
    }

    void deleteInTheViewerOpensTheNextRecord()
    {
        // Row 3 is i2. Once it is in the trash, i3 takes its number and the viewer stays open on
        // it.
        Open(Box(4, 0, 0));
        mail->SetGridRow(3);
        mail->StringGrid1DblClick();
        mail->Supprime();
        QCOMPARE(mail->Counts.Inbox, 3);
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: i3")));
        QCOMPARE(Subjects(mail->MailboxLines, TrashFolder, 1), QByteArrayList{"i2"});

        // Nothing happens in the composer.
        mail->PageControl1->setCurrentWidget(mail->TabSheet2);
        // The whole list of lines is kept for comparison, so any change to the mailbox would show,
        // not just a changed count.
        const TLines before = mail->MailboxLines;
        mail->Supprime();
        QCOMPARE(mail->MailboxLines, before);
    }

    void restoreAndEmpty()
    {
        // The trash holds t0 (OU), t1 (IN) and t2 (IN). Restoring follows that status and gives
        // the record the usual status of its folder: L in the inbox, E among the sent ones.
        Open(Box(2, 1, 3), TrashFolder);
        // The record under the list's cursor goes back.
        mail->SetGridRow(2);
        mail->Retablir();
        QCOMPARE(mail->Counts.Trash, 2);
        QCOMPARE(mail->Counts.Inbox, 3);
        QCOMPARE(Subjects(mail->MailboxLines, InboxFolder, 3).last(), QByteArray("t1"));
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 2)), QByteArray("XStatus:L"));
        // RecordStatus follows the new status, no longer the IN the record had in the trash.
        QCOMPARE(Q(mail->RecordStatus), QByteArray("L"));
        QCOMPARE(mail->GridCell(4, 2), std::string("t2"));

        // Row 1 is t0, whose OU sends it to the sent folder as record 1, after s0. Only t2 is
        // left, so it moves up to row 1 and row 2 becomes blank.
        mail->SetGridRow(1);
        mail->Retablir();
        QCOMPARE(mail->Counts.Trash, 1);
        QCOMPARE(mail->Counts.Sent, 2);
        QCOMPARE(Q(StatusOf(mail->MailboxLines, SentFolder, 1)), QByteArray("XStatus:E"));
        QCOMPARE(mail->GridCell(4, 1), std::string("t2"));
        QCOMPARE(mail->GridCell(4, 2), std::string());

        // Only from the trash.
        mail->Liste(InboxFolder);
        const TLines before = mail->MailboxLines;
        mail->SetGridRow(1);
        mail->Retablir();
        QCOMPARE(mail->MailboxLines, before);

        // Vider is run with the trash listed. The count is checked twice, in Counts and by
        // recounting the lines, because the two are kept separately and must agree.
        mail->Liste(TrashFolder);
        mail->Modified = false;
        mail->Vider();
        QCOMPARE(mail->Counts.Trash, 0);
        QCOMPARE(CountRecords(mail->MailboxLines).Trash, 0);
        QCOMPARE(mail->GridCell(4, 1), std::string());
        QVERIFY(mail->Modified);
        // The two original records plus t1: emptying the trash leaves the other folders alone.
        QCOMPARE(CountRecords(mail->MailboxLines).Inbox, 3);
    }

    void restoreInTheViewerShowsTheNextTrashRecord()
    {
        // t0 has status OU, so it goes to the sent folder. The viewer does not close but shows t1,
        // which has become trash record 0.
        Open(Box(0, 0, 3), TrashFolder);
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: t0")));
        mail->Retablir();
        QCOMPARE(mail->Counts.Sent, 1);
        QCOMPARE(mail->Counts.Trash, 2);
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
        QVERIFY(Viewer(*mail).contains(QStringLiteral("Subject: t1")));
    }

    void restoreIntoAFullFolderIsRefused_data()
    {
        // The status decides the destination, and full names the folder that is at its limit. With
        // TR the destination is the trash itself, so even a move within it is refused when it is
        // full.
        QTest::addColumn<QByteArray>("status"); // of trash record 0
        QTest::addColumn<int>("full");
        QTest::addColumn<QByteArray>("text");
        const QByteArray after = " \xBB contient d\xE9j\xE0 10 000 messages : ce message reste dans la corbeille.";
        QTest::newRow("inbox") << QByteArray("IN") << int(InboxFolder) << "Le dossier \xAB Messages re\xE7us" + after;
        QTest::newRow("sent folder") << QByteArray("OU") << int(SentFolder)
                                     << "Le dossier \xAB Messages envoy\xE9s" + after;
        QTest::newRow("trash") << QByteArray("TR") << int(TrashFolder)
                               << "Le dossier \xAB Messages supprim\xE9s" + after;
    }

    void restoreIntoAFullFolderIsRefused()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, full);
        QFETCH(QByteArray, text);
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("i0")), Rec(SentFolder, 0, "E", Msg("s0")),
                  Rec(TrashFolder, 0, status.toStdString(), Msg("t0")), Rec(TrashFolder, 1, "IN", Msg("t1"))}),
             TrashFolder);
        const TLines before = mail->MailboxLines;
        // Raising the counter stands in for ten thousand real records. The check before a move
        // reads Counts, so the lines can stay short.
        mail->Counts[full] = MaxRecordsPerFolder;
        mail->SetGridRow(1);
        mail->Retablir();
        QCOMPARE(prompts->Log.size(), std::size_t(1));
        QCOMPARE(prompts->Log[0].Kind, std::string("message"));
        QCOMPARE(Q(prompts->Log[0].Text), text);
        QCOMPARE(prompts->Log[0].Type, TMsgDlgType::Error);
        QCOMPARE(prompts->Log[0].Buttons, unsigned(mbOK));
        // Nothing moved: the record is still in the trash and on the list.
        QCOMPARE(QL(mail->MailboxLines), QL(before));
        QVERIFY(!mail->Modified);
        // The full folder must still show the raised value and the other two their real counts: a
        // refusal adjusts no counter.
        for (int folder = InboxFolder; folder <= TrashFolder; ++folder)
            QCOMPARE(mail->Counts[folder], folder == full ? MaxRecordsPerFolder : CountRecords(before)[folder]);
        QCOMPARE(mail->GridCell(4, 1), std::string("t0"));
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);

        // Once there is room it can go back.
        prompts->Clear();
        // With the real count back the same record is accepted and added at the end of its folder.
        // In the TR row the trash order goes from t0, t1 to t1, t0.
        mail->Counts[full] = CountRecords(before)[full];
        mail->SetGridRow(1);
        mail->Retablir();
        QVERIFY(prompts->Log.empty());
        QCOMPARE(Subjects(mail->MailboxLines, full, mail->Counts[full]).last(), QByteArray("t0"));
    }

    void deleteIntoAFullTrashIsRefused()
    {
        Open(Box(2, 0, 0));
        // The trash is really empty; only the counter says it is full, and that is enough for
        // Supprime to refuse before touching a line.
        mail->Counts.Trash = MaxRecordsPerFolder;
        const TLines before = mail->MailboxLines;
        SelectRows(*mail, 1, 1);
        mail->Supprime();
        QCOMPARE(mail->MailboxLines, before);
        QCOMPARE(mail->Counts.Inbox, 2);
        QVERIFY(!mail->Modified);
        QCOMPARE(prompts->Messages().size(), std::size_t(1));
        QVERIFY(prompts->Messages()[0].find("10 000") != std::string::npos);
    }

    void badMarkerNumberStopsWithTheError()
    {
        // The opening marker of record 1 gets a number that is not an integer. Deleting record 0
        // forces the records after it to be renumbered, which is where the bad marker is met.
        TLines lines = Box(2, 0, 0);
        *std::find(lines.begin(), lines.end(), OpeningMarker(InboxFolder, 1)) = "<INMB00x1>";
        Open(lines);
        SelectRows(*mail, 1, 1);
        mail->Supprime();
        QCOMPARE(prompts->Log.size(), std::size_t(1));
        QCOMPARE(prompts->Log[0].Kind, std::string("error"));
        QVERIFY(prompts->Log[0].Text.find("00x1") != std::string::npos);
        // The record has gone to the trash before the renumbering stopped.
        QCOMPARE(mail->Counts.Trash, 1);
        QCOMPARE(Subjects(mail->MailboxLines, TrashFolder, 1), QByteArrayList{"i0"});

        prompts->Clear();
        // A text found in no message makes the search run on until it reaches the bad marker. It
        // must then report that error, and not an unsuccessful search.
        mail->SearchText = "introuvable";
        mail->SearchPosition = 0;
        mail->Continuer();
        QCOMPARE(prompts->Log.size(), std::size_t(1));
        QCOMPARE(prompts->Log[0].Kind, std::string("error"));
        QVERIFY(prompts->Log[0].Text.find("00x1") != std::string::npos);
    }

    void restoreWithABadMarkerNumberShowsTheError()
    {
        // Restoring t0 moves t1 from number 1 to 0, then the renumbering reaches t2, whose marker
        // cannot be read.
        TLines lines = Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("i0")), Rec(TrashFolder, 0, "IN", Msg("t0")),
                            Rec(TrashFolder, 1, "IN", Msg("t1")), Rec(TrashFolder, 2, "IN", Msg("t2"))});
        *std::find(lines.begin(), lines.end(), OpeningMarker(TrashFolder, 2)) = "<TRMB00x2>";
        Open(lines, TrashFolder);
        mail->SetGridRow(1);
        mail->Retablir();
        QCOMPARE(prompts->Log.size(), std::size_t(1));
        QCOMPARE(prompts->Log[0].Kind, std::string("error"));
        QCOMPARE(Q(prompts->Log[0].Text), QByteArray("'00x2' n'est pas une valeur enti\xE8re correcte"));
        // The record reached the inbox and the trash was renumbered up to the bad
        // marker; the lines of the records after it are all still there.
        TLines t2 = Rec(TrashFolder, 2, "IN", Msg("t2"));
        // The expected t2 keeps its bad marker as it was, with its other lines intact. In the
        // expected list t0 comes last, as inbox record 1 with status L.
        t2.front() = "<TRMB00x2>";
        QCOMPARE(QL(mail->MailboxLines),
                 QL(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("i0")), Rec(TrashFolder, 0, "IN", Msg("t1")), t2,
                         Rec(InboxFolder, 1, "L", Msg("t0"))})));
        // The count was raised although the renumbering failed, so it agrees with the record that
        // did arrive.
        QCOMPARE(mail->Counts.Inbox, 2);
        QCOMPARE(Q(mail->RecordStatus), QByteArray("L"));
        QVERIFY(mail->Modified);
    }

    // --- Search ----------------------------------------------------------------

    void searchFromTheDialogAndContinue()
    {
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("Budget")), Rec(InboxFolder, 1, "L", Msg("autre")),
                  Rec(InboxFolder, 2, "L", Msg("budget 2"))}));
        // The script runs while Rechercher has the dialog open, and its return value serves as the
        // dialog's result. It must be queued before the call.
        prompts->Dialogs.push_back([](QDialog& d) {
            auto& rech = static_cast<TRech&>(d);
            rech.Edit4->setText(QStringLiteral("BUDGET"));
            QTest::keyClick(rech.Edit4, Qt::Key_Return); // Enter acts as OK
            return d.result();
        });
        mail->Rechercher();
        // The typed criterion is kept in lower case and matches whatever the case of the subject:
        // "budget" finds "Budget" in row 1 and later "budget 2" in row 3.
        QCOMPARE(mail->SearchSubject, std::string("budget"));
        QCOMPARE(mail->GridRow(), 1);
        // After a hit Rows.Inbox equals the grid row, one more than the record number: 1 for
        // record 0, then 3 for record 2.
        QCOMPARE(mail->Rows.Inbox, 1);
        mail->Continuer();
        QCOMPARE(mail->GridRow(), 3);
        QCOMPARE(mail->Rows.Inbox, 3);
        QVERIFY(prompts->Messages().empty());
        // Nothing matches after row 3. The search does not start over from the top, and the cursor
        // stays on the last hit.
        mail->Continuer();
        QCOMPARE(prompts->Messages(), std::vector<std::string>{"Recherche infructueuse"});
        QCOMPARE(mail->GridRow(), 3);

        // A cancelled dialog empties the criteria and searches nothing.
        prompts->Clear();
        prompts->Dialogs.push_back([](QDialog& d) {
            static_cast<TRech&>(d).Edit1->setText(QStringLiteral("x"));
            static_cast<TRech&>(d).Button1->click();
            return d.result();
        });
        mail->Rechercher();
        QVERIFY(mail->SearchSubject.empty());
        QVERIFY(mail->SearchText.empty());
        QVERIFY(prompts->Messages().empty());

        // Continuing without criteria asks for them instead of selecting anything.
        prompts->Clear();
        // The cancelled dialog has left the criteria empty. The cursor is put on a known row to
        // show that Continuer moves nothing and opens TRech.
        mail->SetGridRow(2);
        mail->Continuer();
        QCOMPARE(prompts->Log.size(), std::size_t(1));
        QCOMPARE(prompts->Log[0].Text, std::string("TRech"));
        QCOMPARE(mail->GridRow(), 2);
    }

    void searchDialogLowerCasesOnlyAToZ()
    {
        TRech rech;
        rech.Edit1->setText(QStringLiteral("DuPont ÉTÉ"));
        rech.Edit2->setText(QStringLiteral("Paul"));
        // The "old" values show that Result overwrites its arguments even when the dialog was not
        // confirmed, so a cancelled search cannot keep earlier criteria.
        std::string text = "old", from, to = "old", subject;
        rech.Result(text, from, to, subject);
        QVERIFY(text.empty() && to.empty()); // not confirmed: all emptied
        rech.Button2->click();
        rech.Result(text, from, to, subject);
        // The T between the two accented letters is lowered while \xC9 stays as it is, giving
        // \xC9t\xC9.
        QCOMPARE(Q(text), QByteArray("dupont \xC9t\xC9"));
        QCOMPARE(Q(from), QByteArray("paul"));
        QVERIFY(to.empty() && subject.empty());
    }

    // --- Account parameters --------------------------------------------------------

    void advancedFields_data()
    {
        // Result converts the fields in this order, with the check box last, and stops at the
        // first one that is not a number. Values already converted are kept; the rest stay as the
        // caller passed them.
        QTest::addColumn<QStringList>("fields"); // pop port, pop delay, smtp port, smtp delay
        QTest::addColumn<bool>("leave");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("result"); // the five values afterwards
        QTest::newRow("all converted") << QStringList{"995", "60", "587", "30"} << true << true
                                       << QList<int>{995, 60, 587, 30, 1};
        // 995 is taken, then the empty delay stops the conversion. 587, 30 and the ticked box are
        // ignored, leaving 120, 25, 120 and 0.
        QTest::newRow("pop delay emptied stops there")
            << QStringList{"995", "", "587", "30"} << true << true << QList<int>{995, 120, 25, 120, 0};
        // The last character is a letter O, not a zero. Three values get through; the delay stays
        // 120 and the flag stays 0 although the box is ticked.
        QTest::newRow("smtp delay not a number")
            << QStringList{"995", "60", "587", "3O"} << true << true << QList<int>{995, 60, 587, 120, 0};
        QTest::newRow("cancelled") << QStringList{"995", "60", "587", "30"} << true << false
                                   << QList<int>{110, 120, 25, 120, 0};
    }

    void advancedFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, leave);
        QFETCH(bool, ok);
        QFETCH(QList<int>, result);
        TParam2 dialog;
        dialog.Init(110, 120, 25, 120, 0);
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("110"));
        QVERIFY(!dialog.CheckBox1->isChecked());
        QLineEdit* edits[] = {dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4};
        for (int i = 0; i < 4; ++i)
            edits[i]->setText(fields[i]);
        dialog.CheckBox1->setChecked(leave);
        (ok ? dialog.Button2 : dialog.Button1)->click();
        // The same values as given to Init, so an argument that Result leaves alone is
        // recognisable in the comparison.
        int pop = 110, popDelay = 120, smtp = 25, smtpDelay = 120, leaveFlag = 0;
        dialog.Result(pop, popDelay, smtp, smtpDelay, leaveFlag);
        QCOMPARE((QList<int>{pop, popDelay, smtp, smtpDelay, leaveFlag}), result);
    }

    // Every value the dialog is given shows in its own field and comes back unchanged.
    void advancedRoundTrip_data()
    {
        QTest::addColumn<QList<int>>("values"); // POP3 port, POP3 delay, SMTP port, SMTP delay, leave
        QTest::newRow("secure ports") << QList<int>{995, 60, 587, 30, 1};
        QTest::newRow("plain ports") << QList<int>{110, 45, 25, 90, 0};
    }

    void advancedRoundTrip()
    {
        QFETCH(QList<int>, values);
        TParam2 dialog;
        dialog.Init(values[0], values[1], values[2], values[3], values[4]);
        QCOMPARE((QStringList{dialog.Edit1->text(), dialog.Edit2->text(), dialog.Edit3->text(), dialog.Edit4->text()}),
                 (QStringList{QString::number(values[0]), QString::number(values[1]), QString::number(values[2]),
                              QString::number(values[3])}));
        QCOMPARE(dialog.CheckBox1->isChecked(), values[4] != 0);
        dialog.Button2->click();
        // Zeros differ from the ports and delays in both rows, so a value that Result failed to
        // write would show.
        int pop = 0, popDelay = 0, smtp = 0, smtpDelay = 0, leaveFlag = 0;
        dialog.Result(pop, popDelay, smtp, smtpDelay, leaveFlag);
        QCOMPARE((QList<int>{pop, popDelay, smtp, smtpDelay, leaveFlag}), values);
    }

    void portFieldsTakeOnlyDigits()
    {
        TParam2 dialog;
        dialog.Edit1->clear();
        // The letter, the dash and the space are dropped as they are typed, leaving 995. Backspace
        // must still work: it gives 99, and the 5 completes the number again.
        QTest::keyClicks(dialog.Edit1, QStringLiteral("9a9-5 "));
        QTest::keyClick(dialog.Edit1, Qt::Key_Backspace);
        QTest::keyClicks(dialog.Edit1, QStringLiteral("5"));
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("995"));
    }

    void accountDialog()
    {
        TParam dialog;
        // The two flags are given as "y" and "Y" to show that the comparison is case-sensitive.
        // The \r\n line ends of the signature appear as \n in the memo.
        dialog.Init("Maison", "Bureau", "b@x.fr", "bureau", "secret", "r@x.fr", "pop.x.fr", "smtp.x.fr",
                    "Amiti\xE9s,\r\nLe bureau\r\n", "y", "Y", "Merci");
        QVERIFY(!dialog.CheckBox1->isChecked()); // only "Y" is yes
        QCOMPARE(dialog.Edit5->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.Edit5->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, dialog.Edit5),
                 int('*'));
        QCOMPARE(dialog.Memo1->toPlainText(), QStringLiteral("Amitiés,\nLe bureau\n"));
        // Distinct letters make any overwritten argument visible. Unlike TRech, this dialog leaves
        // its arguments untouched until it is confirmed.
        std::string t[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
        dialog.Result(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
        QCOMPARE(Q(t[0]), QByteArray("a")); // not confirmed

        dialog.Edit2->setText(QStringLiteral("Maison 2"));
        dialog.Memo2->setPlainText(QStringLiteral("Bien reçu\nMerci"));
        dialog.Button2->click();
        dialog.Result(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
        QCOMPARE(Q(t[1]), QByteArray("Maison 2"));
        QCOMPARE(Q(t[4]), QByteArray("secret"));
        QCOMPARE(Q(t[8]), QByteArray("Amiti\xE9s,\r\nLe bureau\r\n"));
        // The lower-case "y" left the box unticked, so it comes back as "N", not as it was given.
        QCOMPARE(Q(t[9]), QByteArray("N"));
        QCOMPARE(Q(t[10]), QByteArray("Y"));
        // Line ends return as \r\n, and none is added after the last line. The signature above
        // keeps its final one because it was there.
        QCOMPARE(Q(t[11]), QByteArray("Bien re\xE7u\r\nMerci"));
    }

    void optionsCancelAfterAdvancedOk()
    {
        Open(Box(1, 0, 0));
        // Fills Account from the head block, whose values (Maison, port 110) the checks below
        // expect to find again.
        mail->LitHead();
        mail->Modified = false;
        prompts->Dialogs.push_back([](QDialog& d) {
            auto& param = static_cast<TParam&>(d);
            param.Edit1->setText(QStringLiteral("Autre"));
            // Opens the advanced dialog from within this script, so the second script runs to its
            // end before the next click here.
            param.Button3->click();
            param.Button1->click(); // "Annuler" after "OK" in the advanced dialog
            return d.result();
        });
        prompts->Dialogs.push_back([](QDialog& d) {
            auto& advanced = static_cast<TParam2&>(d);
            advanced.Edit1->setText(QStringLiteral("995"));
            advanced.CheckBox1->setChecked(false);
            advanced.Button2->click();
            return d.result();
        });
        mail->Options();
        QCOMPARE(prompts->Log.size(), std::size_t(2));
        // Cancelling the outer dialog also discards what was confirmed in the inner one: neither
        // port 995 nor the unticked box reaches Account.
        QCOMPARE(Q(mail->Account.MailboxName), QByteArray("Maison"));
        QCOMPARE(mail->Account.PopPort, 110);
        QCOMPARE(Q(mail->Account.LeaveOnServer), QByteArray("Y"));
        // The block is written again all the same, at the top.
        QVERIFY(mail->Modified);
        QCOMPARE(Q(mail->MailboxLines[0]), QByteArray("<HEAD>"));
        QCOMPARE(Q(mail->MailboxLines[1]), QByteArray("Maison"));
        // Rewriting the head block must not disturb the records that follow it.
        QCOMPARE(CountRecords(mail->MailboxLines).Inbox, 1);
    }

    void optionsConfirmed()
    {
        Open(Box(1, 0, 0));
        mail->LitHead();
        prompts->Dialogs.push_back([](QDialog& d) {
            auto& param = static_cast<TParam&>(d);
            param.Edit1->setText(QStringLiteral("Autre"));
            param.Edit5->setText(QStringLiteral("mdp"));
            param.CheckBox1->setChecked(true);
            // The advanced dialog has to be opened before Button2 is clicked, since that click
            // confirms and ends this one.
            param.Button3->click();
            param.Button2->click();
            return d.result();
        });
        // The script only notes what the dialog showed and the checks come after Options. QCOMPARE
        // leaves with a plain return, which does not fit in a lambda that returns a value.
        QString shownDelay;
        bool shownLeave = false;
        prompts->Dialogs.push_back([&](QDialog& d) {
            auto& advanced = static_cast<TParam2&>(d);
            shownDelay = advanced.Edit2->text();
            shownLeave = advanced.CheckBox1->isChecked();
            advanced.Edit1->setText(QStringLiteral("995"));
            advanced.CheckBox1->setChecked(false);
            advanced.Button2->click();
            return d.result();
        });
        mail->Options();
        // The advanced dialog opens with the account's present values, read by LitHead, not with
        // blank fields.
        QCOMPARE(shownDelay, QStringLiteral("120"));
        QVERIFY(shownLeave);
        QCOMPARE(Q(mail->Account.MailboxName), QByteArray("Autre"));
        QCOMPARE(mail->Account.PopPort, 995);
        QCOMPARE(Q(mail->Account.LeaveOnServer), QByteArray("N"));
        QCOMPARE(Q(mail->Account.KeepPassword), QByteArray("Y"));
        QCOMPARE(Q(mail->MailboxLines[1]), QByteArray("Autre"));
        QCOMPARE(Q(mail->MailboxLines[5]), Q(ScramblePassword("mdp")));
        QCOMPARE(Q(mail->MailboxLines[11]), QByteArray("995"));
    }
};

// Provides main with a QApplication, which the widgets need, and runs the private slots as tests.
// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestHandlingGui)
#include "test_handling_gui.moc"
