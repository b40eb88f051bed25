/*
 * Checks the POP3 client in two ways: its parsing, trimming, digest and line-cutting helpers are
 * called directly, and the component is run against a TScriptedPeer on the loopback address. Cli
 * and Rec are shared between tests; init drops a left-over session, empties the record and
 * attaches its handlers again, and cleanup fails a test that leaves a message text behind. A
 * request is judged by its entry in Rec.Done, by the recorded events and by the lines the peer
 * received. Connected, Request and LoggedIn wait for the notification, so the next step starts
 * from a settled state.
 */
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestPorts.h"
#include "TestWait.h"

#include "pop3/Pop3Cli.h"
#include "pop3/Pop3LineBuffer.h"
#include "pop3/Pop3Parse.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

namespace {

// Everything the component reports, in order.
struct TRecorder {
    std::vector<std::string> Display;
    std::vector<std::string> Responses;
    std::vector<std::string> Events; // "listbegin", "listline 3 1200", "messageline .x", ...
    std::vector<std::pair<TPop3Request, int>> Done;
    std::vector<int> States;
    std::vector<int> Closed;
    int SessionConnected = 0;

    // The handlers hold the address of this recorder. init assigns a fresh value to Rec instead of
    // making another object, so that address stays right for as long as the handlers are in place.
    void Attach(TCustomPop3Cli& Cli)
    {
        Cli.OnDisplay = [this](TCustomPop3Cli*, const std::string& Msg) { Display.push_back(Msg); };
        Cli.OnResponse = [this](TCustomPop3Cli*, const std::string& Msg) { Responses.push_back(Msg); };
        Cli.OnSessionConnected = [this](TCustomPop3Cli*, std::uint16_t) { ++SessionConnected; };
        Cli.OnSessionClosed = [this](TCustomPop3Cli*, std::uint16_t Error) { Closed.push_back(Error); };
        Cli.OnStateChange = [this](TCustomPop3Cli* S) { States.push_back(S->State()); };
        Cli.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request Rq, std::uint16_t Error) {
            Done.emplace_back(Rq, Error);
        };
        auto Mark = [this](const char* Name) { return [this, Name](TCustomPop3Cli*) { Events.push_back(Name); }; };
        Cli.OnListBegin = Mark("listbegin");
        Cli.OnListEnd = Mark("listend");
        Cli.OnUidlBegin = Mark("uidlbegin");
        Cli.OnUidlEnd = Mark("uidlend");
        Cli.OnMessageBegin = Mark("messagebegin");
        Cli.OnMessageEnd = Mark("messageend");
        Cli.OnListLine = [this](TCustomPop3Cli* S) {
            Events.push_back("listline " + std::to_string(S->MsgNum()) + " " + std::to_string(S->MsgSize()));
        };
        Cli.OnUidlLine = [this](TCustomPop3Cli* S) {
            Events.push_back("uidlline " + std::to_string(S->MsgNum()) + " " + S->MsgUidl());
        };
        Cli.OnMessageLine = [this](TCustomPop3Cli* S) { Events.push_back("messageline " + S->LastResponse()); };
    }
};

// The part in angle brackets is the time stamp that APOP needs. The digest written out in
// apopAndRpop was made from it, so a change here changes that value too.
const QByteArray Greeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";

// Runs a request that ought to raise and returns the text of the exception. A request that raises
// nothing gives the fallback text, which equals none of the expected refusals, so one comparison
// checks both that it was refused and why. An exception that is not a Pop3Exception passes through
// to the caller.
template <typename F>
QString Refusal(F&& Request)
{
    try {
        Request();
    } catch (const Pop3Exception& X) {
        return QString::fromLatin1(X.what());
    }
    return QStringLiteral("(no exception)");
}

} // namespace

using Strings = std::vector<std::string>;
// The macro specialises a template of Qt, so it stands at global scope, outside the namespace
// above. It lets lists of lines be columns of the data tables.
Q_DECLARE_METATYPE(Strings)

class TestPop3 : public QObject {
    Q_OBJECT

    TScriptedPrompts Boxes; // an unhandled failure would show up here
    TPop3Cli Cli;
    TRecorder Rec;

    // Connects Cli to Peer and waits for the Connect request to end.
    void Connected(TScriptedPeer& Peer, int ExpectedError = 0)
    {
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        // The count is taken before Connect, so the wait covers exactly one new entry: from 0 to 1
        // in a fresh test, from 4 to 5 after four finished requests. A failed QVERIFY here leaves
        // only this helper, and the calling test goes on.
        const std::size_t Before = Rec.Done.size();
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == Before + 1; }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, ExpectedError));
    }

    // Runs one request and waits for its one notification.
    template <typename F>
    void Request(F&& Start, TPop3Request Rq, int ExpectedError)
    {
        const std::size_t Before = Rec.Done.size();
        Start();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == Before + 1; }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(Rq, ExpectedError));
    }

    // Connected and logged in with USER/PASS.
    void LoggedIn(TScriptedPeer& Peer)
    {
        Connected(Peer);
        // The peer must have a positive answer ready for both commands, as LoginScript has. Each
        // wait is needed: a request made while another is pending is refused as not ready.
        Request([&] { Cli.User(); }, pop3User, 0);
        Request([&] { Cli.Pass(); }, pop3Pass, 0);
        QCOMPARE(Cli.ProtocolState(), pop3Transaction);
    }

    static TScriptedPeer& LoginScript(TScriptedPeer& Peer)
    {
        // Each Expect holds the next reply back until the command has come. A reply sent too early
        // would reach the component with no command waiting and be passed over, and the command
        // would then get no answer. The peer is returned so that a test can add its own steps.
        return Peer.Send(Greeting).Expect().SendLine("+OK").Expect().SendLine("+OK logged in");
    }

