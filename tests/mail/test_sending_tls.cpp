// The sending driver on secured sessions: a plain session on a port of its own
// that the server answers 530 at MAIL FROM is sent again with EHLO, STARTTLS and
// AUTH against aiosmtpd with TLS (the message read back by Python's email
// package), the password asked when not kept; a server without STARTTLS gets no
// credential; certificates that are expired or for another host are refused. An
// acknowledgment answered 530 is sent again the same way.
#include "RecordingView.h"
#include "SmtpPeer.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"
#include "TlsSmtpd.h"
#include "mail/Sending.h"
#include "platform/CertificateTrust.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

std::string Joined(const TRecordingView& View)
{
    std::string all;
    for (const auto& line : View.Log)
        all += line + "\n";
    return all;
}

TComposedMessage Message(const std::string& Subject)
{
    TComposedMessage m;
    m.To = "paul@example.org";
    m.Subject = Subject;
    m.TextLines = {"Bonjour Paul,", "le message passe par TLS."};
    m.WireLines = m.TextLines;
    return m;
}

TAccount AccountOn(const QString& Port, const std::string& Host = "127.0.0.1")
{
    TAccount a;
    a.DisplayName = "Marie";
    a.EmailAddress = "marie@example.org";
    a.SmtpServer = Host;
    a.SmtpPort = Port.toInt();
    a.SmtpTimeout = 10;
    a.PopUser = "marie";
    return a;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Part)
{
    for (const auto& line : Lines)
        if (line.find(Part) != std::string::npos)
            return true;
    return false;
}

// Goes silent once the client has asked STARTTLS: its handshake is never answered.
class TStallingPeer : public TSmtpPeer {
public:
    bool Stalled = false;

protected:
    void OnLine(const QByteArray& Line) override
    {
        if (Stalled)
            return;
        TSmtpPeer::OnLine(Line);
        Stalled = Line == "STARTTLS";
    }
};

} // namespace

