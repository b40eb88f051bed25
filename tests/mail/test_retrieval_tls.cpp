// The fetch through the mail window over TLS, against the tests' own Dovecot with
// ssl = required and a certificate made by the test: the server's plain port stands
// for 110 (STLS before the login) and its POP3S port for 995.
#include "DovecotServer.h"
#include "MailboxFixture.h"
#include "RecordingFrame.h"
#include "RecordingView.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"

#include "mail/Retrieval.h"
#include "mailwindow/TMail.h"
#include "platform/CertificateTrust.h"
#include "platform/CodePage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// An inbox that takes every message.
class TInbox final : public TRetrievalHost {
public:
    bool StoreMessage(const std::vector<std::string>& Lines) override
    {
        Stored.push_back(Lines);
        return true;
    }
    bool SaveMailbox() override { return true; }
    std::vector<std::vector<std::string>> Stored;
};

// A user who reads the certificate question for a while, then accepts once.
class TSlowAnswer final : public TPrompts {
public:
    explicit TSlowAnswer(int ThinkMs) : FThinkMs(ThinkMs) { SetPrompts(this); }
    ~TSlowAnswer() override { SetPrompts(nullptr); }
    int Asked = 0;
    std::vector<std::string> Shown;

    int Choose(const std::string&, TMsgDlgType, const std::vector<std::string>&, int) override
    {
        ++Asked;
        QTest::qWait(FThinkMs); // a modal box runs the event loop meanwhile
        return int(TCertificateAnswer::AcceptOnce);
    }
    TModalResult MessageDlg(const std::string& Text, TMsgDlgType, unsigned) override
    {
        Shown.push_back(Text);
        return TModalResult::Ok;
    }
    void ShowMessage(const std::string& Text) override { Shown.push_back(Text); }
    void ShowError(const std::string& Text) override { Shown.push_back(Text); }
    bool OpenFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SaveFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SelectDirectory(const std::string&, std::string&) override { return false; }
    int ExecDialog(QDialog&) override { return 0; }

private:
    int FThinkMs;
};

} // namespace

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

    // A server that stops before the session is secured and asked CAPA (in the
    // handshake after the connect on POP3S, after its go-ahead to STLS, at CAPA
    // once secured): the fetch ends at the driver's limit with a French message, no
    // user name or password sent, and the same driver then fetches from a sound server.
    void stalledHandshake_data()
    {
        QTest::addColumn<bool>("implicit");
        QTest::addColumn<bool>("handshakeDone");
        QTest::newRow("POP3S, in the handshake") << true << false;
        QTest::newRow("STLS, in the handshake") << false << false;
        QTest::newRow("POP3S, at CAPA") << true << true;
    }
    void stalledHandshake()
    {
        QFETCH(bool, implicit);
        QFETCH(bool, handshakeDone);
        FServer.ClearMaildir("marie");
        QVERIFY(FServer.AddMessage("marie", "1.stall.host", "From: a@example.org\r\nSubject: apres\r\n\r\nbonjour\r\n"));
        TScriptedPeer peer;
        if (handshakeDone) {
            QVERIFY(peer.UseTls(FCerts.Server, FCerts.ServerKey));
            peer.SendLine("+OK POP3 ready");
        } else if (!implicit) {
            peer.SendLine("+OK POP3 ready").Expect().Send("+OK\r\nSTLS\r\n.\r\n").Expect().SendLine("+OK go ahead");
        }
        peer.Hold();
        StandInForStandardPorts(implicit ? FServer.Port() : peer.Port(), implicit ? peer.Port() : FServer.TlsPort());
        TScriptedPrompts prompts;
        TRecordingView view;
        TInbox inbox;
        TRetrieval retrieval(view, inbox);
        retrieval.WaitLimit = 1500;
        TRetrievalAccount account{"localhost", peer.Port(), "marie", "s3cret", false, 1};
        QElapsedTimer clock;
        clock.start();
        TRetrievalResult r = retrieval.Relever(account, {});
        const qint64 took = clock.elapsed();
        StandInForStandardPorts(FServer.Port(), FServer.TlsPort());
        QVERIFY2(took < 10000, QByteArray::number(took).constData());
        QVERIFY(!r.LoggedIn);
        QCOMPARE(inbox.Stored.size(), std::size_t(0));
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
        QVERIFY2(prompts.Messages()[0].rfind("Impossible de joindre le serveur localhost", 0) == 0,
                 prompts.Messages()[0].c_str());
        for (const QByteArray& line : peer.Received)
            QVERIFY2(!line.startsWith("USER") && !line.startsWith("PASS") && !line.contains("s3cret"),
                     line.constData());
        QVERIFY(!peer.Bytes.contains("s3cret"));

        // The program's error box runs the event loop before the next fetch.
        QTest::qWait(50);
        account.PopPort = FServer.TlsPort();
        r = retrieval.Relever(account, {});
        for (const auto& m : view.Log) qDebug() << m.c_str();
        QVERIFY(r.LoggedIn);
        QCOMPARE(inbox.Stored.size(), std::size_t(1));
    }

    // The user takes longer than the limit of silence over the certificate
    // question and accepts: the session goes on, the question was no server silence.
    void slowCertificateAnswer()
    {
        TScriptedPeer peer;
        QVERIFY(peer.UseTls(FCerts.SelfSigned, FCerts.SelfSignedKey));
        peer.SendLine("+OK POP3 ready").Expect().SendLine("-ERR no CAPA").Expect().SendLine("+OK");
        peer.Expect().SendLine("+OK logged in").Expect().Send("+OK\r\n.\r\n").Expect().SendLine("+OK bye");
        StandInForStandardPorts(FServer.Port(), peer.Port());
        TSlowAnswer user(1500);
        TRecordingView view;
        TInbox inbox;
        TRetrieval retrieval(view, inbox);
        retrieval.WaitLimit = 500;
        const TRetrievalResult r = retrieval.Relever({"localhost", peer.Port(), "marie", "s3cret", false, 1}, {});
        StandInForStandardPorts(FServer.Port(), FServer.TlsPort());
        QCOMPARE(user.Asked, 1);
        QVERIFY2(r.LoggedIn, r.Error.c_str());
        QCOMPARE(peer.Received, (QList<QByteArray>{"CAPA", "USER marie", "PASS s3cret", "LIST", "QUIT"}));
    }
};

QTEST_MAIN(TestRetrievalTls)
#include "test_retrieval_tls.moc"
