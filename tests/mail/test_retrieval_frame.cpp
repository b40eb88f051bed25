// A fetch from the frame's command into a mailbox that has no file yet: the frame
// asks for one before the server's deletions become final; refused, RSET keeps
// the messages on the server.
#include "CurrentDir.h"
#include "MailboxFixture.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "app/MainForm.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plays one session in a fixed order: greeting, user, password, sizes, unique ids, the message,
// its deletion, an optional RSET, then QUIT. Replies go out by position, so Reset must match the
// user's choice, or the answers shift by one command.
TScriptedPeer& OneMessage(TScriptedPeer& Peer, bool Reset)
{
    Peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("+OK in");
    Peer.Expect().Send("+OK\r\n1 100\r\n.\r\n").Expect().Send("+OK\r\n1 u1\r\n.\r\n");
    Peer.Expect().Send("+OK\r\nFrom: a@example.org\r\nSubject: un\r\n\r\nTexte.\r\n.\r\n");
    Peer.Expect().SendLine("+OK");
    if (Reset)
        Peer.Expect().SendLine("+OK");
    return Peer.Expect().SendLine("+OK bye").Close();
}

} // namespace

class TestRetrievalFrame : public QObject {
    Q_OBJECT

    void Prepare(TMail& Mail, const TScriptedPeer& Peer)
    {
        Mail.Account.PopServer = "127.0.0.1";
        Mail.Account.PopPort = Peer.Port();
        Mail.Account.PopUser = "bob";
        Mail.Account.PopPassword = "pw";
        Mail.Account.KeepPassword = "Y";
        // With deletion asked for, the session holds a pending DELE that QUIT makes final and RSET
        // takes back.
        Mail.Account.LeaveOnServer = "N";
    }

private slots:
    void saveAsBeforeQuit_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a file is chosen") << true;
        QTest::newRow("Save As refused") << false;
    }
    void saveAsBeforeQuit()
    {
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        // Declared after the temporary directory and so destroyed before it. The inner block ends
        // the form and the peer earlier still.
        const TCurrentDir inDir(FromQt(dir.path()));
        {
            TScriptedPrompts prompts;
            TScriptedPeer peer;
            OneMessage(peer, !chosen);
            TMainForm form;
            TMail& mail = *form.Mail;
            form.Run("Nouveau1");
            Prepare(mail, peer);
            const std::string path = FromQt(dir.filePath("neuve.mbx"));
            // An empty optional stands for a refused Save As.
            if (chosen)
                prompts.Paths = {path};
            else
                prompts.Paths = {std::nullopt};
            form.Run("Transfrermessages1");

            QCOMPARE(mail.Counts.Inbox, 1);
            // QUIT ends the session in both cases; only the RSET before it tells them apart.
            QCOMPARE(peer.Received.back(), QByteArray("QUIT"));
            QCOMPARE(peer.Received.contains("RSET"), !chosen);
            QCOMPARE(FileExists(path), chosen);
            if (chosen) {
                TLines file;
                QVERIFY(ReadTextFile(path, file));
                QCOMPARE(CountRecords(file).Inbox, 1);
                QVERIFY(!mail.Modified);
            } else {
                // The fetched record stays in memory without a file, so the mailbox is still
                // modified and the last message says that the mail is on the server too.
                QVERIFY(mail.Modified);
                const auto messages = prompts.Messages();
                QVERIFY(!messages.empty());
                QVERIFY(messages.back().find("restent aussi sur le serveur") != std::string::npos);
            }
        }
    }
};

QTEST_MAIN(TestRetrievalFrame)
#include "test_retrieval_frame.moc"
