// The sending driver against a scripted SMTP peer on loopback: what goes on the wire,
// what is kept ("E" only when the server accepted the text), and every way a send
// can stop half-way: refusals, silence, a closed connection, "Annuler".
#include "RecordingView.h"
#include "ScriptedPrompts.h"
#include "SmtpPeer.h"
#include "TestPorts.h"
#include "mail/Acknowledgment.h"
#include "mail/Sending.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

TAccount AccountFor(const TSmtpPeer& Peer)
{
    TAccount a;
    a.DisplayName = "Anne Test";
    a.EmailAddress = "anne@example.test";
    a.SmtpServer = "127.0.0.1";
    a.SmtpPort = std::stoi(Peer.PortText());
    a.SmtpTimeout = 2;
    return a;
}

TComposedMessage Simple(const std::string& To = "bob@example.test")
{
    TComposedMessage m;
    m.To = To;
    m.Subject = "Bonjour";
    m.TextLines = {"Ligne un", "", ".point"};
    m.WireLines = m.TextLines;
    return m;
}

} // namespace

class TestSending : public QObject {
    Q_OBJECT

    struct Rig {
        TRecordingView view;
        TTransferSlot slot;
        TSendingDriver driver{view, slot};
        TScriptedPrompts prompts;
        Rig() { driver.Wait.WaitLimit = 1500; }
    };

private slots:
    // A whole send with a greeting and a HELO reply in pieces: each request waits for
    // its own end, so the multi-line replies never make the next one too early.
    void sendsAndKeepsTheSentCopy()
    {
        TSmtpPeer peer;
        peer.Greeting = "220-peer|.example says|\r\n220 ready\r\n";
        peer.Replies["HELO"] = {"250-hello|\r\n250 fine\r\n"};
        Rig rig;
        TAccount account = AccountFor(peer);
        account.Signature = "Amities,\r\nAnne";
        const TSendResult r = rig.driver.Envoyer(Simple(), account);
        QVERIFY(r.Store);
        QVERIFY(r.Sent);
        QCOMPARE(r.Status(), std::string("E"));
        QCOMPARE(peer.Commands, (QList<QByteArray>{"HELO Anne Test", "MAIL FROM:<anne@example.test>",
                                                   "RCPT TO:<bob@example.test>", "DATA", "QUIT"}));
        // The header, the text with its dot doubled, then the signature.
        const qsizetype body = peer.Text.indexOf(QByteArray());
        QVERIFY(body > 0);
        QVERIFY(peer.Text.contains("From: anne@example.test"));
        QVERIFY(peer.Text.contains("To: bob@example.test"));
        QVERIFY(peer.Text.contains("Sender: anne@example.test"));
        QVERIFY(!peer.Text.join('\n').contains("Reply-To"));
        QCOMPARE(peer.Text.mid(body + 1), (QList<QByteArray>{"Ligne un", "", "..point", "", "Amities,", "Anne"}));
        // The copy: the lines of the record, the signature as stored, today's date as dd/mm/yyyy.
        QCOMPARE(r.Record.size(), std::size_t(8));
        QCOMPARE(r.Record[0], std::string("From: Anne Test <anne@example.test>"));
        QCOMPARE(r.Record[1], std::string("To: bob@example.test"));
        QCOMPARE(r.Record[2], std::string("Subject: Bonjour"));
        QVERIFY(
            QRegularExpression("^Date: \\d\\d/\\d\\d/\\d{4}$").match(QString::fromStdString(r.Record[3])).hasMatch());
        QCOMPARE(r.Record[5], std::string("Ligne un\r\n\r\n.point"));
        QCOMPARE(r.Record[7], account.Signature);
        QVERIFY(rig.view.Logged("< 220 ready"));
        QVERIFY(rig.view.Visible);
        QCOMPARE(rig.view.Status.front(), std::string(ConnectingText));
        QCOMPARE(rig.view.Status.back(), std::string());
        QCOMPARE(rig.view.Status1, std::vector<std::string>{SendingMailText});
        QVERIFY(rig.prompts.Log.empty());
        QVERIFY(!rig.slot.Busy());
    }

