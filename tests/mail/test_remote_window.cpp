// The remote consultation window with scripted clicks against a scripted POP3 peer:
// what each button sends, the log, the buttons' states, and the bounded waits.
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestPorts.h"
#include "TestWait.h"

#include "mail/RemoteSession.h"
#include "mailwindow/TTelnet.h"
#include "platform/CodePage.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// An empty memo has to give an empty list, because split on an empty string returns one empty
// entry; the tests that count lines or compare the whole log rely on this.
QStringList LogOf(const TTelnet& Telnet)
{
    QString text = Telnet.Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString Q(const std::string& Ansi) { return ToQt(Ansi); }

// Queues the replies of a successful login: the greeting, one answer to USER and one to PASS. The
// greeting carries an APOP-style timestamp, and the tests expect a plain USER and PASS all the
// same.
TScriptedPeer& Greeting(TScriptedPeer& Peer)
{
    return Peer.SendLine("+OK POP3 ready <1.2@example.org>")
        .Expect()
        .SendLine("+OK")
        .Expect()
        .SendLine("+OK logged in");
}

// Builds a reply of BodyLines + 3 message lines: two header lines, the blank line and the numbered
// body. The status line and the final dot come on top and are not counted when the tests compare
// the number of lines shown.
QByteArray Message(int BodyLines)
{
    QByteArray out = "+OK message follows\r\nFrom: a@example.org\r\nSubject: essai\r\n\r\n";
    for (int i = 1; i <= BodyLines; ++i)
        out += "ligne " + QByteArray::number(i) + "\r\n";
    return out + ".\r\n";
}

} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TTelnet> Telnet;
    // Stays null in the tests that open the window on a port with no scripted peer; Sent()
    // dereferences it, so those tests must not call it.
    std::unique_ptr<TScriptedPeer> Peer;

    // Creates and shows a fresh window without connecting; the network is first touched by the
    // click on SpeedButton1. The time-out is in seconds and is short by default, so that a missing
    // reply fails a test soon.
    void Open(quint16 Port, int TimeoutSeconds = 3)
    {
        Telnet = std::make_unique<TTelnet>();
        Telnet->Init("127.0.0.1", "bob", "secret", Port);
        Telnet->SetTimeout(TimeoutSeconds);
        Telnet->show();
    }

    // Brings the window to a logged-in session. The login replies are queued before the click,
    // because the click runs the whole login before it returns, which is why SessionOpen() can be
    // checked without a wait. Afterwards Sent() holds two lines, USER and PASS, and later counts
    // build on these.
    void Connected()
    {
        Peer = std::make_unique<TScriptedPeer>();
        Greeting(*Peer);
        Open(Peer->Port());
        Telnet->SpeedButton1->click();
        QVERIFY(Telnet->SessionOpen());
    }

    // The command lines the peer has received, in order and across its connections: after a
    // reconnect the lines of both sessions stand in one list.
    QList<QByteArray> Sent() const { return Peer->Received; }

    // Reads the enabled states in the order connect, list, header, next header, read, delete,
    // disconnect. The expected vectors in the tests follow this order, so a button moved here must
    // be moved there too.
    std::vector<bool> States() const
    {
        std::vector<bool> states;
        for (QToolButton* b : {Telnet->SpeedButton1, Telnet->SpeedButton6, Telnet->SpeedButton2, Telnet->SpeedButton7,
                               Telnet->SpeedButton3, Telnet->SpeedButton4, Telnet->SpeedButton5})
            states.push_back(b->isEnabled());
        return states;
    }

