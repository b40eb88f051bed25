/*
 * Drives a mail retrieval over POP3 as a series of blocking waits on an event-driven client.
 * Relever runs one or more sessions; Session connects, logs in, lists and passes each entry to
 * Fetch, while the client's callbacks fill the lists and wake the wait started by Ask. End then
 * saves the mailbox before QUIT makes the deletions final. Unique-ids are the memory shared
 * between sessions: message numbers belong to one session, so a resumed one recognises stored or
 * handled messages by id alone.
 */
#include "mail/Retrieval.h"

#include "mail/MessageFiles.h"
#include "platform/AsciiCase.h"
#include "platform/Prompts.h"

#include <climits>

namespace {

// Decimal digits at Pos, saturating instead of overflowing.
long long ReadNumber(const std::string& Text, std::size_t& Pos, bool& Any)
{
    long long value = 0;
    Any = false;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
        Any = true;
        const int digit = Text[Pos] - '0';
        // The test comes before the multiplication, and once value is LLONG_MAX it stays there.
        // Pos still moves past the whole run of digits, so the caller can go on parsing behind a
        // huge number.
        value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
        ++Pos;
    }
    return value;
}

} // namespace

std::string ListingEntry(int MsgNum, int MsgSize, const std::string& Line)
{
    return std::to_string(MsgNum) + '\t' + std::to_string(MsgSize) + '\t' + Line;
}

// For "3\t1200\t3 1200" the number is 3 and the size is the second number of the last field, 1200.
// The middle field serves only when that second number is absent.
bool ParseListingEntry(const std::string& Entry, int& Number, long long& Size)
{
    const std::size_t tab1 = Entry.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : Entry.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return false;
    std::size_t pos = 0;
    bool any = false;
    const long long number = ReadNumber(Entry, pos, any);
    // Requiring pos to stop at the first tab refuses a field with trailing characters: "12a" stops
    // at 2 while the tab is at 3. Number and Size are left untouched on a refusal.
    if (!any || pos != tab1 || number <= 0 || number > INT_MAX)
        return false;
    Number = int(number);
    // The listing line «N SIZE», read without the limits of the client's integers.
    pos = tab2 + 1;
    while (pos < Entry.size() && (Entry[pos] == ' ' || Entry[pos] == '\t'))
        ++pos;
    // Skips the message number repeated in the listing line; its value is dropped and any is
    // overwritten by the next read, which looks for the size.
    ReadNumber(Entry, pos, any);
    while (pos < Entry.size() && (Entry[pos] == ' ' || Entry[pos] == '\t'))
        ++pos;
    const long long listed = ReadNumber(Entry, pos, any);
    if (any) {
        Size = listed;
        return true;
    }
    pos = tab1 + 1;
    const bool negative = pos < Entry.size() && Entry[pos] == '-';
    if (negative)
        ++pos;
    const long long field = ReadNumber(Entry, pos, any);
    // A negative size counts as huge, so it exceeds any limit in force; a field without digits
    // gives 0, which passes every limit.
    Size = !any ? 0 : negative ? LLONG_MAX : field;
    return true;
}

bool OverSizeLimit(long long Size, int SizeLimit) { return SizeLimit > 0 && Size > SizeLimit; }

int PopSilenceMs(int PopTimeout)
{
    constexpr int Usual = 15000;
    constexpr int Longest = 24 * 3600;
    if (PopTimeout <= 0)
        return Usual;
    // The cap is applied before the multiplication: 120 gives 120000, and 100000 is cut to 86400,
    // giving 86400000, which still fits a 32-bit int.
    return (PopTimeout > Longest ? Longest : PopTimeout) * 1000;
}

std::string LoggedText(const std::string& Msg)
{
    const std::size_t at = AsciiFindNoCase(Msg, " PASS ");
    if (at == std::string::npos)
        return Msg;
    // 6 is the length of " PASS ", so the command stays visible and everything after its trailing
    // space is dropped.
    return Msg.substr(0, at + 6);
}

std::string WaitingText(std::size_t Count) { return std::to_string(Count) + " Message(s) en attenre"; }

std::string MessageNumberText(int Number) { return "Message N\xB0 " + std::to_string(Number); }

