/*
 * Drives an SMTP client over loopback against a scripted peer and compares the wire bytes, the
 * notifications and the client's state with exact expectations. A test attaches a Recorder to the
 * client's events, usually opens the session through connectTo, then starts a request with
 * exchange or answer, which wait for its bytes at the peer before writing the reply. Completions
 * gather in the Recorder while the test waits, so the counts given to waitDone are running totals.
 * Functions ending in _data supply the rows for the test of the same name. Prompts are shared by
 * the tests: emptied before a row, required to be empty after it.
 */
#include "ScriptedPeer.h"
#include "TestWait.h"
#include "ScriptedPrompts.h"
#include "platform/QueuedCall.h"
#include "platform/TimeZone.h"
#include "smtp/SmtpCli.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Keeps what the client reported, in order of arrival, so that a test can compare whole lists
// instead of single events. The hooks set by attach hold the address of this object; a copy of an
// attached Recorder would therefore receive nothing.
struct Recorder {
    std::vector<std::pair<TSmtpRequest, int>> done;
    QStringList display;
    QStringList commands;
    QStringList responses;
    int sessionConnected = 0;
    int sessionClosed = 0;

    // Replaces the hooks it sets, so a test that wants its own behaviour in one of them installs
    // it after this call. OnStateChange, OnHeaderLine, OnGetData and OnProcessHeader are left
    // alone.
    void attach(TCustomSmtpClient& C)
    {
        // The code is widened to int so that the pairs compare directly with the int columns of
        // the test tables.
        C.OnRequestDone = [this](TCustomSmtpClient*, TSmtpRequest R, std::uint16_t E) { done.emplace_back(R, int(E)); };
        // Latin-1 turns each byte into one character, so bytes above 127 survive the conversion.
        // Going through c_str means that the recorded text ends at the first zero byte.
        C.OnDisplay = [this](TCustomSmtpClient*, const std::string& M) { display << QString::fromLatin1(M.c_str()); };
        C.OnCommand = [this](TCustomSmtpClient*, const std::string& M) { commands << QString::fromLatin1(M.c_str()); };
        C.OnResponse = [this](TCustomSmtpClient*, const std::string& M) {
            responses << QString::fromLatin1(M.c_str());
        };
        C.OnSessionConnected = [this](TCustomSmtpClient*, std::uint16_t) { ++sessionConnected; };
        C.OnSessionClosed = [this](TCustomSmtpClient*, std::uint16_t) { ++sessionClosed; };
    }
    // Count is the total number of completions since the Recorder was created or its list last
    // cleared, not the number of new ones. More than Count also satisfies the wait, which is why
    // many tests run the loop a little longer and then compare the whole list: a duplicate
    // notification would show up there.
    bool waitDone(std::size_t Count = 1, int Ms = PeerLimitMs)
    {
        return WaitUntil([&] { return done.size() >= Count; }, Ms);
    }
};

using Done = std::pair<TSmtpRequest, int>;

// Lines of what the client wrote, without their CR LF.
QList<QByteArray> Lines(const QByteArray& Wire)
{
    // Splitting at LF leaves an empty last piece when the data ends with a line break: "A CR LF B
    // CR LF" gives "A CR", "B CR" and an empty piece. Dropping that piece keeps the count equal to
    // the number of lines. A last line without a line break stays in the list.
    QList<QByteArray> lines = Wire.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // One CR is removed per line, so an additional stray CR would remain visible and make a
    // comparison fail.
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// What the client wrote between the 354 and the final "." (both excluded).
QList<QByteArray> TextLines(const QByteArray& Wire)
{
    // The search takes the first DATA command and the last end mark. With two messages in the
    // buffer the result would span both, so tests that send a second one and look at its text
    // clear the peer's bytes first.
    const int start = Wire.indexOf("DATA\r\n");
    const int end = Wire.lastIndexOf("\r\n.\r\n");
    // Without a DATA command or an end mark the result is an empty list. Tests that index into the
    // result wait for the end mark beforehand.
    if (start < 0 || end < 0)
        return {};
    // The 6 is the length of DATA with its CR LF, and end + 2 keeps the line break of the last
    // text line. For DATA CR LF "ab" CR LF "." CR LF, start is 0 and end is 8, so 4 bytes are
    // taken from offset 6: "ab" with its CR LF.
    return Lines(Wire.mid(start + 6, end + 2 - (start + 6)));
}

// A client that counts the attachment files it opens and closes.
class CountingCli : public TSmtpCli {
public:
    int opened = 0;
    int closed = 0;

protected:
    // The count goes up after the base call, so an open that ends in an exception is not counted.
    void OpenAttachmentFile(TAttachmentFile& File, const std::string& FileName) override
    {
        TSmtpCli::OpenAttachmentFile(File, FileName);
        ++opened;
    }
    void CloseAttachmentFile(TAttachmentFile& File) override
    {
        // The state has to be looked at before the base call closes the file. A call for a file
        // that is not open is not counted, which lets a test compare the closes with the opens one
        // to one.
        if (File.IsOpen())
            ++closed;
        TSmtpCli::CloseAttachmentFile(File);
    }
};

// The body is empty, but the handler must exist. With SIG_IGN the signal would be discarded and a
// blocked read would go on waiting, and the default action of SIGALRM ends the process.
extern "C" void IgnoreAlarm(int) {}

// While it lives, SIGALRM comes every 50 ms without SA_RESTART, so that a read
// blocked in this thread returns with EINTR.
class InterruptingTimer {
public:
    // The handler is installed before the timer starts, so the first alarm already finds it.
    // Signal handlers and ITIMER_REAL belong to the whole process, hence two of these objects
    // should not overlap in time.
    InterruptingTimer()
    {
        struct sigaction sa {};
        sa.sa_handler = IgnoreAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &FPrevious);
        // The value starts the first alarm and the interval repeats it; with a zero interval there
        // would be one alarm. The repetition matters because an alarm that arrives before the read
        // has blocked interrupts nothing, and the next one, 50000 microseconds later, does the
        // work.
        itimerval t{};
        t.it_interval.tv_usec = 50000;
        t.it_value.tv_usec = 50000;
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    // The order is the reverse of the constructor. If the old handler came back while the timer
    // still ran, a late alarm could meet the default action and end the test process.
    ~InterruptingTimer()
    {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &FPrevious, nullptr);
    }

private:
    // The signal action found at construction, put back by the destructor.
    struct sigaction FPrevious {};
};

// Creates or overwrites a file in Dir and returns its path. The file object is destroyed on
// return, which flushes and closes the file, so the caller can hand the path to the client at
// once. The file disappears with the temporary directory, so Dir must outlive its use.
QByteArray Write(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Bytes);
    return path.toLatin1();
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each row of a table. The
// static helpers above them are not slots and so are not run by themselves. They return a value
// instead of using the check macros, so that a failure is reported in the test that called them.
class TestSmtpClient : public QObject {
    Q_OBJECT

    TScriptedPrompts Boxes; // a failure that nothing handles would show up here

    // Connects C to Peer with a one-line greeting; returns false on failure.
    static bool connectTo(TCustomSmtpClient& C, TScriptedPeer& Peer, Recorder& Rec)
    {
        // Both counts are taken before Connect, so the helper also works for a second session with
        // the same peer and Recorder: it waits for one more connection and one more completion
        // than there were. A successful call adds one smtpConnect entry to Rec.done, which later
        // waits have to count.
        const int connections = Peer.Connections;
        const std::size_t done = Rec.done.size();
        C.SetHost("127.0.0.1");
        C.SetPort(Peer.PortText());
        C.Connect();
        if (!Peer.WaitConnections(connections + 1))
            return false;
        Peer.Write("220 test ready\r\n");
        // Success needs the right request type and code as well as an idle client. Looking at the
        // last entry alone does not exclude earlier ones, so tests that care compare the full
        // list.
        return Rec.waitDone(done + 1) && Rec.done.back() == Done(smtpConnect, 0) && C.State() == smtpReady;
    }

    // Sends one command of C and answers it with Reply; returns the error.
    static int exchange(TScriptedPeer& Peer, Recorder& Rec, const std::function<void()>& Request,
                        const QByteArray& Expected, const QByteArray& Reply)
    {
        // The counts are taken before the request runs, so an earlier identical command is not
        // mistaken for this one. With one RSET already on the wire, seen is 1 and the wait is for
        // the second. The negative results mark a command that did not arrive (-1) or a request
        // that did not complete (-2); a code from the client is unsigned and cannot equal them.
        const std::size_t done = Rec.done.size();
        const int seen = Peer.Bytes.count(Expected);
        Request();
        if (!Peer.WaitReceived(Expected, seen + 1))
            return -1;
        Peer.Write(Reply);
        if (!Rec.waitDone(done + 1))
            return -2;
        return Rec.done.back().second;
    }

    // Sends one command and answers it, without waiting for its completion.
    static bool answer(TScriptedPeer& Peer, const std::function<void()>& Request, const QByteArray& Expected,
                       const QByteArray& Reply)
    {
        // Used where the reply does not end the request, such as the 354 after DATA or the first
        // part of a multi-line reply, or where the test wants to look at something before the
        // completion.
        const int seen = Peer.Bytes.count(Expected);
        Request();
        if (!Peer.WaitReceived(Expected, seen + 1))
            return false;
        Peer.Write(Reply);
        return true;
    }

private slots:
    // Clears what an earlier failed row may have left, so that it is not blamed on the next one.
    void init() { Boxes.Clear(); }
    // A test that expects prompts, such as throwingHandler, has to clear them itself before it
    // returns.
    void cleanup() { QCOMPARE(Boxes.Messages(), std::vector<std::string>{}); }

    void construction()
    {
        TSmtpCli c;
        QCOMPARE(c.Port(), std::string("smtp"));
        QCOMPARE(c.CharSet(), std::string("iso-8859-1"));
        QCOMPARE(c.ContentType(), smtpPlainText);
        QCOMPARE(c.ContentTypeText(), std::string("text/plain"));
        c.SetContentType(smtpHTML);
        QCOMPARE(c.ContentTypeText(), std::string("text/html"));
        // A new client is in state smtpReady without a connection. The state says that no request
        // is under way; whether a session exists has to be asked through Connected.
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(!c.Connected());
    }

