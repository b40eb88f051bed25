// The retrieval through the mail window (password prompt, also that of the purge
// and the remote window; folder shown, summary, second start, the save before
// QUIT), the options dialog and its round trip through the settings file, and the
// ".att" viewer.
#include "RecordingFrame.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestWait.h"

#include "mail/Purge.h"
#include "mail/TransferSlot.h"
#include "mailwindow/TMail.h"
#include "mailwindow/TMsg.h"
#include "mailwindow/TOptions.h"
#include "mailwindow/TPInput.h"
#include "mailwindow/TTelnet.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// A whole reply to a message request, closed by the line with a single full stop that ends a
// multi-line POP3 answer.
QByteArray Retr(const QByteArray& Subject)
{
    return "+OK\r\nFrom: a@example.org\r\nSubject: " + Subject + "\r\n\r\nTexte.\r\n.\r\n";
}

// Dele must agree with the account's LeaveOnServer. If messages are kept while Dele is true, the
// second message request is answered with a bare +OK meant for a deletion.
TScriptedPeer& TwoMessages(TScriptedPeer& Peer, bool Dele = true)
{
    Peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("+OK in");
    Peer.Expect().Send("+OK\r\n1 100\r\n2 100\r\n.\r\n").Expect().Send("+OK\r\n1 a\r\n2 b\r\n.\r\n");
    for (const char* subject : {"un", "deux"}) {
        Peer.Expect().Send(Retr(subject));
        if (Dele)
            Peer.Expect().SendLine("+OK");
    }
    return Peer.Expect().SendLine("+OK bye").Close();
}

// The password prompt, answered.
std::function<int(QDialog&)> TypePassword(const QString& Password)
{
    // Checks the title and the hidden typing before answering; a different dialog is rejected, and
    // the caller's checks then fail. The password is captured by value because the handler runs
    // after this function has returned.
    return [Password](QDialog& D) {
        auto* edit = D.findChild<QLineEdit*>("Edit1");
        if (!edit || edit->echoMode() != QLineEdit::Password || D.windowTitle() != "Mot de passe")
            return int(QDialog::Rejected);
        edit->setText(Password);
        D.findChild<QPushButton*>("Button2")->click();
        return int(QDialog::Accepted);
    };
}

} // namespace

// The tests share one pattern: a peer plays the server's side, queued handlers answer the dialogs
// in order, and the mail window runs the real command between them. An empty handler queue
// afterwards shows that the expected dialogs did open.
class TestRetrievalGui : public QObject {
    Q_OBJECT