std::string RetrievalSummary(const TRetrievalResult& Result, int NewMessages)
{
    std::string text;
    if (NewMessages > 0)
        text += "Il y a " + std::to_string(NewMessages) + " nouveaux messages\r\n";
    if (Result.Left > 0)
        text += "Il y a " + std::to_string(Result.Left) + " messages filtr\xE9s\r\n";
    if (Result.NotFetched > 0)
        text += "Il y a " + std::to_string(Result.NotFetched) + " messages non relev\xE9s\r\n";
    if (Result.Attachments > 0)
        text += "Il y a " + std::to_string(Result.Attachments) + " fichiers joints";
    // The attachments sentence has no line end while the ones before it do, so the break is added
    // only where it is missing. This keeps a note from running into that sentence or leaving a
    // blank line.
    auto note = [&text](const std::string& Line) {
        if (!text.empty() && text.back() != '\n')
            text += "\r\n";
        text += Line;
    };
    if (Result.KeptOnServer)
        note("La bo\xEEte aux lettres n'a pas \xE9t\xE9 enregistr\xE9"
             "e : les messages relev\xE9s restent "
             "aussi sur le serveur.");
    if (Result.DeletionsLost)
        note("La session a \xE9t\xE9 interrompue : les messages relev\xE9s restent aussi sur le serveur.");
    return text;
}

// --- The driver ---------------------------------------------------------------------------

TRetrieval::TRetrieval(TTransferView& View, TRetrievalHost& Host) : View(View), Host(Host)
{
    Pop3Cli1.SetMsgLines(0);
    Pop3Cli1.SetMsgNum(0);
    // The handlers capture this, so the object must stay where it is while the client can call
    // them; copying is deleted in the class for the same reason.
    Pop3Cli1.OnDisplay = [this](TCustomPop3Cli*, const std::string& Msg) { Pop3Cli1Display(Msg); };
    Pop3Cli1.OnResponse = [this](TCustomPop3Cli*, const std::string& Msg) { Pop3Cli1Response(Msg); };
    Pop3Cli1.OnSessionConnected = [this](TCustomPop3Cli*, std::uint16_t Error) { Wait.SessionConnected(Error); };
    Pop3Cli1.OnListLine = [this](TCustomPop3Cli*) { Pop3Cli1ListLine(); };
    Pop3Cli1.OnUidlLine = [this](TCustomPop3Cli*) { FUids[Pop3Cli1.MsgNum()] = Pop3Cli1.MsgUidl(); };
    Pop3Cli1.OnMessageLine = [this](TCustomPop3Cli*) { Pop3Cli1MessageLine(); };
    Pop3Cli1.OnMessageEnd = [this](TCustomPop3Cli*) { Pop3Cli1MessageEnd(); };
    Pop3Cli1.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request Rq, std::uint16_t Error) {
        Pop3Cli1RequestDone(Rq, Error);
    };
}

TRetrieval::~TRetrieval()
{
    // Pop3Cli1 is declared first and therefore destroyed last, after Wait and the lists. The
    // handlers are removed here so that an event raised during its destruction cannot reach
    // members that are already gone.
    Pop3Cli1.OnDisplay = nullptr;
    Pop3Cli1.OnResponse = nullptr;
    Pop3Cli1.OnSessionConnected = nullptr;
    Pop3Cli1.OnListLine = nullptr;
    Pop3Cli1.OnUidlLine = nullptr;
    Pop3Cli1.OnMessageLine = nullptr;
    Pop3Cli1.OnMessageEnd = nullptr;
    Pop3Cli1.OnRequestDone = nullptr;
}

void TRetrieval::Pop3Cli1Display(const std::string& Msg)
{
    if (View.LogLineCount() > 100)
        View.ClearLog();
    // The same masked text goes to the log and to the wait, so the password reaches neither by
    // this path.
    const std::string shown = LoggedText(Msg);
    View.AppendLog(shown);
    Wait.Shown(shown);
}

void TRetrieval::Pop3Cli1Response(const std::string& Msg) { Wait.Shown(Msg); }

void TRetrieval::Pop3Cli1ListLine()
{
    ServerList.push_back(ListingEntry(Pop3Cli1.MsgNum(), Pop3Cli1.MsgSize(), Pop3Cli1.LastResponse()));
}

