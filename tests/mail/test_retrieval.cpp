// The retrieval against a scripted POP3 peer on 127.0.0.1: what the server
// receives, what is stored, when the mailbox is written, the boxes and the log.
#include "RecordingView.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestText.h"

#include "mail/MessageFiles.h"
#include "mail/Retrieval.h"
#include "mailbox/MailboxStore.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The inbox as the mail window keeps it, and the save the retrieval asks for.
class TRecordingHost final : public TRetrievalHost {
public:
    // Keeps a reference, so the peer must outlive the host; the tests declare the peer first for
    // this reason.
    explicit TRecordingHost(TScriptedPeer& Peer) : Peer(Peer) {}
    // Returns false when the inbox has reached Capacity, and then leaves Lines and Inbox as they
    // were. The retrieval reads false as a refusal and must not delete that message from the
    // server.
    bool StoreMessage(const std::vector<std::string>& Message) override
    {
        if (Inbox >= Capacity)
            return false;
        return AppendRecord(Lines, InboxFolder, Inbox, "N", Message);
    }
    // Notes how many command lines the peer had received at the moment of the save, which fixes
    // the place of the save in the dialogue. A later save overwrites the number.
    bool SaveMailbox() override
    {
        ++Saves;
        ReceivedAtSave = int(Peer.Received.size());
        return SaveResult;
    }
    // Takes the mailbox lines apart again: an opening line starts a new record, while closing and
    // XStatus lines are dropped. What remains is the message text as it was stored, and lines
    // before the first opening are ignored.
    std::vector<std::vector<std::string>> Records() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : Lines) {
            if (line.rfind("<INMB", 0) == 0)
                out.emplace_back();
            else if (line.rfind("</INMB", 0) != 0 && line.rfind("XStatus:", 0) != 0 && !out.empty())
                out.back().push_back(line);
        }
        return out;
    }

    TScriptedPeer& Peer;
    TLines Lines;
    int Inbox = 0;
    int Capacity = 10000;
    // Set to false to play a mailbox that cannot be written; the attempt is still counted in
    // Saves.
    bool SaveResult = true;
    int Saves = 0;
    // Stays -1 as long as no save was asked for.
    int ReceivedAtSave = -1;
};

// Numbers the messages from 1 in the order of Sizes: {500, 2000} gives "1 500" and "2 2000". An
// empty list gives a valid listing without entries. The sizes need not match the texts sent later.
QByteArray Listing(const QList<int>& Sizes)
{
    QByteArray out = "+OK\r\n";
    for (int i = 0; i < Sizes.size(); ++i)
        out += QByteArray::number(i + 1) + ' ' + QByteArray::number(Sizes[i]) + "\r\n";
    return out + ".\r\n";
}

// Two header lines, a blank line and the body, with CRLF at the end, so that Retr can split it
// into complete lines.
QByteArray Message(const QByteArray& Subject, const QByteArray& Body = "Bonjour.")
{
    return "From: a@example.org\r\nSubject: " + Subject + "\r\n\r\n" + Body + "\r\n";
}

// The RETR reply: the message dot-stuffed, then the final dot.
QByteArray Retr(const QByteArray& Text)
{
    QByteArray out = "+OK message follows\r\n";
    // Splitting at the line feed leaves the carriage return on each line. A blank line is
    // therefore "\r" and is kept; what the test for empty skips is the piece after the last line
    // feed.
    for (const QByteArray& line : Text.split('\n')) {
        if (line.isEmpty())
            continue;
        // A line starting with a dot gets a second one, as POP3 requires: ".point" travels as
        // "..point" and the client has to take the extra dot off again.
        out += (line.startsWith('.') ? "." : "") + line + "\n";
    }
    return out + ".\r\n";
}

// The unique-ids of messages 1 to Count, as UIDL lists them.
QByteArray Uidl(int Count, const QByteArray& Prefix = "uid")
{
    // The ids depend on nothing but the number and the prefix, so a message has the same id in a
    // second session and can be recognised there.
    QByteArray out = "+OK\r\n";
    for (int i = 1; i <= Count; ++i)
        out += QByteArray::number(i) + ' ' + Prefix + QByteArray::number(i) + "\r\n";
    return out + ".\r\n";
}

// LIST and UIDL answered.
TScriptedPeer& List(TScriptedPeer& Peer, const QList<int>& Sizes)
{
    // Expect takes no command text, so the answers go out in the order queued whatever the client
    // sends. The tests check the commands themselves through Received.
    return Peer.Expect().Send(Listing(Sizes)).Expect().Send(Uidl(int(Sizes.size())));
}

