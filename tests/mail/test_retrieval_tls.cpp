// The fetch through the mail window over TLS, against the tests' own Dovecot with
// ssl = required and a certificate made by the test: the server's plain port stands
// for 110 (STLS before the login) and its POP3S port for 995.
#include "DovecotServer.h"
#include "MailboxFixture.h"
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"

#include "mail/Retrieval.h"
#include "mailwindow/TMail.h"
#include "platform/CertificateTrust.h"
#include "platform/CodePage.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestRetrievalTls : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    TTestCertificates FCerts;
    TDovecotServer FServer;

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("Dovecot needs root");
        QString error;
        QVERIFY2(FCerts.Make(FDir.path(), error), qPrintable(error));
        QVERIFY(AddTrustedAuthorities(FCerts.Authority.toStdString()));
        SetKeptCertificatesPath(FromQt(FDir.filePath("Tobrelo.tls")));
        const TDovecotTls tls{FCerts.Server, FCerts.ServerKey, true};
        QVERIFY2(FServer.Start(FDir.path(), {{"marie", "s3cret"}}, error, &tls), qPrintable(error));
        StandInForStandardPorts(FServer.Port(), FServer.TlsPort());
    }
    void cleanupTestCase() { StandInForStandardPorts(0, 0); }

    void fetchesOverTls_data()
    {
        QTest::addColumn<bool>("implicit");
        QTest::addColumn<QString>("password");
        QTest::newRow("STLS") << false << "s3cret";
        QTest::newRow("POP3S") << true << "s3cret";
        QTest::newRow("STLS, wrong password") << false << "faux";
    }
    void fetchesOverTls()
    {
        QFETCH(bool, implicit);
        QFETCH(QString, password);
        const bool right = password == "s3cret";
        FServer.ClearMaildir("marie");
        // Bodies long enough that the next message, sent ahead, is still coming in
        // while one is stored and deleted.
        for (int i = 0; i < 3; ++i)
            QVERIFY(FServer.AddMessage("marie", QString("%1.tls.host").arg(i),
                                       "From: a@example.org\r\nSubject: chiffre " + QByteArray::number(i) +
                                           "\r\n\r\nbonjour\r\n" +
                                           QByteArray(200, char('a' + i)).append("\r\n").repeated(100 * (i + 1))));
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        QTemporaryDir work;
        frame.Mail = &mail;
        frame.Path = FromQt(work.filePath("boite.mbx"));
        mail.Account.PopServer = "localhost";
        mail.Account.PopPort = implicit ? FServer.TlsPort() : FServer.Port();
        mail.Account.PopUser = "marie";
        mail.Account.PopPassword = FromQt(password);
        mail.Account.KeepPassword = "Y";
        mail.Account.LeaveOnServer = "N";
        mail.Account.PopTimeout = 10;
        mail.Relever();
        QCOMPARE(mail.Counts.Inbox, right ? 3 : 0);
        // Each message stored once, whole, in the server's order.
        const std::vector<TLines> records = InboxRecords(mail.MailboxLines);
        QCOMPARE(records.size(), std::size_t(right ? 3 : 0));
        for (std::size_t i = 0; i < records.size(); ++i) {
            QCOMPARE(SubjectOf(records[i]), "chiffre " + std::to_string(i));
            QCOMPARE(std::count(records[i].begin(), records[i].end(), std::string(200, char('a' + i))),
                     std::ptrdiff_t(100 * (i + 1)));
        }
        QCOMPARE(FServer.Messages("marie").size(), right ? 0 : 3);
        const bool secured = std::find(frame.Status.begin(), frame.Status.end(),
                                       "Connexion s\xE9"
                                       "curis\xE9"
                                       "e") != frame.Status.end();
        QVERIFY(secured);
        if (right) {
            QVERIFY(!prompts.Messages().empty());
            QVERIFY2(prompts.Messages().front().rfind("Il y a 3 nouveaux messages", 0) == 0,
                     prompts.Messages().front().c_str());
        } else {
            QCOMPARE(prompts.Messages().size(), std::size_t(1));
            QVERIFY(prompts.Messages()[0].find("faux") == std::string::npos);
        }
        // No certificate question: the test's authority vouches for the server.
        for (const auto& shown : prompts.Log)
            QVERIFY(shown.Kind != "choose");
    }
};

QTEST_MAIN(TestRetrievalTls)
#include "test_retrieval_tls.moc"