void TRetrieval::Pop3Cli1MessageLine() { AttachmentLines.Add(Pop3Cli1.LastResponse()); }

// Fetch clears this flag before RETR and reads it afterwards: it tells a complete message from one
// whose request finished without the end of the text.
void TRetrieval::Pop3Cli1MessageEnd() { FMessageEnded = true; }

void TRetrieval::Pop3Cli1RequestDone(TPop3Request RqType, std::uint16_t Error)
{
    // A late completion of an earlier request never ends the wait of this one.
    if (RqType == FWaitingFor)
        Wait.RequestDone(Error);
}

template <class F>
TWaitEnd TRetrieval::Ask(TPop3Request Request, F&& Make, int LimitMs)
{
    // Must be set before the request is made: a completion that arrives while Make is still
    // running would otherwise be compared with the previous request and ignored.
    FWaitingFor = Request;
    return Wait.Request(std::forward<F>(Make), LimitMs);
}

bool TRetrieval::SessionUsable() const { return Pop3Cli1.Connected() && Pop3Cli1.State() == csReady; }

void TRetrieval::Cancel() { Wait.Cancel(); }

void TRetrieval::FormClose()
{
    if (Pop3Cli1.Connected()) {
        try {
            // QUIT is sent without waiting for its completion. When the client refuses the
            // request, the connection is cut instead.
            Pop3Cli1.Quit();
        } catch (const Pop3Exception&) {
            Pop3Cli1.Abort();
        }
    }
}

TRetrievalResult TRetrieval::Relever(const TRetrievalAccount& Account, const TRetrievalOptions& Options)
{
    TRetrievalResult result;
    FAccount = Account;
    FOptions = Options;
    Wait.Reset();
    // Copied at the start of each run, so a change to WaitLimit applies from the next Relever and
    // not to waits under way.
    Wait.WaitLimit = WaitLimit;
    ServerList.clear();
    AttachmentLines.Clear();
    ReceivedLines.clear();
    FStoredIds.clear();
    FHandledIds.clear();
    FSessionDeleted = 0;
    FLostDeletions = 0;
    Saver.AttachmentDir = Options.AttachmentDir;
    Saver.NewRun();

    Pop3Cli1.SetHost(Account.PopServer);
    Pop3Cli1.SetPort(std::to_string(Account.PopPort));
    Pop3Cli1.SetUserName(Account.PopUser);
    Pop3Cli1.SetPassWord(Account.Password);
    Pop3Cli1.SetSecurity(Pop3PortSecurity(Account.PopPort));
    View.SetStatusText(0, ConnectingText);
    View.ClearLog();
    View.ShowLog(true);

    // A session lost in the middle of a message is opened again and goes on with
    // the messages not yet handled, found again by their unique-ids.
    bool again = true;
    // Session 0 is the normal one, followed by at most MaxResumes others: with 3, a run opens up
    // to four sessions. Fetch sets again when a message is lost with its session.
    for (int session = 0; again && session <= MaxResumes; ++session) {
        again = false;
        // The messages the lost session left, counted while its listing is still there:
        // a session that cannot be opened again leaves them on the server.
        const int waiting = session > 0 ? Remaining(0) : 0;
        FListed = false;
        Session(result, session > 0, again);
        // The resumed session never obtained a listing, so its messages were not counted anywhere;
        // the count taken from the lost session's listing stands in for them.
        if (session > 0 && !FListed)
            result.NotFetched += waiting;
        if (again)
            End(result);
    }
    // The message that broke the last session is already in NotFetched and in FHandledIds, so
    // Remaining leaves it out and it is not counted twice.
    if (again)
        result.NotFetched += Remaining(0); // given up after the last resumption
    // After a final loss End has already run inside the loop. The second call adds no deletions,
    // because End empties FSessionDeleted each time.
    End(result);
    result.DeletionsLost = FLostDeletions > 0;
    ServerList.clear();
    AttachmentLines.Clear();
    ReceivedLines.clear();
    View.ShowLog(false);
    return result;
}