// Ends a script the way a POP3 server ends a session: it answers QUIT and then closes the
// connection.
TScriptedPeer& Quit(TScriptedPeer& Peer) { return Peer.Expect().SendLine("+OK bye").Close(); }

// The time-out of 2 seconds is the yardstick for the tests that demand an end within 1500 ms; the
// tests about silence set their own value.
TRetrievalAccount AccountFor(const TScriptedPeer& Peer)
{
    TRetrievalAccount account;
    account.PopServer = "127.0.0.1";
    account.PopPort = Peer.Port();
    account.PopUser = "bob";
    account.Password = "secret";
    account.PopTimeout = 2;
    return account;
}

// Looks for an entry equal to Text as a whole; a part of an entry does not count.
bool Has(const std::vector<std::string>& Texts, const std::string& Text)
{
    return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
}

} // namespace

// A test queues the peer's replies and arms its timers before it calls Relever, because that call
// runs the whole retrieval and returns only at its end. What happened is then read from the
// result, the peer, the host, the view and the recorded boxes.
class TestRetrieval : public QObject {
    Q_OBJECT
private slots:
    void decisions();
    void summary();
    void fetchesStoresDeletesAndSavesBeforeQuit();
    void refusedLogin();
    void emptyListing();
    void refusedRetrIsSkipped();
    void silenceMidMessage();
    void longTimeoutIsALongWait();
    void logKeepsAtMost101Lines();
    void listingInPiecesThenAgain();
    void serverGoneMidMessage();
    void cancelDuringMessage();
    void sizeLimit();
    void saveRefusedSendsRset();
    void fullInboxStops();
    void leaveOnServer();
    void filteredMessageKeepsNoFiles();
    void messageEndLineIsText();
    void absurdListing();
    void unreachableServer();
    void busyClientFromEarlierRunIsAborted();
    void lostSessionIsTakenUpAgain();
    void lostSessionCannotBeOpenedAgain();
};

void TestRetrieval::decisions()
{
    int number = 0;
    long long size = 0;
    QVERIFY(ParseListingEntry(ListingEntry(3, 1200, "3 1200"), number, size));
    QCOMPARE(number, 3);
    QCOMPARE(size, 1200LL);
    // The size comes from the server's own line in the third field, not from the 0 in the second.
    // Its digits exceed 64 bits, so the result is held at LLONG_MAX instead of wrapping round.
    QVERIFY(ParseListingEntry("2\t0\t2 99999999999999999999999", number, size));
    QCOMPARE(size, LLONG_MAX);
    // A size that cannot be read also counts as LLONG_MAX, so with a limit set such a message is
    // left on the server rather than fetched unseen.
    QVERIFY(ParseListingEntry("2\t-5\tgarbage", number, size));
    QCOMPARE(size, LLONG_MAX);
    // Message numbers start at 1, so 0 is no entry. The next two lines fail as well: one has no
    // number, the other lacks the tabs between the fields.
    QVERIFY(!ParseListingEntry("0\t0\tgarbage", number, size));
    QVERIFY(!ParseListingEntry("x\t1\t", number, size));
    QVERIFY(!ParseListingEntry("3 1200", number, size));
    // The limit itself is still allowed: 2000 passes and 2001 does not. A limit of 0 means none,
    // even for the largest size.
    QVERIFY(!OverSizeLimit(2000, 2000));
    QVERIFY(OverSizeLimit(2001, 2000));
    QVERIFY(!OverSizeLimit(LLONG_MAX, 0));
    // The password is cut whatever the case of the command, and the command itself stays as typed.
    // USER is logged in full.
    QCOMPARE(LoggedText("> PASS secret"), std::string("> PASS "));
    QCOMPARE(LoggedText("> pass secret"), std::string("> pass "));
    QCOMPARE(LoggedText("> USER bob"), std::string("> USER bob"));
    QCOMPARE(WaitingText(3), std::string("3 Message(s) en attenre"));
    // The degree sign is the single byte B0 of the ANSI code page, since these texts are not
    // UTF-8.
    QCOMPARE(MessageNumberText(7), std::string("Message N\xB0 7"));
}

