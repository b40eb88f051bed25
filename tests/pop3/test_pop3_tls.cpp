// Secured POP3 sessions: Dovecot with ssl = required and a certificate made by the
// test, through POP3S and through CAPA/STLS; scripted servers for the bad cases
// (no STLS, STLS refused, garbage instead of a handshake) and for a server that
// knows no CAPA, which keeps its plain session; RETRs sent ahead against Dovecot
// and against a scripted server with TLS, compared with the same replies asked for
// directly.
#include "DovecotServer.h"
#include "RequestRecorder.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"
#include "TestWait.h"
#include "platform/CertificateTrust.h"
#include "pop3/Pop3Cli.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QByteArray Greeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";

using TRun = TRequestRecorder<TCustomPop3Cli, TPop3Request>;

} // namespace

class TestPop3Tls : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TTestCertificates Certs;
    TDovecotServer Server;
    TScriptedPrompts Boxes;
    QString Skip;

    void Account(TPop3Cli& C, quint16 Port, TPop3Security Security, const char* Password = "s3cret")
    {
        C.SetHost("localhost");
        C.SetPort(std::to_string(Port));
        C.SetSecurity(Security);
        C.SetUserName("marie");
        C.SetPassWord(Password);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QString error;
        QVERIFY2(Certs.Make(Dir.path(), error), qPrintable(error));
        QVERIFY(AddTrustedAuthorities(Certs.Authority.toStdString()));
        SetKeptCertificatesPath((Dir.path() + "/Tobrelo.tls").toStdString());
        if (::geteuid() != 0) {
            Skip = "Dovecot needs root";
            return;
        }
        const TDovecotTls tls{Certs.Server, Certs.ServerKey, true};
        QVERIFY2(Server.Start(Dir.path(), {{"marie", "s3cret"}, {"paul", "s3cret"}}, error, &tls), qPrintable(error));
        QVERIFY(Server.AddMessage("marie", "1000.a.host", "Subject: chiffre\r\n\r\nbonjour\r\n"));
        for (int n = 1; n <= 4; ++n)
            QVERIFY(Server.AddMessage("paul", QString("100%1.a.host").arg(n),
                                      "Subject: " + QByteArray::number(n) + "\r\n\r\n.point " + QByteArray::number(n) +
                                          "\r\n" + QByteArray(100 * n, 'a' + n) + "\r\n"));
    }

    void init() { Boxes.Clear(); }
    void cleanup() { QCOMPARE(Boxes.Messages(), std::vector<std::string>{}); }

    void implicitTls()
    {
        if (!Skip.isEmpty())
            QSKIP(qPrintable(Skip));
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        Account(c, Server.TlsPort(), pop3SecAuto);
        c.SetPort("995"); // Auto on 995 means TLS from the connect; the test's port follows
        QCOMPARE(c.EffectiveSecurity(), pop3SecImplicit);
        Account(c, Server.TlsPort(), pop3SecImplicit);
        QCOMPARE(r.Wait([&] { c.Open(); }), 0);
        QVERIFY(c.Secured());
        QCOMPARE(r.Wait([&] { c.Stat(); }), 0);
        QCOMPARE(c.MsgCount(), 1);
        QCOMPARE(r.Wait([&] { c.Quit(); }), 0);
        // Asked only once secured: whether the server takes commands ahead.
        const QString log = r.Display.join('\n');
        QVERIFY(log.contains("TLS : connexion s"));
        QVERIFY(log.indexOf("TLS : connexion s") < log.indexOf("> CAPA"));
    }

    void stlsBeforeTheLogin()
    {
        if (!Skip.isEmpty())
            QSKIP(qPrintable(Skip));
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        Account(c, Server.Port(), pop3SecAuto);
        const int opened = r.Wait([&] { c.Open(); });
        QVERIFY2(opened == 0, qPrintable(r.Display.join('\n')));
        QVERIFY(c.Secured());
        const QString log = r.Display.join('\n');
        QVERIFY(log.indexOf("> STLS") >= 0 && log.indexOf("> STLS") < log.indexOf("> USER marie"));
        c.SetMsgNum(1);
        QCOMPARE(r.Wait([&] { c.Retr(); }), 0);
        QCOMPARE(r.Wait([&] { c.Quit(); }), 0);
    }

    // RETRs sent ahead of the caller's requests: each request still gets its own
    // message or refusal, whatever runs between them and whether the caller takes
    // the message sent ahead or another one.
    void retrAheadOverTls()
    {
        if (!Skip.isEmpty())
            QSKIP(qPrintable(Skip));
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        Account(c, Server.TlsPort(), pop3SecImplicit);
        c.SetUserName("paul");
        QStringList lines;
        c.OnMessageLine = [&](TCustomPop3Cli* S) { lines << QString::fromStdString(S->LastResponse()); };
        const auto message = [](int n) {
            return QStringList{"Subject: " + QString::number(n), "", ".point " + QString::number(n),
                               QString(100 * n, QChar('a' + n))};
        };
        QCOMPARE(r.Wait([&] { c.Open(); }), 0);
        QVERIFY(c.Secured());
        struct TStep {
            const char* Request;
            int Number, Ahead;
            int Expected; // the message, or 0 for a refusal
        };
        const TStep steps[] = {
            {"RETR", 1, 2, 1}, {"DELE", 1, 0, 0}, {"RETR", 2, 3, 2}, {"TOP", 3, 0, 3},   {"RETR", 3, 99, 3},
            {"RETR", 4, 0, 4}, {"RETR", 2, 4, 2}, {"RETR", 3, 0, 3}, {"RETR", 4, 99, 4}, {"RETR", 99, 0, 0},
        };
        for (const TStep& step : steps) {
            const QString what = QString("%1 %2").arg(step.Request).arg(step.Number);
            lines.clear();
            c.SetMsgNum(step.Number);
            c.SetRetrAhead(step.Ahead);
            const QByteArray request = step.Request;
            const int error = r.Wait([&] {
                if (request == "RETR")
                    c.Retr();
                else if (request == "TOP")
                    c.SetMsgLines(0), c.Top();
                else
                    c.Dele();
            });
            QCOMPARE(error, step.Expected == 0 && request == "RETR" ? 500 : 0);
            QVERIFY2(c.State() == csReady, qPrintable(what));
            if (request == "RETR" && step.Expected > 0)
                QVERIFY2(lines == message(step.Expected), qPrintable(what + ": " + lines.join('|')));
            if (request == "TOP")
                QCOMPARE(lines, message(step.Expected).mid(0, 2));
        }
        QCOMPARE(r.Wait([&] { c.RSet(); }), 0);
        QCOMPARE(r.Wait([&] { c.Quit(); }), 0);
        QStringList sent;
        for (const QString& line : r.Display)
            if (line.startsWith("> "))
                sent << line.mid(2);
        const QStringList expected{"CAPA",   "USER paul", "PASS ********", "RETR 1", "RETR 2", "DELE 1",
                                   "RETR 3", "TOP 3 0",   "RETR 99",       "RETR 4", "RETR 2", "RETR 4",
                                   "RETR 3", "RETR 4",    "RETR 99",       "RSET",   "QUIT"};
        QCOMPARE(sent, expected);
    }

    // What the caller hears of a RETR sent ahead is what it would hear of the same
    // reply asked for directly: the same lines (long ones cut the same way, stuffed
    // dots removed), the same end, the same error, however the reply arrives around
    // the moment the caller asks for it, and when the session ends inside it.
    void retrAheadAsIfDirect_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the server's reply to RETR 2
        QTest::addColumn<int>("before"); // how much of it came before the caller asked
        QTest::addColumn<bool>("close"); // the server hangs up after the reply
        QTest::addColumn<bool>("dele"); // a DELE of message 1 is asked in between
        const QByteArray message = "+OK 40 octets\r\nSubject: deux\r\n\r\n..point\r\n.\r\n";
        // Lines longer than the client's buffer, cut where the rest is a lone dot or
        // begins with two: data, not the end or stuffing.
        const QByteArray cut(4093, 'x');
        const QByteArray longLine =
            "+OK\r\n" + cut + ".\r\n" + cut + "..y\r\n" + QByteArray(9000, 'z') + "\r\n..\r\nfin\r\n.\r\n";
        QTest::newRow("whole before") << message << int(message.size()) << false << false;
        QTest::newRow("nothing before") << message << 0 << false << false;
        QTest::newRow("half before") << message << 20 << false << false;
        QTest::newRow("half before, a DELE in between") << message << 20 << false << true;
        QTest::newRow("refused") << QByteArray("-ERR no such message\r\n") << 22 << false << false;
        QTest::newRow("refused, a DELE in between") << QByteArray("-ERR no such message\r\n") << 0 << false << true;
        QTest::newRow("long lines, all before") << longLine << int(longLine.size()) << false << false;
        QTest::newRow("long lines, cut inside one") << longLine << 3000 << false << false;
        QTest::newRow("long lines, a DELE in between") << longLine << 3000 << false << true;
        QTest::newRow("session ends inside it") << message.left(30) << 12 << true << false;
    }

    void retrAheadAsIfDirect()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, before);
        QFETCH(bool, close);
        QFETCH(bool, dele);
        const QByteArray first = "+OK\r\nun\r\n.\r\n";
        struct THeard {
            QStringList Events;
            int Error = -1;
        };
        const auto listen = [](TPop3Cli& C, TRun& R, THeard& Heard) {
            R.Attach(C);
            C.OnMessageBegin = [&Heard](TCustomPop3Cli*) { Heard.Events << "begin"; };
            C.OnMessageLine = [&Heard](TCustomPop3Cli* S) {
                Heard.Events << QString::fromStdString(S->LastResponse());
            };
            C.OnMessageEnd = [&Heard](TCustomPop3Cli*) { Heard.Events << "end"; };
            C.SetHost("localhost");
            C.SetUserName("marie");
            C.SetPassWord("s3cret");
        };

        // Asked for directly, in the clear.
        TScriptedPeer plain;
        Pop3Login(plain).Expect().Send(reply.left(before)).Send(reply.mid(before));
        if (close)
            plain.Close();
        TPop3Cli direct;
        TRun directRun;
        THeard expected;
        listen(direct, directRun, expected);
        direct.SetPort(plain.PortText());
        QCOMPARE(directRun.Wait([&] { direct.Open(); }), 0);
        direct.SetMsgNum(2);
        expected.Error = directRun.Wait([&] { direct.Retr(); });
        QVERIFY(expected.Error >= 0);

        // Sent ahead of the caller's request on a secured session.
        TScriptedPeer secured;
        QVERIFY(secured.UseTls(Certs.Server, Certs.ServerKey));
        secured.Send(Greeting)
            .Expect()
            .Send("+OK\r\nPIPELINING\r\n.\r\n")
            .Expect()
            .SendLine("+OK")
            .Expect()
            .SendLine("+OK");
        secured.Expect(2).Send(first + reply.left(before)).Hold().Send(reply.mid(before));
        if (dele)
            secured.Expect().SendLine("+OK deleted");
        if (close)
            secured.Close();
        TPop3Cli ahead;
        TRun aheadRun;
        THeard heard;
        listen(ahead, aheadRun, heard);
        ahead.SetPort(secured.PortText());
        ahead.SetSecurity(pop3SecImplicit);
        QCOMPARE(aheadRun.Wait([&] { ahead.Open(); }), 0);
        QVERIFY(ahead.Secured());
        ahead.SetMsgNum(1);
        ahead.SetRetrAhead(2);
        QCOMPARE(aheadRun.Wait([&] { ahead.Retr(); }), 0);
        QVERIFY(secured.WaitReceived("RETR 2"));
        heard.Events.clear();
        if (dele) {
            // Its reply comes behind the one on its way, which is kept meanwhile.
            ahead.SetMsgNum(1);
            const std::size_t asked = aheadRun.Done.size();
            ahead.Dele();
            Pump(20);
            secured.Resume();
            QVERIFY(WaitUntil([&] { return aheadRun.Done.size() > asked; }, 10000));
            QCOMPARE(aheadRun.Done.back(), std::make_pair(pop3Dele, 0));
            QVERIFY(heard.Events.isEmpty());
        }
        ahead.SetMsgNum(2);
        const std::size_t done = aheadRun.Done.size();
        ahead.Retr();
        Pump(20);
        secured.Resume();
        QVERIFY(WaitUntil([&] { return aheadRun.Done.size() > done; }, 10000));
        heard.Error = aheadRun.Done.back().second;
        Pump(50);
        QCOMPARE(aheadRun.Done.size(), done + 1); // one end, whatever came before it
        QCOMPARE(heard.Events, expected.Events);
        QCOMPARE(heard.Error, expected.Error);
        QCOMPARE(secured.Received.count("RETR 2"), 1);
    }

    // In the clear the Part's session stays one command after the other, even
    // with a server that says it pipelines.
    void noRetrAheadInTheClear()
    {
        TScriptedPeer peer;
        peer.Send(Greeting).Expect().Send("+OK\r\nPIPELINING\r\nUSER\r\n.\r\n");
        peer.Expect().SendLine("+OK").Expect().SendLine("+OK");
        peer.Expect().Send("+OK\r\nun\r\n.\r\n").Expect().SendLine("+OK bye").Close();
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.SetSecurity(pop3SecAuto);
        c.SetUserName("marie");
        c.SetPassWord("s3cret");
        QCOMPARE(r.Wait([&] { c.Open(); }), 0);
        c.SetMsgNum(1);
        c.SetRetrAhead(2);
        QCOMPARE(r.Wait([&] { c.Retr(); }), 0);
        QCOMPARE(r.Wait([&] { c.Quit(); }), 0);
        QCOMPARE(peer.Received, (QList<QByteArray>{"CAPA", "USER marie", "PASS s3cret", "RETR 1", "QUIT"}));
    }

    void wrongPasswordOverTls()
    {
        if (!Skip.isEmpty())
            QSKIP(qPrintable(Skip));
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        Account(c, Server.Port(), pop3SecStls, "faux");
        QCOMPARE(r.Wait([&] { c.Open(); }), 500);
        QVERIFY(c.Secured());
        QVERIFY(QString::fromStdString(c.ErrorMessage()).startsWith("-ERR"));
        QCOMPARE(r.Wait([&] { c.Quit(); }), 0);
    }

    // What a plain server says to CAPA, and what the client does with it.
    void scriptedServers_data()
    {
        QTest::addColumn<QByteArray>("script"); // after the client's CAPA
        QTest::addColumn<int>("security");
        QTest::addColumn<int>("error");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<bool>("close"); // the server hangs up after the script
        QTest::newRow("no CAPA: the plain session goes on")
            << QByteArray("-ERR unknown command\r\n") << int(pop3SecAuto) << 0 << QList<QByteArray>{"CAPA"} << false;
        QTest::newRow("no STLS: the plain session goes on")
            << QByteArray("+OK\r\nUSER\r\nTOP\r\n.\r\n") << int(pop3SecAuto) << 0 << QList<QByteArray>{"CAPA"} << false;
        QTest::newRow("no STLS where it is required")
            << QByteArray("+OK\r\nUSER\r\n.\r\n") << int(pop3SecStls) << int(SocketError::TlsNotOffered)
            << QList<QByteArray>{"CAPA"} << false;
        QTest::newRow("STLS offered, then refused")
            << QByteArray("+OK\r\nSTLS\r\n.\r\n-ERR not now\r\n") << int(pop3SecAuto) << int(SocketError::TlsRefused)
            << QList<QByteArray>{"CAPA", "STLS"} << false;
        QTest::newRow("garbage instead of a handshake")
            << QByteArray("+OK\r\nSTLS\r\n.\r\n+OK go\r\n") + QByteArray(500, '\x16') << int(pop3SecAuto)
            << int(SocketError::TlsFailed) << QList<QByteArray>{"CAPA", "STLS"} << false;
        QTest::newRow("cut in the handshake")
            << QByteArray("+OK\r\nSTLS\r\n.\r\n+OK go\r\n") << int(pop3SecAuto) << int(SocketError::TlsFailed)
            << QList<QByteArray>{"CAPA", "STLS"} << true;
    }

    void scriptedServers()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, security);
        QFETCH(int, error);
        QFETCH(QList<QByteArray>, received);
        QFETCH(bool, close);
        TScriptedPeer peer;
        // Each reply waits for the command it answers.
        peer.Send(Greeting).Expect();
        const qsizetype stls = script.indexOf("-ERR not now");
        const qsizetype go = script.indexOf("+OK go");
        const qsizetype split = stls >= 0 ? stls : go;
        if (split >= 0)
            peer.Send(script.left(split)).Expect().Send(script.mid(split));
        else
            peer.Send(script);
        if (close)
            peer.Close();
        TPop3Cli c;
        TRun r;
        r.Attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.SetSecurity(TPop3Security(security));
        c.SetUserName("marie");
        c.SetPassWord("s3cret");
        QCOMPARE(r.Wait([&] { c.Connect(); }), error);
        Pump(100);
        QCOMPARE(peer.Received, received);
        QCOMPARE(r.Done.size(), std::size_t(1));
        QCOMPARE(c.State(), csReady);
        QCOMPARE(c.Connected(), error == 0);
        if (error != 0)
            QVERIFY(
                QString::fromLatin1(c.ErrorMessage().c_str()).contains("(Winsock error #" + QString::number(error)));
    }
};

QTEST_MAIN(TestPop3Tls)
#include "test_pop3_tls.moc"