void TRetrieval::Session(TRetrievalResult& Result, bool Resumed, bool& Again)
{
    // Numbers from the previous session mean nothing in this one, so both the ids and the listing
    // are dropped before connecting. Relever has to count what was left before it calls this.
    FUids.clear();
    ServerList.clear();
    // A client still connecting, or busy with a request of an earlier run, would
    // refuse the new connection.
    if (Pop3Cli1.Connected() || Pop3Cli1.State() != csReady)
        Pop3Cli1.Abort();
    try {
        Ask(pop3Connect, [this] { Pop3Cli1.Connect(); });
        if (Wait.Cancelled()) {
            Result.Cancelled = true;
            return;
        }
        // The connection counts as made only once the client is waiting for USER. A failed
        // resumption returns without an error box, since Relever adds the messages left behind to
        // NotFetched.
        if (!Pop3Cli1.Connected() || Pop3Cli1.ProtocolState() != pop3WaitingUser) {
            if (Pop3Cli1.State() != csReady)
                Pop3Cli1.Abort();
            if (Resumed)
                return;
            const std::string why = Pop3Cli1.ErrorMessage().empty() ? Pop3Cli1.LastResponse() : Pop3Cli1.ErrorMessage();
            Result.Error = "Impossible de joindre le serveur " + FAccount.PopServer + " (port " +
                           std::to_string(FAccount.PopPort) + ")" + (why.empty() ? "" : " : " + why);
            Prompts().ShowError(Result.Error);
            return;
        }
        if (Pop3Cli1.Secured())
            View.SetStatusText(0, SecuredSessionText);
        Ask(pop3User, [this] { Pop3Cli1.User(); });
        // PASS is sent only if USER left the session usable. A failure at either step shows in the
        // protocol state tested below, which must have reached the transaction state.
        if (!Wait.Cancelled() && SessionUsable())
            Ask(pop3Pass, [this] { Pop3Cli1.Pass(); });
        if (Wait.Cancelled()) {
            Result.Cancelled = true;
            return;
        }
        if (Pop3Cli1.ProtocolState() != pop3Transaction) {
            Result.LoginRefused = true;
            ShowMessage(LoginRefusedText);
            return;
        }
        Result.LoggedIn = true;
        // Set back to 0 before LIST, and again before UIDL, because the lines received leave their
        // own message numbers in the client.
        Pop3Cli1.SetMsgNum(0);
        const TWaitEnd listed = Ask(pop3List, [this] { Pop3Cli1.List(); });
        if (listed == TWaitEnd::Cancelled) {
            Result.Cancelled = true;
            return;
        }
        if (listed != TWaitEnd::Done || Wait.SessionState != 0) {
            Result.Error = "Le serveur n'a pas donn\xE9 la liste des messages";
            Prompts().ShowError(Result.Error);
            return;
        }
        FListed = true;
        // Only the first session sets the total; a resumed listing may be shorter, as messages
        // deleted with a completed QUIT are gone.
        if (!Resumed)
            Result.Listed = int(ServerList.size());
        View.SetStatusText(0, WaitingText(ServerList.size()));
        if (ServerList.empty()) {
            if (!Resumed)
                ShowMessage("Aucun mesage en attente");
            return;
        }
        // The unique-ids let a lost session be taken up again; a server without
        // UIDL is fetched without them.
        Pop3Cli1.SetMsgNum(0);
        // A partial set of ids is thrown away with a refused one. Messages then have no id, and a
        // session lost inside one of them is not resumed.
        if (Ask(pop3Uidl, [this] { Pop3Cli1.Uidl(); }) != TWaitEnd::Done || Wait.SessionState != 0)
            FUids.clear();
        if (Wait.Cancelled()) {
            Result.Cancelled = true;
            return;
        }
        bool stop = false;
        for (std::size_t i = 0; i < ServerList.size() && !stop; ++i) {
            // Catches a cancel that came between two messages or during a DELE. A cancel during
            // RETR is handled in Fetch, which stops the loop through stop.
            if (Wait.Cancelled()) {
                Result.Cancelled = true;
                Result.NotFetched += Remaining(i);
                break;
            }
            Fetch(ServerList[i], i, Result, stop, Again);
        }
    } catch (const std::exception& e) {
        // A request that the client refuses outside one message's handling.
        Result.Error = e.what();
        Prompts().ShowError(Result.Error);
    }
}

