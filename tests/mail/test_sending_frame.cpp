// A send seen from the frame: "Annuler" stays enabled while it runs whatever the
// page, "Nouveau" and "Ouvrir..." wait for its end, and closing the program cancels
// it, lets it unwind, then closes with the usual questions.
#include "CurrentDir.h"
#include "MailboxFixture.h"
#include "ScriptedPrompts.h"
#include "SmtpPeer.h"
#include "app/MainForm.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/TextFile.h"
#include "mail/Sending.h"
#include "mail/TransferSlot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestSendingFrame : public QObject {
    Q_OBJECT
private slots:
    void transferSeenFromTheFrame()
    {
        QTemporaryDir dir;
        const TCurrentDir inDir(dir.path().toStdString());
        {
            TScriptedPrompts prompts;
            TSmtpPeer peer;
            peer.SilentAt = "RCPT";
            TMainForm form;
            form.show();
            TMail& mail = *form.Mail;
            TLines head = HeadBlock();
            head[8] = "127.0.0.1";
            head[13] = peer.PortText();
            mail.MailboxLines = head;
            mail.Counts = CountRecords(head);
            mail.LitHead();
            mail.Sending->Wait.WaitLimit = 10000;
            form.Run("Nouveaumessage1");
            mail.Edit1->setText("bob@example.test");
            mail.Edit3->setText("Pendant");

            bool enabledInList = false;
            bool nouveauRefused = false;
            QString busyText;
            QObject context;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &context, [&] {
                if (peer.Count("RCPT") == 0)
                    return;
                poll.stop();
                // Back to the list: "Annuler" stays enabled while the send runs.
                form.Run("Messagesreus1");
                enabledInList = form.CommandEnabled("Annuler1") && form.CommandEnabled("SpeedButton14");
                form.Run("Nouveau1");
                busyText = form.StatusPanel0->text();
                nouveauRefused = mail.MailboxLines.size() == head.size() && mail.Transfers.Busy();
                // One pending message: the close asks, "Oui" quits.
                prompts.Answers.push_back(TModalResult::Yes);
                prompts.Answers.push_back(TModalResult::No); // unsaved changes: do not save
                form.close();
            });
            poll.start(20);
            form.Run("Envoyer1");
            QVERIFY(enabledInList);
            QVERIFY(nouveauRefused);
            QCOMPARE(busyText.toStdString(), TransferBusyText(TTransferKind::Sending));
            // The cancelled send stored its copy as pending, then the close went on.
            QCOMPARE(StatusOf(mail.MailboxLines, SentFolder, 0), std::string("XStatus:A"));
            QVERIFY(WaitUntil([&] { return !form.isVisible(); }, PeerLimitMs));
            QVERIFY(!mail.Transfers.Busy());
            const auto messages = prompts.Messages();
            QVERIFY(!messages.empty());
            QVERIFY(messages.front().find("messages en attente") != std::string::npos);
        }
    }
};

QTEST_MAIN(TestSendingFrame)
#include "test_sending_frame.moc"