void TestRetrieval::summary()
{
    TRetrievalResult r;
    // Nothing stored, left or missed gives an empty text.
    QCOMPARE(RetrievalSummary(r, 0), std::string());
    r.Left = 1;
    r.Attachments = 2;
    // The number of new messages is the second argument and not r.Stored, which is 0 here. Lines
    // are joined by CRLF, with none after the last.
    QCOMPARE(RetrievalSummary(r, 3), std::string("Il y a 3 nouveaux messages\r\nIl y a 1 messages filtr\xE9s\r\n"
                                                 "Il y a 2 fichiers joints"));
    r = {};
    r.NotFetched = 2;
    r.KeptOnServer = true;
    const std::string text = RetrievalSummary(r, 0);
    // With no new messages their line is dropped, so the text starts with the messages not
    // fetched.
    QVERIFY(text.rfind("Il y a 2 messages non relev\xE9s\r\n", 0) == 0);
    QVERIFY(text.find("restent aussi sur le serveur") != std::string::npos);
}

// Three messages, one with an attached file: each is stored with status "N" and
// deleted; the mailbox is written after the last DELE and before QUIT.
void TestRetrieval::fetchesStoresDeletesAndSavesBeforeQuit()
{
    QTemporaryDir dir;
    // A multipart message with one text part and one attachment. The file name has capitals on
    // purpose, as the name on disk is expected in small letters.
    const QByteArray withFile =
        "From: a@example.org\r\nSubject: pj\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
        "--B\r\n\r\ntexte\r\n--B\r\nContent-Disposition: attachment; filename=\"Note.TXT\"\r\n\r\n"
        "contenu\r\n--B--\r\n";
    TScriptedPeer peer;
    List(Pop3Login(peer), {100, 200, 300});
    peer.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK deleted");
    peer.Expect().Send(Retr(withFile)).Expect().SendLine("+OK deleted");
    // The body line starts with a dot, so this message also tests that the dot added for the
    // transfer is removed before storing.
    peer.Expect().Send(Retr(Message("trois", ".point"))).Expect().SendLine("+OK deleted");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalOptions options;
    options.AttachmentDir = FromQt(dir.path());
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), options);

    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "DELE 1", "RETR 2", "DELE 2",
                                "RETR 3", "DELE 3", "QUIT"}));
    QCOMPARE(r.Stored, 3);
    QCOMPARE(r.Deleted, 3);
    QCOMPARE(r.Attachments, 1);
    QCOMPARE(host.Saves, 1);
    // Ten lines are USER, PASS, LIST and UIDL plus three pairs of RETR and DELE. Saving before
    // QUIT matters because QUIT makes the deletions final: a message must be on disk before the
    // server drops it.
    QCOMPARE(host.ReceivedAtSave, 10); // after DELE 3, before QUIT
    const auto records = host.Records();
    QCOMPARE(int(records.size()), 3);
    QCOMPARE(records[0], (std::vector<std::string>{"From: a@example.org", "Subject: un", "", "Bonjour."}));
    QCOMPARE(records[2].back(), std::string(".point"));
    const std::string path = JoinPath(FromQt(dir.path()), "note.txt");
    // In the stored message the attachment is replaced by a line that names the saved file with
    // its full path.
    QCOMPARE(records[1].back(), "Fichier joint : " + path);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"note.txt"});
    QVERIFY(prompts.Messages().empty());
    QVERIFY(Has(view.Log, "> PASS "));
    // The whole log is searched, as the password could also slip in through a line other than
    // PASS.
    for (const auto& line : view.Log)
        QVERIFY(line.find("secret") == std::string::npos);
    QVERIFY(view.EverVisible);
    QVERIFY(!view.Visible);
    QCOMPARE(view.Status.front(), ConnectingText);
    QVERIFY(Has(view.Status, "3 Message(s) en attenre"));
    QVERIFY(Has(view.Status, "Message N\xB0 3"));
    QVERIFY(Has(view.Status, AttachmentDecodingText)); // message 2 carries a file
}

void TestRetrieval::refusedLogin()
{
    TScriptedPeer peer;
    peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("-ERR authentication failed");
    // A refused login still ends with QUIT, so its answer is part of the script.
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QVERIFY(r.LoginRefused);
    QCOMPARE(prompts.Messages(), std::vector<std::string>{"Erreur, login incorrect"});
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "QUIT"}));
    QCOMPARE(host.Saves, 0);
}

void TestRetrieval::emptyListing()
{
    TScriptedPeer peer;
    Pop3Login(peer).Expect().Send("+OK 0 messages\r\n.\r\n");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QCOMPARE(prompts.Messages(), std::vector<std::string>{"Aucun mesage en attente"});
    // With nothing listed there is no need for unique-ids, so QUIT follows LIST directly.
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "QUIT"}));
    QCOMPARE(r.Stored, 0);
    QCOMPARE(host.Saves, 0);
    QVERIFY(Has(view.Status, "0 Message(s) en attenre"));
}