int TRetrieval::Remaining(std::size_t Index) const
{
    int n = 0;
    for (std::size_t i = Index; i < ServerList.size(); ++i) {
        int number = 0;
        long long size = 0;
        const std::string id = ParseListingEntry(ServerList[i], number, size) ? IdOf(number) : std::string();
        // The test for an empty id must come first: FHandledIds can contain the empty string,
        // because Fetch inserts ids without checking them. Messages without an id, and entries
        // that cannot be parsed, therefore count as remaining.
        if (id.empty() || (!FStoredIds.count(id) && !FHandledIds.count(id)))
            ++n;
    }
    return n;
}

// The number of the next message of the listing that will be fetched, 0 for none.
int TRetrieval::NextFetched(std::size_t From) const
{
    // Applies the same skips as Fetch before its RETR: unreadable entries, ids already stored or
    // handled, sizes over the limit. If those tests change in Fetch, they must change here too, or
    // the client is told of a message that will not be asked for. The filters play no part, as
    // they need the text.
    for (std::size_t i = From; i < ServerList.size(); ++i) {
        int number = 0;
        long long size = 0;
        if (!ParseListingEntry(ServerList[i], number, size))
            continue;
        const std::string id = IdOf(number);
        if (!id.empty() && (FStoredIds.count(id) || FHandledIds.count(id)))
            continue;
        if (!OverSizeLimit(size, FOptions.SizeLimit))
            return number;
    }
    return 0;
}

std::string TRetrieval::IdOf(int Number) const
{
    const auto it = FUids.find(Number);
    return it == FUids.end() ? std::string() : it->second;
}

// Takes one entry to its outcome: stored, left, not fetched, or skipped because an earlier session
// dealt with it. Stop ends the loop in Session; Again, set together with Stop, asks Relever for a
// new session.
void TRetrieval::Fetch(const std::string& Entry, std::size_t Index, TRetrievalResult& Result, bool& Stop, bool& Again)
{
    int number = 0;
    long long size = 0;
    if (!ParseListingEntry(Entry, number, size)) {
        ++Result.NotFetched;
        return;
    }
    const std::string id = IdOf(number);
    if (!id.empty() && FStoredIds.count(id)) {
        // Stored by a session that was lost before its QUIT: only its deletion is left.
        if (!FAccount.LeaveOnServer) {
            Pop3Cli1.SetMsgNum(number);
            const TWaitEnd deleted = Ask(pop3Dele, [this] { Pop3Cli1.Dele(); });
            if (deleted == TWaitEnd::Done && Wait.SessionState == 0)
                ++FSessionDeleted;
        }
        return;
    }
    if (!id.empty() && FHandledIds.count(id))
        return;
    View.SetStatusText(0, MessageNumberText(number));
    if (OverSizeLimit(size, FOptions.SizeLimit)) {
        ++Result.Left;
        FHandledIds.insert(id);
        return;
    }

    AttachmentLines.Clear();
    ReceivedLines.clear();
    FMessageEnded = false;
    std::vector<std::string> saved;
    try {
        Pop3Cli1.SetMsgNum(number);
        Pop3Cli1.SetRetrAhead(NextFetched(Index + 1));
        // The account's timeout applies to the message text alone: 120 gives 120000 ms of silence.
        // Without a positive timeout the run's own WaitLimit is used rather than the default of
        // PopSilenceMs.
        const int silence = FAccount.PopTimeout > 0 ? PopSilenceMs(FAccount.PopTimeout) : WaitLimit;
        const TWaitEnd end = Ask(
            pop3Retr, [this] { Pop3Cli1.Retr(); }, silence);
        if (end == TWaitEnd::Cancelled) {
            Result.Cancelled = true;
            // The current message is in neither set yet, so counting from Index includes it. The
            // session is aborted because the rest of its text could still arrive and be taken for
            // the answer to a later command.
            Result.NotFetched += Remaining(Index);
            Pop3Cli1.Abort();
            Stop = true;
            return;
        }
        if (end == TWaitEnd::Silence || Wait.SessionState != 0 || !FMessageEnded) {
            // A refused RETR, silence or a session that ended inside the message:
            // this message stays on the server.
            ++Result.NotFetched;
            // Marked as handled so that a resumed session goes past it: if message 5 breaks the
            // session, the next one starts with the first message after it and cannot fail on 5
            // again.
            FHandledIds.insert(id);
            // A refused RETR on a session that is still usable falls through to the return, and
            // the loop goes on with the next message.
            if (end == TWaitEnd::Silence || !SessionUsable()) {
                // The rest of the message may still come: this session cannot go on.
                Pop3Cli1.Abort();
                Stop = true;
                // Without an id the new session could not tell which messages were already stored
                // and would store them twice, so the rest is given up and counted instead.
                if (!id.empty())
                    Again = true;
                else
                    Result.NotFetched += Remaining(Index + 1);
            }
            return;
        }

        ReceivedLines = FetchedRecordLines(AttachmentLines, Saver, saved,
                                           [this] { View.SetStatusText(0, AttachmentDecodingText); });
        AttachmentLines.Clear();
        // Taken now because saved is emptied once the message is stored, before the attachments
        // are added to the result.
        const int attached = int(saved.size());

        // A message picked by the filters is not deleted from the server. Its attachments were
        // already written to disk and have to be removed here.
        if (Filtrer(FOptions.Filters, ReceivedLines)) {
            RemoveFiles(saved);
            ++Result.Left;
            FHandledIds.insert(id);
            return;
        }
        if (!Host.StoreMessage(ReceivedLines)) {
            // The inbox is full: this message and the next ones stay on the server.
            RemoveFiles(saved);
            // Counts from Index, so this message is included: it has not been added to FStoredIds
            // or FHandledIds.
            Result.NotFetched += Remaining(Index);
            Stop = true;
            return;
        }
        // The files now belong to a stored message. Emptying the list keeps the handler below from
        // deleting them if the DELE throws.
        saved.clear();
        // Recorded before the DELE, so that if the session is lost from here on, the resumed one
        // only repeats the deletion and does not store the message a second time.
        if (!id.empty())
            FStoredIds.insert(id);
        ++Result.Stored;
        Result.Attachments += attached;
        if (!FAccount.LeaveOnServer) {
            const TWaitEnd deleted = Ask(pop3Dele, [this] { Pop3Cli1.Dele(); });
            if (deleted == TWaitEnd::Done && Wait.SessionState == 0)
                ++FSessionDeleted;
        }
    } catch (const std::exception&) {
        // This message only: it is neither stored nor deleted.
        RemoveFiles(saved);
        ++Result.NotFetched;
        FHandledIds.insert(id);
    }
}

