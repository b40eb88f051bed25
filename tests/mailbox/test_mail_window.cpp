// The mail window: its state, loading and saving mailbox files, the questions of
// the verification, the list's cursor and the settings files.
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "CommandSetFrame.h"
#include "MailboxFixture.h"
#include "ScriptedPrompts.h"
#include "TestWait.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A small mailbox: an account without a stored password, one message read and one pending.
const QByteArray SmallMailbox = "<HEAD>\r\n"
                                "Maison\r\n"
                                "Bureau\r\n"
                                "bureau@exemple.fr\r\n"
                                "bureau\r\n"
                                "\r\n"
                                "reponses@exemple.fr\r\n"
                                "pop.exemple.fr\r\n"
                                "smtp.exemple.fr\r\n"
                                "N\r\n"
                                "Y\r\n"
                                "110\r\n"
                                "120\r\n"
                                "25\r\n"
                                "120\r\n"
                                "Amiti\xe9s,\r\n"
                                "Le bureau\r\n"
                                "</SIGN>\r\n"
                                "\r\n"
                                "</HEAD>\r\n"
                                "<INMB0000>\r\n"
                                "XStatus:L\r\n"
                                "From: Le club <club@exemple.fr>\r\n"
                                "Subject: Rendez-vous\r\n"
                                "Date: Tue, 5 Mar 2002 10:00:00 +0100\r\n"
                                "\r\n"
                                "A demain.\r\n"
                                "</INMB0000>\r\n"
                                "<OUMB0000>\r\n"
                                "XStatus:A\r\n"
                                "To: paul@exemple.fr\r\n"
                                "Subject: Photos\r\n"
                                "\r\n"
                                "Voici les photos.\r\n"
                                "</OUMB0000>\r\n";

// Gives a text of its own for a file that cannot be opened, so that a comparison tells a missing
// file from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// QVERIFY returns from this helper and not from its caller, so a test goes on after a failed open,
// though marked as failed. Without the Text flag the CRLF line ends reach the disk as given, and
// the file is closed on return, before a window loads it.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

std::string S(const QString& path) { return FromQt(path); }

} // namespace