// A negative reply to RETR ends that message's wait at once: it stays on the
// server and the next one is fetched.
void TestRetrieval::refusedRetrIsSkipped()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100, 100});
    peer.Expect().SendLine("-ERR message locked");
    peer.Expect().Send(Retr(Message("deux"))).Expect().SendLine("+OK");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    QElapsedTimer clock;
    clock.start();
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    // Stays under the time-out of 2 seconds, so the refused message cannot have been waited for
    // until silence.
    QVERIFY(clock.elapsed() < 1500);
    // RETR 1 is not followed by DELE 1: a message that was not fetched must not be deleted.
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "RETR 2", "DELE 2", "QUIT"}));
    QCOMPARE(r.Stored, 1);
    QCOMPARE(r.NotFetched, 1);
    QVERIFY(RetrievalSummary(r, 1).find("Il y a 1 messages non relev\xE9s") != std::string::npos);
}

// A server without UIDL that falls silent in the middle of message 2: after
// PopTimeout seconds that message is given up; the session cannot go on, so message
// 1's deletion never becomes final and it stays on the server too.
void TestRetrieval::silenceMidMessage()
{
    TScriptedPeer peer;
    // Without unique-ids a message already stored could not be recognised in a new session, so
    // here the retrieval must not connect again.
    Pop3Login(peer).Expect().Send(Listing({100, 100, 100})).Expect().SendLine("-ERR unknown command");
    peer.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK");
    peer.Expect().Send("+OK\r\nFrom: a@example.org\r\nSubject: coupe\r\n").Hold();
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account = AccountFor(peer);
    account.PopTimeout = 1;
    QElapsedTimer clock;
    clock.start();
    const TRetrievalResult r = retrieval.Relever(account, {});
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 900 && elapsed < 4000, QByteArray::number(elapsed).constData());
    QCOMPARE(r.Stored, 1);
    // Message 2, which was cut short, and message 3, which was never asked for.
    QCOMPARE(r.NotFetched, 2);
    QVERIFY(r.DeletionsLost);
    QCOMPARE(host.Inbox, 1);
    // Without QUIT the server does not carry out its deletions. That is also why the mailbox need
    // not be written at this point and Saves stays 0.
    QVERIFY(!peer.Received.contains("QUIT"));
    QCOMPARE(host.Saves, 0);
    QVERIFY(RetrievalSummary(r, 1).find("interrompue") != std::string::npos);
    QVERIFY(!retrieval.Pop3Cli1.Connected());
}

// A time-out too large for milliseconds in an int (4294968 s would wrap to 704 ms)
// still waits: a server that pauses 1.5 s mid-message gets its message fetched.
void TestRetrieval::longTimeoutIsALongWait()
{
    // A time-out of 0 falls back to 15 seconds, normal values are multiplied by 1000, and huge
    // ones are held at 24 hours, or 86,400,000 ms, which still fits in an int.
    QCOMPARE(PopSilenceMs(0), 15000);
    QCOMPARE(PopSilenceMs(120), 120000);
    QCOMPARE(PopSilenceMs(4294968), 24 * 3600 * 1000);
    TScriptedPeer peer;
    Pop3Login(peer).Expect().Send(Listing({100})).Expect().SendLine("-ERR unknown command");
    // Hold stops the script in the middle of the message; the rest, queued on the next line, goes
    // out once Resume is called.
    peer.Expect().Send("+OK\r\nFrom: a@example.org\r\nSubject: lent\r\n").Hold();
    peer.Send("\r\nTexte.\r\n.\r\n").Expect().SendLine("+OK");
    Quit(peer);
    // Armed before Relever and fired from the event loop that runs while Relever waits. A wrapped
    // time-out of 704 ms would have given the message up before this.
    QTimer::singleShot(1500, &peer, [&peer] { peer.Resume(); });
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account = AccountFor(peer);
    account.PopTimeout = 4294968;
    const TRetrievalResult r = retrieval.Relever(account, {});
    QCOMPARE(r.Stored, 1);
    QCOMPARE(r.NotFetched, 0);
    QCOMPARE(host.Inbox, 1);
    QVERIFY(peer.Received.contains("QUIT"));
}

