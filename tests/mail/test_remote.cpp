// The remote consultation window's decisions: what each button sends for the
// numbers typed, which message lines are shown, how lines reach the log.
#include "mail/RemoteSession.h"
#include "mail/Retrieval.h"

#include "TestText.h"

#include <QtTest>

// Checks the rules behind the remote window as plain function calls, with no window, server or
// event loop. Text typed in the boxes goes through one notion of a count, and the request builders
// turn it either into a command with its message number or into a refusal that quotes the text.
// Other tests cover which message lines are shown, how a line is masked for the log, when the log
// is full and which buttons are enabled. Most tests are data tables; this declaration lets their
// columns hold an optional int.
Q_DECLARE_METATYPE(std::optional<int>)

class TestRemote : public QObject {
    Q_OBJECT
private slots:
    // LoggedText() cuts everything after the blank that follows PASS, in either case, and keeps
    // the command as it was written. Replies, RPOP and a PASS with nothing after it come out
    // unchanged.
    void passwordNeverShown_data()
    {
        QTest::addColumn<QString>("Msg");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("PASS") << "> PASS secret"
                              << "> PASS ";
        // The password contains a blank itself: the cut runs to the end of the line, not to the
        // next word.
        QTest::newRow("lower case") << "> pass secret word"
                                    << "> pass ";
        QTest::newRow("RPOP untouched") << "> RPOP secret"
                                        << "> RPOP secret";
        QTest::newRow("reply") << "< +OK Logged in."
                               << "< +OK Logged in.";
        QTest::newRow("no blank after") << "> PASS"
                                        << "> PASS";
    }
    void passwordNeverShown()
    {
        QFETCH(QString, Msg);
        QFETCH(QString, Shown);
        QCOMPARE(Q(LoggedText(Msg.toStdString())), Shown.toLatin1());
    }

    void logLimit()
    {
        // The limit lies between these two values: 400 is still accepted and 401 is full.
        QVERIFY(!RemoteLogFull(400));
        QVERIFY(RemoteLogFull(401));
        // Number, size and the server's own line, joined by tabs. The window tests look for the
        // number followed by a tab to find an entry.
        QCOMPARE(ListingEntry(1, 1200, "1 1200"), std::string("1\t1200\t1 1200"));
    }