// The order is what protects the mail: a POP3 server carries out deletions at QUIT, so the mailbox
// has to be on disk first. If saving fails, RSET withdraws the deletion marks and QUIT then
// removes nothing.
void TRetrieval::End(TRetrievalResult& Result)
{
    // A cancel has been taken into account; the last steps get waits of their own.
    Wait.Reset();
    // Moved out of the field at once, so a later call to End cannot add the same deletions to the
    // result again.
    const int pending = FSessionDeleted;
    FSessionDeleted = 0;
    Result.Deleted += pending;
    bool committed = false;
    if (SessionUsable()) {
        try {
            // With nothing pending the mailbox is not written here, and the session goes straight
            // to QUIT.
            if (pending > 0 && !Host.SaveMailbox()) {
                Ask(pop3RSet, [this] { Pop3Cli1.RSet(); });
                Result.KeptOnServer = true;
            }
            if (SessionUsable()) {
                Ask(pop3Quit, [this] { Pop3Cli1.Quit(); });
                committed = true;
            }
        } catch (const Pop3Exception&) {
        }
    }
    if (committed) {
        // Every message stored in this run is either deleted now or kept on purpose.
        FLostDeletions = 0;
        return;
    }
    if (Pop3Cli1.Connected() || Pop3Cli1.State() != csReady)
        Pop3Cli1.Abort();
    // These deletions were accepted but never confirmed by QUIT. The count lasts across sessions
    // until a later QUIT clears it; what is left makes Relever report DeletionsLost. Messages kept
    // after a failed save are not counted, as KeptOnServer already reports them.
    if (!Result.KeptOnServer)
        FLostDeletions += pending;
}
