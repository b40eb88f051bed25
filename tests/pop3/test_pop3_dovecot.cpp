// The client against a real POP3 server (Dovecot) on 127.0.0.1.
#include "DovecotServer.h"

#include "TestWait.h"
#include "pop3/Pop3Cli.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Lines of a message as a file holds them (CR LF after each).
QByteArray Join(const Strings& Lines)
{
    QByteArray Out;
    for (const std::string& Line : Lines)
        Out += QByteArray::fromStdString(Line) + "\r\n";
    return Out;
}

// The four fixed lines are three headers and the blank line that ends them, so the body starts at
// index 4; retrieveAndTop counts on that.
Strings Message(const std::string& Subject, const Strings& Body)
{
    Strings Lines{"From: sender@example.org", "To: bob@example.org", "Subject: " + Subject, ""};
    Lines.insert(Lines.end(), Body.begin(), Body.end());
    return Lines;
}

} // namespace

// One server and one client serve all the tests. The client's events append to the vectors below,
// the tests read them after Request() has seen the command end, and init() empties them between
// tests.
class TestPop3Dovecot : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TDovecotServer Server;
    TPop3Cli Cli;
    // One entry for each finished request, with its error code: 0 for success, 500 where the
    // server answered -ERR.
    std::vector<std::pair<TPop3Request, int>> Done;
    Strings Lines; // OnMessageLine / OnListLine / OnUidlLine, as recorded
    std::vector<std::pair<int, int>> Listing;
    std::vector<std::pair<int, std::string>> Uidls;

    // Runs one client command to its end: Start() sends it, the event loop turns until
    // OnRequestDone has added an entry, then that entry must name the expected request and error.
    template <typename F>
    void Request(F&& Start, TPop3Request Rq, int ExpectedError, int Timeout = 10000)
    {
        // Counted before Start(), so a request that ends inside the call is still seen as new.
        const std::size_t Before = Done.size();
        Start();
        QTRY_COMPARE_WITH_TIMEOUT(Done.size(), Before + 1, Timeout);
        QCOMPARE(Done.back(), std::make_pair(Rq, ExpectedError));
    }

    // Open() covers connecting and logging in and reports a single pop3Open, so one Request() is
    // enough to reach the transaction state.
    void Login(const char* User, const char* Password)
    {
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Server.Port()));
        Cli.SetUserName(User);
        Cli.SetPassWord(Password);
        Request([&] { Cli.Open(); }, pop3Open, 0);
        QCOMPARE(Cli.ProtocolState(), pop3Transaction);
    }

    void Quit()
    {
        Request([&] { Cli.Quit(); }, pop3Quit, 0);
        QCOMPARE(Cli.ProtocolState(), pop3Disconnected);
        QVERIFY(!Cli.Connected());
    }

    // Dovecot finishes a session after the client has gone; wait for the maildir to settle.
    void WaitForCount(const QString& User, int Count)
    {
        // The macro evaluates its expression again on each try, so the maildir is read afresh
        // until the count fits or ten seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(Server.Messages(User).size(), Count, 10000);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a run without root is reported as
        // skipped and not as failed.
        if (::geteuid() != 0)
            QSKIP("Dovecot needs root to run its own users");
        QVERIFY(Dir.isValid());
        QString Error;
        QVERIFY2(Server.Start(Dir.path(), {{"bob", "secret"}, {"alice", "apop pass"}, {"carol", "x"}}, Error),
                 qPrintable(Error));
        // The handlers are set once and stay in place through every login and Abort() of the
        // shared client.
        Cli.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request Rq, std::uint16_t Error) {
            Done.emplace_back(Rq, Error);
        };
        // LastResponse() changes with each line received, so the text is copied while the event
        // runs.
        Cli.OnMessageLine = [this](TCustomPop3Cli* S) { Lines.push_back(S->LastResponse()); };
        Cli.OnListLine = [this](TCustomPop3Cli* S) { Listing.emplace_back(S->MsgNum(), S->MsgSize()); };
        Cli.OnUidlLine = [this](TCustomPop3Cli* S) { Uidls.emplace_back(S->MsgNum(), S->MsgUidl()); };
    }

    void cleanupTestCase() { Server.Stop(); }

    void init()
    {
        // A test that failed halfway can leave its session open. It is dropped before the records
        // are cleared, so nothing it reports reaches the next test.
        if (Cli.Connected())
            Cli.Abort();
        Done.clear();
        Lines.clear();
        Listing.clear();
        Uidls.clear();
        // With number 0, List() and Uidl() ask for the whole mailbox; a number left from an
        // earlier test would turn them into requests for one message.
        Cli.SetMsgNum(0);
        Cli.SetMsgLines(0);
        for (const char* User : {"bob", "alice", "carol"})
            Server.ClearMaildir(User);
    }

    void listingCommands()
    {
        const QByteArray A = Join(Message("one", {"first"}));
        const QByteArray B = Join(Message("two", {"second", "body"}));
        const QByteArray C = Join(Message("three", {"x"}));
        QVERIFY(Server.AddMessage("bob", "1000.a.host", A));
        QVERIFY(Server.AddMessage("bob", "1001.b.host", B));
        QVERIFY(Server.AddMessage("bob", "1002.c.host", C));
        Login("bob", "secret");
        QVERIFY(!Cli.TimeStamp().empty());

        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        QCOMPARE(Cli.MsgCount(), 3);
        // Sizes count the CR LF of each line, as Join() writes them: 70 + 77 + 68 = 215 octets.
        QCOMPARE(Cli.MsgSize(), int(A.size() + B.size() + C.size()));

        Request([&] { Cli.List(); }, pop3List, 0);
        QCOMPARE(Listing,
                 (std::vector<std::pair<int, int>>{{1, int(A.size())}, {2, int(B.size())}, {3, int(C.size())}}));

        Cli.SetMsgNum(2);
        Request([&] { Cli.List(); }, pop3List, 0);
        QCOMPARE(Cli.MsgNum(), 2);
        QCOMPARE(Cli.MsgSize(), int(B.size()));
        QCOMPARE(Listing.size(), std::size_t(3)); // no listing events for one message

        Cli.SetMsgNum(0);
        Request([&] { Cli.Uidl(); }, pop3Uidl, 0);
        QCOMPARE(Uidls.size(), std::size_t(3));
        for (std::size_t I = 0; I < Uidls.size(); ++I) {
            QCOMPARE(Uidls[I].first, int(I + 1));
            QVERIFY(!Uidls[I].second.empty());
        }
        Cli.SetMsgNum(3);
        Request([&] { Cli.Uidl(); }, pop3Uidl, 0);
        // Asking for one message must give the same identifier as the third line of the full
        // listing.
        QCOMPARE(Cli.MsgUidl(), Uidls[2].second);

        Request([&] { Cli.Noop(); }, pop3Noop, 0);
        Cli.SetMsgNum(9);
        Request([&] { Cli.List(); }, pop3List, 500); // no such message
        // rfind with position 0 tests only the start of the text. The refusal leaves the session
        // usable, as the Quit() below checks.
        QVERIFY(Cli.ErrorMessage().rfind("-ERR", 0) == 0);
        Quit();
    }

    void apopLogin()
    {
        QVERIFY(Server.AddMessage("alice", "2000.a.host", Join(Message("hi", {"there"}))));
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Server.Port()));
        Cli.SetUserName("alice");
        Cli.SetPassWord("apop pass");
        // Connect() stops after the greeting, without logging in, because APop() needs the
        // timestamp the greeting carries.
        Request([&] { Cli.Connect(); }, pop3Connect, 0);
        QVERIFY(Cli.TimeStamp().front() == '<' && Cli.TimeStamp().back() == '>');
        Request([&] { Cli.APop(); }, pop3APop, 0);
        QCOMPARE(Cli.ProtocolState(), pop3Transaction);
        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        QCOMPARE(Cli.MsgCount(), 1);
        Quit();
    }

    void wrongPassword()
    {
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Server.Port()));
        Cli.SetUserName("bob");
        Cli.SetPassWord("wrong");
        Request([&] { Cli.Open(); }, pop3Open, 500);
        // The refused password leaves the connection open and the client still waiting for one, so
        // Quit() can end the session normally.
        QCOMPARE(Cli.ProtocolState(), pop3WaitingPass);
        QVERIFY2(Cli.ErrorMessage().rfind("-ERR", 0) == 0, Cli.ErrorMessage().c_str());
        Quit();
    }

    void retrieveAndTop()
    {
        // Lines that fill the receive buffer exactly come out whole.
        const Strings Body{
            ".", "..", ".x", "..y", "plain", "", "end .", std::string(4092, 'a'), ".", std::string(4093, 'b'), ""};
        // POP3 sends a line that begins with a dot with one more in front, and a lone dot ends the
        // message. The dotted lines must come back as written, including the lone dot right after
        // the 4092-character line.
        const Strings Lines1 = Message("dots", Body);
        QVERIFY(Server.AddMessage("bob", "3000.a.host", Join(Lines1)));
        Login("bob", "secret");
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0);
        QCOMPARE(Lines, Lines1);
        QCOMPARE(Cli.LastResponse(), std::string());

        Lines.clear();
        Cli.SetMsgLines(2);
        Request([&] { Cli.Top(); }, pop3Top, 0);
        // The two body lines are "." and "..", so the removal of added dots is checked for TOP as
        // well.
        QCOMPARE(Lines, Strings(Lines1.begin(), Lines1.begin() + 6)); // header, blank, two body lines
        Quit();
    }

    void retrieveLarge()
    {
        // 5 MB in lines of 76 characters, each line different.
        QByteArray Content = Join(Message("large", {}));
        QCryptographicHash Expected(QCryptographicHash::Sha1);
        int Count = 0;
        while (Content.size() < 5 * 1024 * 1024) {
            const QByteArray Line =
                QByteArray::number(Count).rightJustified(10, '0') + QByteArray(66, char('a' + Count % 26));
            Content += Line + "\r\n";
            ++Count;
        }
        QVERIFY(Server.AddMessage("carol", "4000.a.host", Content));
        Login("carol", "x");
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0, 60000);
        QByteArray Got;
        Got.reserve(Content.size());
        for (const std::string& Line : Lines)
            Got += QByteArray::fromStdString(Line) + "\r\n";
        // The size goes first because a failed QVERIFY on the content would not show how much is
        // missing.
        QCOMPARE(Got.size(), Content.size());
        QVERIFY(Got == Content);
        Quit();
    }

    void deleteThenQuitRemovesFile()
    {
        QVERIFY(Server.AddMessage("bob", "5000.a.host", Join(Message("a", {"1"}))));
        QVERIFY(Server.AddMessage("bob", "5001.b.host", Join(Message("b", {"2"}))));
        Login("bob", "secret");
        Cli.SetMsgNum(1);
        Request([&] { Cli.Dele(); }, pop3Dele, 0);
        // DELE only marks the message; the server removes the file when the session ends with
        // QUIT.
        Quit();
        WaitForCount("bob", 1);
        // Only the start is compared, since a maildir server may add flags to the end of a file
        // name.
        QVERIFY(Server.Messages("bob").front().startsWith("5001."));
    }

    void deleteThenDropKeepsFile()
    {
        QVERIFY(Server.AddMessage("bob", "6000.a.host", Join(Message("a", {"1"}))));
        Login("bob", "secret");
        Cli.SetMsgNum(1);
        Request([&] { Cli.Dele(); }, pop3Dele, 0);
        // Ends the connection without QUIT, so the deletion mark must be lost with the session.
        Cli.Abort();
        QVERIFY(!Cli.Connected());
        // The dropped session must not expunge: log in again and find it there.
        Done.clear();
        Login("bob", "secret");
        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        QCOMPARE(Cli.MsgCount(), 1);
        Quit();
        WaitForCount("bob", 1);
    }

    void deleteThenResetKeepsFile()
    {
        QVERIFY(Server.AddMessage("bob", "7000.a.host", Join(Message("a", {"1"}))));
        Login("bob", "secret");
        Cli.SetMsgNum(1);
        Request([&] { Cli.Dele(); }, pop3Dele, 0);
        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        // A marked message no longer counts in STAT within the same session; RSET takes the mark
        // away and the count returns to 1.
        QCOMPARE(Cli.MsgCount(), 0);
        Request([&] { Cli.RSet(); }, pop3RSet, 0);
        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        QCOMPARE(Cli.MsgCount(), 1);
        Quit();
        // The count is already 1 before the server finishes, so waiting for it would prove
        // nothing. A fixed pause gives a wrong removal time to show.
        Pump(200);
        QCOMPARE(Server.Messages("bob").size(), 1);
    }
};

QTEST_MAIN(TestPop3Dovecot)
#include "test_pop3_dovecot.moc"
