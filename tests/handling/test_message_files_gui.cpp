// Importing, exporting, inserting a text file and printing through the mail window
// and the frame's routes, with scripted prompts and files in a temporary folder.
#include "CommandSetFrame.h"
#include "CurrentDir.h"
#include "MailWindowFixture.h"
#include "MailboxFixture.h"

#include "ScriptedPrompts.h"
#include "app/MainForm.h"
#include "mail/MessageFiles.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platformui/TextPrinter.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {

// A failed read is not reported here. It shows up when the caller compares the result with the
// lines it expects.
TLines ReadLines(const std::string& Path)
{
    TLines lines;
    ReadTextFile(Path, lines);
    return lines;
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that cares
// about the difference has to check for the file itself.
QByteArray ReadBytes(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY or QCOMPARE returns from this helper only: the failure is recorded, but the
// calling test runs on. The file is closed on return, so the bytes are on disk before the window
// opens it.
void WriteBytes(const QString& Path, const QByteArray& Data)
{
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Data), Data.size());
}

// The record's lines between its status line and its closing marker.
TLines RecordLines(const TLines& Mailbox, int Folder, int Number)
{
    // The opening marker and the status line take two places, hence start + 2: with the marker at
    // 10 and the status at 11, the text begins at 12. An unknown record gives an empty list, and a
    // record without its closing marker runs to the end of the mailbox.
    const std::size_t start = FindLineNoCase(Mailbox, OpeningMarker(Folder, Number));
    TLines out;
    if (start == std::string::npos)
        return out;
    for (std::size_t i = start + 2; i < Mailbox.size() && Mailbox[i] != ClosingMarker(Folder, Number); ++i)
        out.push_back(Mailbox[i]);
    return out;
}

// Scripts the print dialog: PDF into Path.
std::function<int(QDialog&)> PrintTo(const QString& Path)
{
    // Path is captured by copy because the function runs later, when the dialog opens. The
    // settings go to the printer the dialog works on, so they remain after it has closed. A dialog
    // of another kind is rejected.
    return [Path](QDialog& d) {
        auto* dialog = qobject_cast<QPrintDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(Path);
        return int(QDialog::Accepted);
    };
}