private slots:
    // QtTest runs this after each test function, also after a failed one. The window goes first,
    // so that its client is gone before the peer it may still be connected to.
    void cleanup()
    {
        Telnet.reset();
        Peer.reset();
    }

    void formAsDescribed()
    {
        // Port 1 is never contacted here, as nothing clicks the connect button.
        Open(1);
        QCOMPARE(Telnet->windowTitle(), QStringLiteral("Consultation à distance"));
        QCOMPARE(Telnet->size(), QSize(544, 375));
        QCOMPARE(Telnet->Panel1->height(), 33);
        QCOMPARE(Telnet->SpeedButton1->toolTip(), QStringLiteral("Connexion au serveur"));
        QCOMPARE(Telnet->SpeedButton6->toolTip(), QStringLiteral("Relever courrier"));
        QCOMPARE(Telnet->SpeedButton2->toolTip(), QStringLiteral("Lire l'en tête"));
        QCOMPARE(Telnet->SpeedButton7->toolTip(), QStringLiteral("En tête suivant"));
        QCOMPARE(Telnet->SpeedButton3->toolTip(), QStringLiteral("Lire mail N°"));
        QCOMPARE(Telnet->SpeedButton4->toolTip(), QStringLiteral("Supprimer courrier N°"));
        QCOMPARE(Telnet->SpeedButton5->toolTip(), QStringLiteral("Déconnexion"));
        QCOMPARE(Telnet->Label1->text(), QStringLiteral("Message N°"));
        QCOMPARE(Telnet->Label2->text(), QStringLiteral("Nbr lignes"));
        QCOMPARE(Telnet->Edit1->text(), QStringLiteral("0"));
        QCOMPARE(Telnet->Edit2->text(), QStringLiteral("10"));
        QCOMPARE(Telnet->Button1->text(), QStringLiteral("Fermer"));
        QVERIFY(Telnet->Memo1->isReadOnly());
        // Before a connect, the connect button is the one enabled button.
        QCOMPARE(States(), (std::vector<bool>{true, false, false, false, false, false, false}));
        // The close button keeps its distance from the right edge: at a width of 700 its left side
        // must move to 580.
        Telnet->resize(700, 400);
        QCOMPARE(Telnet->Button1->x(), 700 - 120);
    }

    void connectOpensTheSession()
    {
        Connected();
        QCOMPARE(Sent(), (QList<QByteArray>{"USER bob", "PASS secret"}));
        QCOMPARE(States(), std::vector<bool>(7, true));
        const QStringList log = LogOf(*Telnet);
        // The command is logged with its argument cut off. The next check searches the whole text,
        // so the password may not turn up in another line either.
        QVERIFY(log.contains(QStringLiteral("> PASS ")));
        QVERIFY(!Telnet->Memo1->toPlainText().contains(QStringLiteral("secret")));
    }

    // A refused login opens the buttons all the same; what needs a session is then
    // refused by the client, nothing reaches the server, and the window still closes.
    void refusedLogin()
    {
        Peer = std::make_unique<TScriptedPeer>();
        Peer->SendLine("+OK POP3 ready")
            .Expect()
            .SendLine("+OK")
            .Expect()
            .SendLine("-ERR [AUTH] Authentication failed.");
        Open(Peer->Port());
        Telnet->SpeedButton1->click();
        QCOMPARE(Sent(), (QList<QByteArray>{"USER bob", "PASS secret"}));
        QCOMPARE(States(), std::vector<bool>(7, true));
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("< -ERR [AUTH] Authentication failed.")));
        Telnet->SpeedButton6->click();
        Telnet->Edit1->setText(QStringLiteral("1"));
        Telnet->SpeedButton2->click();
        Telnet->SpeedButton4->click();
        // Lets the event loop run for a while, so that a command sent by mistake would have time
        // to reach the peer. Without this the unchanged list of received lines would prove little.
        Pump(100);
        QCOMPARE(Sent(), (QList<QByteArray>{"USER bob", "PASS secret"}));
        const QStringList log = LogOf(*Telnet);
        // These lines carry no "< " in front, unlike the server's replies: the client itself
        // produced them.
        for (const char* refusal :
             {"-ERR LIST command invalid now", "-ERR TOP command invalid now", "-ERR DELE command invalid now"})
            QVERIFY2(log.contains(QLatin1String(refusal)), refusal);
        // Queued only now, since the clicks above must not reach the server. The connection is
        // still open after the refused login, so closing the window still sends QUIT and gets its
        // answer.
        Peer->Expect().SendLine("+OK bye").Close();
        Telnet->Button1->click();
        QVERIFY(!Telnet->isVisible());
        QCOMPARE(Sent().back(), QByteArray("QUIT"));
    }

    // A refused DELE is shown as the server's reply; the session stays open.
    void refusedDele()
    {
        Connected();
        Peer->Expect().SendLine("-ERR no such message");
        Telnet->Edit1->setText(QStringLiteral("9"));
        Telnet->SpeedButton4->click();
        // The click on a request button returns before the reply is there, so the log has to be
        // polled. Once the reply shows, the command must have reached the peer, and Sent() can be
        // read without another wait.
        WAIT_VERIFY(LogOf(*Telnet).contains(QStringLiteral("< -ERR no such message")));
        QCOMPARE(Sent().back(), QByteArray("DELE 9"));
        QVERIFY(Telnet->SessionOpen());
        QCOMPARE(States(), std::vector<bool>(7, true));
    }

    // "Message N°" 3, "Nbr lignes" 10: TOP 3 10, at most 10 lines shown between the markers.
    void headerOfMessageN()
    {
        Connected();
        // The peer sends 20 body lines although TOP asks for 10, so the limit on the lines shown
        // has to come from the window and not from the server.
        Peer->Expect().Send(Message(20));
        Telnet->Edit1->setText(QStringLiteral("3"));
        Telnet->SpeedButton2->click();
        WAIT_VERIFY(LogOf(*Telnet).contains(Q(MessageEndLine)));
        QCOMPARE(Sent().back(), QByteArray("TOP 3 10"));
        const QStringList log = LogOf(*Telnet);
        const qsizetype begin = log.indexOf(Q(MessageBeginLine));
        const qsizetype end = log.indexOf(Q(MessageEndLine));
        QVERIFY(begin >= 0);
        // 23 message lines arrive: From, Subject, the blank line and 20 of the body. Ten are
        // shown, the first three and then "ligne 1" to "ligne 7", which is why the last one is
        // "ligne 7".
        QCOMPARE(end - begin - 1, 10);
        QCOMPARE(log[begin + 1], QStringLiteral("From: a@example.org"));
        QCOMPARE(log[end - 1], QStringLiteral("ligne 7"));
    }

    void nextHeaderThenReadThenHeader()
    {
        Connected();
        Peer->Expect().Send(Message(2)).Expect().Send(Message(40)).Expect().Send(Message(1));
        Telnet->Edit1->setText(QStringLiteral("3"));
        Telnet->SpeedButton7->click();
        // The button writes the raised number back into the field, 3 becoming 4, before the click
        // returns; the request then uses 4.
        QCOMPARE(Telnet->Edit1->text(), QStringLiteral("4"));
        // The log keeps the earlier messages, so the number of end markers tells how many messages
        // have been shown in full.
        WAIT_COMPARE(LogOf(*Telnet).count(Q(MessageEndLine)), 1);
        QCOMPARE(Sent().back(), QByteArray("TOP 4 10"));

        Telnet->Edit1->setText(QStringLiteral("3"));
        Telnet->Edit2->setText(QStringLiteral("25"));
        Telnet->SpeedButton3->click();
        WAIT_COMPARE(LogOf(*Telnet).count(Q(MessageEndLine)), 2);
        QCOMPARE(Sent().back(), QByteArray("RETR 3"));
        const QStringList log = LogOf(*Telnet);
        // The last markers belong to the message just read. RETR has no line argument, so the
        // whole message of 43 lines arrives and the window cuts it at 25.
        const qsizetype begin = log.lastIndexOf(Q(MessageBeginLine));
        QCOMPARE(log.lastIndexOf(Q(MessageEndLine)) - begin - 1, 25);

        // The same two fields now feed TOP: message 3 and 25 lines both go into the command.
        Telnet->SpeedButton2->click();
        WAIT_COMPARE(LogOf(*Telnet).count(Q(MessageEndLine)), 3);
        QCOMPARE(Sent().back(), QByteArray("TOP 3 25"));
    }

    // "Nbr lignes" that is no number: no limit, and the read goes out all the same.
    void linesNotANumberMeansNoLimit()
    {
        Connected();
        Peer->Expect().Send(Message(30));
        Telnet->Edit1->setText(QStringLiteral("1"));
        Telnet->Edit2->setText(QStringLiteral("abc"));
        Telnet->SpeedButton3->click();
        WAIT_VERIFY(LogOf(*Telnet).contains(Q(MessageEndLine)));
        QCOMPARE(Sent().back(), QByteArray("RETR 1"));
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("ligne 30")));
    }

    // No request goes out with a nonsense number; the log says why; the window stays usable.
    void nonsenseNumbersSendNothing_data()
    {
        // A negative number, a text and a value too large for a 32-bit int: three ways for the
        // conversion to end without a usable message number.
        QTest::addColumn<QString>("Number");
        QTest::newRow("-1") << "-1";
        QTest::newRow("abc") << "abc";
        QTest::newRow("huge") << "99999999999";
    }
    void nonsenseNumbersSendNothing()
    {
        QFETCH(QString, Number);
        Connected();
        // This reply is meant for the valid DELE at the end. The nonsense clicks must leave it
        // unused.
        Peer->Expect().SendLine("+OK deleted");
        for (QToolButton* button : {Telnet->SpeedButton2, Telnet->SpeedButton3, Telnet->SpeedButton4}) {
            // Written anew before each click, so that a button gets the nonsense number whatever
            // the click before did with the field.
            Telnet->Edit1->setText(Number);
            button->click();
        }
        Telnet->Edit1->setText(Number);
        Telnet->SpeedButton7->click();
        // The next-header button must not rewrite a number it cannot raise.
        QCOMPARE(Telnet->Edit1->text(), Number);
        Pump(50);
        // Two lines are USER and PASS of the login, so none of the four clicks sent anything.
        QCOMPARE(Sent().size(), qsizetype(2));
        QVERIFY(LogOf(*Telnet).last().contains(Number));
        Telnet->Edit1->setText(QStringLiteral("1"));
        Telnet->SpeedButton4->click();
        WAIT_COMPARE(Sent().size(), qsizetype(3));
        QCOMPARE(Sent().back(), QByteArray("DELE 1"));
    }

    void listing()
    {
        Connected();
        Peer->Expect().Send("+OK 2 messages\r\n1 1200\r\n2 300\r\n.\r\n");
        Telnet->SpeedButton6->click();
        // An entry is logged as number, tab, size, tab and the server's own line. Waiting for the
        // last entry means that the first one must be there already.
        WAIT_VERIFY(LogOf(*Telnet).contains(QStringLiteral("2\t300\t2 300")));
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("1\t1200\t1 1200")));
        QCOMPARE(Sent().back(), QByteArray("LIST"));
    }

    void tenThousandListed()
    {
        Connected();
        QByteArray listing = "+OK\r\n";
        for (int i = 1; i <= 10000; ++i)
            listing += QByteArray::number(i) + " 100\r\n";
        // The listing is close to 99,000 bytes and goes out in pieces. The answer to QUIT is
        // queued behind it, because the window is closed while the same script is running.
        Peer->Expect().Send(listing + ".\r\n", 50000).Expect().SendLine("+OK bye").Close();
        Telnet->SpeedButton6->click();
        // Waits for the last entry alone, as a log that is emptied past 400 lines cannot keep ten
        // thousand of them. The time allowed is longer than for the small listings.
        WAIT_VERIFY_WITHIN(LogOf(*Telnet).contains(QStringLiteral("10000\t100\t10000 100")), 10000);
        Telnet->Button1->click();
        QVERIFY(!Telnet->isVisible());
        QCOMPARE(Sent().back(), QByteArray("QUIT"));
    }

    // Disconnect and close wait for QUIT's answer, so the deletions are final.
    void disconnectWaitsForQuit()
    {
        Connected();
        Peer->Expect().SendLine("+OK deleted").Expect().SendLine("+OK bye").Close();
        Telnet->Edit1->setText(QStringLiteral("1"));
        Telnet->SpeedButton4->click();
        WAIT_COMPARE(Sent().size(), qsizetype(3));
        // It is not enough that DELE reached the peer: its reply must be back before the
        // disconnect, so that the session is idle when QUIT is sent.
        WAIT_VERIFY(LogOf(*Telnet).contains(QStringLiteral("< +OK deleted")));
        Telnet->SpeedButton5->click();
        QCOMPARE(Sent().back(), QByteArray("QUIT"));
        // Checked without a wait: the click itself has to run until the reply to QUIT is in the
        // log.
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("< +OK bye")));
        QCOMPARE(Telnet->Pop3Cli1.ProtocolState(), pop3Disconnected);
        QCOMPARE(States(), (std::vector<bool>{true, false, false, false, false, false, false}));
    }

    void closeWaitsForQuit()
    {
        Connected();
        Peer->Expect().SendLine("+OK bye").Close();
        Telnet->Button1->click();
        QVERIFY(!Telnet->isVisible());
        QCOMPARE(Sent().back(), QByteArray("QUIT"));
        // Closing hides the window but does not destroy it, as the test owns the object; the log
        // can still be read.
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("< +OK bye")));
    }

    // A second connect while connected ends the first session with an answered QUIT.
    void reconnectQuitsFirst()
    {
        Connected();
        // No second login is queued: the peer plays its script from the start for each connection,
        // so the new session is greeted and logged in by the same replies.
        Peer->Expect().SendLine("+OK bye").Close();
        Telnet->SpeedButton1->click();
        QCOMPARE(Peer->Connections, 2);
        QVERIFY(LogOf(*Telnet).contains(QStringLiteral("< +OK bye")));
        QCOMPARE(Sent(), (QList<QByteArray>{"USER bob", "PASS secret", "QUIT", "USER bob", "PASS secret"}));
        QVERIFY(Telnet->SessionOpen());
    }

    // Silence ends a connect wait after the time-out, with a French text.
    void silentServer()
    {
        Peer = std::make_unique<TScriptedPeer>();
        // The connection is accepted but no greeting follows, so the client waits for its first
        // line.
        Peer->Hold();
        Open(Peer->Port(), 1);
        QElapsedTimer clock;
        clock.start();
        Telnet->SpeedButton1->click();
        // The lower bound sits a little under the one second time-out to leave room for timer
        // tolerance; the upper one shows that the wait is bounded.
        QVERIFY(clock.elapsed() >= 900 && clock.elapsed() < 5000);
        QCOMPARE(LogOf(*Telnet).last(), Q(RemoteSilenceText(1)));
        QVERIFY(!Telnet->SessionOpen());
        QVERIFY(!Telnet->Pop3Cli1.Connected());
        Telnet->Button1->click();
        QVERIFY(!Telnet->isVisible());
    }

    void closeDuringConnectWait()
    {
        Peer = std::make_unique<TScriptedPeer>();
        Peer->Hold();
        // A time-out of 30 seconds against a bound of 5 below: if the test passes, it was the
        // close that ended the wait and not the silence.
        Open(Peer->Port(), 30);
        // Has to be armed before the connect click, which does not return until the wait is over.
        // The timer fires inside that wait, from the event loop it runs.
        QTimer::singleShot(200, Telnet.get(), [this] { Telnet->Button1->click(); });
        QElapsedTimer clock;
        clock.start();
        Telnet->SpeedButton1->click();
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!Telnet->isVisible());
        QVERIFY(!Telnet->Pop3Cli1.Connected());
    }

    void refusedConnection()
    {
        // Must stay alive until the click is done, since it holds the port that refuses
        // connections.
        const TRefusingPort refusing;
        Open(refusing.Port());
        Telnet->SpeedButton1->click();
        QVERIFY(LogOf(*Telnet).last().startsWith(QStringLiteral("*** Connexion au serveur impossible")));
        QVERIFY(!Telnet->SessionOpen());
    }

    // A reply that never comes ends the session after the time-out.
    void silenceAfterARequest()
    {
        Connected();
        // Shortened after the login, so that the login itself still has the default time.
        Telnet->SetTimeout(1);
        Peer->Expect().Hold();
        Telnet->Edit1->setText(QStringLiteral("2"));
        Telnet->SpeedButton2->click();
        WAIT_COMPARE_WITHIN(LogOf(*Telnet).last(), Q(RemoteSilenceText(1)), 5000);
        QVERIFY(!Telnet->SessionOpen());
        QVERIFY(!Telnet->Pop3Cli1.Connected());
    }

    void closedMidListing()
    {
        Connected();
        // The listing breaks off without its final dot and the connection closes, which the log
        // must report as a lost connection and not as a complete listing.
        Peer->Expect().Send("+OK\r\n1 100\r\n").Close();
        Telnet->SpeedButton6->click();
        WAIT_VERIFY(LogOf(*Telnet).contains(Q(RemoteConnectionLostText())));
        QVERIFY(!Telnet->SessionOpen());
        // No reply to QUIT is queued: with the session gone, closing must not wait for one.
        Telnet->Button1->click();
        QVERIFY(!Telnet->isVisible());
    }

    // The log is emptied once it holds more than 400 lines.
    void logOf400Lines()
    {
        Open(1);
        // Calls the client's display handler directly, so the log fills without a server.
        for (int i = 1; i <= 401; ++i)
            Telnet->Pop3Cli1.OnDisplay(&Telnet->Pop3Cli1, "< line " + std::to_string(i));
        QCOMPARE(LogOf(*Telnet).size(), qsizetype(401));
        Telnet->Pop3Cli1.OnDisplay(&Telnet->Pop3Cli1, "< next");
        QCOMPARE(LogOf(*Telnet), QStringList{QStringLiteral("< next")});
    }
};

// Widgets need an application object with a GUI, which this macro sets up. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRemoteWindow)
#include "test_remote_window.moc"