// Drives the window through its public members, with no event loop except where keys are tested.
// The tests share one temporary directory, which is also the current directory, so each mailbox
// test uses file names of its own; the two settings files have fixed names and are removed after
// each test.
class TestMailWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The directory the process started in, kept so that cleanupTestCase can go back to it.
    std::string oldCwd;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCwd = GetCurrentDir();
        // The settings files live in the current directory.
        QVERIFY(SetCurrentDir(S(dir.path())));
    }
    // Leaves the temporary directory before the destructor of dir removes it.
    void cleanupTestCase() { SetCurrentDir(oldCwd); }
    // Run by Qt Test after each test function and each data row. Settings left by one test would
    // otherwise be read by the next, and firstRunWithoutSettings needs Tobrelo.ini to be absent.
    void cleanup()
    {
        QFile::remove(dir.filePath("Tobrelo.ini"));
        QFile::remove(dir.filePath("Tobrelo.rpt"));
    }

    void initialState()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        QCOMPARE(mail.CurrentFolder, 1);
        QCOMPARE(mail.Account.PopPort, 110);
        QCOMPARE(mail.Account.PopTimeout, 120);
        QCOMPARE(mail.Account.SmtpPort, 25);
        QCOMPARE(mail.Account.SmtpTimeout, 120);
        QCOMPARE(mail.Settings.FilterThreshold, 2);
        QVERIFY(!mail.Modified && !mail.HeaderLoaded && !mail.JustFetched);
        QVERIFY(mail.MailboxLines.empty() && mail.AddressBook.empty());
        QVERIFY(mail.windowTitle().isEmpty());
        QCOMPARE(mail.font().pixelSize(), 13);

        // The lookup goes by object name, so renaming a widget in the window breaks this list even
        // when the member pointer keeps its name.
        for (const char* name :
             {"PageControl1", "TabSheet1", "TabSheet2", "TabSheet3", "Panel1",  "StringGrid1", "Memo4",
              "Panel2",       "Button1",   "Button2",   "Button3",   "Button4", "Label1",      "Edit1",
              "Edit2",        "Edit3",     "Edit4",     "Memo1",     "Memo3",   "Memo2"})
            QVERIFY2(mail.findChild<QWidget*>(QString::fromLatin1(name)), name);
        QCOMPARE(mail.PageControl1->count(), 3);
        QVERIFY(mail.PageControl1->tabBar()->isHidden());
        QCOMPARE(mail.PageControl1->currentWidget(), mail.TabSheet1);
        QVERIFY(mail.Memo4->isHidden() && mail.Memo3->isHidden());
        QVERIFY(mail.Memo2->isReadOnly() && mail.Memo4->isReadOnly() && !mail.Memo1->isReadOnly());
        QCOMPARE(mail.Button1->text(), QString("Dest"));
        QCOMPARE(mail.Button2->text(), QString("CC"));
        QCOMPARE(mail.Button3->text(), QString("Join"));
        QCOMPARE(mail.Button4->text(), QString("Envoyer"));
        QCOMPARE(mail.Label1->text(), QString("Objet"));
        QCOMPARE(mail.Panel1->height(), 25);

        // The grid counts its rows apart from the view: 32 rows exist from the start, with row 0
        // for the titles, while the model has none until there are records.
        QCOMPARE(mail.GridRowCount(), 32);
        // The view shows the rows of records only.
        QCOMPARE(mail.StringGrid1->model()->rowCount(), 0);
        const QStringList titles = {"S", "Correspondant", "Date", "Taille", "Objet"};
        // The narrowest widths; the grid's font may need more.
        const int widths[] = {20, 160, 80, 60};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(mail.StringGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        // Sums what the first four columns take beyond their narrowest widths, since the font
        // decides that part. The last column must give up the same amount.
        int wider = 0;
        for (int c = 0; c < 4; ++c) {
            QVERIFY(mail.StringGrid1->columnWidth(c) >= widths[c]);
            wider += mail.StringGrid1->columnWidth(c) - widths[c];
        }
        // This column stays at its narrowest width, so what wider holds comes from the other
        // three.
        QCOMPARE(mail.StringGrid1->columnWidth(1), 160);
        // A hidden widget gets its resize event only when it is shown; shown first, it lays itself
        // out during resize and the widths can be read at once.
        mail.show();
        mail.resize(1000, 600);
        // With the narrowest widths, 20 + 160 + 80 + 60 = 320, wider is 0 and the last column gets
        // 634 pixels. If the font needs 10 more somewhere, it gets 624.
        QCOMPARE(mail.StringGrid1->columnWidth(4), 1000 - 366 - wider);
        // The second page has to be the current one before its panel is measured. At 1000 pixels
        // Edit1 is then 840 wide, Edit3 930, and Button4 starts at 920.
        mail.PageControl1->setCurrentWidget(mail.TabSheet2);
        QCOMPARE(mail.Panel2->width(), 1000);
        QCOMPARE(mail.Edit1->width(), mail.Panel2->width() - 160);
        QCOMPARE(mail.Edit3->width(), mail.Panel2->width() - 70);
        QCOMPARE(mail.Button4->x(), mail.Panel2->width() - 80);
        QCOMPARE(mail.GridRow(), 1);
    }

    // Loads a file, checks what each part of it became, then saves it twice: once from the lines
    // as loaded and once with the HEAD block rebuilt. Both copies must match the source byte for
    // byte, which also covers the CRLF ends and the accented Latin-1 byte.
    void mailboxWrittenBackUnchanged()
    {
        const QString path = dir.filePath("exemple.mbx");
        WriteAll(path, SmallMailbox);
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.Charge(S(path));
        QVERIFY(prompts.Log.empty());
        QCOMPARE(mail.Counts.Inbox, 1);
        QCOMPARE(mail.Counts.Sent, 1);
        QCOMPARE(mail.Counts.Trash, 0);
        QVERIFY(mail.HeaderLoaded);
        QVERIFY(!mail.Modified);
        QCOMPARE(mail.windowTitle(), QString("exemple.mbx"));
        // The frame records the command sets it is given; one Invalide2 stands for one display of
        // the list, so loading must fill the list once and no more.
        QCOMPARE(int(frame.Sets.count("Invalide2")), 1);
        QCOMPARE(Q(mail.Account.MailboxName), QByteArray("Maison"));
        QCOMPARE(Q(mail.Account.DisplayName), QByteArray("Bureau"));
        QCOMPARE(Q(mail.Account.PopUser), QByteArray("bureau"));
        QCOMPARE(Q(mail.Account.PopPassword), QByteArray());
        QCOMPARE(Q(mail.Account.KeepPassword), QByteArray("N"));
        QCOMPARE(Q(mail.Account.LeaveOnServer), QByteArray("Y"));
        // The lines before </SIGN> are joined with CRLF, without one after the last line.
        QCOMPARE(Q(mail.Account.Signature), QByteArray("Amiti\xe9s,\r\nLe bureau"));
        QCOMPARE(Q(mail.Account.AckText), QByteArray());
        QCOMPARE(mail.CurrentFolder, 1);
        QCOMPARE(mail.Panel1->text(), QString::fromUtf8("  Messages Reçus"));

        QCOMPARE(Q(mail.GridCell(0, 1)), QByteArray("L"));
        QCOMPARE(Q(mail.GridCell(1, 1)), QByteArray("Le club"));
        QCOMPARE(Q(mail.GridCell(2, 1)), QByteArray("05/03/2002"));
        // The size adds up the lengths of the lines between the two markers, status line included
        // and line ends left out: 105 here.
        QCOMPARE(Q(mail.GridCell(3, 1)), QByteArray::number(9 + 31 + 20 + 36 + 0 + 9));
        QCOMPARE(Q(mail.GridCell(4, 1)), QByteArray("Rendez-vous"));
        // The model has no title row, so its row 0 is row 1 of GridCell.
        QCOMPARE(mail.StringGrid1->model()->data(mail.StringGrid1->model()->index(0, 1)).toString(),
                 QString("Le club"));
        mail.Liste(2);
        QCOMPARE(Q(mail.GridCell(0, 1)), QByteArray("A"));
        QCOMPARE(Q(mail.GridCell(1, 1)), QByteArray("paul@exemple.fr"));
        // The one sent record has status A, the status of a message still to go out.
        QCOMPARE(mail.TestSnd(), 1);

        // Written back unchanged, even though nothing was modified (Save As).
        const QString copy = dir.filePath("copie.mbx");
        QVERIFY(mail.SauveSous(S(copy)));
        QCOMPARE(ReadAll(copy), SmallMailbox);
        QCOMPARE(mail.windowTitle(), QString("copie.mbx"));

        // The HEAD block rebuilt from the fields gives the same bytes.
        mail.EcritHead();
        // Sauve skips the write when Modified is false. Were the flag not set here, the next
        // comparison would pass on the bytes left by SauveSous and prove nothing about the rebuilt
        // block.
        QVERIFY(mail.Modified);
        QVERIFY(mail.Sauve(S(copy)));
        QVERIFY(!mail.Modified);
        QCOMPARE(ReadAll(copy), SmallMailbox);
        QVERIFY(prompts.Log.empty());
    }

    void unchangedMailboxIsNotWritten()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        const QString path = dir.filePath("rien.mbx");
        mail.Nouveau();
        // Having nothing to write counts as success: Sauve returns true and creates no file.
        QVERIFY(mail.Sauve(S(path)));
        QVERIFY(!QFile::exists(path));

        // Records but no account parameters: saved without a HEAD block, which
        // leaves the fields as they were when loaded.
        mail.RecordStatus = "N";
        // The lines given have neither markers nor status. EcritFiche adds them from
        // CurrentFolder, which Nouveau set to 1, and from RecordStatus; the first record gets
        // number 0000.
        QVERIFY(mail.EcritFiche({"Subject: un"}));
        QVERIFY(mail.Modified);
        QVERIFY(mail.Sauve(S(path)));
        QCOMPARE(ReadAll(path), QByteArray("<INMB0000>\r\nXStatus:N\r\nSubject: un\r\n</INMB0000>\r\n"));
        // The saved mailbox must be closed to group and others, as it may hold mail and a
        // password.
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        TMail other(frame);
        other.Account.MailboxName = "ancien";
        other.Charge(S(path));
        QVERIFY(!other.HeaderLoaded);
        QCOMPARE(Q(other.Account.MailboxName), QByteArray("ancien"));
        QCOMPARE(other.Counts.Inbox, 1);
        QVERIFY(prompts.Log.empty());
    }

    void failedSaveReportsAndKeepsChanges()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.RecordStatus = "E";
        mail.CurrentFolder = 2;
        mail.EcritFiche({"To: x"});
        // The folder absent does not exist, so the file cannot be created whatever the rights of
        // the user running the test.
        const std::string path = S(dir.filePath("absent/boite.mbx"));
        QVERIFY(!mail.Sauve(path));
        QVERIFY(mail.Modified);
        // The literal is cut after \xe9 because a hexadecimal escape takes in all the hex digits
        // that follow, and the e of "er" is one. The same cut is needed wherever a, b, c, d, e, f
        // or a digit comes next.
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Ne peut cr\xe9"
                                                              "er le fichier " +
                                                              path});
        QCOMPARE(prompts.Log.front().Kind, std::string("error"));
        prompts.Clear();
        // A never-saved mailbox has no file name.
        QVERIFY(!mail.Sauve(""));
        // Modified must survive a failed save, or the next Sauve would take the mailbox for
        // unchanged and skip it.
        QVERIFY(mail.Modified);
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
    }

    // Fills the three folders with different numbers of records, saves them, and reads them back
    // in a second window that shares nothing with the first but the frame and the file.
    void storeThenReload()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.Nouveau();
        mail.Account.MailboxName = "Compte";
        mail.EcritHead();
        for (int folder = 1; folder <= 3; ++folder) {
            mail.CurrentFolder = folder;
            mail.RecordStatus = folder == 1 ? "N" : folder == 2 ? "A" : "IN";
            // Folders 1, 2 and 3 get 2, 3 and 4 records, so counts swapped between folders would
            // show.
            for (int i = 0; i < folder + 1; ++i)
                QVERIFY(mail.EcritFiche({"Subject: " + std::to_string(folder) + "/" + std::to_string(i), "", "corps"}));
        }
        QCOMPARE(mail.Counts.Inbox, 2);
        QCOMPARE(mail.Counts.Sent, 3);
        QCOMPARE(mail.Counts.Trash, 4);
        QCOMPARE(mail.TestSnd(), 3);
        const QString path = dir.filePath("trois.mbx");
        QVERIFY(mail.Sauve(S(path)));

        TMail again(frame);
        again.Charge(S(path));
        QVERIFY(prompts.Log.empty());
        QCOMPARE(again.Counts.Inbox, 2);
        QCOMPARE(again.Counts.Sent, 3);
        QCOMPARE(again.Counts.Trash, 4);
        QVERIFY(again.HeaderLoaded);
        QCOMPARE(Q(again.Account.MailboxName), QByteArray("Compte"));
        again.Liste(3);
        // Records are numbered from 0 and rows from 1: the fourth record of folder 3, with subject
        // 3/3, is in row 4.
        QCOMPARE(Q(again.GridCell(4, 4)), QByteArray("3/3"));
        // The stored status is IN; the list shows its first letter.
        QCOMPARE(Q(again.GridCell(0, 4)), QByteArray("I"));
        QCOMPARE(int(frame.Sets.count("Invalide2")), 3); // Nouveau, Charge and Liste each show a list
    }

    // Markers carry four digits, 0000 to 9999, so a folder is full at ten thousand records. One
    // more has to be refused before anything changes: lines, count and Modified stay as they were.
    void tenThousandFirstRecordIsRefused()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.CurrentFolder = 1;
        mail.RecordStatus = "N";
        // The lines are put in directly, without EcritFiche. The zeros pad the number to four
        // digits, 7 giving 0007; the loop must stop at 9999, since five digits would make the
        // unsigned subtraction wrap round.
        for (int i = 0; i < 10000; ++i)
            mail.MailboxLines.insert(
                mail.MailboxLines.end(),
                {"<INMB" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + ">", "XStatus:L",
                 "</INMB>"});
        // Lines inserted by hand are not counted, so the count is set to match them.
        mail.Counts.Inbox = 10000;
        const auto before = mail.MailboxLines;
        QVERIFY(!mail.EcritFiche({"Subject: de trop"}));
        QCOMPARE(mail.MailboxLines, before);
        QCOMPARE(mail.Counts.Inbox, 10000);
        QVERIFY(!mail.Modified);
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
        QVERIFY(prompts.Messages().front().find("10 000") != std::string::npos);
        // The other folders still take records.
        mail.CurrentFolder = 3;
        QVERIFY(mail.EcritFiche({"x"}));
    }

    void damagedFileQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes repairs") << true;
        QTest::newRow("No keeps the file as it is") << false;
    }
    // Loads a file with one marker too many and answers the question both ways. In either case the
    // mailbox opens with its records and account; the answer decides whether the stray line goes
    // and whether there is something to save.
    void damagedFileQuestion()
    {
        QFETCH(bool, yes);
        QByteArray data = SmallMailbox;
        data.insert(data.indexOf("<OUMB0000>"), "</INMB0004>\r\n"); // a stray closing marker
        const QString path = dir.filePath("abime.mbx");
        WriteAll(path, data);
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        // The answer is queued before Charge because the question is asked during the load.
        prompts.Answers.push_back(yes ? TModalResult::Yes : TModalResult::No);
        mail.Charge(S(path));
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QCOMPARE(prompts.Log[0].Text, std::string("Le fichier a \xe9t\xe9 alt\xe9r\xe9. Restaurer ?"));
        QCOMPARE(prompts.Log[0].Type, TMsgDlgType::Warning);
        QCOMPARE(prompts.Log[0].Buttons, unsigned(mbYes | mbNo));
        // A repair changes the lines in memory and not yet the file, hence Modified after Yes.
        // After No the lines are still those of the file.
        QCOMPARE(mail.Modified, yes);
        QCOMPARE(mail.Counts.Inbox, 1);
        QVERIFY(mail.HeaderLoaded);
        QCOMPARE(Q(mail.GridCell(4, 1)), QByteArray("Rendez-vous"));
        const bool strayLeft =
            std::find(mail.MailboxLines.begin(), mail.MailboxLines.end(), "</INMB0004>") != mail.MailboxLines.end();
        QCOMPARE(strayLeft, !yes);

        // Saved after Yes, the file loads without a question; after No it asks again.
        QVERIFY(mail.SauveSous(S(path)));
        prompts.Clear();
        // Queued for both rows, though after a repair no question comes and the answer stays
        // unused.
        prompts.Answers.push_back(TModalResult::No);
        TMail again(frame);
        again.Charge(S(path));
        QCOMPARE(prompts.Log.size(), std::size_t(yes ? 0 : 1));
        QCOMPARE(again.Counts.Sent, 1);
        QCOMPARE(Q(again.Account.MailboxName), QByteArray("Maison"));
    }

    // Appends a second inbox record numbered 0000. The load keeps the later one and drops the
    // earlier without a question, and sets Modified because the lines now differ from the file.
    void duplicatedNumberIsRemovedOnLoad()
    {
        QByteArray data = SmallMailbox;
        data += "<INMB0000>\r\nXStatus:N\r\nSubject: plus r\xe9"
                "cent\r\n\r\n</INMB0000>\r\n";
        const QString path = dir.filePath("double.mbx");
        WriteAll(path, data);
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.Charge(S(path));
        QVERIFY(prompts.Log.empty());
        QCOMPARE(mail.Counts.Inbox, 1);
        QVERIFY(mail.Modified);
        QCOMPARE(mail.CurrentFolder, 1);
        QCOMPARE(Q(mail.GridCell(4, 1)), QByteArray("plus r\xe9"
                                                    "cent"));
    }

    // A marker whose number has a letter in it ends the load with an error that quotes the bad
    // digits, unlike the stray marker above, which leads to a question.
    void markerThatIsNotANumberStopsTheLoad()
    {
        QByteArray data = SmallMailbox;
        data += "<INMB00z1>\r\nXStatus:N\r\n</INMB00z1>\r\n";
        const QString path = dir.filePath("lettre.mbx");
        WriteAll(path, data);
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.Account.MailboxName = "avant";
        mail.Charge(S(path));
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QCOMPARE(prompts.Log[0].Kind, std::string("error"));
        QVERIFY(prompts.Log[0].Text.find("00z1") != std::string::npos);
        // Neither the list nor the HEAD block were read.
        QCOMPARE(int(frame.Sets.count("Invalide2")), 0);
        QVERIFY(!mail.HeaderLoaded);
        QCOMPARE(Q(mail.Account.MailboxName), QByteArray("avant"));
    }

    // The HEAD block is read line by line into the fields, up to the first line that does not
    // convert. What comes before the port is already stored, such as Maison and Y; the port itself
    // and what follows, such as the signature, keep their former values, and HeaderLoaded stays
    // false.
    void portLineWithALetter()
    {
        QByteArray data = SmallMailbox;
        // The CRLF on both sides limits the change to a line that is 110 and nothing else. The new
        // last character is the letter O.
        data.replace("\r\n110\r\n", "\r\n11O\r\n");
        const QString path = dir.filePath("port.mbx");
        WriteAll(path, data);
        TCommandSetFrame frame;
        TMail mail(frame);
        // Values that differ from the defaults and from the file, so that a field left alone can
        // be told from one that was reset or read.
        mail.Account.PopPort = 7;
        mail.Account.Signature = "ancienne";
        mail.Charge(S(path));
        QVERIFY(!mail.HeaderLoaded);
        QCOMPARE(mail.Account.PopPort, 7);
        QCOMPARE(Q(mail.Account.LeaveOnServer), QByteArray("Y"));
        QCOMPARE(Q(mail.Account.MailboxName), QByteArray("Maison"));
        QCOMPARE(Q(mail.Account.Signature), QByteArray("ancienne"));
    }

    // Charge on a file that does not exist leaves the title empty but still counts and lists the
    // lines already in memory.
    void missingFileKeepsTheLinesInMemory()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        mail.MailboxLines = {"<INMB0000>", "XStatus:N", "Subject: en m\xe9moire", "</INMB0000>"};
        mail.Charge(S(dir.filePath("inexistant.mbx")));
        QVERIFY(mail.windowTitle().isEmpty());
        QCOMPARE(mail.Counts.Inbox, 1);
        QCOMPARE(Q(mail.GridCell(4, 1)), QByteArray("en m\xe9moire"));
        QCOMPARE(int(frame.Sets.count("Invalide2")), 1);
    }

    // Sets a spread of fields to other values first, so that the checks show which ones Nouveau
    // clears. Account texts, settings and cursor rows are reset; the port is kept.
    void newMailbox()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        mail.MailboxLines = {"x"};
        mail.Account.MailboxName = mail.Account.Signature = mail.Account.PopPassword = mail.Account.KeepPassword = "a";
        mail.Account.PopPort = 995;
        mail.Settings.CleanHtml = 1;
        mail.Settings.MailboxFileName = "old.mbx";
        mail.Rows.Inbox = 4;
        mail.Modified = true;
        mail.CurrentFolder = 3;
        mail.Nouveau();
        QVERIFY(mail.MailboxLines.empty());
        QVERIFY(mail.Account.MailboxName.empty() && mail.Account.Signature.empty() &&
                mail.Account.PopPassword.empty() && mail.Account.KeepPassword.empty());
        // The numeric parameters are not reset with the texts: 995 stays, and does not fall back
        // to 110.
        QCOMPARE(mail.Account.PopPort, 995);
        QCOMPARE(mail.Settings.CleanHtml, 0);
        QVERIFY(mail.Settings.MailboxFileName.empty());
        QCOMPARE(mail.Rows.Inbox, 0);
        QVERIFY(!mail.Modified);
        QCOMPARE(mail.CurrentFolder, 1);
        QCOMPARE(int(frame.Sets.count("Invalide2")), 1);
    }

    void passwordThatCannotBeKept()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.Account.MailboxName = "Compte";
        mail.Account.KeepPassword = "Y";
        mail.Account.PopPassword = "abcdefghijklm\xea"; // the last byte would be stored as CR
        mail.EcritHead();
        // The user is told once that the password will not be kept; the block is still written,
        // with N and an empty password line.
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
        QVERIFY(mail.Modified);
        const QString path = dir.filePath("mdp.mbx");
        QVERIFY(mail.Sauve(S(path)));
        TMail again(frame);
        again.Charge(S(path));
        QVERIFY(again.HeaderLoaded);
        QCOMPARE(Q(again.Account.KeepPassword), QByteArray("N"));
        QVERIFY(again.Account.PopPassword.empty());
        QCOMPARE(Q(again.Account.MailboxName), QByteArray("Compte"));
        // This field comes after the password in the block, so its value shows that the lines in
        // between kept their places.
        QCOMPARE(again.Account.SmtpTimeout, 120);

        prompts.Clear();
        // KeepPassword is not set again here, yet the last check expects Y: the refusal above goes
        // into the written block and leaves the choice in memory alone.
        mail.Account.PopPassword = "s\xe9same ouvre-toi";
        mail.EcritHead();
        QVERIFY(prompts.Log.empty());
        QVERIFY(mail.Sauve(S(path)));
        TMail third(frame);
        third.Charge(S(path));
        QCOMPARE(Q(third.Account.PopPassword), QByteArray("s\xe9same ouvre-toi"));
        QCOMPARE(Q(third.Account.KeepPassword), QByteArray("Y"));
    }

    // Each folder has a remembered row in Rows. StringGrid1Click stores the cursor there for the
    // folder on show, and Liste and Remplit put the cursor back from it, except just after a
    // fetch.
    void listCursor()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        for (int i = 0; i < 5; ++i) {
            mail.CurrentFolder = 1;
            mail.RecordStatus = "N";
            mail.EcritFiche({"Subject: in" + std::to_string(i)});
            mail.CurrentFolder = 2;
            mail.RecordStatus = "E";
            mail.EcritFiche({"Subject: out" + std::to_string(i)});
        }
        mail.Liste(1);
        mail.SetGridRow(3);
        // SetGridRow moves the cursor; the click handler is what stores its row for the folder.
        mail.StringGrid1Click();
        QCOMPARE(mail.Rows.Inbox, 3);
        QCOMPARE(mail.Rows.Sent, 1);
        QCOMPARE(mail.Rows.Trash, 1);

        mail.Liste(2);
        QCOMPARE(mail.GridRow(), 1);
        mail.SetGridRow(5);
        mail.StringGrid1Click();
        mail.Liste(1);
        QCOMPARE(mail.GridRow(), 3);
        // Row 3 holds the third record, numbered from 0, hence in2.
        QCOMPARE(Q(mail.GridCell(4, mail.GridRow())), QByteArray("in2"));
        mail.Liste(2);
        QCOMPARE(mail.GridRow(), 5);

        // After a fetch the cursor stays where the user left it.
        mail.Liste(1);
        // Moved without a click, so Rows.Inbox still holds 3. That difference lets the two Remplit
        // calls below be told apart: row 4 is kept with JustFetched set, row 3 comes back without
        // it.
        mail.SetGridRow(4);
        mail.JustFetched = true;
        mail.Remplit();
        QCOMPARE(mail.GridRow(), 4);
        mail.JustFetched = false;
        mail.Remplit();
        QCOMPARE(mail.GridRow(), 3);

        // Remembered positions beyond the counts are brought back.
        mail.Rows.Trash = 9;
        mail.Rows.Inbox = 9;
        mail.Remplit();
        // With five records in the inbox 9 becomes 5; the trash is empty, so its 9 becomes 0.
        QCOMPARE(mail.Rows.Inbox, 5);
        QCOMPARE(mail.Rows.Trash, 0);
        QCOMPARE(mail.GridRow(), 5);
    }

    // Sends real key and mouse events to the view, where listCursor calls the handler itself.
    void keysInTheList()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        for (int i = 0; i < 6; ++i) {
            mail.RecordStatus = "N";
            mail.EcritFiche({"Subject: in" + std::to_string(i)});
        }
        mail.Liste(1);
        mail.show();
        QTest::keyClick(mail.StringGrid1, Qt::Key_Down);
        QCOMPARE(mail.GridRow(), 2);
        // A row reached with the keyboard is remembered, and so is one clicked with the mouse.
        WAIT_COMPARE(mail.Rows.Inbox, 2);
        QTest::keyClick(mail.StringGrid1, Qt::Key_End, Qt::ControlModifier);
        WAIT_COMPARE(mail.Rows.Inbox, 6);
        // Model row 4 is the fifth record, so the click has to give grid row 5.
        const QRect cell = mail.StringGrid1->visualRect(mail.StringGrid1->model()->index(4, 1));
        QTest::mouseClick(mail.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(mail.Rows.Inbox, 5);
    }

    // Rows follow the number in the marker and not the count of records: number 40 alone goes to
    // row 41 and the view shows 41 rows. Emptying the mailbox takes the rows out of the view while
    // the grid keeps its 51.
    void growingGrid()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        mail.MailboxLines = {"<INMB0040>", "XStatus:N", "</INMB0040>"};
        mail.Counts.Inbox = 1;
        mail.Liste(1);
        QCOMPARE(mail.GridRowCount(), 51);
        QCOMPARE(mail.StringGrid1->model()->rowCount(), 41);
        QCOMPARE(Q(mail.GridCell(0, 41)), QByteArray("N"));
        mail.MailboxLines.clear();
        mail.Counts.Inbox = 0;
        mail.Remplit();
        QCOMPARE(mail.GridRowCount(), 51);
        QCOMPARE(mail.StringGrid1->model()->rowCount(), 0);
    }

    // --- Settings ---------------------------------------------------------------

    void firstRunWithoutSettings()
    {
        TCommandSetFrame frame;
        TMail mail(frame);
        WriteAll(dir.filePath("Tobrelo.rpt"), "Jean\tj@x.fr\r\n");
        mail.FormActivate();
        // Each variable starts at the opposite of the expected result, so the check fails if
        // GetIni leaves one untouched.
        bool autoOpen = true, clean = true;
        std::string file = "x";
        mail.GetIni(autoOpen, clean, file);
        QVERIFY(!autoOpen && !clean && file.empty());
        QCOMPARE(mail.Settings.FilterThreshold, 2);
        // The book is read all the same, so that the close does not empty it.
        QCOMPARE(mail.AddressBook, TLines{"Jean\tj@x.fr"});

        TScriptedPrompts prompts;
        mail.SauveIni("");
        // One line per setting, in order: mailbox file, AutoOpen, CleanHtml, SizeLimit, the From,
        // Subject and Body keywords, FilterThreshold, FiltersEnabled. The position gives the
        // meaning, so an empty value still needs its line.
        QCOMPARE(ReadAll(dir.filePath("Tobrelo.ini")), QByteArray("\r\n0\r\n0\r\n0\r\n\r\n\r\n\r\n2\r\n0\r\n"));
        QCOMPARE(ReadAll(dir.filePath("Tobrelo.rpt")), QByteArray("Jean\tj@x.fr\r\n"));
        QVERIFY(prompts.Log.empty());
    }

    void settingsRoundTrip()
    {
        WriteAll(dir.filePath("Tobrelo.ini"),
                 "/home/moi/boite.mbx\r\n2\r\n1\r\n50000\r\n  pub ;promo \r\nGagnez\r\n\r\n3\r\n1\r\n");
        // The last entry has no line end; it must be read all the same, and gets its CRLF when the
        // book is written.
        WriteAll(dir.filePath("Tobrelo.rpt"), "Jean\tj@x.fr\tami\tclub\r\nZo\xe9\tz@x.fr");
        TCommandSetFrame frame;
        TMail mail(frame);
        mail.FormActivate();
        bool autoOpen = true, clean = false;
        std::string file;
        mail.GetIni(autoOpen, clean, file);
        QVERIFY(!autoOpen); // 2 is not 1
        QVERIFY(clean);
        QCOMPARE(file, std::string("/home/moi/boite.mbx"));
        QCOMPARE(mail.Settings.SizeLimit, 50000);
        // Keywords are kept with their spaces, so that saving gives back the line as it was.
        QCOMPARE(mail.Settings.FromKeywords, std::string("  pub ;promo "));
        QCOMPARE(mail.Settings.SubjectKeywords, std::string("Gagnez"));
        QVERIFY(mail.Settings.BodyKeywords.empty());
        QCOMPARE(mail.Settings.FilterThreshold, 3);
        QCOMPARE(mail.Settings.FiltersEnabled, 1);
        QCOMPARE(mail.AddressBook, (std::vector<std::string>{"Jean\tj@x.fr\tami\tclub", "Zo\xe9\tz@x.fr"}));

        // Later activations keep what changed in memory.
        mail.AddressBook.push_back("Nouveau\tn@x.fr");
        // Only the first activation reads the files. A second read would drop the entry just
        // added, which is not on disk yet.
        mail.FormActivate();
        QCOMPARE(mail.AddressBook.size(), std::size_t(3));

        mail.SauveIni("/tmp/autre.mbx");
        // The 2 is written back as it was read, though GetIni takes it for false.
        QCOMPARE(ReadAll(dir.filePath("Tobrelo.ini")),
                 QByteArray("/tmp/autre.mbx\r\n2\r\n1\r\n50000\r\n  pub ;promo \r\nGagnez\r\n\r\n3\r\n1\r\n"));
        QCOMPARE(ReadAll(dir.filePath("Tobrelo.rpt")),
                 QByteArray("Jean\tj@x.fr\tami\tclub\r\nZo\xe9\tz@x.fr\r\nNouveau\tn@x.fr\r\n"));
        // The path given to SauveIni goes into the file; the setting in memory keeps the one that
        // was loaded.
        QCOMPARE(mail.Settings.MailboxFileName, std::string("/home/moi/boite.mbx"));

        mail.SetIni(true, false);
        mail.GetIni(autoOpen, clean, file);
        QVERIFY(autoOpen && !clean);
        QCOMPARE(mail.Settings.AutoOpen, 1);
        QCOMPARE(mail.Settings.CleanHtml, 0);
    }

    void addressBookThatCannotBeWritten()
    {
        // QFile cannot open a directory for writing, so the save of the book fails while the one
        // of Tobrelo.ini can succeed.
        QVERIFY(QDir(dir.path()).mkpath("Tobrelo.rpt/x")); // a folder where the file should be
        TCommandSetFrame frame;
        TMail mail(frame);
        TScriptedPrompts prompts;
        mail.SauveIni("b.mbx");
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Ne peut cr\xe9"
                                                              "er le fichier Tobrelo.rpt"});
        // The failure of one file must not stop the other: the first line, five characters and
        // CRLF, is there.
        QCOMPARE(ReadAll(dir.filePath("Tobrelo.ini")).left(7), QByteArray("b.mbx\r\n"));
        // QFile::remove in cleanup does not delete directories, so this one is removed here, with
        // its content.
        QVERIFY(QDir(dir.filePath("Tobrelo.rpt")).removeRecursively());
    }
};

// The windows are widgets and need a QApplication; this macro creates it before the test object.
QTEST_MAIN(TestMailWindow)
#include "test_mail_window.moc"