    void greeting_data()
    {
        // The elements of pieces are written one after the other, to place a read boundary where
        // the row wants it. The displayed column counts lines given to OnDisplay, not pieces:
        // "split inside a line and its CR LF" has four pieces but two lines.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("displayed");
        QTest::addColumn<QString>("errorMessage");
        QTest::newRow("one line") << QList<QByteArray>{"220 ready\r\n"} << 0 << 1 << "";
        QTest::newRow("two lines, one read") << QList<QByteArray>{"220-first\r\n220 second\r\n"} << 0 << 2 << "";
        QTest::newRow("two lines, two reads") << QList<QByteArray>{"220-first\r\n", "220 second\r\n"} << 0 << 2 << "";
        QTest::newRow("split inside a line and its CR LF")
            << QList<QByteArray>{"220-fi", "rst\r", "\n220 sec", "ond\r\n"} << 0 << 2 << "";
        // A refused greeting is reported as 10004 and not as the server's 554; the server's own
        // text is kept in ErrorMessage.
        QTest::newRow("554 refused") << QList<QByteArray>{"554 go away\r\n"} << 10004 << 1 << "554 go away";
        QTest::newRow("garbage") << QList<QByteArray>{"hello there\r\n"} << 10004 << 1 << "hello there";
        // The line after the refusal comes in the same write but must not be displayed or taken as
        // a greeting, hence one displayed line and an ErrorMessage that holds the first.
        QTest::newRow("554 with more data after it")
            << QList<QByteArray>{"554 no\r\n220 ignored\r\n"} << 10004 << 1 << "554 no";
    }