// Forty messages log some 170 lines: the log is emptied whenever it holds more than
// 100, so it never holds more than 101.
void TestRetrieval::logKeepsAtMost101Lines()
{
    TScriptedPeer peer;
    QList<int> sizes;
    for (int i = 0; i < 40; ++i)
        sizes << 100;
    List(Pop3Login(peer), sizes);
    for (int i = 0; i < 40; ++i)
        peer.Expect().Send(Retr(Message("m" + QByteArray::number(i)))).Expect().SendLine("+OK deleted");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QCOMPARE(r.Stored, 40);
    // A count of 2 or more shows that the limit really was reached; otherwise the check on the
    // size would pass without testing anything.
    QVERIFY(view.Clears >= 2); // the one at the start, then the limit's
    QVERIFY2(view.Log.size() <= 101, QByteArray::number(qsizetype(view.Log.size())).constData());
    QVERIFY(!view.Log.empty());
}

// A listing of 400 messages that arrives in many reads is taken whole before any
// message is looked at; a second retrieval by the same driver lists everything
// again with a bare LIST.
void TestRetrieval::listingInPiecesThenAgain()
{
    TScriptedPeer peer;
    QList<int> sizes;
    // The sizes run from 100 to 499, so with the limit of 99 below even the smallest message is
    // too large and no RETR is sent.
    for (int i = 0; i < 400; ++i)
        sizes << 100 + i;
    // The second argument cuts the reply into pieces, so entries are split between reads and have
    // to be put together again.
    Pop3Login(peer).Expect().Send(Listing(sizes), 700).Expect().Send(Uidl(400), 900);
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalOptions options;
    options.SizeLimit = 99; // every message stays on the server
    // Both runs use the same driver, so nothing of the first listing may remain: a count of 800 in
    // the second run would show leftovers. The peer plays its script again for the second
    // connection.
    for (int run = 1; run <= 2; ++run) {
        const TRetrievalResult r = retrieval.Relever(AccountFor(peer), options);
        QCOMPARE(r.Listed, 400);
        QCOMPARE(r.Left, 400);
        QCOMPARE(r.NotFetched, 0);
        QVERIFY(Has(view.Status, "400 Message(s) en attenre"));
        QVERIFY(Has(view.Status, "Message N\xB0 400"));
    }
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "QUIT", "USER bob", "PASS secret", "LIST",
                                "UIDL", "QUIT"}));
    QCOMPARE(host.Inbox, 0);
}

void TestRetrieval::serverGoneMidMessage()
{
    TScriptedPeer peer;
    Pop3Login(peer).Expect().Send(Listing({100, 100})).Expect().SendLine("-ERR unknown command");
    // The connection closes before the final dot, so the piece received must not be stored as if
    // it were a message. UIDL was refused, so no second session is tried, and both messages count
    // as not fetched.
    peer.Expect().Send("+OK\r\nFrom: a@example.org\r\nSubject: coupe\r\n").Close();
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QCOMPARE(r.Stored, 0);
    QCOMPARE(r.NotFetched, 2);
    QCOMPARE(host.Inbox, 0);
}

void TestRetrieval::cancelDuringMessage()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100, 100});
    peer.Expect().Send("+OK\r\nFrom: a@example.org\r\n").Hold();
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    // Declared after the retrieval and so destroyed before it: a timer still pending at the end of
    // the test is dropped with its context and cannot call Cancel on an object that is gone.
    QObject context;
    QTimer::singleShot(300, &context, [&] { retrieval.Cancel(); });
    QElapsedTimer clock;
    clock.start();
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    // Less than the time-out of 2 seconds, so it was Cancel that ended the wait and not the
    // silence.
    QVERIFY(clock.elapsed() < 1500);
    QVERIFY(r.Cancelled);
    QCOMPARE(r.Stored, 0);
    QCOMPARE(host.Inbox, 0);
    // Cancelling drops the connection instead of sending QUIT, since the server is still in the
    // middle of a reply.
    QVERIFY(!retrieval.Pop3Cli1.Connected());
}

// 500, 2000 and 5000 octets with a limit of 2000: exactly the limit is fetched.
void TestRetrieval::sizeLimit()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {500, 2000, 5000});
    peer.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK");
    peer.Expect().Send(Retr(Message("deux"))).Expect().SendLine("+OK");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalOptions options;
    options.SizeLimit = 2000;
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), options);
    // The third message is judged by its listed size alone, so no RETR 3 is sent.
    QCOMPARE(peer.Received,
             QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "DELE 1", "RETR 2", "DELE 2", "QUIT"}));
    // A message over the limit is counted with those the filters leave, and the summary reports
    // both in the same line.
    QCOMPARE(r.Left, 1);
    QVERIFY(RetrievalSummary(r, 2).find("Il y a 1 messages filtr\xE9s") != std::string::npos);
}