class TestSendingTls : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TTestCertificates Certs;
    QString Expired, ExpiredKey;

    struct Rig {
        TRecordingView view;
        TTransferSlot slot;
        TSendingDriver driver{view, slot};
        TScriptedPrompts prompts;
        int asked = 0;
        Rig(const std::string& Typed)
        {
            driver.Wait.WaitLimit = 10000;
            driver.AskPassword = [this, Typed] {
                ++asked;
                return Typed;
            };
        }
    };

    // A certificate for localhost signed by the test's authority, valid in 2020 only.
    bool MakeExpired(QString& Error)
    {
        const QString d = Dir.path();
        QFile(d + "/index.txt").open(QIODevice::WriteOnly);
        QFile serial(d + "/serial");
        serial.open(QIODevice::WriteOnly);
        serial.write("1000\n");
        serial.close();
        QFile config(d + "/ca.cnf");
        config.open(QIODevice::WriteOnly);
        config.write("[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                     "default_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n");
        config.close();
        QProcess p;
        p.setWorkingDirectory(d);
        p.start("openssl", {"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                            "localhost.csr", "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate",
                            "20200201000000Z", "-extfile", "localhost.ext", "-notext"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            Error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        Expired = d + "/expired.pem";
        ExpiredKey = d + "/localhost.key";
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QString error;
        QVERIFY2(Certs.Make(Dir.path(), error), qPrintable(error));
        QVERIFY2(MakeExpired(error), qPrintable(error));
        SetKeptCertificatesPath((Dir.path() + "/Tobrelo.tls").toStdString());
        QVERIFY(AddTrustedAuthorities(Certs.Authority.toStdString()));
    }

    // HELO, 530 at MAIL FROM, then the same message again over EHLO, STARTTLS and
    // AUTH with the password the user types; read back by Python's email package.
    void refusedPlainSessionIsSentAgainSecured()
    {
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", "retry"));
        Rig rig("s3cret");
        const TSendResult r = rig.driver.Envoyer(Message("Nouvel envoi TLS"), AccountOn(server.Port));
        QVERIFY2(r.Sent, Joined(rig.view).c_str());
        QCOMPARE(rig.asked, 1);
        QCOMPARE(server.Attempts(), QByteArray("PLAIN marie\n"));
        const std::string log = Joined(rig.view);
        const std::size_t helo = log.find("> HELO Marie"), refused = log.find("< 530");
        const std::size_t ehlo = log.find("> EHLO Marie"), tls = log.find("> STARTTLS");
        const std::size_t auth = log.find("> AUTH PLAIN ********");
        QVERIFY(helo < refused && refused < ehlo && ehlo < tls && tls < auth && auth != std::string::npos);
        QVERIFY(log.find("s3cret") == std::string::npos);
        QVERIFY(Contains(rig.view.Status, "Connexion s\xE9"
                                          "curis\xE9"
                                          "e"));
        const QJsonObject got = server.Message("Nouvel envoi TLS");
        QCOMPARE(got["headers"].toObject()["From"].toString(), QStringLiteral("marie@example.org"));
        QCOMPARE(got["text"].toArray().first().toString(), QStringLiteral("Bonjour Paul,"));
        QVERIFY(got["defects"].toArray().isEmpty());
        // The driver's client goes back to the plain session for the next send.
        QCOMPARE(rig.driver.SmtpCli1.EffectiveSecurity(), smtpSecPlain);
    }

    // An acknowledgment answered 530 is sent again secured and authenticated, as a
    // message is, and its client goes back to the plain session afterwards.
    void refusedPlainAcknowledgmentIsSentAgainSecured()
    {
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", "ack-retry"));
        Rig rig("s3cret");
        TAccount account = AccountOn(server.Port);
        account.AckText = "Bien recu.";
        const TAckResult r = rig.driver.Accuser(
            {"From: Paul <paul@example.org>", "Subject: Rapport annuel", "", "Le rapport."}, account);
        QVERIFY2(r.Sent, Joined(rig.view).c_str());
        QCOMPARE(rig.asked, 1);
        QCOMPARE(server.Attempts(), QByteArray("PLAIN marie\n"));
        const std::string log = Joined(rig.view);
        QVERIFY(log.find("< 530") < log.find("> STARTTLS") && log.find("> AUTH PLAIN ********") != std::string::npos);
        QVERIFY(log.find("s3cret") == std::string::npos);
        const QJsonObject got = server.Message("Rapport annuel");
        QCOMPARE(got["headers"].toObject()["To"].toString(), QStringLiteral("paul@example.org"));
        QCOMPARE(got["text"].toArray().first().toString(), QStringLiteral("Bien recu."));
        QCOMPARE(rig.driver.SmtpCli2.EffectiveSecurity(), smtpSecPlain);
    }

    // A kept password is used without asking; a wrong typed one is refused with the
    // server's reply and the copy stays pending; a cancelled prompt sends nothing.
    void passwords_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QByteArray>("attempts");
        QTest::newRow("kept") << "Y"
                              << "" << true << 0 << QByteArray("PLAIN marie\n");
        QTest::newRow("wrong") << "N"
                               << "faux" << false << 1 << QByteArray("PLAIN marie\n");
        QTest::newRow("cancelled") << "N"
                                   << "" << false << 1 << QByteArray();
    }
    void passwords()
    {
        QFETCH(QString, keep);
        QFETCH(QString, typed);
        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", QTest::currentDataTag()));
        Rig rig(typed.toStdString());
        TAccount account = AccountOn(server.Port);
        account.KeepPassword = keep.toStdString();
        account.PopPassword = keep == "Y" ? "s3cret" : "";
        const TSendResult r = rig.driver.Envoyer(Message("Mot de passe"), account);
        QFETCH(bool, sent);
        QFETCH(int, asked);
        QFETCH(QByteArray, attempts);
        QCOMPARE(r.Sent, sent);
        QVERIFY(r.Store);
        QCOMPARE(rig.asked, asked);
        QCOMPARE(server.Attempts(), attempts);
        QVERIFY(Joined(rig.view).find("faux") == std::string::npos);
        if (!sent)
            QCOMPARE(rig.view.Status.back(), NotSentText());
        if (typed == "faux")
            QVERIFY(Contains(rig.view.Log, "Authentification refus\xE9"
                                           "e par le serveur : 535"));
    }

    // A certificate that fails answered "Refuser" (the default): the send ends as a
    // failed connection and the server sees no credential.
    void failingCertificates_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("reason");
        QTest::newRow("expired") << "expired"
                                 << "certificat a expir";
        QTest::newRow("another host") << "other"
                                      << "autre nom";
    }
    void failingCertificates()
    {
        QFETCH(QString, cert);
        QFETCH(QString, reason);
        TTlsSmtpd server;
        const bool expired = cert == "expired";
        QVERIFY(server.Start(Dir.path(), expired ? Expired : Certs.OtherHost, expired ? ExpiredKey : Certs.OtherHostKey,
                             "starttls", cert));
        Rig rig("s3cret");
        const TSendResult r = rig.driver.Envoyer(Message("Certificat"), AccountOn(server.Port));
        QVERIFY(!r.Sent);
        QCOMPARE(server.Attempts(), QByteArray());
        QCOMPARE(rig.prompts.Log.size(), std::size_t(1));
        QCOMPARE(rig.prompts.Log[0].Kind, std::string("choose"));
        QVERIFY(rig.prompts.Log[0].Text.find("SHA-256") != std::string::npos);
        if (!reason.isEmpty())
            QVERIFY2(rig.prompts.Log[0].Text.find(reason.toStdString()) != std::string::npos,
                     rig.prompts.Log[0].Text.c_str());
        QCOMPARE(rig.view.Status.back(), NotSentText());
        QVERIFY(!QFile::exists(Dir.path() + "/Tobrelo.tls"));
    }

    // A server that asks for authentication but offers no STARTTLS: the EHLO session
    // sends no credential, the copy stays pending; the first session's bytes are the
    // plain session's.
    void noStartTlsNoCredential()
    {
        TSmtpPeer peer;
        peer.Replies["MAIL"] = {"530 authentication required\r\n"};
        peer.Replies["EHLO"] = {"250-peer\r\n250 AUTH PLAIN LOGIN\r\n"};
        Rig rig("s3cret");
        const TSendResult r =
            rig.driver.Envoyer(Message("Sans TLS"), AccountOn(QString::fromStdString(peer.PortText())));
        QVERIFY(!r.Sent);
        QCOMPARE(peer.Commands, (QList<QByteArray>{"HELO Marie", "MAIL FROM:<marie@example.org>", "QUIT", "EHLO Marie",
                                                   "MAIL FROM:<marie@example.org>", "QUIT"}));
        QVERIFY(Contains(rig.view.Log, "530 authentication required"));
    }

    // Another refusal than 530 is not sent again.
    void otherRefusalIsNotRetried()
    {
        TSmtpPeer peer;
        peer.Replies["MAIL"] = {"550 no\r\n"};
        Rig rig("s3cret");
        const TSendResult r = rig.driver.Envoyer(Message("Refus"), AccountOn(QString::fromStdString(peer.PortText())));
        QVERIFY(!r.Sent);
        QCOMPARE(peer.Connections, 1);
        QCOMPARE(rig.asked, 0);
    }

    // A server that goes silent after its go-ahead to STARTTLS: the send ends at the
    // driver's limit with its French message, no credential sent, and the same
    // driver then sends to a sound server.
    void stalledHandshake()
    {
        TStallingPeer peer;
        peer.Replies["MAIL"] = {"530 authentication required\r\n", "250 sender ok\r\n"};
        peer.Replies["EHLO"] = {"250-peer\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n"};
        peer.Replies["STAR"] = {"220 go ahead\r\n"};
        Rig rig("s3cret");
        rig.driver.Wait.WaitLimit = 1500;
        const TSendResult r =
            rig.driver.Envoyer(Message("Bloque"), AccountOn(QString::fromStdString(peer.PortText())));
        QVERIFY(!r.Sent);
        QVERIFY(peer.Stalled);
        QVERIFY(Contains(rig.view.Log, "Le serveur ne r\xE9pond pas"));
        QCOMPARE(rig.view.Status.back(), NotSentText());
        QCOMPARE(peer.Count("AUTH"), 0);
        QVERIFY(Joined(rig.view).find("s3cret") == std::string::npos);

        TTlsSmtpd server;
        QVERIFY(server.Start(Dir.path(), Certs.Server, Certs.ServerKey, "starttls", "after-stall"));
        rig.driver.Wait.WaitLimit = 10000;
        const TSendResult next = rig.driver.Envoyer(Message("Apres le blocage"), AccountOn(server.Port));
        QVERIFY2(next.Sent, Joined(rig.view).c_str());
        QCOMPARE(server.Message("Apres le blocage")["text"].toArray().first().toString(), QStringLiteral("Bonjour Paul,"));
    }
};

QTEST_GUILESS_MAIN(TestSendingTls)
#include "test_sending_tls.moc"