    void greeting()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, error);
        QFETCH(int, displayed);
        QFETCH(QString, errorMessage);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.Connect();
        // Connect returns before the outcome is known, and even a numeric address goes through the
        // lookup state.
        QCOMPARE(c.State(), smtpDnsLookup);
        QVERIFY(peer.WaitConnections(1));
        // Writes the pieces except the last, and after each one no completion may exist yet. For a
        // single piece the loop does not run. For "220-fi", "rst CR", "LF 220 sec", "ond CR LF",
        // the third piece ends the first line, but its hyphen after the code says that the
        // greeting goes on.
        for (int i = 0; i + 1 < pieces.size(); ++i) {
            peer.WritePieces({pieces[i]});
            QVERIFY(rec.done.empty()); // not before the last line
        }
        peer.Write(pieces.last());
        QVERIFY(rec.waitDone());
        // Gives a second, unwanted notification time to arrive; without the pause the comparison
        // below could pass too early.
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, error}}));
        QCOMPARE(rec.display.size(), displayed);
        QCOMPARE(QString::fromStdString(c.ErrorMessage()), errorMessage);
        QCOMPARE(c.State(), smtpReady);
        QCOMPARE(c.Connected(), error == 0);
        // The session event belongs to an accepted greeting. A TCP connection whose greeting was
        // refused does not count.
        QCOMPARE(rec.sessionConnected, error == 0 ? 1 : 0);
        if (error != 0) {
            // Ready for a new attempt.
            QVERIFY(connectTo(c, peer, rec));
        }
    }

    void oneBytePieces()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.Connect();
        QVERIFY(peer.WaitConnections(1));
        // Running the loop between the 14 bytes lets them arrive in separate reads rather than
        // joined in one. The reader therefore has to keep an unfinished line, and even a lone CR,
        // from one read to the next.
        for (char ch : QByteArray("220-a\r\n220 b\r\n")) {
            peer.Write(QByteArray(1, ch));
            Pump(2);
        }
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.done.back(), Done(smtpConnect, 0));
    }

    void connectFailures_data()
    {
        // For the socket failures the error is the socket's number while the stored text begins
        // with 500. For a port name that cannot be converted, both are 500. The port "closed" is a
        // marker that the test replaces with a real number.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("response");
        QTest::newRow("host not found") << ""
                                        << "25" << 11001 << "500 Host not found (Winsock error #11001)";
        QTest::newRow("refused") << "127.0.0.1"
                                 << "closed" << 10061 << "500 Connection refused (Winsock error #10061)";
        QTest::newRow("bad port") << "127.0.0.1"
                                  << "no-such-service" << 500
                                  << "500 ESocketException: Connect: cannot convert port 'no-such-service'";
    }

    void connectFailures()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, error);
        QFETCH(QString, response);
        std::string p = port.toStdString();
        if (p == "closed") {
            // The system gives the probe a free port, and the probe stops listening when this
            // block ends. The number then belongs to a port where nothing listens, so the
            // connection is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            p = std::to_string(probe.serverPort());
        }
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost(host.toStdString());
        c.SetPort(p);
        c.Connect();
        QVERIFY(rec.waitDone());
        Pump(30);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, error}}));
        // No server line exists in these cases, so the client's own text fills both LastResponse
        // and ErrorMessage.
        QCOMPARE(QString::fromStdString(c.LastResponse()), response);
        QCOMPARE(QString::fromStdString(c.ErrorMessage()), response);
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(!c.Connected());
    }

    void commandForms_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("rcpt");
        QTest::addColumn<QByteArray>("mailFrom");
        QTest::addColumn<QByteArray>("rcptTo");
        // Blanks and tabs around a bare address are dropped and angle brackets are added.
        QTest::newRow("bare, with blanks")
            << "  a@b.fr "
            << " c@d.fr\t" << QByteArray("MAIL FROM:<a@b.fr>") << QByteArray("RCPT TO:<c@d.fr>");
        // A value that already holds a bracket pair is sent as it stands, name included, apart
        // from the blanks at its ends.
        QTest::newRow("name and brackets")
            << "Anne <a@b.fr>"
            << " Carl <c@d.fr> " << QByteArray("MAIL FROM:Anne <a@b.fr>") << QByteArray("RCPT TO:Carl <c@d.fr>");
        QTest::newRow("empty") << ""
                               << "" << QByteArray("MAIL FROM:<>") << QByteArray("RCPT TO:<>");
        // One bracket does not count as a pair, so the value is treated as bare and wrapped, which
        // doubles the bracket it had.
        QTest::newRow("one bracket only")
            << "<a@b.fr"
            << "c@d.fr>" << QByteArray("MAIL FROM:<<a@b.fr>") << QByteArray("RCPT TO:<c@d.fr>>");
        // CR and LF each become one blank, so the two of them leave two blanks before RSET. The
        // value has a closing bracket but no opening one, so it is also wrapped, which explains
        // the bracket at the very end.
        QTest::newRow("line break cannot add a command")
            << "a@b.fr>\r\nRSET"
            << "c@d.fr" << QByteArray("MAIL FROM:<a@b.fr>  RSET>") << QByteArray("RCPT TO:<c@d.fr>");
    }

    void commandForms()
    {
        QFETCH(QString, from);
        QFETCH(QString, rcpt);
        QFETCH(QByteArray, mailFrom);
        QFETCH(QByteArray, rcptTo);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetFromName(from.toStdString());
        c.SetRcptName({rcpt.toStdString()});
        // The command text differs from row to row, so the wait is for a line end. That is enough
        // because this is the first command of the session and the peer has received nothing
        // before it.
        QCOMPARE(exchange(
                     peer, rec, [&] { c.MailFrom(); }, "\r\n", "250 ok\r\n"),
                 0);
        QCOMPARE(exchange(
                     peer, rec, [&] { c.RcptTo(); }, "RCPT", "250 ok\r\n"),
                 0);
        // Comparing the whole list of lines also shows that no further command was produced: an
        // RSET split off from the sender would appear as a third line.
        QCOMPARE(Lines(peer.Bytes), (QList<QByteArray>{mailFrom, rcptTo}));
        QCOMPARE(rec.commands.first().toLatin1(), mailFrom);
        // The display hook marks sent lines with "> ", while OnCommand receives the bare command
        // without its CR LF.
        QCOMPARE(rec.display.contains("> " + QString::fromLatin1(mailFrom)), true);
    }

    void heloAndSimpleCommands()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        // Empty SignOn: the local host name.
        QVERIFY(answer(
            peer, [&] { c.Helo(); }, "\r\n", "250-hi\r\n"));
        // The hyphen after the code announces another line, so HELO must still be pending after
        // this pause. The one completion in the list is that of the connection.
        Pump(50);
        QCOMPARE(rec.done.size(), std::size_t(1));
        peer.Write("250 there\r\n");
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done.back(), Done(smtpHelo, 0));
        // The name is compared with what LocalHostName returns on this machine, so the test does
        // not depend on how the machine is called.
        QCOMPARE(Lines(peer.Bytes).last(), QByteArray(("HELO " + LocalHostName()).c_str()));
        QCOMPARE(rec.responses, (QStringList{"220 test ready", "250-hi", "250 there"}));
        QCOMPARE(c.LastResponse(), std::string("250 there"));

        c.SetSignOn("tobrelo.local");
        // Vrfy takes its argument from HdrTo, which is why a header field is set in a test that
        // sends no message.
        c.SetHdrTo("someone");
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Helo(); }, "HELO tobrelo.local\r\n", "250 ok\r\n"),
                 0);
        // A sign-on outside printable ASCII (a display name with accents): the host name.
        c.SetSignOn("Am\xE9lie Test");
        // The first Helo of this test already sent exactly these bytes. The helper counts earlier
        // matches, so it waits for the second occurrence.
        const QByteArray hostHelo(("HELO " + LocalHostName() + "\r\n").c_str());
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Helo(); }, hostHelo, "250 ok\r\n"),
                 0);
        // A code in the 200 range is not by itself a success: 252 to VRFY comes back as the error
        // and is stored as the first failure, which the successful RSET below leaves in place.
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Vrfy(); }, "VRFY someone\r\n", "252 cannot\r\n"),
                 252);
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Rset(); }, "RSET\r\n", "250 ok\r\n"),
                 0);
        QCOMPARE(rec.done.back().first, smtpRset);
        // The first failure stays in ErrorMessage.
        QCOMPARE(c.ErrorMessage(), std::string("252 cannot"));
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Rset(); }, "RSET\r\n", "hello\r\n"),
                 500); // no code: no success
    }

    void recipients_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("error");
        // The reply to the last recipient decides the result of the request. With 550, 250, 251
        // the result is 0, because 251 counts as accepted; with 250, 550 it is 550. An earlier
        // refusal does not stop the list.
        QTest::newRow("550 250 251: only the last counts") << QList<QByteArray>{"550 no", "250 ok", "251 fwd"} << 0;
        QTest::newRow("250 550") << QList<QByteArray>{"250 ok", "550 no"} << 550;
        QTest::newRow("single 251") << QList<QByteArray>{"251 fwd"} << 0;
        // The two lines form one reply to one recipient. The test appends the final CR LF itself,
        // so the row leaves it out.
        QTest::newRow("multi-line refusal") << QList<QByteArray>{"250 ok", "550-no\r\n550 really"} << 550;
    }

    void recipients()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, error);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        // Removes the entry of the connection, so the list can be required to stay empty until the
        // last recipient is answered.
        rec.done.clear();
        std::vector<std::string> names;
        for (int i = 0; i < replies.size(); ++i)
            names.push_back("r" + std::to_string(i) + "@x.fr");
        c.SetRcptName(names);
        c.RcptTo();
        // The client must wait for each reply before naming the next recipient. Before reply i
        // there are exactly i + 1 commands on the wire and no completion; a client that sent the
        // list in one go would fail at the first recipient of a longer list.
        for (int i = 0; i < replies.size(); ++i) {
            QVERIFY(peer.WaitReceived("RCPT TO:", i + 1));
            QCOMPARE(peer.Bytes.count("RCPT TO:"), i + 1); // one at a time
            QVERIFY(rec.done.empty());
            peer.Write(replies[i] + "\r\n");
        }
        QVERIFY(rec.waitDone());
        Pump(30);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpRcptTo, error}}));
        QCOMPARE(Lines(peer.Bytes).size(), replies.size());
    }

    void requestExceptions()
    {
        TSmtpCli c;
        QVERIFY_THROWS_EXCEPTION(SmtpException, c.Helo());
        try {
            c.MailFrom();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("SMTP component not connected"));
        }
        // The client is not connected here either, yet the message is about the list: an empty
        // recipient list is noticed before the missing connection.
        try {
            c.RcptTo();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("RcptName list is empty"));
        }
        TScriptedPeer peer;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        try {
            c.Connect();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("SMTP component already connected"));
        }
        QVERIFY_THROWS_EXCEPTION(SmtpException, c.Open());
        // The peer leaves this request unanswered, so the client is still busy when the second
        // Rset is made. The second call has to throw without touching the pending one.
        c.Rset();
        try {
            c.Rset();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("SMTP component not ready"));
        }
        QVERIFY(peer.WaitReceived("RSET\r\n"));
        QCOMPARE(peer.Bytes, QByteArray("RSET\r\n")); // the refused one wrote nothing
    }

    void quit()
    {
        // Not connected: done at once, from the loop, nothing written.
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        // Unlike the other commands, Quit does not throw without a session: there is nothing to
        // end, so it succeeds. The list must be empty right after the call, because the
        // notification comes through the event loop and not from inside Quit.
        c.Quit();
        QVERIFY(rec.done.empty());
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.done.back(), Done(smtpQuit, 0));
        QVERIFY(rec.commands.isEmpty());

        TScriptedPeer peer;
        rec.done.clear();
        QVERIFY(connectTo(c, peer, rec));
        c.Quit();
        QVERIFY(peer.WaitReceived("QUIT\r\n"));
        // The reply and the close follow each other directly, as with a server that hangs up after
        // its farewell. The close must neither turn the successful QUIT into a failure nor
        // complete it a second time.
        peer.Write("221 bye\r\n");
        peer.CloseNow();
        QVERIFY(WaitUntil([&] { return rec.sessionClosed == 1; }, PeerLimitMs));
        Pump(100);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}, {smtpQuit, 0}}));
        QCOMPARE(rec.sessionClosed, 1);
        QVERIFY(!c.Connected());
        QVERIFY(connectTo(c, peer, rec)); // ready for a new session
    }

    void plainMessageLayout()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        // The values are chosen for their traps: a Subject that begins with a dot after the field
        // name, a blank Reply-To that must give no line, and a Return-Path that the hook below
        // rewrites.
        c.SetHdrFrom("a@b.fr");
        c.SetHdrTo("c@d.fr, e@f.fr");
        c.SetHdrSubject(".starts with a dot");
        c.SetHdrReplyTo("  ");
        c.SetHdrReturnPath("r@b.fr");
        // These lines go out before the ones from OnGetData and follow the same rules: a leading
        // dot is doubled and 1500 characters are cut to 1023.
        c.SetMailMessage({"prepared", ".", std::string(1500, 'm')});
        const std::vector<std::string> body{"first", ".", ".x", "..", "", std::string(1500, 'y'), "a\r\n.\r\nQUIT"};
        std::vector<int> asked;
        // The handler is asked with numbers that start at 1 and go up by one. Clearing more ends
        // the text, and that call adds no line. The body has 7 elements, so the eighth call is the
        // last and asked holds 1 to 8.
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int maxLen, bool& more) {
            asked.push_back(n);
            QCOMPARE(maxLen, 1023);
            if (n > int(body.size())) {
                more = false;
                return;
            }
            line = body[std::size_t(n - 1)];
        };
        // The hook may replace a header line completely. The test puts a dot in front to show that
        // header lines, unlike lines of the body, are sent without doubling it.
        c.OnHeaderLine = [](TCustomSmtpClient*, std::string& msg, int size) {
            QCOMPARE(size, 1024);
            if (msg.rfind("Return-Path:", 0) == 0)
                msg = ".rewritten by the hook";
        };
        // This hook gets the header list as a whole; what it appends goes out after the Date line
        // and before the empty line that ends the header.
        c.OnProcessHeader = [](TCustomSmtpClient*, std::vector<std::string>& lines) { lines.push_back("X-Extra: 1"); };
        c.Data();
        QVERIFY(peer.WaitReceived("DATA\r\n"));
        // Nothing of the message may be on the wire before the server has agreed with 354.
        QCOMPARE(peer.Bytes, QByteArray("DATA\r\n"));
        peer.Write("354 go\r\n");
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        // The one completion is that of the connection. The end mark alone does not complete the
        // request; the server's reply to it does.
        QVERIFY(rec.done.size() == 1);
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done.back(), Done(smtpData, 0));

        QList<QByteArray> text = TextLines(peer.Bytes);
        // Protects the index used next, since a check that fails here leaves the function first.
        QVERIFY(text.size() > 9);
        // The date depends on the clock, so it is taken from the text and checked by pattern. It
        // then serves as its own expected value, which lets the comparison below cover the
        // remaining lines and their order exactly.
        const QByteArray date = text[7];
        QVERIFY2(QRegularExpression("^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} "
                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                    "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$")
                     .match(QString::fromLatin1(date))
                     .hasMatch(),
                 date.constData());
        // Body lines that start with a dot get one more: "." becomes "..", ".x" becomes "..x" and
        // ".." becomes "...". The receiving side removes it again, so a body line cannot be taken
        // for the end mark. The CR and LF inside the last line turn into one blank each.
        const QList<QByteArray> expected{".rewritten by the hook", // header lines are never doubled
                                         "From: a@b.fr",
                                         "To: c@d.fr, e@f.fr",
                                         "Subject: .starts with a dot",
                                         "Sender: a@b.fr",
                                         "Mime-Version: 1.0",
                                         "Content-Type: text/plain; charset=\"iso-8859-1\"",
                                         date,
                                         "X-Extra: 1",
                                         "",
                                         "prepared",
                                         "..",
                                         QByteArray(1023, 'm'),
                                         "first",
                                         "..",
                                         "..x",
                                         "...",
                                         "",
                                         QByteArray(1023, 'y'),
                                         "a  .  QUIT"}; // a line break cannot end the text early
        QCOMPARE(text, expected);
        QCOMPARE(asked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    }

    void senderLine_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("line");
        // The Sender line falls back to HdrFrom when HdrSender is blank, and is left out when both
        // are blank.
        QTest::newRow("sender given") << "a@b.fr"
                                      << "s@b.fr" << QByteArray("Sender: s@b.fr");
        QTest::newRow("sender blank") << "a@b.fr"
                                      << " " << QByteArray("Sender: a@b.fr");
        QTest::newRow("both blank") << ""
                                    << "" << QByteArray();
    }

    void senderLine()
    {
        QFETCH(QString, from);
        QFETCH(QString, sender);
        QFETCH(QByteArray, line);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetHdrFrom(from.toStdString());
        c.SetHdrSender(sender.toStdString());
        c.SetHdrSubject("s\r\n.\r\nQUIT"); // a line break in a value stays inside its line
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        const QList<QByteArray> text = TextLines(peer.Bytes);
        // Without a Return-Path the header begins with From and To, so Subject is at index 2. Its
        // line breaks became blanks, so the value could neither end the header nor the message.
        QCOMPARE(text[2], QByteArray("Subject: s  .  QUIT"));
        if (!line.isEmpty())
            QVERIFY(text.contains(line));
        // The count also catches a second Sender line, which the search for the expected one would
        // miss.
        QCOMPARE(std::count_if(text.begin(), text.end(), [](const QByteArray& l) { return l.startsWith("Sender:"); }),
                 line.isEmpty() ? 0 : 1);
    }

    void dataRefused()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        bool asked = false;
        // Records whether the client asked for text. After a refused DATA it must not, because the
        // server would read that text as commands.
        c.OnGetData = [&](TCustomSmtpClient*, int, std::string&, int, bool& more) {
            asked = true;
            more = false;
        };
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Data(); }, "DATA\r\n", "503 need RCPT\r\n"),
                 503);
        // Time for text that should not be sent; the byte comparison below would otherwise look
        // too soon.
        Pump(100);
        QCOMPARE(peer.Bytes, QByteArray("DATA\r\n"));
        QVERIFY(!asked);
        QCOMPARE(rec.done.back(), Done(smtpData, 503));
        QCOMPARE(c.State(), smtpReady);
    }

    void textRefusedAtItsEnd()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        QVERIFY(rec.done.size() == 1); // not before the reply to the final "."
        // The refusal has two lines, and the request ends with the second, whose text is the one
        // kept in ErrorMessage. A refused message does not end the session.
        peer.Write("554-rejected\r\n554 for content\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}, {smtpData, 554}}));
        QCOMPARE(c.ErrorMessage(), std::string("554 for content"));
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(c.Connected());
    }

    void closeInTheMiddleOfText()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        // The handler leaves more unchanged, so the text does not end by itself and the abort
        // below is certain to come while lines are still being sent.
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool&) {
            line = "line " + std::to_string(n); // endless text
        };
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("line 20\r\n"));
        peer.Connection()->abort();
        QVERIFY(rec.waitDone(2));
        Pump(100);
        // The broken connection ends DATA with 10004, once, and leaves the client ready for a new
        // session.
        QCOMPARE(rec.done.back(), Done(smtpData, 10004));
        QCOMPARE(rec.done.size(), std::size_t(2));
        QCOMPARE(rec.sessionClosed, 1);
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(connectTo(c, peer, rec));
    }

    void silentServerAndAbort()
    {
        // A server that never answers leaves the request pending until the caller
        // gives up; Abort then frees the component.
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.Helo();
        // There is no reply for a while and the request must simply stay pending, without an error
        // of its own making.
        Pump(200);
        QCOMPARE(c.State(), smtpWaitingResponse);
        c.Abort();
        // State and connection are already reset when Abort returns; the completion of the given
        // up request is then waited for and carries 10004.
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(!c.Connected());
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done.back(), Done(smtpHelo, 10004));
        QVERIFY(connectTo(c, peer, rec));
    }

    void abortInEachState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("error"); // -1: no notification
        // Before the TCP connection exists, an aborted Connect is not notified, and neither is an
        // abort of an idle session, as no request is pending there. From the wait for the greeting
        // on, the pending request ends with 10004.
        QTest::newRow("lookup") << int(smtpDnsLookup) << -1;
        QTest::newRow("connecting") << int(smtpConnecting) << -1;
        QTest::newRow("waiting for the greeting") << int(smtpWaitingBanner) << 10004;
        QTest::newRow("waiting for a reply") << int(smtpWaitingResponse) << 10004;
        // smtpInternalReady is the state while the lines of the text are going out.
        QTest::newRow("sending the text") << int(smtpInternalReady) << 10004;
        QTest::newRow("idle, connected") << int(smtpReady) << -1;
    }

    void abortInEachState()
    {
        QFETCH(int, state);
        QFETCH(int, error);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        bool aborted = false;
        const TSmtpState target = TSmtpState(state);
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool&) { line = std::to_string(n); };
        // The state is checked again when the call runs, because it is queued and the client may
        // have moved on. In that case nothing is aborted, and the wait for aborted further down
        // fails instead of the test checking a wrong state. The flag keeps a later pass through
        // the same state from aborting again.
        auto abortNow = [&] {
            if (!aborted && c.State() == target) {
                aborted = true;
                c.Abort();
            }
        };
        // The early states: aborted from the event loop as soon as they are entered.
        if (target == smtpDnsLookup || target == smtpConnecting || target == smtpWaitingBanner)
            c.OnStateChange = [&](TCustomSmtpClient*) {
                if (c.State() == target)
                    PostQueued(&c, abortNow);
            };
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.Connect();
        // These states need an accepted greeting first, so the test brings the session there
        // itself and then aborts directly rather than from OnStateChange.
        const bool afterGreeting = target == smtpReady || target == smtpWaitingResponse || target == smtpInternalReady;
        if (afterGreeting) {
            QVERIFY(WaitUntil([&] { return peer.Connections == 1; }, PeerLimitMs));
            peer.Write("220 hi\r\n");
            QVERIFY(rec.waitDone());
            if (target == smtpWaitingResponse) {
                c.Helo();
            } else if (target == smtpInternalReady) {
                QVERIFY(answer(
                    peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
                // The body lines are bare numbers, so a line "20" at the peer proves that the text
                // is under way. The handler does not end the text, so the client stays in the
                // sending state.
                QVERIFY(peer.WaitReceived("\r\n20\r\n"));
                QCOMPARE(c.State(), smtpInternalReady);
            }
            abortNow();
        }
        QVERIFY(WaitUntil([&] { return aborted; }, PeerLimitMs));
        Pump(100);
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(!c.Connected());
        // The completion of the connection, present when the greeting was accepted. The abort adds
        // one more entry or none.
        const std::size_t before = afterGreeting ? 1 : 0;
        if (error < 0) {
            QCOMPARE(rec.done.size(), before);
        } else {
            QCOMPARE(rec.done.size(), before + 1);
            QCOMPARE(rec.done.back().second, error);
        }
        // Takes the hook away so that the new session below runs without the queued calls it would
        // post.
        c.OnStateChange = nullptr;
        QVERIFY(connectTo(c, peer, rec));
    }

    void longReplyLines_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("error");
        // The code is at the start of the line, so it decides the result however long the rest is.
        // In the next row the long line is a continuation and the short second line decides.
        QTest::newRow("100 KB accepted line") << QByteArray("250 ") + QByteArray(100 * 1024, 'x') + "\r\n" << 0;
        QTest::newRow("100 KB continuation, then the end")
            << QByteArray("250-") + QByteArray(100 * 1024, 'x') + "\r\n250 end\r\n"
            << 0;
        QTest::newRow("100 KB without code") << QByteArray(100 * 1024, 'x') + "\r\n" << 500;
        // Four characters of code and blank plus ReceiveBufferSize - 5 give a line one character
        // shorter than the buffer, without its CR LF. This is the boundary case between a line
        // that fits and one that is cut.
        QTest::newRow("exactly fills the buffer")
            << QByteArray("550 ") + QByteArray(TCustomSmtpClient::ReceiveBufferSize - 5, 'x') + "\r\n"
            << 550;
    }

    void longReplyLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, error);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Rset(); }, "RSET\r\n", reply),
                 error);
        // The stored response is cut to less than the buffer size, whatever the length of the
        // line.
        QVERIFY(c.LastResponse().size() < std::size_t(TCustomSmtpClient::ReceiveBufferSize));
        // The reader is back in step for the next reply.
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Rset(); }, "RSET\r\n", "250 next\r\n"),
                 0);
        QCOMPARE(c.LastResponse(), std::string("250 next"));
    }

    void peerClosesAtAnyMoment_data()
    {
        // The rows cut the connection at different points of a reply. The outcome is the same in
        // each: the pending request ends once with 10004, the session event comes once, and a new
        // connection works.
        QTest::addColumn<bool>("greeted");
        QTest::addColumn<QByteArray>("lastBytes"); // sent just before the close
        QTest::addColumn<int>("request");
        QTest::newRow("before the greeting") << false << QByteArray() << int(smtpConnect);
        QTest::newRow("inside a greeting line") << false << QByteArray("220-wel") << int(smtpConnect);
        QTest::newRow("after a continued greeting") << false << QByteArray("220-first\r\n") << int(smtpConnect);
        QTest::newRow("waiting for a reply") << true << QByteArray() << int(smtpHelo);
        QTest::newRow("inside a reply line") << true << QByteArray("25") << int(smtpHelo);
        // The length is given explicitly because the data contains zero bytes, at the first of
        // which a plain string would end. The expected error stays 10004 here, not the 500 that a
        // text line without a code gives to RSET elsewhere.
        QTest::newRow("binary garbage") << true << QByteArray("\0\xff\x01\r\0\n", 6) << int(smtpHelo);
    }

    void peerClosesAtAnyMoment()
    {
        QFETCH(bool, greeted);
        QFETCH(QByteArray, lastBytes);
        QFETCH(int, request);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        if (greeted) {
            QVERIFY(connectTo(c, peer, rec));
            // With the entry of the connection gone, the final comparison is the same for rows
            // with and without a greeting: one entry for the interrupted request.
            rec.done.clear();
            c.Helo();
            QVERIFY(peer.WaitReceived("HELO"));
        } else {
            c.SetHost("127.0.0.1");
            c.SetPort(peer.PortText());
            c.Connect();
            QVERIFY(peer.WaitConnections(1));
        }
        if (!lastBytes.isEmpty())
            peer.WritePieces({lastBytes});
        peer.CloseNow();
        QVERIFY(rec.waitDone());
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{TSmtpRequest(request), 10004}}));
        QCOMPARE(rec.sessionClosed, 1);
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(!c.Connected());
        QVERIFY(connectTo(c, peer, rec));
    }

    void longHeaderLineIsCut()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetHdrSubject(std::string(1500, 's'));
        // The hook makes the line longer than allowed, which shows that the length is limited
        // after the hook has run and not just before it.
        c.OnHeaderLine = [](TCustomSmtpClient*, std::string& msg, int) {
            if (msg.rfind("From:", 0) == 0)
                msg += std::string(2000, 'f'); // a hook that overfills the line
        };
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        const QList<QByteArray> text = TextLines(peer.Bytes);
        // A line is limited to 1023 characters with its field name. "From: " takes 6 of them and
        // leaves 1017 for the value; "Subject: " takes 9 and leaves 1014.
        QCOMPARE(text[0], "From: " + QByteArray(1023 - 6, 'f'));
        QCOMPARE(text[2], "Subject: " + QByteArray(1023 - 9, 's'));
        // The next header line follows directly, so the part that was cut off is dropped and not
        // carried over to a line of its own. No Sender line lies between them, as HdrFrom is
        // blank.
        QCOMPARE(text[3], QByteArray("Mime-Version: 1.0"));
    }

    void sequences()
    {
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.SetSignOn("me");
        c.Open();
        QVERIFY(peer.WaitConnections(1));
        peer.Write("220 hi\r\n");
        QVERIFY(peer.WaitReceived("HELO me\r\n"));
        // Open joins the connection and HELO. The accepted greeting is an inner step and must not
        // be notified; one smtpOpen follows at the end.
        QVERIFY(rec.done.empty());
        peer.Write("250 ok\r\n");
        QVERIFY(rec.waitDone());
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpOpen, 0}}));

        c.SetFromName("a@b.fr");
        c.SetRcptName({"c@d.fr", "e@f.fr"});
        c.OnGetData = [](TCustomSmtpClient*, int, std::string&, int, bool& more) { more = false; };
        c.Mail();
        // The second reply refuses the first recipient. The sequence goes on, because the last
        // recipient decides, and so Mail ends with 0 while ErrorMessage still holds the refusal.
        const QList<QByteArray> replies{"250 from", "550 no", "250 ok", "354 go"};
        const QList<QByteArray> expects{"MAIL FROM:<a@b.fr>\r\n", "RCPT TO:<c@d.fr>\r\n", "RCPT TO:<e@f.fr>\r\n",
                                        "DATA\r\n"};
        for (int i = 0; i < replies.size(); ++i) {
            QVERIFY(peer.WaitReceived(expects[i]));
            peer.Write(replies[i] + "\r\n");
        }
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done.back(), Done(smtpMail, 0));
        QCOMPARE(rec.done.size(), std::size_t(2));
        QCOMPARE(c.ErrorMessage(), std::string("550 no"));

        // A failing step ends the sequence with its code; nothing of it runs later.
        c.Mail();
        QVERIFY(peer.WaitReceived("MAIL FROM:", 2));
        peer.Write("451 later\r\n");
        QVERIFY(rec.waitDone(3));
        QCOMPARE(rec.done.back(), Done(smtpMail, 451));
        QCOMPARE(c.ErrorMessage(), std::string("451 later")); // emptied by Mail, then the first failure
        // Starting another request is the test for leftovers: a remaining step of the failed Mail
        // would run after this RSET, and the count of RCPT commands below would rise above the 2
        // of the first Mail.
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Rset(); }, "RSET\r\n", "250 ok\r\n"),
                 0);
        Pump(100);
        QCOMPARE(rec.done.back(), Done(smtpRset, 0));
        QCOMPARE(peer.Bytes.count("RCPT TO:"), 2);

        // A step that cannot start ends the sequence through the notification.
        c.SetRcptName({});
        c.Mail();
        QVERIFY(peer.WaitReceived("MAIL FROM:", 3));
        peer.Write("250 ok\r\n");
        // The five completions are Open, the successful Mail, the failed Mail, Rset and this Mail.
        QVERIFY(rec.waitDone(5));
        // Called directly, RcptTo throws for an empty list. Here it runs as a later step, when the
        // call to Mail has long returned, so the exception text is turned into a 500 response and
        // an ordinary completion.
        QCOMPARE(rec.done.back(), Done(smtpMail, 500));
        QCOMPARE(c.LastResponse(), std::string("500 RcptName list is empty"));
        QCOMPARE(c.State(), smtpReady);
    }

    void abortedSequenceLeavesNothingBehind()
    {
        // Aborted before any session existed, the sequence gets no notification;
        // a later Connect must not run its remaining HELO step.
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.Open();
        // The abort below comes in the lookup state, before a connection exists, which is the case
        // without a notification.
        QCOMPARE(c.State(), smtpDnsLookup);
        c.Abort();
        QCOMPARE(c.State(), smtpReady);
        Pump(100);
        QVERIFY(rec.done.empty());
        QVERIFY(connectTo(c, peer, rec));
        Pump(100);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}}));
        // An empty wire after the new connection shows that the HELO of the given up Open was
        // dropped.
        QCOMPARE(peer.Bytes, QByteArray());
    }

    void dateText_data()
    {
        QTest::addColumn<QDateTime>("when");
        // The bias is in minutes and is what must be added to local time to get UTC, so its sign
        // is the opposite of the printed offset: -60 gives +0100, 300 gives -0500, and -330, which
        // is 5 hours and 30 minutes, gives +0530.
        QTest::addColumn<int>("bias");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("text");
        const QDateTime sat(QDate(2002, 12, 21), QTime(15, 4, 9));
        QTest::newRow("one hour east") << sat << -60 << true << "Sat, 21 Dec 2002 15:04:09 +0100";
        QTest::newRow("five hours west") << sat << 300 << true << "Sat, 21 Dec 2002 15:04:09 -0500";
        QTest::newRow("half hour east") << sat << -330 << true << "Sat, 21 Dec 2002 15:04:09 +0530";
        QTest::newRow("UTC") << sat << 0 << true << "Sat, 21 Dec 2002 15:04:09 -0000";
        // Without zone information the bias is ignored and the offset is -0000, the same text as
        // for a bias of 0.
        QTest::newRow("no zone information") << sat << -60 << false << "Sat, 21 Dec 2002 15:04:09 -0000";
        // The day is written without a leading zero, the time with two digits in each field.
        QTest::newRow("single-digit day, midnight")
            << QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0)) << -120 << true << "Mon, 2 Mar 2026 00:00:00 +0200";
    }

    void dateText()
    {
        QFETCH(QDateTime, when);
        QFETCH(int, bias);
        QFETCH(bool, known);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatSmtpDate(when, bias, known)), text);
    }

    void zoneBias_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<int>("bias");
        const QDate winter(2002, 12, 21), summer(2002, 7, 14);
        // The bias has to be the one in force on the given date, not today's: the same zone gives
        // -60 in December and -120 in July.
        QTest::newRow("Paris, winter") << QByteArray("Europe/Paris") << QDateTime(winter, QTime(15, 4)) << -60;
        QTest::newRow("Paris, summer time") << QByteArray("Europe/Paris") << QDateTime(summer, QTime(12, 0)) << -120;
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << QDateTime(winter, QTime(9, 0)) << 300;
        QTest::newRow("UTC") << QByteArray("UTC") << QDateTime(winter, QTime(9, 0)) << 0;
    }

    void zoneBias()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDateTime, when);
        QFETCH(int, bias);
        // Only this process's zone setting changes.
        const QByteArray saved = qgetenv("TZ");
        const bool had = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", tz);
        // The C library reads TZ again here; changing the variable alone may leave the earlier
        // zone in use.
        tzset();
        // A value that no row expects, so a function that leaves its output untouched is noticed.
        int got = 12345;
        // Date and time are put together again under the new zone, so that nothing of the zone in
        // force when the row was built enters the result.
        const bool known = LocalTimeZoneBiasAt(QDateTime(when.date(), when.time()), got);
        // The zone is restored before the checks, because a failing check returns from the
        // function and would leave the changed zone to the tests that follow.
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
        QVERIFY(known);
        QCOMPARE(got, bias);
    }

    void boundaryText()
    {
        // The digits are month, day, two-digit year, hour and minute: 12, 21, 02, 15, 04. The 59
        // seconds leave no trace, so two boundaries made within the same minute are equal.
        QCOMPARE(MultipartBoundary(QDateTime(QDate(2002, 12, 21), QTime(15, 4, 59))),
                 std::string("= Multipart Boundary 1221021504"));
    }

    void emailFilesSetter()
    {
        QTemporaryDir dir;
        const QByteArray a = Write(dir, "a.bin", "x");
        const QByteArray b = Write(dir, "b.bin", "y");
        TSmtpCli c;
        // Blank entries are skipped and blanks around a path are removed, so four entries leave
        // two files.
        c.SetEmailFiles({"", "   ", " " + a.toStdString() + " ", b.toStdString()});
        QCOMPARE(c.EmailFiles(), (std::vector<std::string>{a.toStdString(), b.toStdString()}));
        const std::string missing = dir.filePath("missing.txt").toStdString();
        try {
            c.SetEmailFiles({a.toStdString(), "  " + missing, b.toStdString()});
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), "File not found '" + missing + "'");
        }
        // The exception stops the setter at the missing file: the entry before it stays in the
        // list and the one after it is not taken. The earlier list is gone.
        QCOMPARE(c.EmailFiles(), (std::vector<std::string>{a.toStdString()}));
        c.SetEmailFiles({});
        QVERIFY(c.EmailFiles().empty());
    }

    void attachments_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        // The sizes lie around the line length of the encoding: 45 bytes make exactly one line of
        // 60 characters, 46 bytes add a second line of 4, and 1000 bytes give 1336 characters,
        // which is 22 full lines and one of 16.
        QTest::newRow("empty file") << QList<int>{0};
        QTest::newRow("45 bytes") << QList<int>{45};
        QTest::newRow("46 bytes") << QList<int>{46};
        QTest::newRow("two files") << QList<int>{1, 2};
        QTest::newRow("several sizes") << QList<int>{44, 90, 1000, 3};
    }

    void attachments()
    {
        QFETCH(QList<int>, sizes);
        QTemporaryDir dir;
        std::vector<std::string> files;
        QList<QByteArray> contents;
        for (int i = 0; i < sizes.size(); ++i) {
            // Random content covers the whole byte range. The expected text is computed from the
            // same bytes, so the result does not depend on which values were drawn.
            QByteArray bytes(sizes[i], Qt::Uninitialized);
            for (char& ch : bytes)
                ch = char(QRandomGenerator::global()->bounded(256));
            contents << bytes;
            files.push_back(Write(dir, QString("f%1.dat").arg(i), bytes).toStdString());
        }
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetEmailFiles(files);
        c.SetMailMessage({"text"});
        c.OnGetData = [](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n > 1)
                more = false;
            else
                line = "body";
        };
        QStringList renamed;
        // The files are numbered from 0, so the change reaches the second file and rows with one
        // file keep the defaults. The new name goes into the name parameter; the filename
        // parameter keeps the name of the file.
        c.OnAttachContentType = [&](TSmtpCli*, int number, std::string& name, std::string& type) {
            renamed << QString::fromStdString(name);
            if (number == 1) {
                name = "renamed.txt";
                type = "text/plain";
            }
        };
        c.OnAttachHeader = [](TSmtpCli*, int number, const std::string&, std::deque<std::string>& lines) {
            lines.push_back("X-Part: " + std::to_string(number));
        };
        // The hook adds a second content type in lower case. With attachments it is replaced by
        // the multipart lines just like the client's own, which shows that the field is matched
        // without regard to case. That is why the expected header has the multipart pair twice.
        c.OnProcessHeader = [](TCustomSmtpClient*, std::vector<std::string>& lines) {
            lines.push_back("content-type: added/by-hook");
        };
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        const QByteArray boundary = QByteArray::fromStdString(c.Boundary());
        QVERIFY(boundary.startsWith("= Multipart Boundary "));
        // The fixed beginning has 21 characters and the digits of the date and time are 10.
        QCOMPARE(boundary.size(), 31);

        QList<QByteArray> expected;
        const QList<QByteArray> text = TextLines(peer.Bytes);
        const QByteArray multipart = "Content-Type: multipart/mixed;";
        const QByteArray folded = "\tboundary=\"" + boundary + "\"";
        // Index 6 is the Date line, which is taken from the text itself because it depends on the
        // clock. There is no Sender line, as HdrFrom is blank.
        expected << "From: "
                 << "To: "
                 << "Subject: "
                 << "Mime-Version: 1.0" << multipart << folded << text[6] << multipart << folded << ""
                 << "This is a multipart MIME message."
                 << ""
                 << "--" + boundary << "Content-Type: text/plain; charset=\"iso-8859-1\""
                 << "Content-Transfer-Encoding: 7bit"
                 << ""
                 << "text"
                 << "body";
        for (int i = 0; i < sizes.size(); ++i) {
            const QByteArray file = "f" + QByteArray::number(i) + ".dat";
            expected << ""
                     << "--" + boundary
                     << (i == 1 ? "Content-Type: text/plain;" : "Content-Type: application/octet-stream;")
                     << "\tname=\"" + (i == 1 ? QByteArray("renamed.txt") : file) + "\""
                     << "Content-Transfer-Encoding: base64"
                     << "Content-Disposition: attachment;"
                     << "\tfilename=\"" + file + "\""
                     << "X-Part: " + QByteArray::number(i) << "";
            const QByteArray b64 = contents[i].toBase64();
            // An empty file still gives one empty line where its data would be.
            if (b64.isEmpty())
                expected << "";
            // 60 characters of base64 stand for 45 bytes; the last slice may be shorter.
            for (int at = 0; at < b64.size(); at += 60)
                expected << b64.mid(at, 60);
        }
        expected << ""
                 << "--" + boundary + "--";
        QCOMPARE(text, expected);
        QCOMPARE(renamed.size(), sizes.size());
        QCOMPARE(renamed.first(), QString("f0.dat"));
        peer.Write("250 ok\r\n");
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done.back(), Done(smtpData, 0));

        // The next message without files has no multipart lines at all.
        c.SetEmailFiles({});
        c.OnProcessHeader = nullptr;
        // Removes the first message, since TextLines would otherwise begin at the first DATA
        // command.
        peer.Bytes.clear();
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        QVERIFY(c.Boundary().empty());
        const QList<QByteArray> plain = TextLines(peer.Bytes);
        // From, To, Subject, Mime-Version, Content-Type and Date take the indexes 0 to 5, so the
        // header ends at 6 and the body follows without delimiters. The message lines and the
        // handler are still those of the first message.
        QCOMPARE(plain.mid(6), (QList<QByteArray>{"", "text", "body"}));
        QCOMPARE(plain[4], QByteArray("Content-Type: text/plain; charset=\"iso-8859-1\""));
    }

    void attachmentGoneBeforeSending()
    {
        QTemporaryDir dir;
        const std::string first = Write(dir, "first.bin", QByteArray(100, 'a')).toStdString();
        const std::string gone = Write(dir, "gone.bin", "b").toStdString();
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetEmailFiles({first, gone});
        // The file has to go after the setter, which throws for a file it cannot find. This
        // reproduces a file that disappears between choosing and sending it.
        QFile::remove(QString::fromStdString(gone));
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        const QList<QByteArray> text = TextLines(peer.Bytes);
        // The message ends where the file could not be opened: no closing delimiter.
        QCOMPARE(text.last(), QByteArray(100, 'a').toBase64().mid(120));
        QVERIFY(!text.contains("\tfilename=\"gone.bin\""));
        QVERIFY(!text.last().endsWith("--"));
        peer.Write("250 ok\r\n");
        QVERIFY(rec.waitDone(2));
        // The result is the server's answer to the text that was sent. The file that could not be
        // opened does not change it.
        QCOMPARE(rec.done.back(), Done(smtpData, 0));
    }

    void sequenceThatCannotStart_data()
    {
        QTest::addColumn<bool>("thenOpen"); // false: a plain Connect
        QTest::newRow("then Connect") << false;
        QTest::newRow("then Open") << true;
    }

    void sequenceThatCannotStart()
    {
        // Mail while not connected: its first step refuses at once, and nothing
        // of the sequence may stay behind for the next request.
        QFETCH(bool, thenOpen);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetFromName("a@b.fr");
        c.SetRcptName({"c@d.fr"});
        c.OnGetData = [](TCustomSmtpClient*, int, std::string&, int, bool& more) { more = false; };
        // The first step runs inside the call to Mail, so its refusal reaches the caller as an
        // exception. It must then not be notified as well, which the empty list below confirms.
        try {
            c.Mail();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("SMTP component not connected"));
        }
        QCOMPARE(c.State(), smtpReady);
        Pump(50);
        QVERIFY(rec.done.empty());

        if (thenOpen) {
            c.SetHost("127.0.0.1");
            c.SetPort(peer.PortText());
            c.SetSignOn("me");
            c.Open();
            QVERIFY(peer.WaitConnections(1));
            peer.Write("220 hi\r\n");
            QVERIFY(peer.WaitReceived("HELO me\r\n"));
            peer.Write("250 ok\r\n");
            QVERIFY(rec.waitDone());
            Pump(50);
            QCOMPARE(rec.done, (std::vector<Done>{{smtpOpen, 0}}));
            // One HELO and nothing else: the steps of the refused Mail were not put in front of or
            // behind those of Open.
            QCOMPARE(peer.Bytes, QByteArray("HELO me\r\n"));
        } else {
            QVERIFY(connectTo(c, peer, rec));
            Pump(100);
            QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}}));
            QCOMPARE(peer.Bytes, QByteArray()); // no step of the refused Mail ran
        }

        // The same Mail runs normally now.
        peer.Bytes.clear();
        c.Mail();
        for (const QByteArray& expect :
             {QByteArray("MAIL FROM:<a@b.fr>\r\n"), QByteArray("RCPT TO:<c@d.fr>\r\n"), QByteArray("DATA\r\n")}) {
            QVERIFY(peer.WaitReceived(expect));
            peer.Write(expect.startsWith("DATA") ? "354 go\r\n" : "250 ok\r\n");
        }
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done.back(), Done(smtpMail, 0));
        QCOMPARE(rec.done.size(), std::size_t(2));
    }

    void refusedWhileRecipientsPending_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("baseClass"); // the session class without the message assembly
        const QString notReady = "SMTP component not ready";
        QTest::newRow("RcptTo") << "RcptTo" << notReady << false;
        QTest::newRow("Data") << "Data" << notReady << false;
        QTest::newRow("Data of the base class") << "Data" << notReady << true;
        QTest::newRow("Mail") << "Mail" << notReady << false;
        // Open is refused for the existing connection, while Connect, in the same busy state, is
        // refused as not ready. On an idle session Connect also reports the connection, as
        // requestExceptions shows.
        QTest::newRow("Open") << "Open"
                              << "SMTP component already connected" << false;
        QTest::newRow("Connect") << "Connect" << notReady << false;
        QTest::newRow("Helo") << "Helo" << notReady << false;
        QTest::newRow("Rset") << "Rset" << notReady << false;
        QTest::newRow("Quit") << "Quit" << notReady << false;
    }

    void refusedWhileRecipientsPending()
    {
        // A request refused in the middle of a recipient list changes nothing
        // of it: not the recipient reached, the request type nor the first error.
        QFETCH(QString, request);
        QFETCH(QString, refusal);
        QFETCH(bool, baseClass);
        TScriptedPeer peer;
        // Both classes are driven through the base type, so the same calls run the base version of
        // Data in one row and the derived one in the others.
        const std::unique_ptr<TCustomSmtpClient> client =
            baseClass ? std::make_unique<TCustomSmtpClient>() : std::make_unique<TSmtpCli>();
        TCustomSmtpClient& c = *client;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetRcptName({"r0@x.fr", "r1@x.fr", "r2@x.fr"});
        c.RcptTo();
        QVERIFY(peer.WaitReceived("RCPT TO:<r0@x.fr>\r\n"));
        // Refusing the first recipient gives the client an error to remember, so that a refused
        // request which cleared ErrorMessage would be noticed at the end.
        peer.Write("550 no r0\r\n");
        QVERIFY(peer.WaitReceived("RCPT TO:<r1@x.fr>\r\n"));
        QCOMPARE(c.State(), smtpWaitingResponse);
        // Maps the name in the row to the call. A name without an entry makes at throw, so a
        // mistyped row fails instead of passing without a request.
        const std::map<QString, std::function<void()>> calls{
            {"RcptTo", [&] { c.RcptTo(); }}, {"Data", [&] { c.Data(); }},       {"Mail", [&] { c.Mail(); }},
            {"Open", [&] { c.Open(); }},     {"Connect", [&] { c.Connect(); }}, {"Helo", [&] { c.Helo(); }},
            {"Rset", [&] { c.Rset(); }},     {"Quit", [&] { c.Quit(); }}};
        try {
            calls.at(request)();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(QString::fromStdString(e.what()), refusal);
        }
        QCOMPARE(c.State(), smtpWaitingResponse);
        peer.Write("250 ok\r\n");
        // The next recipient is the third. A refused RcptTo or Mail that had reset the position
        // would name the first one again.
        QVERIFY(peer.WaitReceived("RCPT TO:<r2@x.fr>\r\n"));
        peer.Write("250 ok\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}, {smtpRcptTo, 0}}));
        QCOMPARE(Lines(peer.Bytes), (QList<QByteArray>{"RCPT TO:<r0@x.fr>", "RCPT TO:<r1@x.fr>", "RCPT TO:<r2@x.fr>"}));
        QCOMPARE(c.ErrorMessage(), std::string("550 no r0"));
        QCOMPARE(c.State(), smtpReady);
    }

    void dataWhileNotConnected()
    {
        // Refused before the message is prepared: nothing of it is computed.
        QTemporaryDir dir;
        TSmtpCli c;
        // With a file in the list, Data would have to make a boundary for the message. The
        // boundary still being empty afterwards shows that the refusal came before that work.
        c.SetEmailFiles({Write(dir, "a.bin", "x").toStdString()});
        try {
            c.Data();
            QFAIL("no exception");
        } catch (const SmtpException& e) {
            QCOMPARE(std::string(e.what()), std::string("SMTP component not connected"));
        }
        QVERIFY(c.Boundary().empty());
        QCOMPARE(c.State(), smtpReady);
    }

    void requestsRefusedBetweenBatches()
    {
        // A text larger than the send window goes out in batches; between two of them
        // the event loop runs, and a request made then must not reach the wire.
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        // A line has about 100 bytes, so the whole text comes to about 300 KB.
        const int lineCount = 3000;
        auto bodyLine = [](int n) { return "ligne " + std::to_string(n) + " " + std::string(90, 'x'); };
        QStringList refusals;
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            // Halfway through, a call is queued rather than made at once, so that it runs from the
            // event loop and not inside this handler.
            if (n == lineCount / 2)
                PostQueued(&c, [&] {
                    // Each request is tried in its own try block, so that the refusal of the first
                    // does not skip the second.
                    for (const auto& request : std::vector<std::function<void()>>{[&] { c.Rset(); }, [&] { c.Data(); }})
                        try {
                            request();
                            refusals << "no exception";
                        } catch (const SmtpException& e) {
                            refusals << QString::fromStdString(e.what());
                        }
                });
            if (n > lineCount)
                more = false;
            else
                line = bodyLine(n);
        };
        c.Data();
        QVERIFY(peer.WaitReceived("DATA\r\n"));
        peer.Write("354 go\r\n");
        // A longer limit than usual, because the whole text has to pass before the end mark
        // arrives.
        QVERIFY(peer.WaitReceived("\r\n.\r\n", 1, 20000));
        QCOMPARE(refusals, (QStringList{"SMTP component not ready", "SMTP component not ready"}));
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}, {smtpData, 0}}));
        QCOMPARE(peer.Bytes.count("DATA\r\n"), 1);
        QVERIFY(!peer.Bytes.contains("RSET"));
        const QList<QByteArray> text = TextLines(peer.Bytes);
        const int bodyStart = int(text.indexOf(QByteArray("ligne 1 " + QByteArray(90, 'x'))));
        QVERIFY(bodyStart > 0);
        // The count from the first body line to the end and the comparison line by line show that
        // no line was lost, repeated or moved where one batch meets the next.
        QCOMPARE(text.size() - bodyStart, lineCount);
        for (int n = 1; n <= lineCount; ++n)
            QCOMPARE(text[bodyStart + n - 1], QByteArray::fromStdString(bodyLine(n)));
        QCOMPARE(c.State(), smtpReady);
    }

    void dataRefusedDuringTransfer_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("waiting for the reply to DATA") << "DATA";
        QTest::newRow("inside the application's lines") << "OnGetData";
        QTest::newRow("inside a part header") << "OnAttachHeader";
    }

    void dataRefusedDuringTransfer()
    {
        // A second Data while a message is under way is refused and leaves the
        // message as it was prepared, even though MailMessage changed meanwhile.
        QFETCH(QString, moment);
        QTemporaryDir dir;
        QByteArray bytes(50, Qt::Uninitialized);
        // A fixed pattern instead of random bytes. Its 50 bytes become 68 characters, hence one
        // line of 60 and one of 8 in the expected text.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const std::string file = Write(dir, "a.bin", bytes).toStdString();
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetEmailFiles({file});
        c.SetMailMessage({"prepared"});
        QString refusal;
        // MailMessage is changed before the refused call. If Data took over the new lines before
        // checking the state, "changed" would appear in the text instead of "prepared".
        auto refuse = [&] {
            c.SetMailMessage({"changed"});
            try {
                c.Data();
                refusal = "no exception";
            } catch (const SmtpException& e) {
                refusal = QString::fromStdString(e.what());
            }
        };
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n == 1 && moment == "OnGetData")
                refuse();
            if (n > 2)
                more = false;
            else
                line = "body " + std::to_string(n);
        };
        c.OnAttachHeader = [&](TSmtpCli*, int, const std::string&, std::deque<std::string>&) {
            if (moment == "OnAttachHeader")
                refuse();
        };
        c.Data();
        QVERIFY(peer.WaitReceived("DATA\r\n"));
        if (moment == "DATA")
            refuse();
        peer.Write("354 go\r\n");
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        QCOMPARE(refusal, QString("SMTP component not ready"));
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(2));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0}, {smtpData, 0}}));
        QCOMPARE(peer.Bytes.count("DATA\r\n"), 1);

        const QList<QByteArray> text = TextLines(peer.Bytes);
        // The first empty line ends the header. If there were none, indexOf would give -1 and the
        // sum 0, which the next check catches.
        const int bodyStart = int(text.indexOf(QByteArray())) + 1; // after the header block
        QVERIFY(bodyStart > 0);
        const QByteArray b = "--" + QByteArray::fromStdString(c.Boundary());
        const QByteArray b64 = bytes.toBase64();
        const QList<QByteArray> expected{"This is a multipart MIME message.",
                                         "",
                                         b,
                                         "Content-Type: text/plain; charset=\"iso-8859-1\"",
                                         "Content-Transfer-Encoding: 7bit",
                                         "",
                                         "prepared",
                                         "body 1",
                                         "body 2",
                                         "",
                                         b,
                                         "Content-Type: application/octet-stream;",
                                         "\tname=\"a.bin\"",
                                         "Content-Transfer-Encoding: base64",
                                         "Content-Disposition: attachment;",
                                         "\tfilename=\"a.bin\"",
                                         "",
                                         b64.left(60),
                                         b64.mid(60),
                                         "",
                                         b + "--"};
        QCOMPARE(text.mid(bodyStart), expected);
    }

    void throwingHandler_data()
    {
        QTest::addColumn<QString>("handler");
        for (const char* h : {"OnDisplay", "OnCommand", "OnResponse", "OnStateChange", "OnSessionConnected",
                              "OnSessionClosed", "OnHeaderLine", "OnGetData", "OnRequestDone"})
            QTest::newRow(h) << QString(h);
    }

    void throwingHandler()
    {
        // A handler of the application that throws every time it is called: the
        // failure is logged and every request still completes once, with the
        // result the server gave.
        QFETCH(QString, handler);
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetSignOn("me");
        c.SetFromName("a@b.fr");
        c.SetRcptName({"c@d.fr", "e@f.fr"});
        c.OnGetData = [](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n > 2)
                more = false;
            else
                line = "line " + std::to_string(n);
        };
        int thrown = 0;
        // Counts before throwing, so that the final check can tell whether the handler chosen by
        // the row was really called.
        auto boom = [&thrown] {
            ++thrown;
            throw std::runtime_error("handler failure");
        };
        if (handler == "OnDisplay") {
            // The hook of the Recorder is copied into the new one and runs before the exception,
            // so the recorded lists stay complete and can be compared as in a normal session. The
            // capture is evaluated before the assignment replaces the hook.
            c.OnDisplay = [inner = c.OnDisplay, boom](TCustomSmtpClient* s, const std::string& m) {
                inner(s, m);
                boom();
            };
        } else if (handler == "OnCommand") {
            c.OnCommand = [inner = c.OnCommand, boom](TCustomSmtpClient* s, const std::string& m) {
                inner(s, m);
                boom();
            };
        } else if (handler == "OnResponse") {
            c.OnResponse = [inner = c.OnResponse, boom](TCustomSmtpClient* s, const std::string& m) {
                inner(s, m);
                boom();
            };
        } else if (handler == "OnStateChange") {
            // The Recorder sets no hook for this event, so there is nothing to call first. The
            // same holds for OnHeaderLine.
            c.OnStateChange = [boom](TCustomSmtpClient*) { boom(); };
        } else if (handler == "OnSessionConnected") {
            c.OnSessionConnected = [inner = c.OnSessionConnected, boom](TCustomSmtpClient* s, std::uint16_t e) {
                inner(s, e);
                boom();
            };
        } else if (handler == "OnSessionClosed") {
            c.OnSessionClosed = [inner = c.OnSessionClosed, boom](TCustomSmtpClient* s, std::uint16_t e) {
                inner(s, e);
                boom();
            };
        } else if (handler == "OnHeaderLine") {
            c.OnHeaderLine = [boom](TCustomSmtpClient*, std::string&, int) { boom(); };
        } else if (handler == "OnGetData") {
            // Replaces the text source set above, so this row sends no body lines.
            c.OnGetData = [boom](TCustomSmtpClient*, int, std::string&, int, bool&) { boom(); };
        } else if (handler == "OnRequestDone") {
            c.OnRequestDone = [inner = c.OnRequestDone, boom](TCustomSmtpClient* s, TSmtpRequest r, std::uint16_t e) {
                inner(s, r, e);
                boom();
            };
        }
        // A handler exception that escaped a request call would fail the test as unhandled.
        QVERIFY(connectTo(c, peer, rec));
        QCOMPARE(exchange(
                     peer, rec, [&] { c.Helo(); }, "HELO me\r\n", "250-hi\r\n250 ok\r\n"),
                 0);
        QCOMPARE(exchange(
                     peer, rec, [&] { c.MailFrom(); }, "MAIL FROM:", "250 ok\r\n"),
                 0);
        c.RcptTo();
        QVERIFY(peer.WaitReceived("RCPT TO:<c@d.fr>\r\n"));
        peer.Write("250 ok\r\n");
        QVERIFY(peer.WaitReceived("RCPT TO:<e@f.fr>\r\n"));
        peer.Write("251 ok\r\n");
        // The four completions are the connection, HELO, MAIL FROM and RCPT TO. Later waits go on
        // counting: DATA is the fifth, QUIT the sixth, the second connection the seventh and the
        // interrupted RSET the eighth.
        QVERIFY(rec.waitDone(4));
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        peer.Write("250 stored\r\n");
        QVERIFY(rec.waitDone(5));
        // The text went out whole unless its own source failed.
        const QList<QByteArray> text = TextLines(peer.Bytes);
        QCOMPARE(text.contains("Mime-Version: 1.0"), true);
        // A source that throws at its first line ends the text there. In the other rows both lines
        // arrive, even when another handler throws along the way.
        QCOMPARE(text.contains("line 2"), handler != "OnGetData");
        QVERIFY(answer(
            peer, [&] { c.Quit(); }, "QUIT\r\n", "221 bye\r\n"));
        QVERIFY(rec.waitDone(6));
        peer.CloseNow();
        QVERIFY(WaitUntil([&] { return !c.Connected(); }, PeerLimitMs));
        // The session closes under a pending request: it is still notified.
        QVERIFY(connectTo(c, peer, rec));
        c.Rset();
        QVERIFY(peer.WaitReceived("RSET\r\n"));
        peer.CloseNow();
        QVERIFY(rec.waitDone(8));
        Pump(100);

        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0},
                                              {smtpHelo, 0},
                                              {smtpMailFrom, 0},
                                              {smtpRcptTo, 0},
                                              {smtpData, 0},
                                              {smtpQuit, 0},
                                              {smtpConnect, 0},
                                              {smtpRset, 10004}}));
        QCOMPARE(rec.sessionClosed, 2);
        QCOMPARE(c.State(), smtpReady);
        QVERIFY(thrown > 0);
        // A failing text source is the end of its text, nothing to report.
        const std::vector<std::string> shown = Boxes.Messages();
        // For the other handlers at least one message must have been shown, and no message of
        // another kind, so that a different failure is not hidden behind the expected one.
        if (handler == "OnGetData")
            QCOMPARE(shown, std::vector<std::string>{});
        else
            QVERIFY(!shown.empty() && std::all_of(shown.begin(), shown.end(),
                                                  [](const std::string& m) { return m == "handler failure"; }));
        // These prompts were expected; left in place, they would make cleanup fail.
        Boxes.Clear();
    }

    void requestTypeFixedWhenPosted()
    {
        // The notification reports the request that ended, even when another one
        // has started before the notification comes out of the event loop.
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.Quit(); // not connected: posted at once
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        // The notification of Quit is still queued at this point, and yet Connect is accepted. If
        // the type were read on delivery, the first entry would name smtpConnect.
        c.Connect();
        QVERIFY(peer.WaitConnections(1));
        peer.Write("220 hi\r\n");
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done, (std::vector<Done>{{smtpQuit, 0}, {smtpConnect, 0}}));

        // A further line read with the reply: its handler starts RSET while the
        // notification of HELO is still queued.
        c.OnResponse = [&](TCustomSmtpClient*, const std::string& line) {
            if (line == "250 extra")
                c.Rset();
        };
        c.SetSignOn("me");
        c.Helo();
        QVERIFY(peer.WaitReceived("HELO me\r\n"));
        // Both lines go out in one write. The first ends HELO. The second starts RSET through the
        // hook and then also serves as its reply, which is why RSET completes with 0 although the
        // peer writes nothing more.
        peer.Write("250 ok\r\n250 extra\r\n");
        QVERIFY(rec.waitDone(4));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpQuit, 0}, {smtpConnect, 0}, {smtpHelo, 0}, {smtpRset, 0}}));
        QCOMPARE(Lines(peer.Bytes), (QList<QByteArray>{"HELO me", "RSET"}));
    }

    void attachmentReadFails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("linesRead"); // base64 lines sent before the failure
        QTest::newRow("replaced by a directory: the first read fails") << "directory" << 0;
        // The pipe holds 100 bytes. Two lines use 45 each, and the read for the third finds 10 and
        // then waits until it is interrupted. Those 10 bytes belong to a failed read and are not
        // sent.
        QTest::newRow("pipe: a read fails after two lines") << "pipe" << 2;
    }

    void attachmentReadFails()
    {
        // The message ends where the read failed: no rest of the part and no
        // closing delimiter; the file is closed and the session goes on.
        QFETCH(QString, kind);
        QFETCH(int, linesRead);
        QTemporaryDir dir;
        const QString path = dir.filePath("att.bin");
        QByteArray bytes(100, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 3 + 1);
        int writer = -1;
        if (kind == "directory") {
            Write(dir, "att.bin", "x");
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            // Read and write: the client's open does not wait for a writer, and
            // its read waits (until interrupted) once the bytes written are used up.
            writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            QVERIFY(writer >= 0);
            QCOMPARE(::write(writer, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
        }
        TScriptedPeer peer;
        CountingCli c;
        Recorder rec;
        rec.attach(c);
        QVERIFY(connectTo(c, peer, rec));
        c.SetEmailFiles({path.toStdString()});
        // The swap comes after SetEmailFiles, which looks for the file. The directory takes over
        // its name, so the failure appears when the file is read and not when it is chosen.
        if (kind == "directory") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir(dir.path()).mkdir("att.bin"));
        }
        {
            // The alarms run for the transfer alone. The block ends them before the checks that
            // follow, and for the directory no timer is made.
            std::unique_ptr<InterruptingTimer> interrupts;
            if (kind == "pipe")
                interrupts = std::make_unique<InterruptingTimer>();
            QVERIFY(answer(
                peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
            QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        }
        if (writer >= 0)
            ::close(writer);
        // One open and one close: a read that fails must not leave the file open.
        QCOMPARE(c.opened, 1);
        QCOMPARE(c.closed, 1);
        const QList<QByteArray> text = TextLines(peer.Bytes);
        // If the line were missing, indexOf would give -1 and the sum 1, which the check below
        // turns into a failure.
        const int end = int(text.indexOf("\tfilename=\"att.bin\"")) + 2; // the empty line after the part header
        QVERIFY(end > 1);
        QList<QByteArray> sent;
        const QByteArray b64 = bytes.toBase64();
        for (int i = 0; i < linesRead; ++i)
            sent << b64.mid(60 * i, 60);
        QCOMPARE(text.mid(end), sent);
        QCOMPARE(text[end - 1], QByteArray());
        peer.Write("250 ok\r\n");
        QVERIFY(rec.waitDone(2));
        QCOMPARE(rec.done.back(), Done(smtpData, 0));
        QCOMPARE(c.State(), smtpReady);

        // The next message goes out whole.
        c.SetEmailFiles({Write(dir, "ok.bin", "abc").toStdString()});
        peer.Bytes.clear();
        QVERIFY(answer(
            peer, [&] { c.Data(); }, "DATA\r\n", "354 go\r\n"));
        QVERIFY(peer.WaitReceived("\r\n.\r\n"));
        const QList<QByteArray> next = TextLines(peer.Bytes);
        // The three bytes "abc" encode to "YWJj". That line, an empty one and the closing
        // delimiter make up the end of a complete message, so nothing of the earlier failure is
        // left.
        QCOMPARE(next.mid(next.size() - 3),
                 (QList<QByteArray>{"YWJj", "", "--" + QByteArray::fromStdString(c.Boundary()) + "--"}));
        QCOMPARE(c.closed, 2);
    }

    void oneBytePiecesThroughASession()
    {
        // Every reply of a session arrives one byte at a time: each request ends
        // once, after the last byte of its final line, with the code of that line.
        TScriptedPeer peer;
        TSmtpCli c;
        Recorder rec;
        rec.attach(c);
        c.SetHost("127.0.0.1");
        c.SetPort(peer.PortText());
        c.SetSignOn("me");
        c.SetFromName("a@b.fr");
        c.SetRcptName({"c@d.fr", "e@f.fr"});
        c.OnGetData = [](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n > 2)
                more = false;
            else
                line = n == 1 ? "first" : ".second";
        };
        // Sends Reply byte by byte; false when a request ended before its last byte.
        auto trickle = [&](const QByteArray& Reply) {
            const std::size_t before = rec.done.size();
            for (char ch : Reply) {
                if (rec.done.size() != before)
                    return false;
                peer.Write(QByteArray(1, ch));
                Pump(2);
            }
            return true;
        };
        std::size_t expectedDone = 0;
        // One round of the session: wait for the command, send the reply slowly and, if Ends is
        // set, wait for the completion. Ends is false for a reply in the middle of a request, such
        // as the one to the first recipient or the 354.
        auto step = [&](const QByteArray& Expected, const QByteArray& Reply, bool Ends) {
            if (!peer.WaitReceived(Expected))
                return false;
            if (!trickle(Reply))
                return false;
            if (!Ends)
                return true;
            ++expectedDone;
            return rec.waitDone(expectedDone);
        };
        c.Connect();
        QVERIFY(peer.WaitConnections(1));
        QVERIFY(trickle("220-first\r\n220 ready\r\n"));
        // The greeting follows no command, so it cannot go through step; the count is raised here
        // by hand to keep the later waits right.
        QVERIFY(rec.waitDone(++expectedDone));
        c.Helo();
        QVERIFY(step("HELO me\r\n", "250-hello\r\n250 ok\r\n", true));
        c.MailFrom();
        QVERIFY(step("MAIL FROM:<a@b.fr>\r\n", "250 sender\r\n", true));
        c.RcptTo();
        QVERIFY(step("RCPT TO:<c@d.fr>\r\n", "250 ok\r\n", false));
        QVERIFY(step("RCPT TO:<e@f.fr>\r\n", "251 forwarded\r\n", true));
        c.Data();
        QVERIFY(step("DATA\r\n", "354 go ahead\r\n", false));
        QVERIFY(step("\r\n.\r\n", "250 stored\r\n", true));
        c.Rset();
        QVERIFY(step("RSET\r\n", "550-not\r\n550 now\r\n", true));
        c.Quit();
        QVERIFY(step("QUIT\r\n", "221 bye\r\n", true));
        Pump(50);
        QCOMPARE(rec.done, (std::vector<Done>{{smtpConnect, 0},
                                              {smtpHelo, 0},
                                              {smtpMailFrom, 0},
                                              {smtpRcptTo, 0},
                                              {smtpData, 0},
                                              {smtpRset, 550},
                                              {smtpQuit, 0}}));
        QCOMPARE(rec.responses,
                 (QStringList{"220-first", "220 ready", "250-hello", "250 ok", "250 sender", "250 ok", "251 forwarded",
                              "354 go ahead", "250 stored", "550-not", "550 now", "221 bye"}));
        QCOMPARE(c.ErrorMessage(), std::string("550 now"));
        const QList<QByteArray> text = TextLines(peer.Bytes);
        // The second line was given as ".second" and has its dot doubled on the wire.
        QCOMPARE(text.mid(text.size() - 2), (QList<QByteArray>{"first", "..second"}));
        const QList<QByteArray> wire = Lines(peer.Bytes);
        QCOMPARE(wire.mid(0, 5),
                 (QList<QByteArray>{"HELO me", "MAIL FROM:<a@b.fr>", "RCPT TO:<c@d.fr>", "RCPT TO:<e@f.fr>", "DATA"}));
        // The "." is the end mark of the text, so the commands that follow start right behind it.
        QCOMPARE(wire.mid(wire.size() - 3), (QList<QByteArray>{".", "RSET", "QUIT"}));
    }
};

// Makes the main function with the application object whose event loop the sockets and queued
// calls need. The generated moc file is included because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestSmtpClient)
#include "test_smtpclient.moc"
