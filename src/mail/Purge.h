#pragma once
// Purging the server: every message waiting on the account's POP3 server is
// deleted, none fetched. The user confirms first, naming the count; the result
// counts the deletions the server accepted, once QUIT has made them final.
#include "mail/SessionPassword.h"
#include "mail/SessionWait.h"
#include "mail/TransferSlot.h"
#include "mail/TransferView.h"
#include "mailbox/MailboxFormat.h"
#include "pop3/Pop3Cli.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Milliseconds of silence that end a wait: the account's POP3 time-out, or the
// usual 15 seconds when it is not positive.
int PopWaitLimit(const TAccount& Account);

// Texts of the purge.
std::string PurgeQuestion(int Count);
std::string PurgeResultText(int Deleted);
std::string PurgeSilenceText(int Seconds);
std::string PurgeConnectFailedText(const std::string& Host, const std::string& Detail);
std::string PurgeConnectionLostText();
std::string PurgeUncommittedText();
// The message number of a listing entry (text before its first TAB).
std::optional<int> ListingEntryNumber(const std::string& Entry);

class TPurger {
public:
    TPurger(TTransferView& View, TTransferSlot& Transfers, TAskPassword AskPassword);
    TPurger(const TPurger&) = delete;
    TPurger& operator=(const TPurger&) = delete;

    // The whole purge, from the password to the final box.
    void Purger(const TAccount& Account);
    // "Annuler": ends the running wait, drops the connection; nothing is deleted
    // since QUIT is never sent.
    void Cancel();

    TPop3Cli Pop3Cli1;
    TSessionWait Wait;
    // The listing, one entry per message (number, TAB, size, TAB, line).
    std::vector<std::string> ServerList;
    // DELE requests the server accepted in this run.
    int Deleted = 0;

private:
    enum class TStep { Ok, Failed };
    void Display(const std::string& Msg);
    // Makes one request and waits for its end; on silence, cancel or a lost
    // connection, tells the user and drops the connection (Failed).
    template <class F>
    TStep Step(F&& Make);
    // QUIT and a bounded wait for its answer; true when the server accepted it.
    bool QuitAndWait();
    void Run();

    TTransferView& View;
    TTransferSlot& Transfers;
    TAskPassword AskPassword;
    std::string Host;
    bool QuitSent = false;
    std::string QuitReply; // first line received after QUIT
};
