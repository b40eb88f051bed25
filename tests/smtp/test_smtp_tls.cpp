// Secured SMTP sessions against aiosmtpd with TLS on loopback (STARTTLS and TLS
// from the connect, with an authenticator), with certificates made by the test;
// and the bad servers: a scripted peer with STARTTLS refused, garbage instead of a
// handshake, a session cut in the middle of it; a server that refuses the AUTH
// mechanisms it offered.
#include "RequestRecorder.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "SmtpPeer.h"
#include "TestCertificates.h"
#include "TestWait.h"
#include "TlsSmtpd.h"
#include "platform/CertificateTrust.h"
#include "smtp/SmtpCli.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

using TRun = TRequestRecorder<TCustomSmtpClient, TSmtpRequest>;

} // namespace

// Tests how the client secures a session, judges certificates and sends credentials, and that it
// stays usable after each kind of failure. The usual path is to start a server, attach a recorder
// to the client, fill in the account and run a whole send, then compare the client's errors and
// log with what the server received. Certificates are made once in a temporary directory, while
// recorded prompts and kept certificates are cleared before each test. Several tests end with a
// successful send from the same client, to show that a failed session leaves nothing behind.
class TestSmtpTls : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Made once in initTestCase, with its files inside Dir. Dir is declared first and is therefore
    // destroyed last.
    TTestCertificates Certs;
    // Answers the certificate questions and records them. With no answer queued, the question gets
    // its default, which is to refuse.
    TScriptedPrompts Boxes;

    // Only sets properties; nothing connects yet. The host is given as a name because the
    // certificate is checked against it. The default password is the one that the test servers
    // accept.
    void Account(TSmtpCli& C, const QString& Port, TSmtpSecurity Security, const char* Password = "s3cret")
    {
        C.SetHost("localhost");
        C.SetPort(Port.toStdString());
        C.SetSecurity(Security);
        C.SetSignOn("client.example");
        C.SetUserName("marie");
        C.SetPassWord(Password);
    }

    // A whole send; returns the error of the first request that failed.
    int Send(TSmtpCli& C, TRun& R, const std::string& Subject)
    {
        // Stops at the first request that fails, since the later ones need an open session and an
        // accepted message. 0 means that the message was sent and the session closed in order.
        if (const int e = R.Wait([&] { C.Open(); }); e != 0)
            return e;
        C.SetFromName("marie@example.org");
        C.SetRcptName({"paul@example.org"});
        C.SetHdrFrom("marie@example.org");
        C.SetHdrTo("paul@example.org");
        C.SetHdrSubject(Subject);
        C.SetMailMessage({"Bonjour,", "ce message passe par TLS."});
        if (const int e = R.Wait([&] { C.Mail(); }); e != 0)
            return e;
        return R.Wait([&] { C.Quit(); });
    }

    // Lists the subjects of the stored messages, one per line. A comparison with a single subject
    // therefore also proves that no second message arrived. An empty directory gives an empty
    // string.
    QString Subjects(const QString& Maildir)
    {
        QProcess p;
        p.start("/usr/bin/python3", {"-c",
                                     "import email,pathlib,sys\n"
                                     "for f in sorted(pathlib.Path(sys.argv[1],'new').iterdir()):\n"
                                     "    print(email.message_from_bytes(f.read_bytes())['Subject'])\n",
                                     Maildir});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QString error;
        QVERIFY2(Certs.Make(Dir.path(), error), qPrintable(error));
        // Points the store of accepted certificates into the temporary directory, so that the
        // tests neither read nor change the user's own.
        SetKeptCertificatesPath((Dir.path() + "/Tobrelo.tls").toStdString());
    }

    // Qt Test calls this before each test and each table row. A certificate accepted for good in
    // one test would otherwise suppress the question in the next.
    void init()
    {
        Boxes.Clear();
        QFile::remove(Dir.path() + "/Tobrelo.tls");
    }

    void startTlsAndAuthPlain()
    {
        // Has to come before the session opens. With the authority known, the server's certificate
        // passes without a question.
        QVERIFY(AddTrustedAuthorities(Certs.Authority.toStdString()));
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, server.Port, smtpSecStartTls);
        QCOMPARE(Send(c, r, "Par STARTTLS"), 0);
        QCOMPARE(c.AuthMechanism(), std::string("PLAIN"));
        QCOMPARE(Subjects(server.Maildir), QStringLiteral("Par STARTTLS"));
        // The server records each attempt with its mechanism and user name; a single line means
        // that the client logged in once, without a retry.
        QCOMPARE(server.Attempts(), QByteArray("PLAIN marie\n"));
        // The session log shows the TLS step and never the credentials.
        const QString log = r.Display.join('\n');
        QVERIFY(log.contains("> STARTTLS"));
        QVERIFY(log.contains("TLS : connexion s"));
        QVERIFY(log.contains("> AUTH PLAIN ********"));
        // The credentials are searched for both in clear and as the base64 that AUTH PLAIN sends.
        // The length 13 is given because the string holds zero bytes: 1 + 5 for the user name and
        // 1 + 6 for the password. Without it the array would be empty.
        QVERIFY(!log.contains("s3cret") && !log.contains(QByteArray("\0marie\0s3cret", 13).toBase64()));
        // EHLO is asked again once secured.
        QCOMPARE(log.count("> EHLO client.example"), 2);
        QCOMPARE(Boxes.Log.size(), std::size_t(0)); // a trusted certificate asks nothing
    }

    void wrongPasswordIsRefused()
    {
        AddTrustedAuthorities(Certs.Authority.toStdString());
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, server.Port, smtpSecStartTls, "faux");
        // The server's code for failed authentication becomes the error of the whole Open request.
        QCOMPARE(r.Wait([&] { c.Open(); }), 535);
        QVERIFY(QString::fromStdString(c.ErrorMessage()).startsWith("535"));
        QVERIFY(!r.Display.join('\n').contains("faux"));
        // The component is reusable afterwards.
        c.SetPassWord("s3cret");
        // The result is ignored: this only clears away the old session, so that the send below can
        // open a new one.
        r.Wait([&] {
            c.Abort();
            c.Quit();
        });
        QCOMPARE(Send(c, r, "Second essai"), 0);
    }

    // A server that offers AUTH mechanisms and then refuses each: the session ends
    // with the server's refusal, the password went only through TLS, and the
    // component sends the next message elsewhere.
    void offeredMechanismsRefused()
    {
        AddTrustedAuthorities(Certs.Authority.toStdString());
        QProcess refusing;
        // A separate script plays this server, as it has to announce mechanisms and then turn them
        // down. It is given the same certificate and key as the other servers.
        refusing.start("/usr/bin/python3",
                       {qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/tests/smtp/refusing_auth_smtpd.py", Certs.Server,
                        Certs.ServerKey});
        QVERIFY(refusing.waitForStarted(10000));
        // The line may come in more than one piece.
        while (!refusing.canReadLine())
            QVERIFY(refusing.waitForReadyRead(20000));
        // The line is the word "ready" and then the port. value() gives an empty array for a
        // missing field, so a short line fails the comparison instead of ending the program.
        const QList<QByteArray> ready = refusing.readLine().trimmed().split(' ');
        QCOMPARE(ready.value(0), QByteArray("ready"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, QString::fromLatin1(ready.value(1)), smtpSecStartTls);
        const int opened = r.Wait([&] { c.Open(); });
        // The server's last refusal has to reach the caller as it is. If the code differs, the
        // whole session log is shown.
        QVERIFY2(opened == 504, qPrintable(r.Display.join('\n')));
        QVERIFY(QString::fromStdString(c.ErrorMessage()).startsWith("504"));
        const QString log = r.Display.join('\n');
        // A missing text gives position -1, which would come before anything, so the first
        // condition makes sure that the TLS step is there at all.
        QVERIFY(log.indexOf("TLS : connexion s") >= 0 && log.indexOf("TLS : connexion s") < log.indexOf("> AUTH"));
        QVERIFY(!log.contains("s3cret"));
        refusing.closeWriteChannel();
        refusing.waitForFinished(5000);

        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", "after-refusal"));
        r.Wait([&] {
            c.Abort();
            c.Quit();
        });
        // Called again because the new server listens on another port; the client object itself is
        // the one that was refused.
        Account(c, server.Port, smtpSecStartTls);
        QCOMPARE(Send(c, r, "Apres un refus"), 0);
        QCOMPARE(Subjects(server.Maildir), QString("Apres un refus"));
    }

    void implicitTls()
    {
        AddTrustedAuthorities(Certs.Authority.toStdString());
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "implicit"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, server.Port, smtpSecImplicit);
        QCOMPARE(Send(c, r, "Par SMTPS"), 0);
        // TLS starts with the connection here, so asking for STARTTLS as well would be wrong.
        QVERIFY(!r.Display.join('\n').contains("STARTTLS"));
        QCOMPARE(Subjects(server.Maildir), QStringLiteral("Par SMTPS"));
    }

    // When STARTTLS is required but not offered, the client must give up and not go on in clear
    // text. No login attempt may reach the server, because the password would be readable on the
    // way.
    void noStartTlsOfferedSendsNothing()
    {
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "plain"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, server.Port, smtpSecStartTls);
        // Not a server reply code but one of the client's own errors, as the server refused
        // nothing.
        QCOMPARE(r.Wait([&] { c.Open(); }), int(SocketError::TlsNotOffered));
        QVERIFY(!c.Connected());
        QCOMPARE(server.Attempts(), QByteArray());
        QVERIFY(QString::fromLatin1(c.ErrorMessage().c_str()).contains("ne propose pas"));
    }

    // An untrusted certificate: "Refuser" sends nothing, "Accepter cette fois" works
    // once, "Toujours accepter" is kept in an owner-only file and asks no more.
    void untrustedCertificate()
    {
        // One server serves all three stages below, and their order matters: the kept file must
        // still be absent after refusing and after accepting once, and only the last stage creates
        // it.
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.SelfSigned, Certs.SelfSignedKey, "starttls"));
        {
            TSmtpCli c;
            TRun r;
            r.Attach(c);
            Account(c, server.Port, smtpSecStartTls);
            QCOMPARE(r.Wait([&] { c.Open(); }), int(SocketError::CertificateRefused)); // the default answer
            QCOMPARE(Boxes.Log.size(), std::size_t(1));
            QCOMPARE(Boxes.Log[0].Kind, std::string("choose"));
            QVERIFY(Boxes.Log[0].Text.find("localhost") != std::string::npos);
            QVERIFY(Boxes.Log[0].Text.find("SHA-256") != std::string::npos);
            // The certificate is judged before any login, so a refusal keeps the user name and
            // password from the server.
            QCOMPARE(server.Attempts(), QByteArray());
            QVERIFY(!QFile::exists(Dir.path() + "/Tobrelo.tls"));
        }
        {
            Boxes.Clear();
            // The one queued answer is enough for a whole send, as the question comes once per
            // session.
            Boxes.ChoiceAnswers = {int(TCertificateAnswer::AcceptOnce)};
            TSmtpCli c;
            TRun r;
            r.Attach(c);
            Account(c, server.Port, smtpSecStartTls);
            QCOMPARE(Send(c, r, "Une fois"), 0);
            QCOMPARE(Boxes.Log.size(), std::size_t(1));
            QVERIFY(!QFile::exists(Dir.path() + "/Tobrelo.tls"));
        }
        // In round 0 the question is asked and the answer stored, so one prompt is logged. In
        // round 1 the certificate is found in the file and the count is 0; the queued answer stays
        // unused.
        for (int round = 0; round < 2; ++round) {
            Boxes.Clear();
            Boxes.ChoiceAnswers = {int(TCertificateAnswer::AcceptAlways)};
            TSmtpCli c; // a new component, as after a restart
            TRun r;
            r.Attach(c);
            Account(c, server.Port, smtpSecStartTls);
            QCOMPARE(Send(c, r, "Toujours " + std::to_string(round)), 0);
            QCOMPARE(Boxes.Log.size(), std::size_t(round == 0 ? 1 : 0));
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(Dir.path() + "/Tobrelo.tls").constData(), &st), 0);
        // The mask leaves just the permission bits, which must allow reading and writing by the
        // owner and nothing to others.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // The authority is trusted here, so what is left to object to is the host name. The question
    // must say so, and the default answer refuses.
    void certificateForAnotherHost()
    {
        AddTrustedAuthorities(Certs.Authority.toStdString());
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.OtherHost, Certs.OtherHostKey, "implicit"));
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, server.Port, smtpSecImplicit);
        QCOMPARE(r.Wait([&] { c.Open(); }), int(SocketError::CertificateRefused));
        QCOMPARE(Boxes.Log.size(), std::size_t(1));
        QVERIFY(Boxes.Log[0].Text.find("autre nom") != std::string::npos);
    }

    // Bad servers: the answer to STARTTLS, then what comes instead of a handshake.
    void badServers_data()
    {
        // What the peer sends once it has read STARTTLS, whether it then closes the connection,
        // and the error that Open must report.
        QTest::addColumn<QByteArray>("afterStartTls");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("error");
        // A refusal in the server's reply has its own error. The other rows agree to STARTTLS and
        // fail afterwards, so they give TlsFailed.
        QTest::newRow("refused") << QByteArray("454 TLS not available\r\n") << false << int(SocketError::TlsRefused);
        QTest::newRow("garbage instead of a handshake")
            << QByteArray("220 go ahead\r\n") + QByteArray(300, 'x') << false << int(SocketError::TlsFailed);
        QTest::newRow("cut in the handshake") << QByteArray("220 go ahead\r\n") << true << int(SocketError::TlsFailed);
        // The extra line arrives unencrypted behind the go-ahead. Were it kept, it would be read
        // after the handshake as if it had come through TLS, so the session must fail.
        QTest::newRow("clear text behind the go-ahead")
            << QByteArray("220 go ahead\r\n250 injected\r\n") << false << int(SocketError::TlsFailed);
    }

    void badServers()
    {
        QFETCH(QByteArray, afterStartTls);
        QFETCH(bool, close);
        QFETCH(int, error);
        TScriptedPeer peer;
        // The script follows the session: greeting, wait for EHLO, capabilities, wait for
        // STARTTLS, then the row's answer. AUTH is offered before TLS on purpose, to check that
        // the client does not use it in clear.
        peer.SendLine("220 hello")
            .Expect()
            .Send("250-hi\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n")
            .Expect()
            .Send(afterStartTls);
        if (close)
            peer.Close();
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.SetSecurity(smtpSecStartTls);
        c.SetUserName("marie");
        c.SetPassWord("s3cret");
        QCOMPARE(r.Wait([&] { c.Open(); }), error);
        // Leaves time for anything the client might still send, so that the exact comparison of
        // received lines would catch it.
        Pump(100);
        // No sign-on name was set on this client, so EHLO carries the name of the local host.
        QCOMPARE(peer.Received, (QList<QByteArray>{"EHLO " + QByteArray::fromStdString(LocalHostName()), "STARTTLS"}));
        QVERIFY(!c.Connected());
        QCOMPARE(c.State(), smtpReady);
        // The failure is reported once, even where several things go wrong together, such as a
        // broken handshake and a closed connection.
        QCOMPARE(r.Done.size(), std::size_t(1));
        // Looks at the raw bytes as well, as part of a line without its end would not show among
        // the received lines.
        QVERIFY(!peer.Bytes.contains("s3cret") && !peer.Bytes.contains("AUTH"));
        // The same component then sends to a sound server.
        AddTrustedAuthorities(Certs.Authority.toStdString());
        TTlsSmtpd server;
        // The row's name is passed on to tell the servers of the rows apart: all of them start
        // under the same directory, and the check below expects a single message.
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", QTest::currentDataTag()));
        Account(c, server.Port, smtpSecStartTls);
        QCOMPARE(Send(c, r, "Apres un mauvais serveur"), 0);
        QCOMPARE(Subjects(server.Maildir), QString("Apres un mauvais serveur"));
    }

    // TLS from the connect: the mechanism offered decides how the account's user
    // name and password go (PLAIN, else LOGIN, else none), always before MAIL FROM
    // and never into the session log.
    void authenticationMechanisms_data()
    {
        // The mechanisms that the server announces, and the commands that must follow EHLO, in
        // order.
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QList<QByteArray>>("sent");
        // LOGIN sends user name and password as two separate base64 lines, whereas PLAIN packs
        // both into one, each behind a zero byte.
        const QByteArray user = QByteArray("marie").toBase64(), password = QByteArray("s3cret").toBase64();
        const QByteArray plain = QByteArray("\0marie\0s3cret", 13).toBase64();
        const QByteArray mail = "MAIL FROM:<marie@example.org>";
        QTest::newRow("PLAIN and LOGIN") << QByteArray("PLAIN LOGIN") << QList<QByteArray>{"AUTH PLAIN " + plain, mail};
        QTest::newRow("LOGIN") << QByteArray("LOGIN") << QList<QByteArray>{"AUTH LOGIN", user, password, mail};
        // With no mechanism in common the client sends the mail without logging in; it does not
        // fail.
        QTest::newRow("none we speak") << QByteArray("CRAM-MD5") << QList<QByteArray>{mail};
    }
    void authenticationMechanisms()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QList<QByteArray>, sent);
        AddTrustedAuthorities(Certs.Authority.toStdString());
        TSmtpPeer peer;
        QVERIFY(peer.UseTls(Certs.Server, Certs.ServerKey));
        peer.Replies["EHLO"] = {"250-peer\r\n250 AUTH " + offered + "\r\n"};
        // PLAIN is done in one step, so the peer accepts at once. For LOGIN the 334 asks for the
        // next line. In the last row this reply stays unused, as no AUTH is sent.
        peer.Replies["AUTH"] = {offered.startsWith("PLAIN") ? "235 ok\r\n" : "334 VXNlcm5hbWU6\r\n"};
        // In a LOGIN exchange the user name and the password come as bare base64 lines without a
        // command word. The peer's replies are therefore keyed by how those lines begin, in
        // capitals.
        peer.Replies["BWFY"] = {"334 UGFzc3dvcmQ6\r\n"};
        peer.Replies["CZNJ"] = {"235 ok\r\n"};
        TSmtpCli c;
        TRun r;
        r.Attach(c);
        Account(c, QString::fromStdString(peer.PortText()), smtpSecImplicit);
        QCOMPARE(Send(c, r, "Mecanismes"), 0);
        // Entry 0 is the EHLO, sent just once because TLS was there from the start. Each expected
        // list ends with MAIL FROM, so the comparison also proves that the login came first.
        const QList<QByteArray> afterEhlo = peer.Commands.mid(1, sent.size());
        QCOMPARE(afterEhlo, sent);
        const QString log = r.Display.join('\n');
        // The base64 form is checked too, since that is how LOGIN puts the password on the wire;
        // the next check does the same for PLAIN.
        QVERIFY(!log.contains("s3cret") && !log.contains(QString::fromLatin1(QByteArray("s3cret").toBase64())));
        QVERIFY(!log.contains(QString::fromLatin1(QByteArray("\0marie\0s3cret", 13).toBase64())));
    }
};

// Provides main with a Qt application, needed by the sockets and processes used above.
QTEST_MAIN(TestSmtpTls)
#include "test_smtp_tls.moc"
