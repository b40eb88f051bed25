// The purge and the remote consultation window secure their POP3 session as the
// fetch does: against the tests' own Dovecot with ssl = required (its plain port
// stands for 110, its POP3S port for 995), and against a scripted peer on the
// stand-in for 110 that offers no STLS, which keeps the plain session.
#include "DovecotServer.h"
#include "RecordingView.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"
#include "TestText.h"

#include "mail/Pop3Security.h"
#include "mail/Purge.h"
#include "mailwindow/TTelnet.h"
#include "platform/CertificateTrust.h"
#include "platform/CodePage.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

namespace {

// True only when one entry equals Text in full; part of an entry does not count, and an empty list
// gives false.
bool Contains(const std::vector<std::string>& Texts, const std::string& Text)
{
    return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
}

} // namespace

// Runs the purge and the remote window over STLS, over POP3S and in plain. Test servers listen on
// ports of their own, so each test first declares which ports stand in for 110 and 995; that
// choice decides how the session is secured, and cleanup() takes it back. The certificates and the
// server are shared by the class, and FDir, declared first, is destroyed after them.
class TestPurgeTls : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    TTestCertificates FCerts;
    TDovecotServer FServer;
    // Set only once the server has started. Tests that need Dovecot skip without it, while the
    // port rules and the scripted peer run for any user.
    bool FDovecot = false;

    TAccount AccountFor(int Port, const std::string& User, const std::string& Password)
    {
        TAccount account;
        // The host is given by name because the certificate is checked against it; the test with
        // the scripted plain peer replaces it with the numeric address.
        account.PopServer = "localhost";
        account.PopPort = Port;
        account.PopUser = User;
        account.PopPassword = Password;
        account.KeepPassword = "Y";
        account.PopTimeout = 10;
        return account;
    }

    void AddMessages(int Count)
    {
        // Clearing first makes Count the exact number of messages in the maildir, which the
        // callers then compare with.
        FServer.ClearMaildir("marie");
        for (int i = 0; i < Count; ++i)
            QVERIFY(FServer.AddMessage("marie", QString("%1.tls.host").arg(i),
                                       "From: a@example.org\r\nSubject: chiffre " + QByteArray::number(i) +
                                           "\r\n\r\nbonjour\r\n"));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(FCerts.Make(FDir.path(), error), qPrintable(error));
        // The authority has to be known before the first session; otherwise the purges over TLS
        // would stop at a certificate question.
        QVERIFY(AddTrustedAuthorities(FCerts.Authority.toStdString()));
        // Keeps accepted certificates in the temporary directory, so the run neither reads nor
        // changes those of a real user.
        SetKeptCertificatesPath(FromQt(FDir.filePath("Tobrelo.tls")));
        // Returns instead of skipping: a skip here would also drop the tests that do not need
        // Dovecot.
        if (::geteuid() != 0)
            return;
        const TDovecotTls tls{FCerts.Server, FCerts.ServerKey, true};
        QVERIFY2(FServer.Start(FDir.path(), {{"marie", "s3cret"}}, error, &tls), qPrintable(error));
        FDovecot = true;
    }
    void cleanup() { StandInForStandardPorts(0, 0); }

    void portDecidesTheSecurity_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("security");
        QTest::newRow("995") << 995 << int(pop3SecImplicit);
        QTest::newRow("110") << 110 << int(pop3SecAuto);
        QTest::newRow("other port") << 2110 << int(pop3SecPlain);
        QTest::newRow("stand-in for 110") << 4110 << int(pop3SecAuto);
        QTest::newRow("stand-in for 995") << 4995 << int(pop3SecImplicit);
    }
    void portDecidesTheSecurity()
    {
        QFETCH(int, port);
        QFETCH(int, security);
        StandInForStandardPorts(4110, 4995);
        QCOMPARE(int(Pop3PortSecurity(port)), security);
    }

    // Three messages deleted over a secured session; the password never crosses a
    // plain one (Dovecot with ssl = required refuses it there).
    void purgesOverTls_data()
    {
        QTest::addColumn<bool>("implicit");
        QTest::newRow("STLS") << false;
        QTest::newRow("POP3S") << true;
    }
    void purgesOverTls()
    {
        if (!FDovecot)
            QSKIP("Dovecot needs root");
        QFETCH(bool, implicit);
        // Both ports are declared for both rows; the port put in the account then picks the way
        // in. The plain port counts as 110 and leads to STLS, the other counts as 995 and starts
        // with TLS.
        StandInForStandardPorts(FServer.Port(), FServer.TlsPort());
        AddMessages(3);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TRecordingView view;
        TTransferSlot transfers;
        TPurger purger(view, transfers, [] { return std::string(); });
        purger.Purger(AccountFor(implicit ? FServer.TlsPort() : FServer.Port(), "marie", "s3cret"));

        QCOMPARE(purger.Deleted, 3);
        QCOMPARE(FServer.Messages("marie").size(), 0);
        QVERIFY(Contains(view.Status, SecuredSessionText));
        // The literal is split because a hexadecimal escape takes in every hex digit that follows:
        // written in one piece, \xE9 would swallow the "c" and, further on, the "e".
        QVERIFY(view.Logged("TLS : connexion s\xE9"
                            "curis\xE9"
                            "e"));
        // back() on an empty vector is undefined, so this check has to come first.
        QVERIFY(!prompts.Messages().empty());
        QCOMPARE(prompts.Messages().back(), PurgeResultText(3));
        // The test's authority vouches for the server: no certificate question.
        for (const auto& shown : prompts.Log)
            QVERIFY(shown.Kind != "choose");
    }

    // A certificate for another host: the question is asked; refused, nothing of the
    // login goes out and every message stays on the server.
    void refusedCertificateDeletesNothing()
    {
        if (!FDovecot)
            QSKIP("Dovecot needs root");
        QTemporaryDir dir;
        // A server of its own, with its own directory, so the one shared by the class keeps its
        // certificate and its messages.
        TDovecotServer other;
        QString error;
        // Made for another host name, so it does not match "localhost" even though its server is
        // reached there.
        const TDovecotTls tls{FCerts.OtherHost, FCerts.OtherHostKey, true};
        QVERIFY2(other.Start(dir.path(), {{"marie", "s3cret"}}, error, &tls), qPrintable(error));
        QVERIFY(other.AddMessage("marie", "1.tls.host", "From: a@example.org\r\nSubject: x\r\n\r\nbonjour\r\n"));
        StandInForStandardPorts(other.Port(), other.TlsPort());
        TScriptedPrompts prompts;
        prompts.ChoiceAnswers = {0}; // "Refuser"
        TRecordingView view;
        TTransferSlot transfers;
        TPurger purger(view, transfers, [] { return std::string(); });
        purger.Purger(AccountFor(other.TlsPort(), "marie", "s3cret"));

        QCOMPARE(purger.Deleted, 0);
        QCOMPARE(other.Messages("marie").size(), 1);
        // The refusal comes before the login: not even the user name is logged as sent.
        QVERIFY(!view.Logged("USER"));
        QVERIFY(!Contains(view.Status, SecuredSessionText));
        const auto choices = std::count_if(prompts.Log.begin(), prompts.Log.end(),
                                           [](const auto& shown) { return shown.Kind == "choose"; });
        // Exactly one question: the refusal is final and is not followed by a second attempt that
        // asks again.
        QCOMPARE(choices, 1);
        QVERIFY(!prompts.Messages().empty());
        QVERIFY2(prompts.Messages().back().find("aucun message effac\xE9") != std::string::npos,
                 prompts.Messages().back().c_str());
    }

    // The remote window on the stand-in for 110: STLS before the login, then the listing.
    void remoteWindowListsOverStls()
    {
        if (!FDovecot)
            QSKIP("Dovecot needs root");
        StandInForStandardPorts(FServer.Port(), FServer.TlsPort());
        AddMessages(2);
        TScriptedPrompts prompts;
        TTelnet telnet;
        // The window is used directly here, without TMail, so the test hands it the host, login
        // and port itself.
        telnet.Init("localhost", "marie", "s3cret", FServer.Port());
        telnet.SetTimeout(10);
        telnet.show();
        telnet.SpeedButton1->click();
        // Checked with no wait, so the click on connect must return only after the login is done.
        QVERIFY(telnet.SessionOpen());
        telnet.SpeedButton6->click();
        QTRY_VERIFY(telnet.Memo1->toPlainText().contains(QStringLiteral("\n2\t")));
        const QString log = telnet.Memo1->toPlainText();
        // The expected text is in code page bytes and the log is a QString, hence the conversion
        // before the search.
        QVERIFY2(log.contains(ToQt("TLS : connexion s\xE9"
                                   "curis\xE9"
                                   "e")),
                 qPrintable(log));
        // STLS has to precede USER, since a login sent earlier would cross the connection in
        // clear.
        QVERIFY(log.indexOf(QStringLiteral("STLS")) < log.indexOf(QStringLiteral("USER marie")));
        QVERIFY(!log.contains(QStringLiteral("s3cret")));
        telnet.SpeedButton5->click();
        // Listing and disconnecting delete nothing, so both messages are still there.
        QCOMPARE(FServer.Messages("marie").size(), 2);
    }

    // A server on the stand-in for 110 that offers no STLS: CAPA is asked, then the
    // purge goes on over the plain session it had, as before.
    void noStlsOfferedKeepsThePlainSession()
    {
        TScriptedPeer peer;
        // Each Expect() stands for one client line, and the send after it is the reply. The first
        // reply lists USER and UIDL without STLS and ends with a lone dot.
        peer.SendLine("+OK ready").Expect().Send("+OK\r\nUSER\r\nUIDL\r\n.\r\n");
        peer.Expect().SendLine("+OK").Expect().SendLine("+OK logged in");
        // The reply to LIST announces one message of 100 bytes, so a single DELE is expected next.
        peer.Expect().Send("+OK 1 messages\r\n1 100\r\n.\r\n");
        peer.Expect().SendLine("+OK message deleted").Expect().SendLine("+OK bye").Close();
        StandInForStandardPorts(peer.Port(), 0);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TRecordingView view;
        TTransferSlot transfers;
        TPurger purger(view, transfers, [] { return std::string(); });
        TAccount account = AccountFor(peer.Port(), "bob", "secret");
        account.PopServer = "127.0.0.1";
        purger.Purger(account);

        // The full exchange in order. No STLS is tried after CAPA, and USER follows on the same
        // connection. The password appears because the peer records the raw lines, not the masked
        // log.
        QCOMPARE(peer.Received, QL({"CAPA", "USER bob", "PASS secret", "LIST", "DELE 1", "QUIT"}));
        QCOMPARE(purger.Deleted, 1);
        QVERIFY(!Contains(view.Status, SecuredSessionText));
    }
};

QTEST_MAIN(TestPurgeTls)
#include "test_purge_tls.moc"
