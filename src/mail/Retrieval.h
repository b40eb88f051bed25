#pragma once
// Fetching the mail: one POP3 session driven request by request (Relever), each
// message checked against the size limit and the retention filters, its attached
// files saved, stored into the inbox and deleted from the server. Deletions become
// final only after the mailbox has been written to its file.
#include "mail/Attachments.h"
#include "mail/Filters.h"
#include "mail/Pop3Security.h"
#include "mail/RetrievalMessage.h"
#include "mail/SessionWait.h"
#include "mail/TransferView.h"
#include "pop3/Pop3Cli.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// What the retrieval needs of the mail window.
class TRetrievalHost {
public:
    virtual ~TRetrievalHost() = default;
    // Appends the message to the inbox with status "N". False when the inbox refuses
    // it (the user has been told).
    virtual bool StoreMessage(const std::vector<std::string>& Lines) = 0;
    // Writes the mailbox to its file (asking for one when it has none) before the
    // server's deletions become final. False when it was not written.
    virtual bool SaveMailbox() = 0;
};

struct TRetrievalAccount {
    std::string PopServer;
    int PopPort = 110;
    std::string PopUser;
    std::string Password;
    bool LeaveOnServer = false;
    int PopTimeout = 120; // seconds of silence before a message is given up
};

struct TRetrievalOptions {
    int SizeLimit = 0; // bytes; 0: no limit
    TFilterRules Filters;
    std::string AttachmentDir;
};

struct TRetrievalResult {
    bool LoggedIn = false;
    bool LoginRefused = false;
    bool Cancelled = false;
    int Listed = 0;
    int Stored = 0;
    int Left = 0; // above the size limit or picked by the filters
    int NotFetched = 0; // refused, cut off, silent, undecodable, or after a full inbox
    int Attachments = 0;
    int Deleted = 0; // DELE accepted
    // The mailbox could not be written: RSET was sent, the messages stay on the server.
    bool KeptOnServer = false;
    // The session ended without QUIT after deletions: they did not take effect.
    bool DeletionsLost = false;
    // A failure that ended the retrieval, as shown in the error box.
    std::string Error;
};

// --- Decisions --------------------------------------------------------------------------

// A ServerList entry: the number, a TAB, the size, a TAB, the listing line.
std::string ListingEntry(int MsgNum, int MsgSize, const std::string& Line);
// Reads the number and the size of an entry. The size is read from the listing
// line when it is there (sizes beyond any integer stay huge); false when the entry
// holds no usable message number.
bool ParseListingEntry(const std::string& Entry, int& Number, long long& Size);
// A message of exactly SizeLimit octets is fetched; 0 means no limit.
bool OverSizeLimit(long long Size, int SizeLimit);
// Milliseconds of silence that end a wait: PopTimeout seconds (at most a day, so
// that the product stays an int), or the usual 15 seconds when it is not positive.
int PopSilenceMs(int PopTimeout);
// The log's form of a client line: the password after " PASS " is never shown.
std::string LoggedText(const std::string& Msg);
// The summary box's text; empty when there is nothing to say.
std::string RetrievalSummary(const TRetrievalResult& Result, int NewMessages);

// Status texts.
std::string WaitingText(std::size_t Count);
std::string MessageNumberText(int Number);
// The server refused the account's login (a fetch, a purge).
inline const std::string LoginRefusedText = "Erreur, login incorrect";

// --- The driver -------------------------------------------------------------------------

class TRetrieval {
public:
    TRetrieval(TTransferView& View, TRetrievalHost& Host);
    TRetrieval(const TRetrieval&) = delete;
    TRetrieval& operator=(const TRetrieval&) = delete;
    ~TRetrieval();

    // One retrieval, from the connection to QUIT. Boxes (refused login, empty
    // listing, errors) go through the prompts; the summary is left to the caller.
    TRetrievalResult Relever(const TRetrievalAccount& Account, const TRetrievalOptions& Options);
    // "Annuler": the wait under way ends, the message being fetched stays on the server.
    void Cancel();
    // The mail window closes: a session still open is ended with QUIT.
    void FormClose();

    TPop3Cli Pop3Cli1;
    TAttachmentSaver Saver; // carries MimeDecode1
    TSessionWait Wait;
    int WaitLimit = 15000;

    // The lists of one run.
    std::vector<std::string> ServerList;
    TMessageText AttachmentLines; // every line of the message being fetched
    std::vector<std::string> ReceivedLines;

private:
    void Pop3Cli1Display(const std::string& Msg);
    void Pop3Cli1Response(const std::string& Msg);
    void Pop3Cli1ListLine();
    void Pop3Cli1MessageLine();
    void Pop3Cli1MessageEnd();
    void Pop3Cli1RequestDone(TPop3Request RqType, std::uint16_t Error);

    // Makes the request and waits for its own completion (or LimitMs of silence).
    template <class F>
    TWaitEnd Ask(TPop3Request Request, F&& Make, int LimitMs = -1);
    // One POP3 session, from the connection to the last message; Again asks for a
    // new session that goes on after a message lost with its session.
    void Session(TRetrievalResult& Result, bool Resumed, bool& Again);
    void Fetch(const std::string& Entry, std::size_t Index, TRetrievalResult& Result, bool& Stop, bool& Again);
    // Writes the mailbox when deletions are pending, then QUIT (RSET first when it
    // could not be written).
    void End(TRetrievalResult& Result);
    bool SessionUsable() const;
    // Entries from Index on that no earlier session has handled.
    int Remaining(std::size_t Index) const;
    int NextFetched(std::size_t From) const;
    std::string IdOf(int Number) const;

    TTransferView& View;
    TRetrievalHost& Host;
    TRetrievalAccount FAccount;
    TRetrievalOptions FOptions;
    TPop3Request FWaitingFor = pop3Connect;
    bool FMessageEnded = false;
    bool FListed = false; // the current session has its listing
    // Sessions opened again after a loss, at most.
    static constexpr int MaxResumes = 3;
    std::map<int, std::string> FUids; // message number -> unique-id, this session
    std::set<std::string> FStoredIds; // stored during this run
    std::set<std::string> FHandledIds; // left, refused or given up during this run
    int FSessionDeleted = 0; // DELE accepted in this session
    int FLostDeletions = 0; // DELE of sessions that ended without QUIT
};