// The mailbox could not be written: RSET undoes the deletions before QUIT.
void TestRetrieval::saveRefusedSendsRset()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100});
    peer.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK");
    peer.Expect().SendLine("+OK maildrop reset");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    // The save is tried once the deletions are marked. As it fails, QUIT alone would delete
    // messages that are not on disk.
    host.SaveResult = false;
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "DELE 1", "RSET", "QUIT"}));
    // The message is in the inbox in memory and on the server as well, which is what the summary
    // has to tell the user.
    QVERIFY(r.KeptOnServer);
    QVERIFY(RetrievalSummary(r, 1).find("restent aussi sur le serveur") != std::string::npos);
}

// A message the inbox refuses is not deleted, and the retrieval stops there.
void TestRetrieval::fullInboxStops()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100, 100, 100});
    peer.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK");
    // No answer to a DELE is queued behind this message, as the inbox is already full with the
    // first one.
    peer.Expect().Send(Retr(Message("deux")));
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    host.Capacity = 1;
    TRetrieval retrieval(view, host);
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), {});
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "DELE 1", "RETR 2", "QUIT"}));
    QCOMPARE(r.Stored, 1);
    // Message 2, which was fetched but refused by the inbox, and message 3, which was not asked
    // for.
    QCOMPARE(r.NotFetched, 2);
    // Message 1 was deleted, so the mailbox still has to be written before QUIT.
    QCOMPARE(host.Saves, 1);
}

void TestRetrieval::leaveOnServer()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100, 100});
    peer.Expect().Send(Retr(Message("un"))).Expect().Send(Retr(Message("deux")));
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account = AccountFor(peer);
    account.LeaveOnServer = true;
    const TRetrievalResult r = retrieval.Relever(account, {});
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 1", "RETR 2", "QUIT"}));
    // Two messages are stored although no DELE was sent.
    QCOMPARE(r.Stored, 2);
    // Nothing to make final: no need to write the mailbox first.
    QCOMPARE(host.Saves, 0);
}

// A message that the filters leave on the server keeps none of its files.
void TestRetrieval::filteredMessageKeepsNoFiles()
{
    QTemporaryDir dir;
    const QByteArray promo = "From: Shop <shop@example.org>\r\nSubject: Promo\r\nContent-Type: multipart/mixed; "
                             "boundary=B\r\n\r\n--B\r\n\r\nachetez\r\n--B\r\nContent-Disposition: attachment; "
                             "filename=pub.pdf\r\n\r\npdf\r\n--B--\r\n";
    TScriptedPeer peer;
    List(Pop3Login(peer), {300});
    peer.Expect().Send(Retr(promo));
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalOptions options;
    options.AttachmentDir = FromQt(dir.path());
    options.Filters.FiltersEnabled = 1;
    // The keyword is found in the sender's name and address. The message has to be fetched before
    // it can be judged, so its attachment has already come over the line when the filter decides.
    options.Filters.FromKeywords = "shop";
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), options);
    QCOMPARE(r.Left, 1);
    QCOMPARE(r.Attachments, 0);
    QCOMPARE(host.Inbox, 0);
    // Left on the server means fetched and not deleted.
    QVERIFY(!peer.Received.contains("DELE 1"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A body line «MessageEnd» is text: the message ends at the server's final dot.
void TestRetrieval::messageEndLineIsText()
{
    TScriptedPeer peer;
    List(Pop3Login(peer), {100});
    // The body holds words that could be mistaken for an end marker, followed by one more line; if
    // the message ended at one of them, "encore" would be missing from the record.
    peer.Expect().Send(Retr(Message("fin", "MessageEnd\r\nDone\r\nencore"))).Expect().SendLine("+OK");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    retrieval.Relever(AccountFor(peer), {});
    const auto records = host.Records();
    QCOMPARE(int(records.size()), 1);
    QCOMPARE(records[0],
             (std::vector<std::string>{"From: a@example.org", "Subject: fin", "", "MessageEnd", "Done", "encore"}));
}

// Sizes beyond any integer and entries without a number: a clear result, the
// retrieval goes on.
void TestRetrieval::absurdListing()
{
    TScriptedPeer peer;
    // The three entries take three ways: message 1 has a size held at LLONG_MAX and exceeds the
    // limit, "garbage" has no number and cannot be fetched, and message 3 is fetched as usual.
    Pop3Login(peer)
        .Expect()
        .Send("+OK\r\n1 99999999999999999999999\r\ngarbage\r\n3 100\r\n.\r\n")
        .Expect()
        .Send(Uidl(3));
    peer.Expect().Send(Retr(Message("trois"))).Expect().SendLine("+OK");
    Quit(peer);
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalOptions options;
    options.SizeLimit = 1000000;
    const TRetrievalResult r = retrieval.Relever(AccountFor(peer), options);
    // Left counts the oversized message 1, and NotFetched the entry without a number.
    QCOMPARE(r.Left, 1);
    QCOMPARE(r.NotFetched, 1);
    QCOMPARE(r.Stored, 1);
    QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "UIDL", "RETR 3", "DELE 3", "QUIT"}));
}