    // A count is made of digits only, with blanks allowed around it, and must fit in an int.
    // Anything else gives no value instead of a partial or wrapped number: "3a" is not read as 3.
    void counts_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<std::optional<int>>("Count");
        QTest::newRow("3") << "3" << std::optional<int>(3);
        QTest::newRow("blanks") << " 25 " << std::optional<int>(25);
        // Zero is a valid count, although it is refused as a message number below.
        QTest::newRow("zero") << "0" << std::optional<int>(0);
        QTest::newRow("largest") << "2147483647" << std::optional<int>(2147483647);
        // One digit string too long for an int, where plain arithmetic would overflow.
        QTest::newRow("too large") << "99999999999" << std::optional<int>();
        QTest::newRow("negative") << "-1" << std::optional<int>();
        QTest::newRow("letters") << "abc" << std::optional<int>();
        QTest::newRow("mixed") << "3a" << std::optional<int>();
        QTest::newRow("plus") << "+3" << std::optional<int>();
        QTest::newRow("empty") << "" << std::optional<int>();
    }
    void counts()
    {
        QFETCH(QString, Text);
        QFETCH(std::optional<int>, Count);
        QCOMPARE(ParseCount(Text.toStdString()), Count);
    }

    // "Nbr lignes" that is not a count means no limit.
    void linesShown_data()
    {
        QTest::addColumn<QString>("Limit");
        QTest::addColumn<int>("Line");
        QTest::addColumn<bool>("Shown");
        QTest::newRow("within") << "10" << 10 << true;
        QTest::newRow("beyond") << "10" << 11 << false;
        // A limit of zero is a real limit. Lines are numbered from 1, so not even the first one is
        // shown.
        QTest::newRow("zero") << "0" << 1 << false;
        QTest::newRow("letters") << "abc" << 5000 << true;
        QTest::newRow("empty") << "" << 5000 << true;
        // "-2" is not a count, so it sets no limit at all, unlike "0".
        QTest::newRow("negative") << "-2" << 1 << true;
    }
    void linesShown()
    {
        QFETCH(QString, Limit);
        QFETCH(int, Line);
        QFETCH(bool, Shown);
        QCOMPARE(ShowsMessageLine(Line, Limit.toStdString()), Shown);
    }

    // No request ever goes out with a nonsense number.
    void numberedRequests_data()
    {
        QTest::addColumn<QString>("Edit1");
        QTest::addColumn<bool>("Send");
        QTest::addColumn<int>("MsgNum");
        QTest::newRow("3") << "3" << true << 3;
        // Parses as a count but is refused, since POP3 numbers messages from 1.
        QTest::newRow("0") << "0" << false << 0;
        QTest::newRow("-1") << "-1" << false << 0;
        QTest::newRow("abc") << "abc" << false << 0;
        QTest::newRow("huge") << "99999999999" << false << 0;
    }
    void numberedRequests()
    {
        QFETCH(QString, Edit1);
        QFETCH(bool, Send);
        QFETCH(int, MsgNum);
        const std::string text = Edit1.toStdString();
        // Header, delete and read share one rule for the number, so each row is checked on all
        // three.
        for (const TRemoteRequest& request : {HeaderRequest(text), DeleteRequest(text), ReadRequest(text, "10")}) {
            QCOMPARE(request.Send, Send);
            if (Send)
                QCOMPARE(request.MsgNum, MsgNum);
            else
                QVERIFY(request.Refusal.find(text) != std::string::npos);
            // Empty means the box is left as it is; only the next header request writes a number
            // back.
            QVERIFY(!request.Edit1);
        }
        // Checked for refused rows too: a request names its command even when it is not to be
        // sent.
        QCOMPARE(int(HeaderRequest(text).Command), int(TRemoteCommand::Top));
        QCOMPARE(int(ReadRequest(text, "").Command), int(TRemoteCommand::Retr));
        QCOMPARE(int(DeleteRequest(text).Command), int(TRemoteCommand::Dele));
    }

    void nextHeader_data()
    {
        QTest::addColumn<QString>("Edit1");
        QTest::addColumn<bool>("Send");
        QTest::addColumn<int>("MsgNum");
        // Here 0 is accepted, because the number sent is one higher: from 0 the first header asked
        // for is message 1.
        QTest::newRow("from the start") << "0" << true << 1;
        QTest::newRow("3 to 4") << "3" << true << 4;
        QTest::newRow("-1") << "-1" << false << 0;
        QTest::newRow("abc") << "abc" << false << 0;
        // Adding one to the largest int would overflow, so the request is refused.
        QTest::newRow("largest") << "2147483647" << false << 0;
    }
    void nextHeader()
    {
        QFETCH(QString, Edit1);
        QFETCH(bool, Send);
        QFETCH(int, MsgNum);
        const TRemoteRequest request = NextHeaderRequest(Edit1.toStdString());
        QCOMPARE(request.Send, Send);
        if (Send) {
            QCOMPARE(request.MsgNum, MsgNum);
            // The new number goes back into the box, so repeated clicks walk through the messages:
            // 3 gives 4, then 5.
            QCOMPARE(request.Edit1, std::optional<std::string>(std::to_string(MsgNum)));
        } else {
            QVERIFY(!request.Edit1);
        }
    }

    // Reading takes "Nbr lignes" as the client's MsgLines only when it is a count.
    void readLines_data()
    {
        QTest::addColumn<QString>("Edit2");
        QTest::addColumn<std::optional<int>>("MsgLines");
        QTest::newRow("25") << "25" << std::optional<int>(25);
        // Without a count the read is still sent, only with no line limit attached.
        QTest::newRow("empty") << "" << std::optional<int>();
        QTest::newRow("abc") << "abc" << std::optional<int>();
    }
    void readLines()
    {
        QFETCH(QString, Edit2);
        QFETCH(std::optional<int>, MsgLines);
        const TRemoteRequest request = ReadRequest("3", Edit2.toStdString());
        QVERIFY(request.Send);
        QCOMPARE(request.MsgLines, MsgLines);
    }

    void buttons()
    {
        const TRemoteButtons closed = RemoteButtons(false);
        // Connect is enabled in both states; the other six buttons need an open session.
        QVERIFY(closed.Connect);
        QVERIFY(!closed.List && !closed.Header && !closed.NextHeader && !closed.Read && !closed.Delete &&
                !closed.Disconnect);
        const TRemoteButtons open = RemoteButtons(true);
        QVERIFY(open.Connect && open.List && open.Header && open.NextHeader && open.Read && open.Delete &&
                open.Disconnect);
    }
};

// No application object is created, as nothing tested here uses widgets or an event loop.
QTEST_APPLESS_MAIN(TestRemote)
#include "test_remote.moc"