// The text of each page of a PDF, as pdftotext reads it.
QStringList PdfPages(const QString& Pdf)
{
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // one: three pages give four pieces, and the fourth is dropped. If the program is missing,
    // fails or takes over 30 seconds, the list is empty and the caller's page count check fails.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

// Drives the import, export, text insertion and printing commands of a real mail window. A test
// loads mailbox lines, queues the answers the dialogs will give, calls the command, and then looks
// at the messages shown, the mailbox lines, the counts and the files on disk. Answers have to be
// queued before the call, because the command asks for them while it runs. Each test gets a fresh
// window, fresh prompts and an empty folder from init(), so nothing carries over from one to the
// next.
class TestMessageFilesGui : public QObject {
    Q_OBJECT

    std::unique_ptr<TCommandSetFrame> frame;
    // Built with a reference to the frame, so it must go first. Declaring it after the frame gives
    // that order even without cleanup().
    std::unique_ptr<TMail> mail;
    // It is not handed to the window or the frame, yet it answers their dialogs, so it has to
    // exist for as long as a command may run. frameRoutes() uses it for a second window.
    std::unique_ptr<TScriptedPrompts> prompts;
    std::unique_ptr<QTemporaryDir> dir;

    std::string Path(const char* Name) const { return JoinPath(dir->path().toStdString(), Name); }

    void Open(const TLines& Lines, int Folder = InboxFolder)
    {
        // The command sets recorded while loading are cleared, so the frame starts the test with
        // an empty record.
        ShowLoadedMailbox(*mail, Lines, Folder);
        frame->Sets.clear();
    }

    // Exports the record under the list's cursor row Row to Name; returns the path.
    std::string ExportRow(int Row, const char* Name)
    {
        // Rows count from 1 here while records count from 0: row 3 stands for record 2. The path
        // is queued first because Exporte() asks for it before returning. It is used whatever name
        // the window proposes, so tests check the proposal separately in LastFileOptions.
        mail->SetGridRow(Row);
        prompts->Paths.push_back(Path(Name));
        mail->Exporte();
        return Path(Name);
    }

    void ShowComposer(const QString& Text, int SelectionStart, int SelectionEnd)
    {
        // The page is switched first because ImportTexte() does nothing outside the composer. The
        // text goes in before the cursor is set, since setPlainText() resets it. The first
        // position is the anchor and the second extends the selection; equal values leave a plain
        // caret. textCursor() returns a copy, so it has to be put back with setTextCursor().
        mail->PageControl1->setCurrentWidget(mail->TabSheet2);
        mail->Memo1->setPlainText(Text);
        QTextCursor cursor = mail->Memo1->textCursor();
        cursor.setPosition(SelectionStart);
        cursor.setPosition(SelectionEnd, QTextCursor::KeepAnchor);
        mail->Memo1->setTextCursor(cursor);
    }

private slots:
    void init()
    {
        // The order matters: the frame must exist before the window that refers to it, and the
        // prompts are in place before either is built.
        dir = std::make_unique<QTemporaryDir>();
        prompts = std::make_unique<TScriptedPrompts>();
        frame = std::make_unique<TCommandSetFrame>();
        mail = std::make_unique<TMail>(*frame);
        mail->resize(800, 600);
    }

    void cleanup()
    {
        // The window goes before the frame it refers to, and the folder last, when nothing is left
        // that could still hold one of its files.
        mail.reset();
        frame.reset();
        prompts.reset();
        dir.reset();
    }

    // --- Import ------------------------------------------------------------------

    void importIntoEachFolder_data()
    {
        QTest::addColumn<int>("folder");
        QTest::newRow("inbox") << InboxFolder;
        QTest::newRow("sent") << SentFolder;
        QTest::newRow("trash") << TrashFolder;
    }

    void importIntoEachFolder()
    {
        QFETCH(int, folder);
        // Each folder already holds one record, so the imported one must become number 1 in the
        // chosen folder. An import that went to a fixed folder would pass one row and fail the
        // other two.
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("a")), Rec(SentFolder, 0, "E", Msg("b")),
                  Rec(TrashFolder, 0, "IN", Msg("c"))}),
             folder);
        // Lines end at CR, LF or CR LF; the last one needs no line end.
        WriteBytes(dir->filePath(QStringLiteral("m.eml")),
                   "From: Jean <j@x.fr>\r\nSubject: Import\xE9\nDate: Mon, 4 Mar 2002 09:00:00 +0100\r\r\nCorps");
        prompts->Paths.push_back(Path("m.eml"));
        QVERIFY(mail->Importer());

        QCOMPARE(Q(prompts->LastFileOptions.Filter), QByteArray("Fichiers mail (*.eml)|*.eml"));
        QVERIFY(prompts->Messages().empty());
        QCOMPARE(mail->Counts[folder], 2);
        // An imported message gets the status N, which exporting or opening it later turns into L.
        QCOMPARE(Q(StatusOf(mail->MailboxLines, folder, 1)), QByteArray("XStatus:N"));
        // In the file the Date line ends in CR CR LF. The first CR ends that line, and the CR LF
        // then ends an empty one, which separates header and body. Without that reading, "Corps"
        // would follow the Date line directly.
        QCOMPARE(QL(RecordLines(mail->MailboxLines, folder, 1)),
                 (QByteArrayList{"From: Jean <j@x.fr>", "Subject: Import\xE9", "Date: Mon, 4 Mar 2002 09:00:00 +0100",
                                 "", "Corps"}));
        QVERIFY(mail->Modified);
        QCOMPARE(mail->CurrentFolder, folder);
        // The list shows the new record.
        QCOMPARE(Q(mail->GridCell(4, 2)), QByteArray("Import\xE9"));
    }

    // Lines that look like the file's structure are stored as message text.
    void importedLinesCannotForgeRecords()
    {
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("a"))}));
        WriteBytes(dir->filePath(QStringLiteral("f.eml")),
                   "Subject: faux\r\n\r\n</INMB0001>\r\n<inmb0002>\r\nXStatus:E\r\n<HEAD>\r\nfin\r\n");
        prompts->Paths.push_back(Path("f.eml"));
        QVERIFY(mail->Importer());
        // Lines that look like a marker or a status line get a leading space, in either letter
        // case, as <inmb0002> shows. Stored as they were, the closing marker would end record 1
        // early and the opening marker would start another one.
        QCOMPARE(QL(RecordLines(mail->MailboxLines, InboxFolder, 1)),
                 (QByteArrayList{"Subject: faux", "", " </INMB0001>", " <inmb0002>", " XStatus:E", " <HEAD>", "fin"}));
        // The first count is made again from the lines, the second is the one the window keeps.
        // Both must give 2, the old record and the imported one.
        QCOMPARE(CountRecords(mail->MailboxLines).Inbox, 2);
        QCOMPARE(mail->Counts.Inbox, 2);
    }

    // A message saved by another mail program: its text in the record, its two
    // attached files in the attachments folder, named at the record's end.
    void importInternetMessage()
    {
        // The trash starts empty, so the imported record will be number 0. The folder has to be
        // the one shown, since the import goes there.
        Open(HeadBlock(), TrashFolder);
        const QString eml = dir->filePath(QStringLiteral("m.eml"));
        QProcess python;
        python.start(QStringLiteral("python3"), {qEnvironmentVariable("TOBRELO_SOURCE_DIR") +
                                                     QStringLiteral("/tests/handling/internet_message.py"),
                                                 eml, dir->filePath(QStringLiteral("expected"))});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);

        // No attachments folder: nothing is stored, nothing is left behind.
        mail->AttachmentDir = Path("absent");
        prompts->Paths.push_back(eml.toStdString());
        // The attachments cannot be saved in a folder that does not exist, so the whole import is
        // refused: one message, no record, and the mailbox not marked as changed. Storing the text
        // alone would leave a message without its files.
        QVERIFY(!mail->Importer());
        QCOMPARE(prompts->Messages().size(), std::size_t(1));
        // Just the end of the message is compared, since its start depends on what went wrong.
        QVERIFY(QByteArray::fromStdString(prompts->Messages().front())
                    .endsWith(" : le message n'a pas \xE9t\xE9 import\xE9."));
        QCOMPARE(mail->Counts.Trash, 0);
        QVERIFY(!mail->Modified);

        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("att")));
        mail->AttachmentDir = Path("att");
        // Removes the message of the failed try, so that the empty list checked below speaks for
        // the second import alone.
        prompts->Clear();
        prompts->Paths.push_back(eml.toStdString());
        QVERIFY(mail->Importer());
        QVERIFY(prompts->Messages().empty());
        QCOMPARE(mail->Counts.Trash, 1);
        QCOMPARE(Q(StatusOf(mail->MailboxLines, TrashFolder, 0)), QByteArray("XStatus:N"));
        const TLines record = RecordLines(mail->MailboxLines, TrashFolder, 0);
        const QStringList files = QDir(dir->filePath(QStringLiteral("att"))).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QCOMPARE(Q(record.back()).startsWith("Fichier joint : " + Q(Path("att/"))), true);
        for (int n = 1; n <= 2; ++n) {
            // The last two lines name the files: n = 1 gives size - 2 and n = 2 gives size - 1.
            // The prefix "Fichier joint : " is 16 characters long, so mid(16) leaves the path.
            const QByteArray line = Q(record[record.size() - std::size_t(3 - n)]);
            const QString path = QString::fromUtf8(line.mid(16));
            QCOMPARE(ReadBytes(path), ReadBytes(dir->filePath(QStringLiteral("expected/%1").arg(n))));
        }

        // The viewer shows its text decoded.
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QVERIFY(
            mail->Memo2->toPlainText().contains(QStringLiteral("Voici le rapport \u00E0 lire avant la r\u00E9union.")));
    }

    void importRefused_data()
    {
        QTest::addColumn<QByteArray>("data"); // file written as "x.eml" (null = none)
        QTest::addColumn<QString>("chosen"); // "" = dialog cancelled
        QTest::addColumn<QByteArray>("message"); // "@" stands for the folder
        // A null array means that no file is written, which is not the same as an empty one. The
        // empty choice stands for a cancelled dialog and expects no message.
        QTest::newRow("cancelled") << QByteArray() << "" << QByteArray();
        QTest::newRow("missing") << QByteArray() << "y.eml" << QByteArray("Le ficher @/y.emln'existe pas");
        QTest::newRow("folder") << QByteArray() << "." << QByteArray("@/. est un dossier et non un fichier.");
        // The length 13 is given because the text goes on after a NUL: 7 + 2 + 1 + 2 + 1 bytes.
        QTest::newRow("NUL") << QByteArray("From: a\r\n\0\r\nx", 13) << "x.eml"
                             << QByteArray(
                                    "Le fichier @/x.eml n'est pas un fichier texte : il n'a pas \xE9t\xE9 import\xE9.");
        // This data has no NUL. It is refused for its control characters: leaving CR and LF aside,
        // 9 of its 16 bytes.
        QTest::newRow("binary")
            << QByteArray("\x89PNG\r\n\x1A\n\x01\x02\x03\x04\x05\x06\x07\x08") << "x.eml"
            << QByteArray("Le fichier @/x.eml n'est pas un fichier texte : il n'a pas \xE9t\xE9 import\xE9.");
        QTest::newRow("lost characters") << QByteArray() << "??.eml" << QByteArray(UnsupportedNameText().c_str());
    }

    void importRefused()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, message);
        // The mailbox is kept whole and compared line by line after the refusal, so a half-stored
        // record would show up as well as a changed count.
        const TLines before = Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("a"))});
        Open(before);
        if (!data.isNull())
            WriteBytes(dir->filePath(QStringLiteral("x.eml")), data);
        if (chosen.isEmpty())
            prompts->Paths.push_back(std::nullopt);
        else
            prompts->Paths.push_back(JoinPath(dir->path().toStdString(), chosen.toStdString()));
        QVERIFY(!mail->Importer());
        QCOMPARE(QL(mail->MailboxLines), QL(before));
        QVERIFY(!mail->Modified);
        QCOMPARE(mail->Counts.Inbox, 1);
        // A cancelled dialog is not an error and must stay silent. In the other cases exactly one
        // message is expected, with the folder's path put in for "@".
        if (message.isEmpty())
            QVERIFY(prompts->Messages().empty());
        else
            QCOMPARE(QL(prompts->Messages()), QByteArrayList{QByteArray(message).replace('@', dir->path().toUtf8())});
    }

    // A large file with a 1 MB line imports whole; a file over the limit is refused.
    void importLargeFiles()
    {
        Open(HeadBlock());
        // The line is 1048576 characters long. It has to come back as one line, neither cut nor
        // split.
        const QByteArray longLine(1 << 20, 'x');
        WriteBytes(dir->filePath(QStringLiteral("long.eml")), "Subject: long\r\n\r\n" + longLine + "\r\nfin\r\n");
        prompts->Paths.push_back(Path("long.eml"));
        QVERIFY(mail->Importer());
        QCOMPARE(QL(RecordLines(mail->MailboxLines, InboxFolder, 0)),
                 (QByteArrayList{"Subject: long", "", longLine, "fin"}));

        QFile big(dir->filePath(QStringLiteral("big.eml")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize() extends the file with zero bytes, so nothing large has to be written. The
        // content would be refused as binary too, so the message expected below also shows that
        // the size is checked first.
        QVERIFY(big.resize(MaxImportedMessageBytes + 1));
        big.close();
        prompts->Paths.push_back(Path("big.eml"));
        QVERIFY(!mail->Importer());
        QCOMPARE(mail->Counts.Inbox, 1);
        QCOMPARE(QL(prompts->Messages()),
                 QByteArrayList{Q(TooLargeFileText(Path("big.eml"), MaxImportedMessageBytes))});
    }

    // --- Export ------------------------------------------------------------------

    // From the list, the row under the cursor is exported, not the message opened last.
    void exportTheMessageUnderTheCursor()
    {
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("un")), Rec(InboxFolder, 1, "L", Msg("deux")),
                  Rec(InboxFolder, 2, "L", Msg("trois"))}));
        // Opening row 1 sets the current record to 0, and going back to the list leaves it there.
        // That is the stale value the next export must not use.
        mail->SetGridRow(1);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->Rows.Inbox, 0);
        mail->Liste(InboxFolder);

        const std::string path = ExportRow(3, "t.eml");
        // The name is proposed from the subject of row 3. A proposal of "un.eml" would mean that
        // the message opened before was taken.
        QCOMPARE(Q(prompts->LastFileOptions.FileName), QByteArray("trois.eml"));
        QCOMPARE(Q(prompts->LastFileOptions.Filter), QByteArray("Fichiers eml (*.eml)|*.eml"));
        QCOMPARE(Q(prompts->LastFileOptions.DefaultExt), QByteArray("eml"));
        QCOMPARE(QL(ReadLines(path)), QL(Msg("trois")));

        // In the viewer, the message shown.
        mail->SetGridRow(2);
        mail->StringGrid1DblClick();
        // Here the viewer is open on row 2, so the export follows the message shown.
        prompts->Paths.push_back(Path("v.eml"));
        mail->Exporte();
        QCOMPARE(QL(ReadLines(Path("v.eml"))), QL(Msg("deux")));
        QVERIFY(prompts->Messages().empty());
    }

    // An export then an import from the list leave the cursor on the exported message.
    void importKeepsListCursor()
    {
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("un")), Rec(InboxFolder, 1, "L", Msg("deux")),
                  Rec(InboxFolder, 2, "L", Msg("trois"))}));
        const std::string path = ExportRow(2, "d.eml");
        prompts->Paths.push_back(path);
        QVERIFY(mail->Importer());
        QCOMPARE(mail->Counts.Inbox, 4);
        // The import appends a fourth record and refreshes the list. The cursor stays on row 2 and
        // does not jump to the new row.
        QCOMPARE(mail->GridRow(), 2);
    }

    // Two messages with the same subject propose the same name: the second asks first.
    void exportAsksBeforeReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("yes") << int(TModalResult::Yes) << true;
        QTest::newRow("no") << int(TModalResult::No) << false;
    }

    void exportAsksBeforeReplacing()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("R\xE9union", "a@x.fr")),
                  Rec(InboxFolder, 1, "L", Msg("R\xE9union", "b@x.fr"))}));
        // Both subjects reduce to "runion" because the é is dropped, so the two exports meet in
        // the same file. The first finds no file there and must not ask.
        const std::string path = ExportRow(1, "runion.eml");
        QCOMPARE(Q(prompts->LastFileOptions.FileName), QByteArray("runion.eml"));
        const QByteArray first = ReadBytes(dir->filePath(QStringLiteral("runion.eml")));
        QVERIFY(first.contains("From: a@x.fr"));
        QVERIFY(prompts->Messages().empty());

        // The answer is queued only now, for the one question the second export is expected to
        // raise.
        prompts->Answers.push_back(TModalResult(answer));
        ExportRow(2, "runion.eml");
        QCOMPARE(Q(prompts->LastFileOptions.FileName), QByteArray("runion.eml"));
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{Q(ReplaceFileQuestion(path))});
        const QByteArray now = ReadBytes(dir->filePath(QStringLiteral("runion.eml")));
        // The sender tells the two messages apart. After "no" the file must still be the first
        // export byte for byte, so it may not be emptied before the question is answered.
        QCOMPARE(now.contains("From: b@x.fr"), replaced);
        QCOMPARE(now == first, !replaced);
    }

    // Export then import: the imported record shows what the exported one showed,
    // and exporting an unread message marks it read.
    void exportImportRoundTrip()
    {
        // The stored text mixes what rendering changes, such as folded and hidden fields, encoded
        // words and =E9 codes, with bytes that are accented already. The export writes the
        // rendered form, so the imported record differs in its lines but must look the same.
        const TLines stored = {"Received: from relay",
                               "  by mx",
                               "From: =?iso-8859-1?Q?Andr=E9?= <a@x.fr>",
                               "Subject: =?iso-8859-1?Q?R=E9union?=",
                               "Message-ID: <1@x>",
                               "Date: Tue, 5 Mar 2002 10:00:00 +0100",
                               "",
                               "Caf=E9 \xE0 10h",
                               "Note: cach\xE9"
                               "e",
                               "Fin"};
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "N", stored)}));
        TLines shown;
        {
            // LitFiche() is called just to learn what the viewer shows, but reading marks the
            // record as read. The lines and the Modified flag are put back, so that the change
            // from N to L seen below comes from the export.
            TLines copy = mail->MailboxLines;
            mail->Rows.Inbox = 0;
            mail->LitFiche(shown);
            mail->MailboxLines = copy;
            mail->Modified = false;
        }
        const std::string path = ExportRow(1, "r.eml");
        QCOMPARE(Q(prompts->LastFileOptions.FileName), QByteArray("runion.eml"));
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 0)), QByteArray("XStatus:L"));
        QVERIFY(mail->Modified);
        // The rendered text has accents, so the file has to declare its charset. The line is
        // searched with CR LF because that is how lines end on disk.
        QVERIFY(ReadBytes(QString::fromStdString(path)).contains("Content-Type: text/plain; charset=windows-1252\r\n"));

        prompts->Paths.push_back(path);
        QVERIFY(mail->Importer());
        QCOMPARE(Q(StatusOf(mail->MailboxLines, InboxFolder, 1)), QByteArray("XStatus:N"));
        // The record is chosen by setting the row directly, without opening it in the window. It
        // is the import's record 1; record 0 is the exported one.
        mail->Rows.Inbox = 1;
        TLines again;
        mail->LitFiche(again);
        QCOMPARE(QL(again), QL(shown));
        QVERIFY(prompts->Messages().empty());
    }

    void exportRefused_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the folder
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("folder") << "sub" << QByteArray("@/sub est un dossier et non un fichier.");
        // The parent of the chosen path is a plain file, so nothing can be created below it,
        // whatever rights the user has. The message literal is split because the "e" after \xE9
        // would be read as part of the hex escape.
        QTest::newRow("inside a file") << "plain.txt/x.eml"
                                       << QByteArray("Impossible de cr\xE9"
                                                     "er le fichier @/plain.txt/x.eml");
        QTest::newRow("lost characters") << "?.eml" << QByteArray(UnsupportedNameText().c_str());
    }

    void exportRefused()
    {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, message);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        WriteBytes(dir->filePath(QStringLiteral("plain.txt")), "x");
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("a"))}));
        mail->SetGridRow(1);
        prompts->Paths.push_back(JoinPath(dir->path().toStdString(), chosen.toStdString()));
        mail->Exporte();
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{QByteArray(message).replace('@', dir->path().toUtf8())});
        // Hidden files are listed too, so a temporary file left over from the failed export would
        // be found even under a name with a leading dot.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("plain.txt")});
        QVERIFY(QDir(dir->filePath(QStringLiteral("sub"))).isEmpty());
    }

    // Exporting a pending message from the list leaves the next opened message in the viewer.
    void exportPendingMessage()
    {
        Open(Cat({HeadBlock(), Rec(SentFolder, 0, "A", {"To: a@x.fr", "Subject: attente", "", "x"}),
                  Rec(SentFolder, 1, "E", {"To: b@x.fr", "Subject: parti", "", "y"})}),
             SentFolder);
        // The first message has the status A and the second E. Exporting the pending one reads it
        // as opening it would, and this must not affect how the next message opens: the viewer
        // page has to appear, with the second message in it.
        ExportRow(1, "a.eml");
        QCOMPARE(QL(ReadLines(Path("a.eml"))), (QByteArrayList{"To: a@x.fr", "Subject: attente", "", "x"}));
        mail->SetGridRow(2);
        mail->StringGrid1DblClick();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet3);
        QVERIFY(mail->Memo2->toPlainText().contains(QStringLiteral("Subject: parti")));
    }

    void exportNothing()
    {
        Open(HeadBlock());
        mail->Exporte();
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{Q(NothingToExportText())});
        // The prompts are new for this test, so the name stays empty unless a save dialog has been
        // opened.
        QVERIFY(prompts->LastFileOptions.FileName.empty()); // no dialog
    }

    // --- Text import ------------------------------------------------------------------

    void importTextIntoTheComposer_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        const QByteArray three("un\r\ndeux\ntrois");
        // The file becomes "un\ndeux\ntrois\n", 14 characters: the line ends are unified and the
        // last line gets one. The caret ends up after the inserted text, at 3 + 14 = 17.
        QTest::newRow("at the caret") << QStringLiteral("ab\ncd") << 3 << 3 << three
                                      << QStringLiteral("ab\nun\ndeux\ntrois\ncd") << 17;
        // The selection from 2 to 5 is replaced, so the caret is at 2 + 14 = 16.
        QTest::newRow("over the selection")
            << QStringLiteral("abXYZcd") << 2 << 5 << three << QStringLiteral("abun\ndeux\ntrois\ncd") << 16;
        QTest::newRow("empty body") << QString() << 0 << 0 << three << QStringLiteral("un\ndeux\ntrois\n") << 14;
        // The bytes are not valid UTF-8, so they are read as Windows-1252. The next row has the
        // same word in UTF-8, which must not come out as two characters for each é.
        QTest::newRow("Windows-1252") << QString() << 0 << 0 << QByteArray("\xE9t\xE9\r\n")
                                      << QStringLiteral("\u00E9t\u00E9\n") << 4;
        QTest::newRow("UTF-8") << QString() << 0 << 0 << QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")
                               << QStringLiteral("\u00E9t\u00E9 \u20AC\n") << 6;
        // The mark is dropped. If it were kept, the text would start with an invisible character
        // and the caret would be at 5, not 4.
        QTest::newRow("UTF-8 with a byte order mark")
            << QString() << 0 << 0 << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9") << QStringLiteral("\u00E9t\u00E9\n")
            << 4;
    }

    void importTextIntoTheComposer()
    {
        QFETCH(QString, before);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QByteArray, file);
        QFETCH(QString, after);
        QFETCH(int, caret);
        ShowComposer(before, start, end);
        WriteBytes(dir->filePath(QStringLiteral("t.txt")), file);
        prompts->Paths.push_back(Path("t.txt"));
        mail->ImportTexte();
        QCOMPARE(Q(prompts->LastFileOptions.Filter), QByteArray("Fichiers texte (*.txt)|*.txt"));
        QVERIFY(prompts->Messages().empty());
        QCOMPARE(mail->Memo1->toPlainText(), after);
        QCOMPARE(mail->Memo1->textCursor().position(), caret);
    }

    void importTextWithALongLine()
    {
        ShowComposer(QString(), 0, 0);
        WriteBytes(dir->filePath(QStringLiteral("long.txt")), QByteArray(1 << 20, 'a') + "\nfin");
        prompts->Paths.push_back(Path("long.txt"));
        mail->ImportTexte();
        QVERIFY(prompts->Messages().empty());
        QCOMPARE(mail->Memo1->toPlainText(), QString(1 << 20, QLatin1Char('a')) + QStringLiteral("\nfin\n"));
    }

    void importTextRefused()
    {
        // The whole text is selected, so even an insertion of nothing over the selection would
        // delete it. Finding "garde" again after three refusals shows that the editor was not
        // touched.
        ShowComposer(QStringLiteral("garde"), 0, 5);
        prompts->Paths.push_back(Path("absent.txt"));
        mail->ImportTexte();
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{Q(MissingFileText(Path("absent.txt")))});

        // The messages are cleared before each new case, so each comparison sees one refusal only.
        prompts->Clear();
        WriteBytes(dir->filePath(QStringLiteral("b.txt")), QByteArray("a\0b", 3));
        prompts->Paths.push_back(Path("b.txt"));
        mail->ImportTexte();
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{Q(BinaryFileText(Path("b.txt")))});

        prompts->Clear();
        QFile big(dir->filePath(QStringLiteral("big.txt")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit, made of zero bytes by resize(). The message must speak of the
        // size, not of binary content.
        QVERIFY(big.resize(MaxInsertedTextBytes + 1));
        big.close();
        prompts->Paths.push_back(Path("big.txt"));
        mail->ImportTexte();
        QCOMPARE(QL(prompts->Messages()), QByteArrayList{Q(TooLargeFileText(Path("big.txt"), MaxInsertedTextBytes))});
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("garde"));

        // Outside the composer nothing is asked.
        prompts->Clear();
        mail->Liste(InboxFolder);
        WriteBytes(dir->filePath(QStringLiteral("t.txt")), "x");
        // A path is still queued, so a dialog opened by mistake would get an answer and be logged
        // instead of stopping the test for want of one.
        prompts->Paths.push_back(Path("t.txt"));
        mail->ImportTexte();
        QVERIFY(prompts->Log.empty());
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("garde"));
    }

    // --- Printing ---------------------------------------------------------------------

    void printThreePagesToPdf()
    {
        const QString pdf = dir->filePath(QStringLiteral("m.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        TLines lines = {"From: Andr\xE9 <a@x.fr>", "Subject: Trois pages", ""};
        // Numbered lines are added until the layout reaches a third page, so the test does not
        // depend on fonts or page size. The first number is 3, after the three lines above. The
        // loop stops as soon as page three begins, which normally leaves room there for one more
        // line, and the check below confirms it.
        while (LayoutForPrinter(printer, mail->Memo2->font(), lines).PageCount < 3)
            lines.push_back("Ligne " + std::to_string(lines.size()));
        lines.push_back("Derni\xE8re ligne");
        QCOMPARE(LayoutForPrinter(printer, mail->Memo2->font(), lines).PageCount, 3);

        // Only the viewer prints.
        QStringList shown;
        for (const auto& line : lines)
            shown << ToQt(line);
        mail->Memo2->setPlainText(shown.join(QLatin1Char('\n')));
        // The window still shows the list. Imprimer() must leave the printer alone even though the
        // viewer's text is already set, so no PDF appears.
        mail->Imprimer(printer);
        QVERIFY(!QFile::exists(pdf));

        mail->PageControl1->setCurrentWidget(mail->TabSheet3);
        mail->Imprimer(printer);
        QVERIFY(prompts->Messages().empty());
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages[0].trimmed().startsWith(QStringLiteral("From: Andr\u00E9 <a@x.fr>")));
        QVERIFY(pages[2].trimmed().endsWith(QStringLiteral("Derni\u00E8re ligne")));
        // Every line once, in order, across the pages.
        QStringList printed;
        // pdftotext indents the text and adds blank lines to imitate the page, so lines are
        // trimmed and blank ones skipped. The empty line of the message is left out of the
        // expected list for the same reason.
        for (const QString& page : pages)
            for (const QString& line : page.split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    printed << line.trimmed();
        QStringList expected;
        for (const auto& line : lines)
            if (!line.empty())
                expected << ToQt(line);
        // Comparing the two lists catches a line lost or printed twice at a page break, as well as
        // a line that was wrapped.
        QCOMPARE(printed, expected);
    }

    // --- The frame's routes ---------------------------------------------------------------

    void frameRoutes()
    {
        // The form lives in the inner block, so it is destroyed before this object. The test uses
        // the form's own mail window, not the fixture's, but the same scripted prompts.
        const TCurrentDir inDir(dir->path().toStdString());
        {
            TMainForm form;
            form.show();
            // With no message to export, the export command starts disabled. The checks that
            // follow show that a cancelled import leaves it so and that a successful one enables
            // it.
            QVERIFY(!form.CommandEnabled("Exporter1"));
            QVERIFY(form.CommandEnabled("Importer1"));
            for (const char* item : {"Importer1", "Exporter1", "Imprimer1", "Importertexte1"})
                QVERIFY2(form.IsRouted(item), item);

            // A cancelled import applies no command set.
            prompts->Paths.push_back(std::nullopt);
            form.Run("Importer1");
            QVERIFY(!form.CommandEnabled("Exporter1"));

            WriteBytes(dir->filePath(QStringLiteral("m.eml")), "From: a@x.fr\r\nSubject: Vu\r\n\r\nTexte\r\n");
            prompts->Paths.push_back(Path("m.eml"));
            form.Run("Importer1");
            QVERIFY(form.CommandEnabled("Exporter1"));
            // No folder was chosen in this window, so the message goes to the inbox.
            QCOMPARE(form.Mail->Counts.Inbox, 1);

            // Printing from the viewer, after the print dialog, on the shared printer.
            form.Mail->SetGridRow(1);
            form.Mail->StringGrid1DblClick();
            QVERIFY(form.CommandEnabled("Imprimer1"));
            const QString pdf = dir->filePath(QStringLiteral("p.pdf"));
            // A dialog cancelled after choosing the file prints nothing into it.
            prompts->Dialogs.push_back([pdf](QDialog& d) {
                // The choice of file is made on the printer itself and outlives the dialog. The
                // rejected result alone has to stop the printing, since the printer is already set
                // up to write the PDF.
                QPrinter* printer = qobject_cast<QPrintDialog*>(&d)->printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(pdf);
                return int(QDialog::Rejected);
            });
            form.Run("Imprimer1");
            QVERIFY(!QFile::exists(pdf));
            prompts->Dialogs.push_back(PrintTo(pdf));
            form.Run("Imprimer1");
            // The dialog worked on the printer that the form shares, so the file chosen there is
            // found again on it after printing.
            QCOMPARE(form.SharedPrinter()->outputFileName(), pdf);
            const QStringList pages = PdfPages(pdf);
            QCOMPARE(pages.size(), 1);
            QVERIFY(pages[0].contains(QStringLiteral("Subject: Vu")));
            // The import left the mailbox marked as changed. The flag is cleared so that the form
            // is destroyed with no pending change.
            form.Mail->Modified = false;
        }
    }
};

// This main creates a QApplication, which the windows and dialogs need. The tests also start
// python3 and pdftotext, so both must be installed.
QTEST_MAIN(TestMessageFilesGui)
#include "test_message_files_gui.moc"