void TestRetrieval::unreachableServer()
{
    quint16 port = 0;
    {
        // The peer takes a free port and gives it up again at the end of the block, which yields a
        // port number on which nothing listens any more.
        TScriptedPeer closed;
        port = closed.Port();
    }
    TScriptedPrompts prompts;
    TRecordingView view;
    // Needed only because the host must be given a peer; the account points to the closed port.
    TScriptedPeer unused;
    TRecordingHost host(unused);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account;
    account.PopServer = "127.0.0.1";
    account.PopPort = port;
    account.Password = "x";
    const TRetrievalResult r = retrieval.Relever(account, {});
    QVERIFY(!r.LoggedIn);
    QCOMPARE(int(prompts.Messages().size()), 1);
    // Only the beginning is compared, up to the server's name; what follows is not fixed by this
    // test.
    QVERIFY(prompts.Messages()[0].rfind("Impossible de joindre le serveur 127.0.0.1", 0) == 0);
    QVERIFY(!view.Visible);
}

// A first run whose QUIT was never answered leaves the client waiting; the next
// run drops that session and connects again.
void TestRetrieval::busyClientFromEarlierRunIsAborted()
{
    TScriptedPeer first;
    // An empty listing leads straight to QUIT, which the peer takes without an answer.
    Pop3Login(first).Expect().Send(Listing({})).Expect().Hold();
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(first);
    TRetrieval retrieval(view, host);
    // A small limit lets the first run return although its QUIT is not answered.
    retrieval.WaitLimit = 300;
    retrieval.Relever(AccountFor(first), {});
    QCOMPARE(first.Received.back(), QByteArray("QUIT"));
    // Makes sure the first run really left the client busy; otherwise the second run would start
    // from an idle client and prove nothing.
    QVERIFY(retrieval.Pop3Cli1.State() != csReady);

    TScriptedPeer second;
    List(Pop3Login(second), {100});
    second.Expect().Send(Retr(Message("un"))).Expect().SendLine("+OK");
    Quit(second);
    // The same driver and client go on to a second peer. The stored message shows that the new
    // session worked from login to QUIT.
    const TRetrievalResult r = retrieval.Relever(AccountFor(second), {});
    QCOMPARE(r.Stored, 1);
    QCOMPARE(second.Received.back(), QByteArray("QUIT"));
}

// A server played line by line from the test: Answer gets the connection's number
// and each command line ("" when the connection opens) and gives the reply.
class TResponder {
public:
    // Polls the peer every 2 ms instead of following a fixed script, so the reply can depend on
    // the command and on the connection. The peer is held by reference and must outlive the
    // responder; the timer is a member, so its lambda cannot run after the responder is gone.
    TResponder(TScriptedPeer& Peer, std::function<QByteArray(int, const QByteArray&)> Answer)
        : Peer(Peer),
          Answer(std::move(Answer))
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
        Timer.start(2);
    }

private:
    // One round: greet a new connection if there is one, then answer the lines that have come in
    // since the last round, in order. An empty reply from Answer writes nothing, which plays a
    // silent server.
    void Tick()
    {
        if (Peer.Connections != FConnection) {
            FConnection = Peer.Connections;
            // Received goes on growing across connections, so the lines of the earlier session are
            // skipped here; otherwise they could be answered on the new connection.
            FLines = int(Peer.Received.size());
            Peer.Write(Answer(FConnection, ""));
        }
        while (FLines < Peer.Received.size())
            if (const QByteArray reply = Answer(FConnection, Peer.Received[FLines++]); !reply.isEmpty())
                Peer.Write(reply);
    }
    TScriptedPeer& Peer;
    std::function<QByteArray(int, const QByteArray&)> Answer;
    QTimer Timer;
    int FConnection = 0;
    // Index of the first line in Received that has not been answered yet.
    int FLines = 0;
};