    void Account(TMail& Mail, const TScriptedPeer& Peer, const std::string& Keep, const std::string& Kept)
    {
        // Sets neither Frame.Mail nor LeaveOnServer; tests that need them set them themselves.
        // fetchWhileAnotherFolderIsShown relies on the default of the latter, as its script
        // expects a deletion after each message.
        Mail.Account.PopServer = "127.0.0.1";
        Mail.Account.PopPort = Peer.Port();
        Mail.Account.PopUser = "bob";
        Mail.Account.KeepPassword = Keep;
        Mail.Account.PopPassword = Kept;
        Mail.Account.PopTimeout = 3;
    }

private slots:
    // The prompt and the viewer open in the middle of the screen whatever their
    // owner, with a border that does not resize; the remote window too, sizeable.
    void dialogsCentredOnScreen()
    {
        QWidget owner;
        // A small owner near the corner, whose centre is about (109, 84), so a dialog centred on
        // its owner would be told from one centred on the screen.
        owner.setGeometry(10, 10, 200, 150);
        owner.show();
        TPInput prompt(&owner);
        TMsg viewer(&owner);
        TTelnet telnet(&owner);
        for (QDialog* dialog : std::initializer_list<QDialog*>{&prompt, &viewer, &telnet}) {
            dialog->show();
            // The frame's geometry is reliable only once the window system has shown the window.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QCOMPARE(dialog->frameGeometry().center(), dialog->screen()->availableGeometry().center());
            // Equal minimum and maximum sizes mean a fixed size, expected of the prompt and the
            // viewer but not of the remote window.
            QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), dialog != &telnet);
            dialog->hide();
        }
    }

    // The prompt itself: its texts, the hidden typing, and what each way of closing
    // it gives.
    void passwordPromptForm_data()
    {
        // The number picks the way of closing in the switch of the test.
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("result");
        QTest::newRow("OK") << 0 << "motdepasse";
        QTest::newRow("Enter") << 1 << "motdepasse";
        QTest::newRow("Annuler") << 2 << "";
        QTest::newRow("frame closed") << 3 << "";
    }
    void passwordPromptForm()
    {
        QFETCH(int, how);
        QFETCH(QString, result);
        TPInput prompt;
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Mot de passe"));
        QCOMPARE(prompt.Label1->text(), QStringLiteral("Mot de passe"));
        QCOMPARE(prompt.Button1->text(), QStringLiteral("Annuler"));
        QCOMPARE(prompt.Button2->text(), QStringLiteral("OK"));
        QCOMPARE(prompt.Edit1->echoMode(), QLineEdit::Password);
        // Starts with a text, so that the empty result shows Result overwriting it while the
        // prompt has not been accepted.
        std::string password = "avant";
        prompt.Result(password);
        QCOMPARE(password, std::string()); // not accepted yet
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // The password is typed in all four rows, so the empty results of Annuler and of the
        // closed frame show that typed text is dropped unless the prompt is accepted.
        QTest::keyClicks(prompt.Edit1, QStringLiteral("motdepasse"));
        switch (how) {
        case 0: prompt.Button2->click(); break;
        // Return pressed in the field has to act as the OK button.
        case 1: QTest::keyClick(prompt.Edit1, Qt::Key_Return); break;
        case 2: prompt.Button1->click(); break;
        case 3: prompt.close(); break;
        }
        QVERIFY(!prompt.isVisible());
        prompt.Result(password);
        QCOMPARE(ToQt(password), result);
    }

    void passwordPrompt_data()
    {
        // The prompt is skipped only when keeping is on and the kept password is not empty; the
        // other two rows send the typed one, even where "secret" is stored.
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QByteArray>("pass");
        QTest::newRow("kept") << "Y"
                              << "secret" << false << QByteArray("PASS secret");
        QTest::newRow("not kept") << "N"
                                  << "secret" << true << QByteArray("PASS tape");
        QTest::newRow("kept but empty") << "Y"
                                        << "" << true << QByteArray("PASS tape");
    }
    void passwordPrompt()
    {
        QFETCH(QString, keep);
        QFETCH(QString, kept);
        QFETCH(bool, asked);
        QFETCH(QByteArray, pass);
        TScriptedPeer peer;
        // No deletions in the script, to match LeaveOnServer set to Y below.
        TwoMessages(peer, false);
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back(TypePassword("tape"));
        TRecordingFrame frame;
        TMail mail(frame);
        frame.Mail = &mail;
        Account(mail, peer, keep.toStdString(), kept.toStdString());
        mail.Account.LeaveOnServer = "Y";
        mail.Relever();
        // The handler leaves the queue only if a dialog opened, so an empty queue means that the
        // password was asked for.
        QCOMPARE(prompts.Dialogs.empty(), asked);
        // Received[0] is the USER command and Received[1] the PASS command.
        QCOMPARE(peer.Received.value(1), pass);
        QCOMPARE(mail.Counts.Inbox, 2);
    }

    // Every command that opens a POP3 session asks through the same prompt when no
    // password is kept; cancelled, it connects nothing.
    void cancelledPromptConnectsNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("Relever") << 0;
        QTest::newRow("Purger") << 1;
        QTest::newRow("Interroger") << 2;
    }
    void cancelledPromptConnectsNothing()
    {
        QFETCH(int, command);
        TScriptedPeer peer;
        TScriptedPrompts prompts;
        QString title;
        // Types a text before cancelling, so that a command using the field in spite of the cancel
        // would be noticed. The title is captured by reference, as the handler runs while this
        // test is still active.
        prompts.Dialogs.push_back([&title](QDialog& D) {
            title = D.windowTitle();
            D.findChild<QLineEdit*>("Edit1")->setText("ignored");
            D.findChild<QPushButton*>("Button1")->click();
            return int(QDialog::Rejected);
        });
        TRecordingFrame frame;
        TMail mail(frame);
        Account(mail, peer, "N", "");
        if (command == 0)
            mail.Relever();
        else if (command == 1)
            mail.Purger();
        else
            mail.Interroger();
        // Lets the event loop run for a moment, so that a connection opened late would still be
        // counted.
        Pump(100);
        QCOMPARE(title, QStringLiteral("Mot de passe"));
        // The prompt must be the single entry in the log: the cancel is followed by no error and
        // no question.
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QCOMPARE(peer.Connections, 0);
        // The session log stays hidden, as no session has started.
        QVERIFY(mail.Memo4->isHidden());
        QVERIFY(prompts.Messages().empty());
        QVERIFY(!mail.Transfers.Busy());
    }

    // A purge without a kept password sends the typed one.
    void purgeAsksPassword()
    {
        TScriptedPeer peer;
        // After the list of one message the next command is already QUIT: the purge question is
        // answered No, so the script has no deletion.
        peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("+OK in");
        peer.Expect().Send("+OK\r\n1 100\r\n.\r\n").Expect().SendLine("+OK bye").Close();
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back(TypePassword("tape"));
        prompts.Answers = {TModalResult::No};
        TRecordingFrame frame;
        TMail mail(frame);
        // Keeping is on but the stored password is empty, which has to lead to the prompt as well.
        Account(mail, peer, "Y", "");
        mail.Purger();
        QVERIFY(prompts.Dialogs.empty());
        QCOMPARE(peer.Received.value(1), QByteArray("PASS tape"));
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PurgeQuestion(1)});
        QVERIFY(!mail.Transfers.Busy());
    }

    // Started while the trash is shown: the records go into the inbox, the trash
    // stays the folder shown and the target of the user's commands, the mailbox file
    // is written before QUIT and the summary counts the new messages.
    void fetchWhileAnotherFolderIsShown()
    {
        QTemporaryDir dir;
        TScriptedPeer peer;
        TwoMessages(peer);
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        frame.Mail = &mail;
        frame.Path = FromQt(dir.filePath("boite.mbx"));
        Account(mail, peer, "Y", "secret");
        // The status and the folder are set before the records are written, so the three records
        // go into the trash.
        mail.RecordStatus = "L";
        mail.CurrentFolder = TrashFolder;
        for (const char* subject : {"Subject: t1", "Subject: t2", "Subject: t3"})
            QVERIFY(mail.EcritFiche({subject, "", "x"}));
        mail.Liste(TrashFolder);
        mail.SetGridRow(2);
        mail.StringGrid1Click(); // as the user's click on that row
        QObject context;
        std::vector<int> foldersSeen;
        bool logShown = false;
        QTimer poll;
        // Samples the window while Relever runs its event loop. The folder is recorded at each
        // tick, so even a brief switch to the inbox can show up, and logShown stays true once the
        // log has been seen.
        QObject::connect(&poll, &QTimer::timeout, &context, [&] {
            foldersSeen.push_back(mail.CurrentFolder);
            logShown = logShown || !mail.Memo4->isHidden();
        });
        poll.start(1);
        mail.Relever();
        poll.stop();
        QCOMPARE(mail.CurrentFolder, TrashFolder);
        // The final value alone would miss a folder that was changed during the fetch and put
        // back.
        for (int f : foldersSeen)
            QCOMPARE(f, TrashFolder);
        QCOMPARE(mail.Counts.Inbox, 2);
        QCOMPARE(mail.Counts.Trash, 3);
        // Two records went into the inbox, but the row chosen in the trash must not move with
        // them.
        QCOMPARE(mail.GridRow(), 2); // the trash's cursor where it was
        QVERIFY(mail.JustFetched);
        // One save for the whole fetch, not one per message.
        QCOMPARE(frame.Saves, 1);
        TLines file;
        QVERIFY(ReadTextFile(frame.Path, file));
        QCOMPARE(CountRecords(file).Inbox, 2);
        QCOMPARE(peer.Received.back(), QByteArray("QUIT"));
        // With no attached files the summary stops after its first line.
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Il y a 2 nouveaux messages\r\n"});
        // The session log is shown while the fetch runs and keeps its lines, the
        // password cut off.
        QVERIFY(logShown);
        QVERIFY(mail.Memo4->isHidden());
        const QStringList log = mail.Memo4->toPlainText().split('\n');
        QVERIFY(log.contains("> USER bob"));
        // The command is logged with its space but without the argument; the next check looks for
        // the password in the whole log.
        QVERIFY(log.contains("> PASS "));
        QVERIFY(!mail.Memo4->toPlainText().contains("secret"));
        QVERIFY(!mail.Transfers.Busy());
    }

    // Shown while the inbox is shown: the cursor is on the first new message.
    void cursorOnFirstNewMessage()
    {
        TScriptedPeer peer;
        TwoMessages(peer, false);
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        frame.Mail = &mail;
        Account(mail, peer, "Y", "secret");
        mail.Account.LeaveOnServer = "Y";
        mail.RecordStatus = "L";
        mail.CurrentFolder = InboxFolder;
        // Row 1 holds this older record, so the two fetched ones take rows 2 and 3 and the cursor
        // belongs on row 2.
        mail.EcritFiche({"Subject: ancien", "", "x"});
        mail.Liste(InboxFolder);
        mail.Relever();
        QCOMPARE(mail.Counts.Inbox, 3);
        QCOMPARE(mail.GridRow(), 2);
    }

    // The second start comes from a timer inside the first fetch's event loop. It has to be
    // refused with a status text, without a second connection, and the first fetch must still
    // release its slot at the end.
    void secondStartIsRefused()
    {
        TScriptedPeer peer;
        peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("+OK in");
        // The request for unique ids is refused here; the script goes on with the message all the
        // same.
        peer.Expect().Send("+OK\r\n1 100\r\n.\r\n").Expect().SendLine("-ERR");
        // The message stops after one header line and the connection is held open, so the fetch is
        // still busy when the timer fires and ends through its timeout.
        peer.Expect().Send("+OK\r\nFrom: a@example.org\r\n").Hold();
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        frame.Mail = &mail;
        Account(mail, peer, "Y", "secret");
        mail.Account.PopTimeout = 1;
        QObject context;
        // A value no connection count can have, so a timer that never fired is not taken for a
        // refused start.
        int connectionsAtSecond = -1;
        QTimer::singleShot(300, &context, [&] {
            mail.Relever();
            connectionsAtSecond = peer.Connections;
        });
        mail.Relever();
        QCOMPARE(connectionsAtSecond, 1);
        QCOMPARE(peer.Connections, 1);
        QVERIFY(std::find(frame.Status.begin(), frame.Status.end(), TransferBusyText(TTransferKind::Retrieval)) !=
                frame.Status.end());
        QVERIFY(!mail.Transfers.Busy());
    }

    // Everything the dialog sets reaches the settings file and comes back.
    void optionsRoundTrip()
    {
        QTemporaryDir dir;
        // The settings file is written to and read from the current directory, so the test moves
        // into a temporary one and remembers where it was.
        const std::string old = GetCurrentDir();
        QVERIFY(SetCurrentDir(FromQt(dir.path())));
        TScriptedPrompts prompts;
        {
            TRecordingFrame frame;
            TMail mail(frame);
            // Gives the body keyword dialog something to show, and the test something to empty.
            mail.Settings.BodyKeywords = "ancien;mot";
            // The two keyword dialogs open inside this handler, when the speed buttons are
            // clicked. Their handlers are queued after it in the order of those clicks: From
            // first, then body.
            prompts.Dialogs.push_back([](QDialog& D) {
                if (D.windowTitle() != "Options des Emails")
                    return int(QDialog::Rejected);
                D.findChild<QLineEdit*>("Edit1")->setText("/tmp/Recus/");
                D.findChild<QLineEdit*>("Edit2")->setText("5000");
                // An emptied threshold is expected to come back as 2.
                D.findChild<QLineEdit*>("Edit3")->setText("");
                D.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
                D.findChild<QToolButton*>("SpeedButton1")->click();
                D.findChild<QToolButton*>("SpeedButton3")->click();
                D.findChild<QPushButton*>("Button2")->click();
                return int(QDialog::Accepted);
            });
            prompts.Dialogs.push_back([](QDialog& D) { // From keywords
                // Spaces around a keyword are kept and the empty last line is dropped, which gives
                // " martin ;dupont" in the settings.
                D.findChild<QPlainTextEdit*>("Memo1")->setPlainText(" martin \ndupont\n");
                D.findChild<QPushButton*>("Button2")->click();
                return int(QDialog::Accepted);
            });
            prompts.Dialogs.push_back([](QDialog& D) { // body keywords, emptied
                // The list "ancien;mot" is shown one keyword per line, with a line end after the
                // last.
                if (D.findChild<QPlainTextEdit*>("Memo1")->toPlainText() != "ancien\nmot\n")
                    return int(QDialog::Rejected);
                D.findChild<QPlainTextEdit*>("Memo1")->clear();
                D.findChild<QPushButton*>("Button2")->click();
                return int(QDialog::Accepted);
            });
            mail.Opt();
            QVERIFY(prompts.Dialogs.empty());
            // The trailing slash typed in the dialog has been removed.
            QCOMPARE(mail.AttachmentDir, std::string("/tmp/Recus"));
            mail.SauveIni("boite.mbx");
        }
        // A new window, the first one being gone, so the values checked below can come only from
        // the file.
        TRecordingFrame frame;
        TMail mail(frame);
        mail.ChargeIni();
        // Goes back before the comparisons, since a failing one returns at once and would leave
        // the process in the temporary directory.
        SetCurrentDir(old);
        QCOMPARE(mail.Settings.SizeLimit, 5000);
        QCOMPARE(mail.Settings.FilterThreshold, 2);
        QCOMPARE(mail.Settings.FiltersEnabled, 1);
        QCOMPARE(mail.Settings.FromKeywords, std::string(" martin ;dupont"));
        QCOMPARE(mail.Settings.SubjectKeywords, std::string());
        QCOMPARE(mail.Settings.BodyKeywords, std::string());
        QCOMPARE(mail.Settings.MailboxFileName, std::string("boite.mbx"));
    }

    // A number too large for an integer (only digits can be typed) stops the taking
    // of the values there, with the platform's French message: the path and the
    // keyword lists are taken, the fields from the failing one on keep their values.
    void optionsNumberTooLarge_data()
    {
        // Both fields get valid values before one is overwritten. If the size limit fails, it
        // stays at 100; if the threshold fails, the size limit has already been taken as 5000. The
        // threshold stays at 3 in both rows.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("sizeLimit");
        QTest::newRow("size limit") << "Edit2" << 100;
        QTest::newRow("threshold") << "Edit3" << 5000;
    }
    void optionsNumberTooLarge()
    {
        QFETCH(QString, field);
        QFETCH(int, sizeLimit);
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        mail.Settings.SizeLimit = 100;
        mail.Settings.FilterThreshold = 3;
        mail.Settings.FiltersEnabled = 0;
        prompts.Dialogs.push_back([field](QDialog& D) {
            D.findChild<QLineEdit*>("Edit1")->setText("/tmp/pj");
            D.findChild<QLineEdit*>("Edit2")->setText("5000");
            D.findChild<QLineEdit*>("Edit3")->setText("7");
            // Replaces the valid text set just above in the field under test; 99999999999 is
            // beyond the 32-bit maximum of 2147483647.
            D.findChild<QLineEdit*>(field)->setText("99999999999");
            D.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
            D.findChild<QToolButton*>("SpeedButton2")->click();
            D.findChild<QPushButton*>("Button2")->click();
            return int(QDialog::Accepted);
        });
        prompts.Dialogs.push_back([](QDialog& D) { // subject keywords
            D.findChild<QPlainTextEdit*>("Memo1")->setPlainText("promo\n");
            D.findChild<QPushButton*>("Button2")->click();
            return int(QDialog::Accepted);
        });
        mail.Opt();
        QVERIFY(prompts.Dialogs.empty());
        QCOMPARE(mail.AttachmentDir, std::string("/tmp/pj"));
        QCOMPARE(mail.Settings.SubjectKeywords, std::string("promo"));
        QCOMPARE(mail.Settings.SizeLimit, sizeLimit);
        QCOMPARE(mail.Settings.FilterThreshold, 3);
        // The box was checked in the dialog, but its value is taken after the numbers, so it is
        // not reached in either row.
        QCOMPARE(mail.Settings.FiltersEnabled, 0);
        // The log also holds the dialogs, so only the entries of kind "error" are compared.
        std::vector<std::string> errors;
        for (const auto& shown : prompts.Log)
            if (shown.Kind == "error")
                errors.push_back(shown.Text);
        QCOMPARE(errors, std::vector<std::string>{"'99999999999' n'est pas une valeur enti\xE8re correcte"});
    }

    // The keyword list is accepted in its own dialog while the options dialog around it is
    // cancelled, so the list must be dropped too. The folder loses its trailing slash even so.
    void optionsCancelledChangesNothing()
    {
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        mail.Settings.SizeLimit = 7;
        mail.AttachmentDir = "/a/";
        prompts.Dialogs.push_back([](QDialog& D) {
            D.findChild<QLineEdit*>("Edit2")->setText("99");
            D.findChild<QToolButton*>("SpeedButton2")->click();
            D.findChild<QPushButton*>("Button1")->click();
            return int(QDialog::Rejected);
        });
        prompts.Dialogs.push_back([](QDialog& D) {
            D.findChild<QPlainTextEdit*>("Memo1")->setPlainText("x");
            D.findChild<QPushButton*>("Button2")->click();
            return int(QDialog::Accepted);
        });
        mail.Opt();
        QCOMPARE(mail.Settings.SizeLimit, 7);
        QCOMPARE(mail.Settings.SubjectKeywords, std::string());
        QCOMPARE(mail.AttachmentDir, std::string("/a"));
    }

    // Splitting trims each keyword and drops empty ones, whereas joining leaves the spaces alone.
    // WithoutTrailingSlash removes a single slash, so "/a//" gives "/a/", and it leaves the root
    // "/" as it is.
    void keywordLists()
    {
        QCOMPARE(KeywordLines("pub; promo ;;gratuit;"), (std::vector<std::string>{"pub", "promo", "gratuit"}));
        QCOMPARE(KeywordText({"pub", "promo", "gratuit"}), std::string("pub;promo;gratuit"));
        QCOMPARE(KeywordText({" pub ", "promo"}), std::string(" pub ;promo"));
        QCOMPARE(KeywordLines("  "), std::vector<std::string>{});
        QCOMPARE(WithoutTrailingSlash("/a//"), std::string("/a/"));
        QCOMPARE(WithoutTrailingSlash("/"), std::string("/"));
        QCOMPARE(WithoutTrailingSlash(""), std::string());
    }

    void attViewer()
    {
        QTemporaryDir dir;
        const std::string att = FromQt(dir.filePath("form.att"));
        // Encoded form data: =3D stands for an equals sign, & separates the fields and + stands
        // for a space. The viewer must show "nom=Dupont" and "ville=Le Mans" on two lines.
        QVERIFY(WriteTextFile(att, {"nom=3DDupont&ville=3DLe+Mans"}));
        const std::string out = FromQt(dir.filePath("export.txt"));
        TScriptedPrompts prompts;
        // Used in order: the first path answers the opening dialog, the second the export.
        prompts.Paths = {att, out};
        QString shown;
        std::string openFilter;
        // The opening filter is copied here, while the viewer is up, because the export replaces
        // LastFileOptions with its own.
        prompts.Dialogs.push_back([&](QDialog& D) {
            auto& msg = static_cast<TMsg&>(D);
            openFilter = prompts.LastFileOptions.Filter;
            if (msg.windowTitle() != QString::fromUtf8("Ficher attach\u00e9") || msg.Button1->text() != "Fermer" ||
                msg.SpeedButton1->toolTip() != "Exporter")
                return int(QDialog::Rejected);
            shown = msg.Memo1->toPlainText();
            // Adds a line before exporting, to show that the text as edited is written and not the
            // file's original content.
            msg.Memo1->setPlainText(shown + "\najout=X");
            msg.SpeedButton1->click();
            return int(QDialog::Rejected);
        });
        TRecordingFrame frame;
        TMail mail(frame);
        mail.LireAtt();
        QCOMPARE(openFilter, std::string("Fichiers Attach\xE9s (*.att)|*.att"));
        QCOMPARE(shown, QString("nom=Dupont\nville=Le Mans"));
        QCOMPARE(prompts.LastFileOptions.Filter, std::string("Fichers texte+tabulations (*.txt)|*.txt"));
        std::string bytes;
        QVERIFY(ReadBinaryFile(out, bytes));
        // The three lines become one row: tabs between the fields and a CRLF at the end.
        QCOMPARE(bytes, std::string("nom=Dupont\tville=Le Mans\tajout=X\r\n"));

        // Empties the recorded messages and answers, so that the second call is judged alone. No
        // dialog handler is queued, as a missing file must give a message and not open the viewer.
        prompts.Clear();
        prompts.Paths = {FromQt(dir.filePath("absent.att"))};
        mail.LireAtt();
        QCOMPARE(prompts.Messages(),
                 std::vector<std::string>{"Le ficher " + FromQt(dir.filePath("absent.att")) + "n'existe pas"});
    }
};

QTEST_MAIN(TestRetrievalGui)
#include "test_retrieval_gui.moc"
