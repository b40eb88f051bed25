// The composer page of the mail window with scripted prompts: new message, reply,
// the "Dest", "CC" and "Join" buttons, smileys, re-opening a stored message, and a
// send through the window to a scripted peer.
#include "CommandSetFrame.h"
#include "MailboxFixture.h"
#include "ScriptedPrompts.h"
#include "SmtpPeer.h"
#include "addressbook/TAdresses.h"
#include "mail/Sending.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "mailwindow/TSmileys.h"
#include "platform/CodePage.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Picks the item whose text is Item in the address picker.
std::function<int(QDialog&)> Pick(const QString& Item)
{
    return [Item](QDialog& d) {
        auto& picker = dynamic_cast<TAdresses&>(d);
        const auto found = picker.ListBox1->findItems(Item, Qt::MatchExactly);
        if (found.isEmpty())
            return int(QDialog::Rejected);
        picker.ListBox1->setCurrentItem(found.first());
        picker.Confirmed = true;
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestComposerGui : public QObject {
    Q_OBJECT

    std::unique_ptr<TCommandSetFrame> frame;
    std::unique_ptr<TMail> mail;
    std::unique_ptr<TScriptedPrompts> prompts;

    void Open(const TLines& Lines, int Folder = InboxFolder)
    {
        mail->MailboxLines = Lines;
        const TFolderCounts counts = CountRecords(Lines);
        mail->Counts = counts;
        mail->Liste(Folder);
    }

private slots:
    void init()
    {
        prompts = std::make_unique<TScriptedPrompts>();
        frame = std::make_unique<TCommandSetFrame>();
        mail = std::make_unique<TMail>(*frame);
        mail->resize(800, 600);
    }

    void cleanup()
    {
        mail.reset();
        frame.reset();
        prompts.reset();
    }

    // The page's controls as the user meets them: captions, the bold subject label,
    // buttons left out of the tab order, the send button's hint, the hidden log.
    void composerPageControls()
    {
        mail->show();
        mail->NouveauMsg();
        QCOMPARE(mail->Button1->text(), QStringLiteral("Dest"));
        QCOMPARE(mail->Button2->text(), QStringLiteral("CC"));
        QCOMPARE(mail->Button3->text(), QStringLiteral("Join"));
        QCOMPARE(mail->Button4->text(), QStringLiteral("Envoyer"));
        QCOMPARE(mail->Button4->toolTip(), QStringLiteral("Envoyer"));
        QCOMPARE(mail->Label1->text(), QStringLiteral("Objet"));
        QVERIFY(mail->Label1->font().bold());
        for (QPushButton* button : {mail->Button1, mail->Button2, mail->Button3})
            QVERIFY2(!(button->focusPolicy() & Qt::TabFocus), qPrintable(button->text()));
        QCOMPARE(mail->Panel2->height(), 105);
        QVERIFY(!mail->Memo1->isReadOnly());
        QVERIFY(mail->Memo3->isReadOnly());
        QVERIFY(!mail->Memo3->isVisible());
        QCOMPARE(mail->Memo3->height(), 69);
        for (QPlainTextEdit* memo : {mail->Memo1, mail->Memo3})
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Ctrl+A in the text selects it all and types nothing.
        mail->Memo1->setPlainText(QStringLiteral("une\ndeux"));
        mail->Memo1->setFocus();
        QTest::keyClick(mail->Memo1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(mail->Memo1->textCursor().selectedText(), QStringLiteral("une\u2029deux"));
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("une\ndeux"));
    }

    void newMessageEmptiesTheComposer()
    {
        mail->Edit1->setText("x");
        mail->Memo1->setPlainText("y");
        mail->NouveauMsg();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet2);
        QVERIFY(mail->Edit1->text().isEmpty());
        QVERIFY(mail->Memo1->toPlainText().isEmpty());
    }

    void replyQuotesTheInboxMessage()
    {
        Open(Cat({HeadBlock(), Rec(InboxFolder, 0, "N", Msg("Rendez-vous", "Le club <club@x.fr>"))}));
        mail->SetGridRow(1);
        mail->Repondre();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet2);
        QCOMPARE(mail->Edit1->text(), QStringLiteral("club@x.fr"));
        QCOMPARE(mail->Edit3->text(), QStringLiteral("Re: Rendez-vous"));
        QVERIFY(
            mail->Memo1->toPlainText().startsWith(QStringLiteral(">From: Le club <club@x.fr>\n>Subject: Rendez-vous")));
        QVERIFY(mail->Memo1->toPlainText().endsWith(QStringLiteral(">\n>Texte Rendez-vous")));
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, InboxFolder, 0)), QStringLiteral("XStatus:L"));
        // Only from the inbox.
        Open(Cat({HeadBlock(), Rec(SentFolder, 0, "E", Msg("parti"))}), SentFolder);
        mail->Edit3->setText("garde");
        mail->Repondre();
        QCOMPARE(mail->Edit3->text(), QStringLiteral("garde"));
    }

    // "Dest" and "CC" add the picked address, or a group's members, after a ";".
    void recipientButtons()
    {
        mail->AddressBook = {"Anne\tanne@x.fr\t\tAmis", "Bob\tbob@x.fr\tamis du club", "Carl\tcarl@x.fr\t\tamis ",
                             "Dora\tdora@x.fr"};
        mail->NouveauMsg();
        prompts->Dialogs.push_back(Pick("dora@x.fr"));
        mail->Button1Click();
        prompts->Dialogs.push_back(Pick("[Amis]"));
        mail->Button1Click();
        QCOMPARE(mail->Edit1->text(), QStringLiteral("dora@x.fr;anne@x.fr;carl@x.fr"));
        prompts->Dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
        mail->Button2Click();
        QVERIFY(mail->Edit2->text().isEmpty());
        prompts->Dialogs.push_back(Pick("bob@x.fr"));
        mail->Button2Click();
        QCOMPARE(mail->Edit2->text(), QStringLiteral("bob@x.fr"));
    }

    void joinButton()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("photo.jpg");
        const QString semi = dir.filePath("a;b.txt");
        for (const QString& path : {good, semi}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        mail->NouveauMsg();
        prompts->Paths = {good.toStdString(), std::nullopt, dir.filePath("absent").toStdString(), semi.toStdString(),
                          good.toStdString()};
        for (int i = 0; i < 5; ++i)
            mail->Button3Click();
        QCOMPARE(mail->Edit4->text(), good + ";" + good);
        QCOMPARE(prompts->LastFileOptions.Filter, std::string("tous les fichiers(*.*)|*.*"));
        const auto messages = prompts->Messages();
        QCOMPARE(messages.size(), std::size_t(2));
        QCOMPARE(messages[0], "Le ficher " + dir.filePath("absent").toStdString() + "n'existe pas");
        QVERIFY(messages[1].find("a;b.txt") != std::string::npos);
    }

    void smileys()
    {
        mail->NouveauMsg();
        mail->Memo1->setPlainText("Salut  toi");
        QTextCursor c = mail->Memo1->textCursor();
        c.setPosition(6);
        c.setPosition(7, QTextCursor::KeepAnchor);
        mail->Memo1->setTextCursor(c);
        // Cancelled, then "Insérer" with no item: nothing changes, the selection stays.
        prompts->Dialogs.push_back([](QDialog& d) {
            dynamic_cast<TSmileys&>(d).Button1Click();
            return int(QDialog::Rejected);
        });
        prompts->Dialogs.push_back([](QDialog& d) {
            dynamic_cast<TSmileys&>(d).Button2Click();
            return int(QDialog::Accepted);
        });
        mail->Smil();
        mail->Smil();
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("Salut  toi"));
        QVERIFY(mail->Memo1->textCursor().hasSelection());
        prompts->Dialogs.push_back([](QDialog& d) {
            auto& s = dynamic_cast<TSmileys&>(d);
            s.ListBox1->setCurrentRow(6);
            s.Button2Click();
            return int(QDialog::Accepted);
        });
        mail->Smil();
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("Salut :-)toi"));
        // Not in the composer: nothing is asked.
        mail->Liste(InboxFolder);
        mail->Smil();
        QVERIFY(prompts->Dialogs.empty());
        QCOMPARE(prompts->Log.size(), std::size_t(3));
    }

    // Records typed with and without angle brackets come back as typed; once the
    // re-opened message is sent, the pending record is no longer pending.
    void sendAgainThenSend_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("with brackets") << "Bob <bob@example.test>";
        QTest::newRow("without brackets, two addresses") << "bob@example.test;carl@example.test";
    }

    void sendAgainThenSend()
    {
        QFETCH(QString, to);
        TSmtpPeer peer;
        TLines head = HeadBlock();
        head[8] = "127.0.0.1"; // SMTP server
        head[13] = peer.PortText();
        const TLines pending = {"From: Bureau <b@x.fr>",
                                "To: " + to.toStdString(),
                                "Carbon-Copy: dora@example.test",
                                "Subject: Photos",
                                "Date: 05/03/2002",
                                "",
                                "Voici.",
                                "",
                                "",
                                "Amities"};
        Open(Cat({head, Rec(SentFolder, 0, "E", Msg("parti")), Rec(SentFolder, 1, "A", pending)}), SentFolder);
        mail->LitHead();
        QCOMPARE(mail->TestSnd(), 1);
        mail->SetGridRow(2);
        mail->SendAgain();
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet2);
        QCOMPARE(mail->Edit1->text(), to);
        QCOMPARE(mail->Edit2->text(), QStringLiteral("dora@example.test"));
        QCOMPARE(mail->Edit3->text(), QStringLiteral("Photos"));
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("Voici.\n"));

        frame->Sets.clear();
        mail->Envoyer();
        QVERIFY(prompts->Log.empty());
        QCOMPARE(peer.Count("RCPT TO:"), to.count('@') + 1);
        QCOMPARE(mail->Counts.Sent, 3);
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, SentFolder, 1)), QStringLiteral("XStatus:E"));
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, SentFolder, 2)), QStringLiteral("XStatus:E"));
        QCOMPARE(mail->TestSnd(), 0);
        QVERIFY(mail->Modified);
        // The open sent folder shows the new copy; the list page is back.
        QCOMPARE(QString::fromStdString(mail->GridCell(4, 3)), QStringLiteral("Photos"));
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);
        QCOMPARE(frame->Sets, QStringList{"Invalide2"});
        QCOMPARE(frame->Transfers, (QList<bool>{true, false}));
        // The composer keeps what was sent.
        QCOMPARE(mail->Edit3->text(), QStringLiteral("Photos"));
    }

    // What goes out and what is kept is what was shown when the send began.
    void typingDuringTheSendChangesNothing()
    {
        TSmtpPeer peer;
        peer.Replies["HELO"] = {"250-one|\r\n250-two|\r\n250 three\r\n"};
        TLines head = HeadBlock();
        head[8] = "127.0.0.1";
        head[13] = peer.PortText();
        Open(head);
        mail->LitHead();
        mail->NouveauMsg();
        mail->Edit1->setText("bob@example.test");
        mail->Edit3->setText("Avant\r\nBcc: x@example.test");
        mail->Memo1->setPlainText("Texte d'avant");
        QObject context;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &context, [&] {
            if (peer.Count("HELO") == 0)
                return;
            poll.stop();
            mail->Edit3->setText("Apres");
            mail->Memo1->setPlainText("Texte d'apres");
        });
        poll.start(2);
        mail->Envoyer();
        QVERIFY(peer.Text.contains("Texte d'avant"));
        QVERIFY(!peer.Text.join('\n').contains("apres"));
        QVERIFY(peer.Text.contains("Subject: Avant  Bcc: x@example.test"));
        const TLines body = RecordBody(mail->MailboxLines, SentFolder, 0);
        QVERIFY(std::find(body.begin(), body.end(), "Subject: Avant  Bcc: x@example.test") != body.end());
        QVERIFY(std::find(body.begin(), body.end(), "Texte d'avant") != body.end());
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, SentFolder, 0)), QStringLiteral("XStatus:E"));
        // The log went out of sight with the composer's work done.
        QVERIFY(mail->Memo3->toPlainText().contains(QStringLiteral("< 250 three")));
        QVERIFY(mail->Memo3->isHidden());
    }

    // "Envoyer" outside the composer does nothing; "Annuler" with nothing running is
    // harmless.
    void sendOnlyFromTheComposer()
    {
        Open(HeadBlock());
        mail->Envoyer();
        mail->Annuler();
        QCOMPARE(mail->Counts.Sent, 0);
        QVERIFY(frame->Transfers.isEmpty());
    }
};

QTEST_MAIN(TestComposerGui)
#include "test_composer_gui.moc"