    // Two recipients and a copy recipient, with stray separators and blanks: three
    // RCPT TO in field order, none empty; the reply address reaches the header.
    void recipientsInFieldOrder()
    {
        TSmtpPeer peer;
        peer.Replies["RCPT"] = {"250-one|\r\n250 ok\r\n", "251 forwarded\r\n", "250 ok\r\n"};
        Rig rig;
        TAccount account = AccountFor(peer);
        account.ReplyAddress = "reponse@example.test";
        TComposedMessage m = Simple(" bob@example.test ;; <carl@example.test>;");
        m.Cc = "; dora@example.test ; ";
        const TSendResult r = rig.driver.Envoyer(m, account);
        QVERIFY(r.Sent);
        QCOMPARE(peer.Commands.mid(2, 3),
                 (QList<QByteArray>{"RCPT TO:<bob@example.test>", "RCPT TO:<carl@example.test>",
                                    "RCPT TO:<dora@example.test>"}));
        QVERIFY(peer.Text.contains("Reply-To: reponse@example.test"));
        QVERIFY(peer.Text.contains("Sender: reponse@example.test"));
        QVERIFY(peer.Text.contains("To:  bob@example.test ;; <carl@example.test>;"));
        // The copy keeps the fields as typed.
        QCOMPARE(r.Record[2], std::string("Carbon-Copy: ; dora@example.test ; "));
    }

    void manyRecipients()
    {
        TSmtpPeer peer;
        Rig rig;
        std::string to;
        for (int i = 0; i < 1000; ++i)
            to += "r" + std::to_string(i) + "@example.test;";
        QVERIFY(rig.driver.Envoyer(Simple(to), AccountFor(peer)).Sent);
        QCOMPARE(peer.Count("RCPT TO:"), 1000);
        QCOMPARE(peer.Commands[1001], QByteArray("RCPT TO:<r999@example.test>"));
    }

