#pragma once
// The sending driver: sends the composed message through SmtpCli1 one request at a
// time, each followed by the wait for its own completion, and tells the caller what
// to keep in the sent folder: "E" only when the server accepted the text, "A"
// (pending) for every other end, so that a message is never lost. The same event
// handlers and wait serve SmtpCli2, which sends acknowledgments of receipt.
#include "mail/Composer.h"
#include "mail/SessionPassword.h"
#include "mail/SessionWait.h"
#include "mail/TransferSlot.h"
#include "mail/TransferView.h"
#include "mailbox/MailboxFormat.h"
#include "smtp/SmtpCli.h"

#include <cstdint>
#include <string>
#include <vector>

// Texts of the sending side.
extern const char* const TransactionText; // "Commence transaction"
extern const char* const SendingMailText; // "Envoi du mail"
std::string NotSentText(); // the message stays pending
std::string FileNotFoundText(const std::string& Path);
// False when Path does not name a file that can be opened for reading.
bool ReadableFile(const std::string& Path);
// Lines of at most MaxLength characters: a longer line goes out in pieces, never cut.
std::vector<std::string> SplitLongLines(const std::vector<std::string>& Lines, std::size_t MaxLength = 998);

struct TSendResult {
    // A copy is to be stored in the sent folder (false when the send was refused
    // before anything started: a missing attachment, no recipient, a transfer
    // already running).
    bool Store = false;
    // The server accepted the text: the copy's status is "E", otherwise "A".
    bool Sent = false;
    TLines Record;
    std::string Status() const { return Sent ? "E" : "A"; }
};

struct TAckResult {
    bool Attempted = false; // a session was started
    bool Sent = false; // the server accepted the acknowledgment
};

class TSendingDriver {
public:
    TSendingDriver(TTransferView& View, TTransferSlot& Transfers);
    TSendingDriver(const TSendingDriver&) = delete;
    TSendingDriver& operator=(const TSendingDriver&) = delete;

    // Sends Message from Account. The composer's lines are those of Message, taken
    // before the call: nothing typed meanwhile reaches the wire or the copy.
    TSendResult Envoyer(const TComposedMessage& Message, const TAccount& Account);
    // Acknowledges receipt of the record whose displayable lines are RecordLines to
    // its sender, with SmtpCli2 and the account's acknowledgment text.
    TAckResult Accuser(const std::vector<std::string>& RecordLines, const TAccount& Account);
    // Waits for the end of the request just made (see TSessionWait::Delay).
    TWaitEnd Delay(int LimitMs = -1) { return Wait.Delay(LimitMs); }
    // The envelope's recipients into SmtpCli1.RcptName.
    void BuildRcptList(const TComposedMessage& Message);
    void BuildJoin(const TComposedMessage& Message, std::vector<std::string>& Files) const;
    // "Annuler": ends the running wait and aborts the client in use.
    void Annuler();
    bool Running() const { return FActive != nullptr; }

    // The five handlers of both clients.
    void SmtpCli1Display(TCustomSmtpClient* Sender, const std::string& Msg);
    void SmtpCli1GetData(TCustomSmtpClient* Sender, int LineNum, std::string& MsgLine, int MaxLen, bool& More);
    void SmtpCli1HeaderLine(TCustomSmtpClient* Sender, std::string& Msg, int Size);
    void SmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType, std::uint16_t Error);
    void SmtpCli1SessionConnected(TCustomSmtpClient* Sender, std::uint16_t Error);

    // Asks the user for the account's password (empty when cancelled), when a
    // secured session may authenticate and the password is not kept.
    TAskPassword AskPassword;

    TSmtpCli SmtpCli1;
    TSmtpCli SmtpCli2;
    // The sending side's wait: LastReply, SessionState, WaitLimit.
    TSessionWait Wait;

private:
    enum class TStep { Ok, Refused, Failed };
    // The start of a send or an acknowledgment: false, the busy text shown, while
    // another transfer holds the slot; else a fresh wait and no password yet.
    bool Begin(const TTransferScope& Scope);
    // One request and the wait for its end, on the active client. Failed: silence,
    // cancel or a lost session (already logged; the client has been aborted).
    TStep Step(void (TCustomSmtpClient::*Request)(), int LimitMs = -1);
    // An earlier session of Client still open is closed before a new Connect.
    void CloseEarlierSession(TSmtpCli& Client);
    // Connect, then HELO: false when no session could be held (logged).
    bool OpenSession(TSmtpCli& Client, const TAccount& Account);
    // The password a secured session authenticates with: the kept one, else the
    // one the user types (asked once per send). False when the user cancelled.
    bool TakePassword(const TAccount& Account);
    // Connect, greeting and MAIL FROM on Client; a plain session answered 530 is
    // given up and the transaction starts again secured and authenticated.
    bool OpenTransaction(TSmtpCli& Client, const TAccount& Account);
    // QUIT and its completion, or an abort when the session does not answer.
    void CloseSession();
    void Log(const std::string& Line);
    void Fail(const std::string& Why);
    int TextLimitMs(const TAccount& Account) const;
    std::int64_t EstimateSize(const std::vector<std::string>& Files) const;

    TTransferView& View;
    TTransferSlot& Transfers;
    TSmtpCli* FActive = nullptr; // the client whose events count
    std::vector<std::string> FWireLines;
    std::string FPassword;
    bool FPasswordAsked = false;
    // Recipients refused during RCPT TO.
    bool FInRecipients = false;
    std::vector<std::string> FRefusedRecipients;
    // Progress of the text.
    bool FInText = false;
    std::int64_t FTextDone = 0;
    std::int64_t FTextTotal = 0;
    int FShownPercent = -1;
};