private slots:
    void init()
    {
        // Done first, so that what Abort reports at once still goes to the old record. A test may
        // end with its session open and leave it to this line.
        if (Cli.Connected() || Cli.State() != csReady)
            Cli.Abort();
        Rec = TRecorder();
        // Also puts back the handlers that a test has replaced, such as OnRequestDone in
        // chainedFromRequestDone.
        Rec.Attach(Cli);
        Cli.SetUserName("bob");
        Cli.SetPassWord("secret");
        // A message number of 0 makes List and Uidl ask for the whole listing, so one left over
        // from an earlier test would change the command sent.
        Cli.SetMsgNum(0);
        Cli.SetMsgLines(0);
        Boxes.Clear();
    }

    // A text left in Boxes is a failure that the test did not expect. Tests that provoke one
    // compare it and clear the list before they end.
    void cleanup() { QCOMPARE(Boxes.Messages(), Strings{}); }

    // ---- stateless pieces ----

    void parseNumbers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("stat") << QByteArray("+OK 2 320") << 2 << 320;
        QTest::newRow("stat alone") << QByteArray("+OK") << 0 << 0;
        // A first number with only blanks behind it is dropped, giving 0 and 0. With text behind
        // it, as in "+OK 3 octets" below, it is kept and only the second value is 0.
        QTest::newRow("one number") << QByteArray("+OK 7") << 0 << 0;
        QTest::newRow("one number and blanks") << QByteArray("+OK 7  \t") << 0 << 0;
        QTest::newRow("list line") << QByteArray("3 1200") << 3 << 1200;
        QTest::newRow("tab between") << QByteArray("3\t1200") << 3 << 1200;
        QTest::newRow("text after first") << QByteArray("+OK 3 octets") << 3 << 0;
        // The digits do not fit into an int: the value stops at INT_MAX instead of wrapping round,
        // and the number behind it is still read.
        QTest::newRow("huge saturates") << QByteArray("+OK 99999999999999999999 5") << INT_MAX << 5;
    }

    void parseNumbers()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, first);
        QFETCH(int, second);
        // Started at -1, a value no row expects, so outputs the parser leaves untouched show up
        // even where 0 is expected.
        int A = -1, B = -1;
        ParseNumberAndNumber(line.toStdString(), A, B);
        QCOMPARE(A, first);
        QCOMPARE(B, second);
    }

    void parseUidl_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("uidl");
        QTest::newRow("listing line") << QByteArray("3 QhdPYR:00WBw1Ph7x7") << 3 << QByteArray("QhdPYR:00WBw1Ph7x7");
        QTest::newRow("single reply") << QByteArray("+OK 2 abc~!") << 2 << QByteArray("abc~!");
        QTest::newRow("stops at blank") << QByteArray("4 ab cd") << 4 << QByteArray("ab");
        QTest::newRow("no digit") << QByteArray("+OK") << 0 << QByteArray();
        QTest::newRow("no uid") << QByteArray("5") << 5 << QByteArray();
        // The escape ends at e9 because z is no hex digit. The byte 0xE9 lies outside ASCII and
        // ends the id, and the z behind it is dropped too.
        QTest::newRow("8-bit byte ends it") << QByteArray("6 ab\xe9z") << 6 << QByteArray("ab");
    }

    void parseUidl()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, number);
        QFETCH(QByteArray, uidl);
        int N = -1;
        // The text must be cleared when the line holds no id; "old" would otherwise still be there
        // in the rows that expect an empty one.
        std::string U = "old";
        ParseNumberAndUidl(line.toStdString(), N, U);
        QCOMPARE(N, number);
        QCOMPARE(QByteArray::fromStdString(U), uidl);
    }

    void parseLastAndTimeStamp()
    {
        // Here a single number at the end of the line counts, unlike in ParseNumberAndNumber,
        // because the reply to LAST carries just one.
        QCOMPARE(ParseFirstNumber("+OK 12"), 12);
        QCOMPARE(ParseFirstNumber("+OK"), 0);
        QCOMPARE(ExtractTimeStamp("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>"),
                 std::string("<1896.697170952@dbc.mtview.ca.us>"));
        QCOMPARE(ExtractTimeStamp("+OK ready"), std::string());
        QCOMPARE(ExtractTimeStamp("+OK <unclosed"), std::string());
        // A ">" counts only behind the first "<", so the stray one after a is ignored, and the
        // first closed pair is taken.
        QCOMPARE(ExtractTimeStamp("+OK a> <b> <c>"), std::string("<b>"));
    }

    // MD5 over the time stamp, angle brackets included, directly followed by the password, written
    // as lower-case hex digits. apopAndRpop checks the same value as it is sent.
    void apopDigest()
    {
        // The worked example of the POP3 standard.
        QCOMPARE(ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
                 std::string("c4c9334bac560ecc979e58001b3e22fb"));
    }

    void trimArgument()
    {
        QCOMPARE(TrimArgument(" \t bob\r\n"), std::string("bob"));
        QCOMPARE(TrimArgument("a b"), std::string("a b"));
        QCOMPARE(TrimArgument("\x01\x1f"), std::string());
        // Where char is signed, 0xE9 is negative, so a plain test for "not above a blank" would
        // trim it. Bytes above 0x7F at either end must stay.
        QCOMPARE(TrimArgument("\xe9t\xe9 "), std::string("\xe9t\xe9"));
    }

    // Feeds the buffer the way the component does: cut when full, else read.
    void lineBuffer_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("readSize");
        QTest::addColumn<Strings>("lines");
        QTest::addColumn<int>("leftOver");
        const QByteArray Long(5000, 'x');
        // With the cut at 4093 bytes, 5000 bytes give one full piece and a rest of 5000 - 4093 =
        // 907.
        QTest::newRow("long line cut") << Long + "\r\nok\r\n"
                                       << 100000 << Strings{std::string(4093, 'x'), std::string(907, 'x'), "ok"} << 0;
        QTest::newRow("one byte reads") << QByteArray("a\r\n\r\nbc\r\n") << 1 << Strings{"a", "", "bc"} << 0;
        // The CR may be the start of a line end whose LF is still to come, so no line is given out
        // and all 3 bytes stay.
        QTest::newRow("cr waits for lf") << QByteArray("ab\r") << 2 << Strings{} << 3;
        QTest::newRow("lone lf stays in line") << QByteArray("a\nb\r\n") << 3 << Strings{"a\nb"} << 0;
        // A line end right behind a cut belongs to the cut line: no empty line,
        // and no CR or LF left over in a piece or glued to the next line.
        QTest::newRow("exact 4093 then end") << QByteArray(4093, 'y') + "\r\n.\r\n"
                                             << 100000 << Strings{std::string(4093, 'y'), "."} << 0;
        // The 4092 bytes and the CR make 4093, so the cut falls between CR and LF. The CR must not
        // end up in the piece, nor the LF at the start of the line that follows.
        QTest::newRow("4092 then end") << QByteArray(4092, 'y') + "\r\n.\r\n"
                                       << 100000 << Strings{std::string(4092, 'y'), "."} << 0;
        QTest::newRow("4092 then end, small reads") << QByteArray(4092, 'y') + "\r\n.\r\n"
                                                    << 5 << Strings{std::string(4092, 'y'), "."} << 0;
        // 8185 is 4093 + 4092, so the second piece again has its CR as the last byte that fits.
        // The line end that follows is a blank line of its own and must be kept.
        QTest::newRow("8185 then end") << QByteArray(8185, 'y') + "\r\n\r\n"
                                       << 100000 << Strings{std::string(4093, 'y'), std::string(4092, 'y'), ""} << 0;
        QTest::newRow("cut then blank line") << QByteArray(4093, 'y') + "\r\n\r\nz\r\n"
                                             << 100000 << Strings{std::string(4093, 'y'), "", "z"} << 0;
        // Here the CR at the cut is followed by z and so ends no line. It is handed on to the next
        // line rather than lost.
        QTest::newRow("lone cr after cut") << QByteArray(4092, 'y') + "\rz\r\n"
                                           << 100000 << Strings{std::string(4092, 'y'), "\rz"} << 0;
        QTest::newRow("partial tail kept") << QByteArray("a\r\nbcd") << 100000 << Strings{"a"} << 3;
    }

    void lineBuffer()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, readSize);
        QFETCH(Strings, lines);
        QFETCH(int, leftOver);
        TPop3LineBuffer Buffer;
        Strings Got;
        int Pos = 0;
        std::string Line;
        // The bound stops the test if neither cutting nor reading makes progress. Each pass does
        // one of the two, so the rows need far fewer.
        for (int Guard = 0; Guard < 100000; ++Guard) {
            if (Buffer.FreeRoom() <= 0) {
                Buffer.CutLongLine();
            } else {
                // The least of three: what one read may bring, what the buffer still has room for,
                // and what is left of the input. When the input is used up this is 0 and the loop
                // ends; a full buffer has been cut before that.
                const int Count = std::min({readSize, Buffer.FreeRoom(), int(input.size()) - Pos});
                if (Count <= 0)
                    break;
                std::memcpy(Buffer.WritePosition(), input.constData() + Pos, std::size_t(Count));
                Buffer.Commit(Count);
                Pos += Count;
            }
            while (Buffer.TakeLine(Line)) {
                QVERIFY(Line.size() <= std::size_t(TPop3LineBuffer::MaxLine));
                Got.push_back(Line);
            }
            QVERIFY(Buffer.Length() <= TPop3LineBuffer::MaxLine + 2);
        }
        QCOMPARE(Got, lines);
        QCOMPARE(Buffer.Length(), leftOver);
    }

    // ---- the component over a scripted peer ----

    void construction()
    {
        TPop3Cli Fresh;
        QCOMPARE(Fresh.Port(), std::string("pop3"));
        QCOMPARE(Fresh.ProtocolState(), pop3Disconnected);
        QCOMPARE(Fresh.State(), csReady);
        QCOMPARE(Fresh.MsgCount() + Fresh.MsgSize() + Fresh.MsgNum() + Fresh.MsgLines() + Fresh.Tag(), 0);
        QVERIFY(Fresh.ErrorMessage().empty() && Fresh.LastResponse().empty() && Fresh.MsgUidl().empty());
    }

    void connectAndGreeting()
    {
        TScriptedPeer Peer;
        Peer.Send(Greeting, 7); // the greeting in pieces
        Connected(Peer);
        QCOMPARE(Cli.TimeStamp(), std::string("<1896.697170952@dbc.mtview.ca.us>"));
        QCOMPARE(Cli.ProtocolState(), pop3WaitingUser);
        QCOMPARE(Cli.State(), csReady);
        QCOMPARE(Rec.SessionConnected, 1);
        // csConnected comes after csWaitBanner: an open socket is not enough, the greeting must
        // have been read and accepted.
        QCOMPARE(Rec.States, (std::vector<int>{csDnsLookup, csConnecting, csWaitBanner, csConnected, csReady}));
        QCOMPARE(Rec.Display, Strings{"< " + Greeting.chopped(2).toStdString()});
        Pump(50);
        QCOMPARE(Rec.Done.size(), std::size_t(1));
    }

    void negativeGreeting_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("alone") << QByteArray("-ERR too busy\r\n");
        // A refused greeting stays refused, whatever the server says after it.
        QTest::newRow("then a positive line") << QByteArray("-ERR too busy\r\n+OK ready <1.2@x>\r\n");
    }

    void negativeGreeting()
    {
        QFETCH(QByteArray, lines);
        TScriptedPeer Peer;
        Peer.Send(lines);
        // A refused greeting ends Connect with 10004, the code also seen when a session ends under
        // a pending request. The session was never announced, so SessionConnected stays 0, but its
        // closing is reported once.
        Connected(Peer, 10004);
        QCOMPARE(Cli.TimeStamp(), std::string());
        QCOMPARE(Cli.ErrorMessage(), std::string("-ERR too busy"));
        QCOMPARE(Cli.ProtocolState(), pop3Disconnected);
        QCOMPARE(Rec.SessionConnected, 0);
        QCOMPARE(Rec.Closed.size(), std::size_t(1));
        QVERIFY(!Cli.Connected());
        QCOMPARE(Cli.State(), csReady);
    }

    void greetingWithoutTimeStamp()
    {
        TScriptedPeer Peer;
        Peer.SendLine("+OK hello").Expect();
        Connected(Peer);
        QCOMPARE(Cli.TimeStamp(), std::string());
        // Without a time stamp there is nothing to make a digest from, so APop raises before it
        // sends. The same text goes to the exception, to ErrorMessage and to the display.
        QCOMPARE(Refusal([&] { Cli.APop(); }), QStringLiteral("-ERR Server do not support APOP (no timestamp)"));
        QCOMPARE(Cli.ErrorMessage(), std::string("-ERR Server do not support APOP (no timestamp)"));
        QCOMPARE(Rec.Display.back(), std::string("-ERR Server do not support APOP (no timestamp)"));
        // A command sent by mistake would need a moment to reach the peer; only after that does an
        // empty Received mean anything.
        Pump(30);
        QVERIFY(Peer.Received.isEmpty());
    }

    void userBeforeGreeting()
    {
        TScriptedPeer Peer;
        Peer.Hold().Send(Greeting);
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Cli.State() == csWaitBanner; }, PeerLimitMs));
        QCOMPARE(Refusal([&] { Cli.User(); }), QStringLiteral("POP3 component not ready"));
        // The refused request must leave the pending Connect alone: it still ends with 0 once the
        // greeting comes.
        Peer.Resume();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, 0));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("loginSteps"); // replies accepted before the request: 0, USER, USER and PASS
        QTest::addColumn<QString>("text");
        // True where the text is also shown and kept as ErrorMessage, as with the refusals that
        // begin with "-ERR". The others must not appear in the display.
        QTest::addColumn<bool>("displayed");
        // These commands belong to the state after login, so with no login step each is refused.
        // The word is row name, request and part of the expected text at once.
        for (const char* Word : {"STAT", "LIST", "UIDL", "RETR", "TOP", "DELE", "NOOP", "LAST", "RSET"})
            QTest::newRow(Word) << QString(Word) << 0 << QStringLiteral("-ERR %1 command invalid now").arg(Word)
                                << true;
        QTest::newRow("connect twice") << "CONNECT" << 0 << "POP3 component already connected" << false;
        QTest::newRow("open when connected") << "OPEN" << 0 << "pop3 component already connected" << false;
        QTest::newRow("apop after user") << "APOP" << 1 << "-ERR APOP command invalid now" << true;
        QTest::newRow("user after user") << "USER" << 1 << "-ERR USER command invalid now" << true;
        QTest::newRow("pass after login") << "PASS" << 2 << "-ERR PASS command invalid now" << true;
        QTest::newRow("rpop after login") << "RPOP" << 2 << "-ERR RPOP command invalid now" << true;
        QTest::newRow("apop after login") << "APOP" << 2 << "-ERR APOP command invalid now" << true;
        // A line break in an argument would end the command early and make a second one of the
        // rest, here DELE 1. The argument is refused as a whole instead of being cut.
        QTest::newRow("line break in user") << "USER-CRLF" << 0 << "Invalid character in USER argument" << false;
        QTest::newRow("line break in password") << "PASS-CRLF" << 1 << "Invalid character in PASS argument" << false;
        QTest::newRow("nul in rpop password") << "RPOP-NUL" << 1 << "Invalid character in RPOP argument" << false;
    }

    // Requests made at the wrong moment raise at once and send nothing.
    void refusals()
    {
        QFETCH(QString, request);
        QFETCH(int, loginSteps);
        QFETCH(QString, text);
        QFETCH(bool, displayed);
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect().SendLine("+OK").Expect().SendLine("+OK").Expect();
        Connected(Peer);
        if (loginSteps >= 1)
            Request([&] { Cli.User(); }, pop3User, 0);
        if (loginSteps >= 2)
            Request([&] { Cli.Pass(); }, pop3Pass, 0);
        std::function<void()> Call;
        if (request == "STAT")
            Call = [&] { Cli.Stat(); };
        if (request == "LIST")
            Call = [&] { Cli.List(); };
        if (request == "UIDL")
            Call = [&] { Cli.Uidl(); };
        if (request == "RETR")
            Call = [&] { Cli.Retr(); };
        if (request == "TOP")
            Call = [&] { Cli.Top(); };
        if (request == "DELE")
            Call = [&] { Cli.Dele(); };
        if (request == "NOOP")
            Call = [&] { Cli.Noop(); };
        if (request == "LAST")
            Call = [&] { Cli.Last(); };
        if (request == "RSET")
            Call = [&] { Cli.RSet(); };
        if (request == "CONNECT")
            Call = [&] { Cli.Connect(); };
        if (request == "OPEN")
            Call = [&] { Cli.Open(); };
        if (request == "USER")
            Call = [&] { Cli.User(); };
        if (request == "PASS")
            Call = [&] { Cli.Pass(); };
        if (request == "RPOP")
            Call = [&] { Cli.RPop(); };
        if (request == "APOP")
            Call = [&] { Cli.APop(); };
        if (request == "USER-CRLF") {
            Cli.SetUserName("bob\r\nDELE 1");
            Call = [&] { Cli.User(); };
        }
        if (request == "PASS-CRLF") {
            Cli.SetPassWord("secret\nDELE 1");
            Call = [&] { Cli.Pass(); };
        }
        if (request == "RPOP-NUL") {
            // The length is given because the constructor taking a bare pointer would stop at the
            // NUL and leave "sec".
            Cli.SetPassWord(std::string("sec\0ret", 7));
            Call = [&] { Cli.RPop(); };
        }
        QVERIFY(Call);
        const std::size_t Done = Rec.Done.size();
        QCOMPARE(Refusal(Call), text);
        QCOMPARE(Rec.Display.back() == text.toStdString(), displayed);
        if (displayed)
            QCOMPARE(Cli.ErrorMessage(), text.toStdString());
        Pump(30);
        QCOMPARE(Peer.Received.size(), loginSteps);
        QCOMPARE(Rec.Done.size(), Done);
        QCOMPARE(Cli.State(), csReady);
    }

    void notConnectedAndTopLines()
    {
        QCOMPARE(Refusal([&] { Cli.User(); }), QStringLiteral("POP3 component not connected"));
        TScriptedPeer Peer;
        LoginScript(Peer).Expect();
        LoggedIn(Peer);
        Cli.SetMsgLines(-1);
        QCOMPARE(Refusal([&] { Cli.Top(); }), QStringLiteral("Invalid MsgLines for TOP command"));
        QVERIFY(Rec.Display.back() != "Invalid MsgLines for TOP command");
    }

    void loginCommands()
    {
        TScriptedPeer Peer;
        LoginScript(Peer);
        Cli.SetUserName("  bob \t");
        Cli.SetPassWord(" secret ");
        LoggedIn(Peer);
        QCOMPARE(Peer.Received, (QList<QByteArray>{"USER bob", "PASS secret"}));
        // The password never reaches the display.
        for (const std::string& Shown : Rec.Display)
            QVERIFY2(Shown.find("secret") == std::string::npos, Shown.c_str());
        // Commands are shown with "> " in front. USER is found in full, so the check above does
        // not pass merely because commands are not shown at all.
        QVERIFY(std::find(Rec.Display.begin(), Rec.Display.end(), "> USER bob") != Rec.Display.end());
    }

    void apopAndRpop()
    {
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect().SendLine("+OK maildrop has 1 message");
        Cli.SetPassWord("tanstaaf");
        Cli.SetUserName("mrose");
        Connected(Peer);
        Request([&] { Cli.APop(); }, pop3APop, 0);
        QCOMPARE(Peer.Received, QList<QByteArray>{"APOP mrose c4c9334bac560ecc979e58001b3e22fb"});
        QCOMPARE(Cli.ProtocolState(), pop3Transaction);

        TScriptedPeer Peer2;
        Peer2.Send(Greeting).Expect().SendLine("+OK").Expect().SendLine("+OK rpop").Expect().SendLine("+OK 7");
        Cli.Abort();
        Connected(Peer2);
        Request([&] { Cli.User(); }, pop3User, 0);
        Request([&] { Cli.RPop(); }, pop3RPop, 0);
        QCOMPARE(Cli.ProtocolState(), pop3Transaction);
        Request([&] { Cli.Last(); }, pop3Last, 0);
        QCOMPARE(Cli.MsgNum(), 7);
        QCOMPARE(Peer2.Received, (QList<QByteArray>{"USER mrose", "RPOP tanstaaf", "LAST"}));
        QVERIFY(std::find(Rec.Display.begin(), Rec.Display.end(), "> RPOP ********") != Rec.Display.end());
        for (const std::string& Shown : Rec.Display)
            QVERIFY2(Shown.find("tanstaaf") == std::string::npos, Shown.c_str());
    }

    void apopDigestOfUntrimmedPassword()
    {
        // PASS sends the trimmed password; the digest takes it as it stands.
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect().SendLine("+OK");
        Cli.SetPassWord(" tanstaaf ");
        Cli.SetUserName(" mrose ");
        Connected(Peer);
        Request([&] { Cli.APop(); }, pop3APop, 0);
        // The blanks around the password are part of the hashed text; those around the user name
        // are still trimmed in the command.
        const QByteArray Digest =
            QCryptographicHash::hash("<1896.697170952@dbc.mtview.ca.us> tanstaaf ", QCryptographicHash::Md5).toHex();
        QCOMPARE(Peer.Received, QList<QByteArray>{"APOP mrose " + Digest});
    }

    void refusedReply()
    {
        TScriptedPeer Peer;
        Peer.Send(Greeting)
            .Expect()
            .SendLine("+OK")
            .Expect()
            .SendLine("-ERR invalid password")
            .Expect()
            .SendLine("-ERR second");
        Connected(Peer);
        Request([&] { Cli.User(); }, pop3User, 0);
        Request([&] { Cli.Pass(); }, pop3Pass, 500);
        QCOMPARE(Cli.ErrorMessage(), std::string("-ERR invalid password"));
        QCOMPARE(Cli.LastResponse(), std::string("-ERR invalid password"));
        QCOMPARE(Cli.StatusCode(), 500);
        // The refusal does not throw the session back to USER, so Pass can be tried again at once.
        QCOMPARE(Cli.ProtocolState(), pop3WaitingPass);
        QCOMPARE(Cli.State(), csReady);
        // Only the first error of a request stays; a later request keeps it too.
        Request([&] { Cli.Pass(); }, pop3Pass, 500);
        QCOMPARE(Cli.ErrorMessage(), std::string("-ERR invalid password"));
        QCOMPARE(Cli.LastResponse(), std::string("-ERR second"));
    }

    void statAndSingleLists()
    {
        TScriptedPeer Peer;
        LoginScript(Peer)
            .Expect()
            .SendLine("+OK 2 320")
            .Expect()
            .SendLine("+OK 4 1200")
            .Expect()
            .SendLine("+OK 3 QhdPYR:00WBw1Ph7x7");
        LoggedIn(Peer);
        Request([&] { Cli.Stat(); }, pop3Stat, 0);
        QCOMPARE(Cli.MsgCount(), 2);
        // Stat fills MsgSize with the total, and List then overwrites it with the size of message
        // 4, so 320 becomes 1200.
        QCOMPARE(Cli.MsgSize(), 320);
        // A number above 0 makes List and Uidl ask about one message, which is answered in a
        // single line with no final ".".
        Cli.SetMsgNum(4);
        Request([&] { Cli.List(); }, pop3List, 0);
        QCOMPARE(Cli.MsgSize(), 1200);
        Cli.SetMsgNum(3);
        Request([&] { Cli.Uidl(); }, pop3Uidl, 0);
        QCOMPARE(Cli.MsgUidl(), std::string("QhdPYR:00WBw1Ph7x7"));
        QCOMPARE(Peer.Received.mid(2), (QList<QByteArray>{"STAT", "LIST 4", "UIDL 3"}));
        QVERIFY(Rec.Events.empty()); // no list events for a single LIST or UIDL
    }

    void multiLineLists()
    {
        TScriptedPeer Peer;
        LoginScript(Peer)
            .Expect()
            .Send("+OK 2 messages\r\n1 120\r\n3 1200\r\n.\r\n", 1)
            .Expect()
            .Send("+OK\r\n1 abc\r\n3 QhdPYR:00WBw1Ph7x7\r\n.\r\n");
        LoggedIn(Peer);
        Request([&] { Cli.List(); }, pop3List, 0);
        QCOMPARE(Cli.MsgNum(), 3); // filled from the listing lines
        // The listing has left MsgNum at 3, and with that value Uidl would send "UIDL 3" instead
        // of asking for the whole list.
        Cli.SetMsgNum(0);
        Request([&] { Cli.Uidl(); }, pop3Uidl, 0);
        QCOMPARE(Peer.Received.mid(2), (QList<QByteArray>{"LIST", "UIDL"}));
        QCOMPARE(Rec.Events, (Strings{"listbegin", "listline 1 120", "listline 3 1200", "listend", "uidlbegin",
                                      "uidlline 1 abc", "uidlline 3 QhdPYR:00WBw1Ph7x7", "uidlend"}));
        QCOMPARE(Cli.LastResponse(), std::string());
        // Data lines are not displayed; the first reply line is.
        QCOMPARE(std::count(Rec.Display.begin(), Rec.Display.end(), std::string("< 3 1200")), 0);
        QCOMPARE(std::count(Rec.Display.begin(), Rec.Display.end(), std::string("< +OK 2 messages")), 1);
    }

    void retrieveWithDots()
    {
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Send("+OK 40 octets\r\nSubject: x\r\n\r\n..x\r\n.x\r\n..\r\nend\r\n.\r\n", 1);
        LoggedIn(Peer);
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0);
        QCOMPARE(Peer.Received.back(), QByteArray("RETR 1"));
        // Of two leading dots one is taken off, so "..x" gives ".x" and ".." gives "."; a single
        // dot before other text stays, so ".x" is unchanged. The empty line between header and
        // body is reported like any other.
        QCOMPARE(Rec.Events, (Strings{"messagebegin", "messageline Subject: x", "messageline ", "messageline .x",
                                      "messageline .x", "messageline .", "messageline end", "messageend"}));
        // OnResponse sees the lines as they came, the final "." included.
        QCOMPARE(Rec.Responses.back(), std::string("."));
        QVERIFY(std::find(Rec.Responses.begin(), Rec.Responses.end(), "..x") != Rec.Responses.end());
    }

    void topCommand()
    {
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Send("+OK\r\nSubject: y\r\n\r\n.\r\n");
        LoggedIn(Peer);
        Cli.SetMsgNum(2);
        Cli.SetMsgLines(0);
        Request([&] { Cli.Top(); }, pop3Top, 0);
        QCOMPARE(Peer.Received.back(), QByteArray("TOP 2 0"));
        QCOMPARE(Rec.Events, (Strings{"messagebegin", "messageline Subject: y", "messageline ", "messageend"}));
    }

    void longLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Strings>("pieces");
        const std::string Full(4093, 'z');
        QTest::newRow("5000") << QByteArray(5000, 'z') << Strings{Full, std::string(907, 'z')};
        QTest::newRow("4093") << QByteArray(4093, 'z') << Strings{Full};
        // Its CR fills the buffer and its LF does not fit: the final "." must still end the reply.
        QTest::newRow("4092") << QByteArray(4092, 'z') << Strings{std::string(4092, 'z')};
        // The rest of a cut line is data: a lone "." there is not the end, ".." loses no dot.
        QTest::newRow("rest is a dot") << QByteArray(4093, 'z') + "." << Strings{Full, "."};
        QTest::newRow("rest begins with two dots") << QByteArray(4093, 'z') + "..ab" << Strings{Full, "..ab"};
        // The rest "." is data, but "..c" starts a real line of its own and so loses one dot. The
        // exception for the rest of a cut line ends with that line.
        QTest::newRow("line after the rest unstuffed")
            << QByteArray(4093, 'z') + ".\r\n..c" << Strings{Full, ".", ".c"};
    }

    void longLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(Strings, pieces);
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Send("+OK\r\n" + line + "\r\n.\r\n");
        LoggedIn(Peer);
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0);
        Strings Expected{"messagebegin"};
        for (const std::string& Piece : pieces)
            Expected.push_back("messageline " + Piece);
        Expected.push_back("messageend");
        QCOMPARE(Rec.Events, Expected);
    }

    void closeInMultiLine()
    {
        TScriptedPeer Peer;
        // The last piece of data has no CR LF, so "line t" is never reported as a message line.
        LoginScript(Peer).Expect().Send("+OK\r\nline one\r\nline t").Close();
        LoggedIn(Peer);
        Cli.SetMsgNum(1);
        // A lost session ends this multi-line reply with 500, while the single-line reply in
        // closeInSingleLineReply ends with 10004. There is no messageend, so a handler can tell a
        // broken message from a whole one.
        Request([&] { Cli.Retr(); }, pop3Retr, 500);
        QCOMPARE(Cli.ErrorMessage(), std::string("-ERR Disconneced unexpectedly"));
        QCOMPARE(Rec.Display.back(), std::string("-ERR Disconneced unexpectedly"));
        QCOMPARE(Rec.Events, (Strings{"messagebegin", "messageline line one"}));
        QCOMPARE(Cli.ProtocolState(), pop3Disconnected);
        Pump(50);
        QCOMPARE(Rec.Done.size(), std::size_t(4)); // connect, user, pass, retr: one each

        // Ready for a new session.
        TScriptedPeer Again;
        Again.Send(Greeting);
        Connected(Again);
    }

    void closeInSingleLineReply()
    {
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Close();
        LoggedIn(Peer);
        // The peer takes the command and closes without an answer. NOOP must still end, or the
        // caller would wait for good.
        Request([&] { Cli.Noop(); }, pop3Noop, 10004);
        QCOMPARE(Cli.ProtocolState(), pop3Disconnected);
        QVERIFY(!Cli.Connected());
    }

    void quitOverConnection()
    {
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().SendLine("+OK bye").Hold().Close();
        LoggedIn(Peer);
        Cli.Quit();
        QVERIFY(WaitUntil([&] { return Peer.Received.size() == 3; }, PeerLimitMs));
        Pump(50);
        // The reply alone does not end QUIT: the server has not closed yet.
        QCOMPARE(Rec.Done.size(), std::size_t(3));
        // The protocol state has already changed before the server closes, ahead of the
        // notification.
        QCOMPARE(Cli.ProtocolState(), pop3Disconnected);
        Peer.Resume();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(4); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Quit, 0));
        Pump(50);
        QCOMPARE(Rec.Done.size(), std::size_t(4));
        QCOMPARE(Cli.State(), csReady);
    }

    void quitClosedWithoutReply()
    {
        // The server drops the line instead of answering QUIT: still one
        // notification, and the component takes a new session.
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Close();
        LoggedIn(Peer);
        // For Quit a closed session is the wanted outcome, so the missing reply is no error and
        // the result is 0.
        Request([&] { Cli.Quit(); }, pop3Quit, 0);
        QCOMPARE(Cli.State(), csReady);
        Pump(50);
        QCOMPARE(Rec.Done.size(), std::size_t(4));
        TScriptedPeer Again;
        Again.Send(Greeting);
        Connected(Again);
    }

    void quitWhenNotConnected()
    {
        // With nothing to close there is still one notification, so code that waits for
        // OnRequestDone does not hang.
        Request([&] { Cli.Quit(); }, pop3Quit, 0);
        Pump(30);
        QCOMPARE(Rec.Done.size(), std::size_t(1));
    }

    void requestWhileWaiting()
    {
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Hold().SendLine("+OK");
        LoggedIn(Peer);
        Cli.Noop();
        QCOMPARE(Refusal([&] { Cli.Stat(); }), QStringLiteral("POP3 component not ready"));
        QVERIFY(WaitUntil([&] { return Peer.Received.size() == 3; }, PeerLimitMs));
        Peer.Resume();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(4); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Noop, 0));
    }

    void chainedFromRequestDone()
    {
        // A request started from OnRequestDone: the notification is never raised
        // from inside the component's own processing.
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().SendLine("+OK 1 5");
        Connected(Peer);
        // This replaces the handler of the recorder, so it has to add to Done itself. Pass and
        // Stat are started here, while the notification for the request before is still being
        // handled; they would raise "not ready" if that request still counted as pending.
        Cli.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request Rq, std::uint16_t Error) {
            Rec.Done.emplace_back(Rq, Error);
            if (Rq == pop3User)
                Cli.Pass();
            else if (Rq == pop3Pass)
                Cli.Stat();
        };
        Cli.User();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(4); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Stat, 0));
        QCOMPARE(Cli.MsgCount(), 1);
    }

    void openSequence_data()
    {
        QTest::addColumn<QByteArray>("passReply");
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << QByteArray("+OK") << 0;
        QTest::newRow("refused") << QByteArray("-ERR no") << 500;
    }

    void openSequence()
    {
        QFETCH(QByteArray, passReply);
        QFETCH(int, result);
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect().SendLine("+OK").Expect().SendLine(passReply);
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        Cli.Open();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        // Connect, USER and PASS are steps of one request, so Done has a single entry under
        // pop3Open. Its result is that of the step that ended the sequence, here 0 or 500.
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Open, result));
        QCOMPARE(Peer.Received, (QList<QByteArray>{"USER bob", "PASS secret"}));
        // After a refused password the component still waits for PASS; it does not go back to the
        // start.
        QCOMPARE(Cli.ProtocolState(), result == 0 ? pop3Transaction : pop3WaitingPass);
        QVERIFY(std::count(Rec.States.begin(), Rec.States.end(), int(csInternalReady)) >= 1);
        QCOMPARE(Cli.State(), csReady);
        Pump(30);
        QCOMPARE(Rec.Done.size(), std::size_t(1));
    }

    void openStepRefused()
    {
        // A step that the component refuses ends the sequence with the reason.
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect();
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        // The name is checked only when the USER step runs, so Open itself does not raise. The
        // failure arrives as result 500 with the text of the exception in ErrorMessage.
        Cli.SetUserName("bob\r\nDELE 1");
        Cli.Open();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Open, 500));
        QCOMPARE(Cli.ErrorMessage(), std::string("Invalid character in USER argument"));
        QCOMPARE(Cli.State(), csReady);
        Pump(30);
        QVERIFY(Peer.Received.isEmpty());
    }

    void openAborted()
    {
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect();
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        Cli.Open();
        // The peer has USER and gives no answer, so Open is stopped halfway, with a command
        // pending.
        QVERIFY(WaitUntil([&] { return Peer.Received.size() == 1; }, PeerLimitMs));
        Cli.Abort();
        QCOMPARE(Cli.State(), csReady);
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Open, 426));
        QCOMPARE(Cli.ErrorMessage(), std::string("426 Operation aborted."));
        QVERIFY(!Cli.Connected());
        // And the next session works.
        TScriptedPeer Again;
        Again.Send(Greeting);
        Connected(Again);
    }

    void abortedBeforeSession_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("result");
        QTest::newRow("connect") << false << 10004;
        QTest::newRow("open") << true << 426;
    }

    // Aborted during the name lookup: still one notification, and the next
    // session works.
    void abortedBeforeSession()
    {
        QFETCH(bool, open);
        QFETCH(int, result);
        TScriptedPeer Peer;
        Peer.Send(Greeting);
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Peer.Port()));
        if (open)
            Cli.Open();
        else
            Cli.Connect();
        // No events have been handled since the call, so the component is still in the lookup,
        // even for a numeric address.
        QCOMPARE(Cli.State(), csDnsLookup);
        Cli.Abort();
        QCOMPARE(Cli.State(), csReady);
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(open ? pop3Open : pop3Connect, result));
        if (open)
            QCOMPARE(Cli.ErrorMessage(), std::string("426 Operation aborted."));
        Pump(50);
        QCOMPARE(Rec.Done.size(), std::size_t(1));
        QVERIFY(!Cli.Connected());
        // The peer was never reached, so its script is still unplayed and serves for the session
        // that follows.
        QCOMPARE(Peer.Connections, 0);
        Connected(Peer);
    }

    void connectionRefused()
    {
        const TRefusingPort Refusing;
        const quint16 Closed = Refusing.Port();
        Cli.SetHost("127.0.0.1");
        Cli.SetPort(std::to_string(Closed));
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, 10061));
        QCOMPARE(Cli.LastResponse(), std::string("-ERR Connection refused (Winsock error #10061)"));
        QCOMPARE(Cli.ErrorMessage(), Cli.LastResponse());
        QCOMPARE(Cli.State(), csReady);
    }

    void lookupFailed()
    {
        // An empty host name fails in the lookup itself, without any traffic.
        Cli.SetHost("");
        // A numeric port, so that the host is the only thing that can fail to resolve.
        Cli.SetPort("110");
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, 11001));
        QCOMPARE(Cli.LastResponse(), std::string("-ERR Host not found (Winsock error #11001)"));
        QCOMPARE(Cli.ErrorMessage(), Cli.LastResponse());
        QCOMPARE(Cli.StatusCode(), 500);
        QCOMPARE(Cli.State(), csReady);
        QVERIFY(!Cli.Connected());
        // csConnecting is missing: the component goes from the lookup straight back to ready.
        QCOMPARE(Rec.States, (std::vector<int>{csDnsLookup, csReady}));
    }

    void badPort()
    {
        Cli.SetHost("127.0.0.1");
        Cli.SetPort("no-such-service");
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == std::size_t(1); }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, 500));
        // rfind with position 0 asks whether the text starts with this prefix; the rest of the
        // text is left open. The failure comes as a notification, since Connect itself raised
        // nothing.
        QVERIFY2(Cli.LastResponse().rfind("-ERR ESocketException: ", 0) == 0, Cli.LastResponse().c_str());
    }

    void linesWithoutCommand()
    {
        // A line that comes while no command waits is shown and otherwise ignored.
        TScriptedPeer Peer;
        Peer.Send(Greeting).Hold().SendLine("+OK unsolicited").Expect().SendLine("+OK");
        Connected(Peer);
        Peer.Resume();
        // The line must have been handled before User is sent, or it could be taken for the reply
        // to USER and the real reply would then be the extra one.
        QVERIFY(
            WaitUntil([&] { return !Rec.Display.empty() && Rec.Display.back() == "< +OK unsolicited"; }, PeerLimitMs));
        Request([&] { Cli.User(); }, pop3User, 0);
        QCOMPARE(Cli.ProtocolState(), pop3WaitingPass);
    }

    void garbageAndSilence()
    {
        // Random bytes at every stage: the component reports and stays usable.
        QRandomGenerator Random(1234);
        // The fixed seed above repeats the same bytes in each run, so a failure can be reproduced.
        for (int Round = 0; Round < 20; ++Round) {
            // Lengths run from 1 to 8999, as the upper bound is excluded. They can go past the
            // 4093-byte line limit, so cutting can be tried as well.
            QByteArray Noise(int(Random.bounded(1, 9000)), Qt::Uninitialized);
            for (char& C : Noise)
                C = char(Random.bounded(256));
            // Rounds 0, 3, 6 and so on begin with a good greeting, so the noise follows a greeting
            // that can be accepted; in the others the noise takes the place of the greeting.
            if (Round % 3 == 0)
                Noise.prepend(Greeting);
            TScriptedPeer Peer;
            Peer.Send(Noise, Round % 2 ? 0 : 97).Close();
            Cli.SetHost("127.0.0.1");
            Cli.SetPort(std::to_string(Peer.Port()));
            const std::size_t Before = Rec.Done.size();
            Cli.Connect();
            // The result is not compared, since it depends on the noise. What counts is one
            // notification, a closed session and the ready state.
            QVERIFY(
                WaitUntil([&] { return !Cli.Connected() && Cli.State() == csReady && Rec.Done.size() == Before + 1; },
                          PeerLimitMs));
        }
        TScriptedPeer Silent; // accepts and says nothing
        Silent.Hold();
        Cli.SetPort(std::to_string(Silent.Port()));
        Cli.Connect();
        QVERIFY(WaitUntil([&] { return Cli.State() == csWaitBanner; }, PeerLimitMs));
        const std::size_t Before = Rec.Done.size();
        Cli.Abort();
        QCOMPARE(Cli.State(), csReady);
        // Dropping the session ends the pending Connect.
        QVERIFY(WaitUntil([&] { return Rec.Done.size() == Before + 1; }, PeerLimitMs));
        QCOMPARE(Rec.Done.back(), std::make_pair(pop3Connect, 10004));
        TScriptedPeer Again;
        Again.Send(Greeting);
        Connected(Again);
    }

    void throwingHandler()
    {
        // A failure in a handler run from a socket event is shown, and the reply
        // is still read to its end.
        TScriptedPeer Peer;
        LoginScript(Peer).Expect().Send("+OK\r\na\r\nb\r\n.\r\n");
        LoggedIn(Peer);
        Cli.OnMessageLine = [this](TCustomPop3Cli* S) {
            Rec.Events.push_back(S->LastResponse());
            if (S->LastResponse() == "a")
                throw std::runtime_error("handler failed");
        };
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0);
        QCOMPARE(Boxes.Messages(), Strings{"handler failed"});
        Boxes.Clear();
        QCOMPARE(Rec.Events, (Strings{"messagebegin", "a", "b", "messageend"}));
    }

    void throwingHandlerEndsEachRequestOnce_data()
    {
        QTest::addColumn<QString>("handler");
        for (const char* H :
             {"OnDisplay", "OnResponse", "OnStateChange", "OnSessionConnected", "OnSessionClosed", "OnRequestDone",
              "OnListBegin", "OnListLine", "OnListEnd", "OnMessageBegin", "OnMessageLine", "OnMessageEnd"})
            QTest::newRow(H) << QString(H);
    }

    void throwingHandlerEndsEachRequestOnce()
    {
        // A handler of the application that throws every time it is called: the
        // failure is shown and every request still ends once, with the server's result.
        QFETCH(QString, handler);
        int Thrown = 0;
        // Counts before it throws, so Thrown can be compared with the number of messages shown. It
        // refers to a local of this test, so the handlers built on it must not be called after the
        // test has ended.
        auto Boom = [&Thrown] {
            ++Thrown;
            throw std::runtime_error("handler failure");
        };
        const std::string H = handler.toStdString();
        // Event is taken by reference and replaced by a handler that first calls the old one. The
        // recorder has therefore stored its entry before the throw, and the comparison of Done
        // works in the OnRequestDone row too.
        auto Wrap = [&](TPop3NotifyEvent& Event) {
            Event = [Inner = Event, Boom](TCustomPop3Cli* S) {
                if (Inner)
                    Inner(S);
                Boom();
            };
        };
        // Wrap fits only handlers whose sole argument is the component. Those with further
        // arguments are wrapped by hand in the same order: record first, then throw.
        if (H == "OnDisplay")
            Cli.OnDisplay = [Inner = Cli.OnDisplay, Boom](TCustomPop3Cli* S, const std::string& M) {
                Inner(S, M);
                Boom();
            };
        else if (H == "OnResponse")
            Cli.OnResponse = [Inner = Cli.OnResponse, Boom](TCustomPop3Cli* S, const std::string& M) {
                Inner(S, M);
                Boom();
            };
        else if (H == "OnStateChange")
            Wrap(Cli.OnStateChange);
        else if (H == "OnSessionConnected")
            Cli.OnSessionConnected = [Inner = Cli.OnSessionConnected, Boom](TCustomPop3Cli* S, std::uint16_t E) {
                Inner(S, E);
                Boom();
            };
        else if (H == "OnSessionClosed")
            Cli.OnSessionClosed = [Inner = Cli.OnSessionClosed, Boom](TCustomPop3Cli* S, std::uint16_t E) {
                Inner(S, E);
                Boom();
            };
        else if (H == "OnRequestDone")
            Cli.OnRequestDone = [Inner = Cli.OnRequestDone, Boom](TCustomPop3Cli* S, TPop3Request R, std::uint16_t E) {
                Inner(S, R, E);
                Boom();
            };
        else if (H == "OnListBegin")
            Wrap(Cli.OnListBegin);
        else if (H == "OnListLine")
            Wrap(Cli.OnListLine);
        else if (H == "OnListEnd")
            Wrap(Cli.OnListEnd);
        else if (H == "OnMessageBegin")
            Wrap(Cli.OnMessageBegin);
        else if (H == "OnMessageLine")
            Wrap(Cli.OnMessageLine);
        else if (H == "OnMessageEnd")
            Wrap(Cli.OnMessageEnd);

        TScriptedPeer Peer;
        LoginScript(Peer)
            .Expect()
            .Send("+OK\r\n1 10\r\n2 20\r\n.\r\n")
            .Expect()
            .Send("+OK\r\na\r\nb\r\n.\r\n")
            .Expect()
            .SendLine("+OK bye")
            .Close();
        // The handlers are in place before Connect, so those for connecting and state changes
        // throw as well.
        LoggedIn(Peer);
        Request([&] { Cli.List(); }, pop3List, 0);
        Cli.SetMsgNum(1);
        Request([&] { Cli.Retr(); }, pop3Retr, 0);
        Request([&] { Cli.Quit(); }, pop3Quit, 0);
        // The session ends under a pending request: it still ends, once.
        TScriptedPeer Again;
        Again.Send(Greeting).Expect().Close();
        Connected(Again);
        Request([&] { Cli.User(); }, pop3User, 10004);
        Pump(50);

        // The results are those of the server or the session and not ones made by the throwing
        // handler, and each request is listed once.
        QCOMPARE(Rec.Done, (std::vector<std::pair<TPop3Request, int>>{{pop3Connect, 0},
                                                                      {pop3User, 0},
                                                                      {pop3Pass, 0},
                                                                      {pop3List, 0},
                                                                      {pop3Retr, 0},
                                                                      {pop3Quit, 0},
                                                                      {pop3Connect, 0},
                                                                      {pop3User, 10004}}));
        QCOMPARE(Cli.State(), csReady);
        // Makes sure that the handler of the row was called at all; with 0 throws the two checks
        // below would pass without showing anything.
        QVERIFY(Thrown > 0);
        const Strings Shown = Boxes.Messages();
        QCOMPARE(Shown.size(), std::size_t(Thrown));
        QVERIFY(std::all_of(Shown.begin(), Shown.end(), [](const std::string& M) { return M == "handler failure"; }));
        Boxes.Clear();
    }

    void destroyedWhileConnected()
    {
        // Freeing a component drops its session at once and reports nothing more.
        TScriptedPeer Peer;
        Peer.Send(Greeting).Expect();
        auto* Doomed = new TPop3Cli;
        int Events = 0;
        Doomed->SetHost("127.0.0.1");
        Doomed->SetPort(std::to_string(Peer.Port()));
        Doomed->OnRequestDone = [&](TCustomPop3Cli*, TPop3Request, std::uint16_t) { ++Events; };
        Doomed->Connect();
        QVERIFY(WaitUntil([&] { return Events == 1; }, PeerLimitMs));
        // Set only after Connect has ended, so from here on both a closing and a request's end
        // would raise the count above 1.
        Doomed->OnSessionClosed = [&](TCustomPop3Cli*, std::uint16_t) { ++Events; };
        Doomed->User();
        delete Doomed;
        QVERIFY(WaitUntil([&] { return Peer.PeerClosed; }, PeerLimitMs));
        Pump(30);
        QCOMPARE(Events, 1);
    }

    void destroyedInHandler()
    {
        // A handler may free the component while it is reading a reply.
        TScriptedPeer Peer;
        // Three lines in one write, so more input can be waiting when the handler frees the
        // component at the first one.
        Peer.Send(Greeting + "+OK more\r\n+OK and more\r\n");
        auto* Doomed = new TPop3Cli;
        // QPointer becomes null when the object is destroyed, which lets the test see this without
        // touching the freed memory.
        QPointer<TPop3Cli> Watch(Doomed);
        Doomed->OnDisplay = [](TCustomPop3Cli* S, const std::string&) { delete S; };
        Doomed->SetHost("127.0.0.1");
        Doomed->SetPort(std::to_string(Peer.Port()));
        Doomed->Connect();
        QVERIFY(WaitUntil([&] { return Watch.isNull(); }, PeerLimitMs));
        // The remaining events are run to see that none of them still reaches the freed object.
        Pump(30);
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output is included right
// below instead of being built on its own.
QTEST_MAIN(TestPop3)
#include "test_pop3.moc"