    // A refusal at any step leaves the copy pending and says so; a refused recipient
    // stops the send before the text (nobody gets a message the copy calls pending).
    void refusalsKeepTheCopyPending_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("textSent");
        QTest::newRow("sender refused") << QByteArray("MAIL") << QList<QByteArray>{"550 no such sender\r\n"} << false;
        QTest::newRow("one recipient of two refused")
            << QByteArray("RCPT") << QList<QByteArray>{"550 no such user\r\n", "250 ok\r\n"} << false;
        QTest::newRow("every recipient refused")
            << QByteArray("RCPT") << QList<QByteArray>{"550 no\r\n", "553 no\r\n"} << false;
        QTest::newRow("DATA refused") << QByteArray("DATA") << QList<QByteArray>{"554 no data\r\n"} << false;
        QTest::newRow("text refused") << QByteArray(".") << QList<QByteArray>{"554 5.6.0 spam\r\n"} << true;
        QTest::newRow("greeting refused") << QByteArray("GREETING") << QList<QByteArray>{} << false;
    }

    void refusalsKeepTheCopyPending()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, textSent);
        TSmtpPeer peer;
        if (verb == "GREETING")
            peer.Greeting = "554 go away\r\n";
        else
            peer.Replies[verb] = replies;
        Rig rig;
        TComposedMessage m = Simple("bob@example.test");
        m.Cc = "carl@example.test";
        const TSendResult r = rig.driver.Envoyer(m, AccountFor(peer));
        QVERIFY(r.Store);
        QVERIFY(!r.Sent);
        QCOMPARE(r.Status(), std::string("A"));
        QCOMPARE(!peer.Text.isEmpty(), textSent);
        if (verb != "GREETING")
            QVERIFY(rig.view.Logged("< " + std::string(replies.first().left(3).constData())));
        QVERIFY(rig.view.Logged(NotSentText()));
        QCOMPARE(rig.view.Status.back(), NotSentText());
        QVERIFY(rig.prompts.Log.empty());
        // The session is closed, not left in a transaction.
        QVERIFY(WaitUntil([&] { return !rig.driver.SmtpCli1.Connected(); }, PeerLimitMs));
    }

    // The server goes away in the middle of the text.
    void closeInTheMiddleOfTheText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(400 * 1024, 'x'));
        }
        TSmtpPeer peer;
        peer.CloseAfterTextBytes = 20000;
        Rig rig;
        TComposedMessage m = Simple();
        m.Join = path.toStdString();
        const TSendResult r = rig.driver.Envoyer(m, AccountFor(peer));
        QVERIFY(r.Store);
        QVERIFY(!r.Sent);
        QVERIFY(!rig.driver.SmtpCli1.Connected());
        QVERIFY(rig.prompts.Log.empty());
    }

    // "Annuler" at each step ends the send at once, aborts the session and keeps the
    // copy pending.
    void cancelAtEachStep_data()
    {
        QTest::addColumn<QByteArray>("silentAt");
        for (const char* verb : {"GREETING", "HELO", "MAIL", "RCPT", "DATA", "."})
            QTest::newRow(verb) << QByteArray(verb);
    }

    void cancelAtEachStep()
    {
        QFETCH(QByteArray, silentAt);
        TSmtpPeer peer;
        peer.SilentAt = silentAt;
        Rig rig;
        rig.driver.Wait.WaitLimit = 10000;
        QObject context;
        // Cancel once the peer has gone silent at its step.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &context, [&] {
            const bool there = silentAt == "GREETING" ? peer.Connections > 0
                               : silentAt == "."      ? peer.TextBytes > 0 && peer.Text.contains("..point")
                                                      : peer.Count(silentAt) > 0;
            if (there) {
                poll.stop();
                rig.driver.Annuler();
            }
        });
        poll.start(20);
        QElapsedTimer clock;
        clock.start();
        TAccount account = AccountFor(peer);
        account.SmtpTimeout = 10;
        const TSendResult r = rig.driver.Envoyer(Simple(), account);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(r.Store);
        QVERIFY(!r.Sent);
        QVERIFY(!rig.driver.SmtpCli1.Connected());
        QVERIFY(rig.view.Logged("annul"));
        QCOMPARE(peer.Count("QUIT"), 0);
        // The next send starts afresh: nothing of the aborted one ends its waits.
        peer.SilentAt.clear();
        QVERIFY(rig.driver.Envoyer(Simple(), AccountFor(peer)).Sent);
    }

    // A server that accepts the connection and never greets: pending after the wait,
    // nothing more asked of it; the wait sleeps.
    void silentServerAfterConnect()
    {
        TSmtpPeer peer;
        peer.SilentAt = "GREETING";
        Rig rig;
        rig.driver.Wait.WaitLimit = 400;
        QElapsedTimer clock;
        clock.start();
        const TSendResult r = rig.driver.Envoyer(Simple(), AccountFor(peer));
        QVERIFY(clock.elapsed() >= 390);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(r.Store);
        QVERIFY(!r.Sent);
        QVERIFY(peer.Commands.isEmpty());
        QVERIFY(rig.view.Logged("ne r\xE9pond pas"));
    }

    // Silent while the text's end awaits its answer: it ends after the account's
    // time-out, as a cancel does.
    void silentServerDuringTheText()
    {
        TSmtpPeer peer;
        peer.SilentAt = ".";
        Rig rig;
        TAccount account = AccountFor(peer);
        account.SmtpTimeout = 1;
        QElapsedTimer clock;
        clock.start();
        const TSendResult r = rig.driver.Envoyer(Simple(), account);
        QVERIFY(clock.elapsed() >= 990);
        QVERIFY(clock.elapsed() < 4000);
        QVERIFY(!r.Sent);
        QVERIFY(!rig.driver.SmtpCli1.Connected());
    }

    // No session at all: a refused connection, or a server name that cannot be
    // looked up (an empty one fails at once, without asking any resolver).
    void nothingListening_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("connection refused") << QByteArray("127.0.0.1") << QByteArray("Connection refused");
        QTest::newRow("no server name") << QByteArray() << QByteArray("Host not found");
    }

    void nothingListening()
    {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, error);
        const TRefusingPort refusing;
        const quint16 port = refusing.Port();
        Rig rig;
        TAccount account;
        account.SmtpServer = host.toStdString();
        account.SmtpPort = port;
        const TSendResult r = rig.driver.Envoyer(Simple(), account);
        QVERIFY(r.Store);
        QVERIFY(!r.Sent);
        QVERIFY(rig.view.Logged("Pas de session avec le serveur : 500 " + error.toStdString()));
        QVERIFY(rig.prompts.Log.empty());
    }

    // A session still open from an earlier attempt is closed before the new one.
    void earlierSessionStillOpen()
    {
        TSmtpPeer peer;
        Rig rig;
        TSmtpCli& c = rig.driver.SmtpCli1;
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.Connect();
        QVERIFY(WaitUntil([&] { return c.Connected() && c.State() == smtpReady; }, PeerLimitMs));
        QVERIFY(rig.driver.Envoyer(Simple(), AccountFor(peer)).Sent);
        QCOMPARE(peer.Connections, 2);
        QCOMPARE(peer.Commands.first(), QByteArray("QUIT"));
        QVERIFY(rig.prompts.Log.empty());
    }

    // Checks made before connecting: nothing is stored, nothing connects.
    void refusedBeforeConnecting_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("join");
        QTest::addColumn<QString>("error");
        QTest::newRow("no recipient") << ";; ; "
                                      << ""
                                      << "RcptName list is empty";
        QTest::newRow("vanished attachment") << "bob@x.test"
                                             << "/nonexistent/photo.jpg"
                                             << "File not found '/nonexistent/photo.jpg'";
        QTest::newRow("a folder as attachment") << "bob@x.test"
                                                << "/tmp"
                                                << "File not found '/tmp'";
    }

    void refusedBeforeConnecting()
    {
        QFETCH(QString, to);
        QFETCH(QString, join);
        QFETCH(QString, error);
        TSmtpPeer peer;
        Rig rig;
        TComposedMessage m = Simple(to.toStdString());
        m.Join = join.toStdString();
        const TSendResult r = rig.driver.Envoyer(m, AccountFor(peer));
        QVERIFY(!r.Store);
        QCOMPARE(rig.prompts.Messages(), std::vector<std::string>{error.toStdString()});
        Pump(50);
        QCOMPARE(peer.Connections, 0);
        QVERIFY(!rig.slot.Busy());
    }

    // A subject or recipient with CR LF cannot add a header line.
    void noHeaderInjection()
    {
        TSmtpPeer peer;
        Rig rig;
        TComposedMessage m = Simple();
        m.Subject = "Salut\r\nBcc: victim@example.test";
        m.To = "bob@example.test\r\nX-Evil: 1";
        QVERIFY(rig.driver.Envoyer(m, AccountFor(peer)).Sent);
        for (const QByteArray& line : peer.Text) {
            QVERIFY(!line.startsWith("Bcc:"));
            QVERIFY(!line.startsWith("X-Evil:"));
        }
    }

    // With attachments the status bar shows the bytes sent, rising, then removes it.
    void progressOfTheText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(300 * 1024, '\x7f'));
        }
        TSmtpPeer peer;
        Rig rig;
        TComposedMessage m = Simple();
        m.Join = path.toStdString();
        QVERIFY(rig.driver.Envoyer(m, AccountFor(peer)).Sent);
        QVERIFY(rig.view.Progress.size() > 10);
        QCOMPARE(rig.view.Progress.back().second, std::int64_t(0));
        std::int64_t last = -1;
        for (std::size_t i = 0; i + 1 < rig.view.Progress.size(); ++i) {
            const auto [done, total] = rig.view.Progress[i];
            if (total == 0)
                continue;
            QVERIFY(done >= last);
            QVERIFY(done <= total);
            last = done;
        }
        std::int64_t total = 0;
        for (const auto& step : rig.view.Progress)
            total = step.second > 0 ? step.second : total;
        QVERIFY(total > 300 * 1024 * 4 / 3);
        QVERIFY(last * 100 / total >= 95);
        // The log keeps at most about 100 lines.
        QVERIFY(rig.view.Log.size() <= 101);
        QVERIFY(rig.view.Clears > 2);
    }

    // One transfer at a time, and an event of the other client never ends the wait.
    void oneTransferAtATime()
    {
        TSmtpPeer peer;
        peer.SilentAt = "HELO";
        Rig rig;
        rig.driver.Wait.WaitLimit = 5000;
        QObject context;
        TSendResult second;
        TAckResult ack;
        bool checked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &context, [&] {
            if (peer.Count("HELO") == 0)
                return;
            poll.stop();
            second = rig.driver.Envoyer(Simple(), AccountFor(peer));
            ack = rig.driver.Accuser({"From: x@example.test"}, AccountFor(peer));
            // A late completion of SmtpCli2 is not the end of SmtpCli1's HELO.
            rig.driver.SmtpCli1RequestDone(&rig.driver.SmtpCli2, smtpQuit, 0);
            rig.driver.SmtpCli1Display(&rig.driver.SmtpCli2, "< 250 late");
            Pump(100);
            checked = rig.driver.SmtpCli1.State() == smtpWaitingResponse;
            rig.driver.Annuler();
        });
        poll.start(20);
        const TSendResult first = rig.driver.Envoyer(Simple(), AccountFor(peer));
        QVERIFY(checked);
        QVERIFY(!first.Sent);
        QVERIFY(!second.Store);
        QVERIFY(!ack.Attempted);
        QVERIFY(std::count(rig.view.Status.begin(), rig.view.Status.end(), TransferBusyText(TTransferKind::Sending)) ==
                2);
        QCOMPARE(peer.Connections, 1);
    }

    // --- Acknowledgment ---------------------------------------------------------------

    void acknowledgmentGoesToTheSender()
    {
        TSmtpPeer peer;
        Rig rig;
        TAccount account = AccountFor(peer);
        account.AckText = "Bien recu.\r\nMerci\r\nAnne";
        const TAckResult r = rig.driver.Accuser({"From: Le club <club@example.test>", "To: anne@example.test",
                                                 "Subject:  Rendez-vous ", "", "A demain.", "From: autre@example.test"},
                                                account);
        QVERIFY(r.Attempted);
        QVERIFY(r.Sent);
        QCOMPARE(peer.Commands, (QList<QByteArray>{"HELO Anne Test", "MAIL FROM:<anne@example.test>",
                                                   "RCPT TO:<club@example.test>", "DATA", "QUIT"}));
        // The accented subject goes out in the client's header encoding.
        QVERIFY(std::any_of(peer.Text.begin(), peer.Text.end(), [](const QByteArray& l) {
            return l.startsWith("Subject: ") && l.contains("Rendez-vous");
        }));
        QVERIFY(peer.Text.contains("To: club@example.test"));
        const qsizetype body = peer.Text.indexOf(QByteArray());
        QCOMPARE(peer.Text.mid(body + 1), (QList<QByteArray>{"Bien recu.", "Merci", "Anne"}));
        QCOMPARE(rig.view.Status.back(), AckSentText("club@example.test"));
        QVERIFY(!rig.driver.SmtpCli1.Connected());
    }

    // Two acknowledgments in a row, for two senders, after a send: the second gets a
    // session of its own and goes to its own record's sender only, and no line of the
    // composed message gets into either.
    void acknowledgmentsInARow()
    {
        TSmtpPeer peer;
        Rig rig;
        TAccount account = AccountFor(peer);
        account.AckText = "Bien recu.";
        QVERIFY(rig.driver.Envoyer(Simple(), account).Sent);
        peer.Commands.clear();
        peer.Connections = 0;
        QVERIFY(rig.driver.Accuser({"From: Le club <club@example.test>", "Subject: Un"}, account).Sent);
        QVERIFY(rig.driver.Accuser({"From: dora@example.test (Dora)", "Subject: Deux"}, account).Sent);
        QCOMPARE(peer.Connections, 2);
        QList<QByteArray> recipients;
        for (const QByteArray& command : peer.Commands)
            if (command.startsWith("RCPT TO:"))
                recipients << command;
        QCOMPARE(recipients, (QList<QByteArray>{"RCPT TO:<club@example.test>", "RCPT TO:<dora@example.test>"}));
        QVERIFY(peer.Text.contains("To: dora@example.test"));
        QCOMPARE(peer.Text.mid(peer.Text.indexOf(QByteArray()) + 1), QList<QByteArray>{"Bien recu."});
        QCOMPARE(rig.view.Status.back(), AckSentText("dora@example.test"));
    }

    void acknowledgmentWithoutSender()
    {
        TSmtpPeer peer;
        Rig rig;
        const TAckResult r = rig.driver.Accuser({"To: anne@example.test", "Subject: x"}, AccountFor(peer));
        QVERIFY(!r.Attempted);
        Pump(50);
        QCOMPARE(peer.Connections, 0);
        QCOMPARE(rig.view.Status.back(), AckNoSenderText());
    }

    void acknowledgmentCancelled()
    {
        TSmtpPeer peer;
        peer.SilentAt = "RCPT";
        Rig rig;
        rig.driver.Wait.WaitLimit = 10000;
        QObject context;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &context, [&] {
            if (peer.Count("RCPT") > 0) {
                poll.stop();
                rig.driver.Annuler();
            }
        });
        poll.start(20);
        QElapsedTimer clock;
        clock.start();
        const TAckResult r = rig.driver.Accuser({"From: club@example.test"}, AccountFor(peer));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(r.Attempted);
        QVERIFY(!r.Sent);
        QVERIFY(!rig.driver.SmtpCli2.Connected());
        QCOMPARE(rig.view.Status.back(), AckNotSentText());
    }

    void acknowledgmentFields_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("subject");
        QTest::newRow("name and address") << QStringList{"From: Le club <club@x.fr>", "Subject: Salut"} << "club@x.fr"
                                          << QString::fromLatin1("Accus\xE9 de r\xE9"
                                                                 "ception: Salut");
        QTest::newRow("bare address and comment") << QStringList{"FROM: bob@x.fr (Bob)"} << "bob@x.fr"
                                                  << "";
        QTest::newRow("no From") << QStringList{"Subject: a", "Subject: b"} << ""
                                 << QString::fromLatin1("Accus\xE9 de r\xE9"
                                                        "ception: b");
        QTest::newRow("bracket never closed") << QStringList{"From: X <x@x.fr", "From: y@x.fr"} << "y@x.fr"
                                              << "";
    }

    void acknowledgmentFields()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, sender);
        QFETCH(QString, subject);
        std::vector<std::string> record;
        for (const QString& l : lines)
            record.push_back(l.toLatin1().toStdString());
        const TAckFields f = AckFields(record);
        QCOMPARE(QString::fromLatin1(f.Sender.c_str()), sender);
        QCOMPARE(QString::fromLatin1(f.Subject.c_str()), subject);
    }
};

QTEST_GUILESS_MAIN(TestSending)
#include "test_sending.moc"