// Message 2 stalls: the session is given up and opened again; message 1, stored
// already, is only deleted again (found by its unique-id), message 2 stays on the
// server, message 3 is fetched.
void TestRetrieval::lostSessionIsTakenUpAgain()
{
    TScriptedPeer peer;
    QList<QByteArray> second;
    TResponder responder(peer, [&](int Connection, const QByteArray& Line) -> QByteArray {
        // Keeps the commands of the second session apart. The empty line is left out, as it stands
        // for the opening of the connection.
        if (Connection == 2 && !Line.isEmpty())
            second << Line;
        if (Line.isEmpty())
            return "+OK ready\r\n";
        if (Line.startsWith("USER") || Line.startsWith("PASS") || Line.startsWith("DELE"))
            return "+OK\r\n";
        if (Line == "LIST")
            return Listing({100, 100, 100});
        if (Line == "UIDL")
            return Uidl(3);
        // A reply without its final dot, after which nothing more comes: the client waits until
        // its time-out of 1 second and gives the session up.
        if (Line == "RETR 2")
            return "+OK\r\nFrom: a@example.org\r\n";
        if (Line.startsWith("RETR "))
            return Retr(Message("m" + Line.mid(5)));
        if (Line == "QUIT") {
            // The close is put off to the next turn of the event loop, because Tick writes the
            // reply only after this function has returned. Closing at once would cut off the
            // answer to QUIT.
            QTimer::singleShot(0, &peer, [&peer] { peer.CloseNow(); });
            return "+OK bye\r\n";
        }
        return "-ERR\r\n";
    });
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account = AccountFor(peer);
    account.PopTimeout = 1;
    const TRetrievalResult r = retrieval.Relever(account, {});
    QCOMPARE(peer.Connections, 2);
    // The second session sends DELE 1 without RETR 1, so the stored message is not fetched twice,
    // and passes over message 2, which could stall again.
    QCOMPARE(second, QL({"USER bob", "PASS secret", "LIST", "UIDL", "DELE 1", "RETR 3", "DELE 3", "QUIT"}));
    QCOMPARE(r.Stored, 2);
    QCOMPARE(r.NotFetched, 1);
    // The first session's deletion was lost, but it was repeated in the second one and made final
    // by QUIT.
    QVERIFY(!r.DeletionsLost);
    QCOMPARE(host.Saves, 1);
    const auto records = host.Records();
    QCOMPARE(int(records.size()), 2);
    // The second record is message 3: the subject is built from the number in the RETR command,
    // and index 1 is the Subject line.
    QCOMPARE(records[1][1], std::string("Subject: m3"));
}

// Message 2 stalls and the server is gone when the session is opened again: the
// summary counts message 2 and message 3, which was never reached, as not fetched.
void TestRetrieval::lostSessionCannotBeOpenedAgain()
{
    TScriptedPeer peer;
    TResponder responder(peer, [&](int, const QByteArray& Line) -> QByteArray {
        if (Line.isEmpty())
            return "+OK ready\r\n";
        if (Line.startsWith("USER") || Line.startsWith("PASS") || Line.startsWith("DELE"))
            return "+OK\r\n";
        if (Line == "LIST")
            return Listing({100, 100, 100});
        if (Line == "UIDL")
            return Uidl(3);
        if (Line == "RETR 2") {
            // The current connection stays open, so message 2 still stalls as before, but the
            // attempt to connect again finds nobody listening.
            peer.StopListening();
            return "+OK\r\nFrom: a@example.org\r\n";
        }
        if (Line.startsWith("RETR "))
            return Retr(Message("m" + Line.mid(5)));
        return "-ERR\r\n";
    });
    TScriptedPrompts prompts;
    TRecordingView view;
    TRecordingHost host(peer);
    TRetrieval retrieval(view, host);
    TRetrievalAccount account = AccountFor(peer);
    account.PopTimeout = 1;
    const TRetrievalResult r = retrieval.Relever(account, {});
    QCOMPARE(peer.Connections, 1);
    QCOMPARE(r.Stored, 1);
    QCOMPARE(r.NotFetched, 2);
    // DELE 1 was answered in the lost session, but no QUIT followed and no new session could
    // repeat it.
    QVERIFY(r.DeletionsLost);
    QVERIFY(RetrievalSummary(r, 1).find("Il y a 2 messages non relev\xE9s\r\n") != std::string::npos);
}

// Needs no GUI: the view and the boxes are replaced by recording classes, so a core application
// with its event loop is enough for the sockets and timers.
QTEST_GUILESS_MAIN(TestRetrieval)
#include "test_retrieval.moc"
