/*
 * Drives one SMTP transaction at a time by making a request, then waiting on the event loop until
 * the client's handlers report its end. Envoyer checks attachments and recipients, OpenTransaction
 * connects and goes as far as MAIL FROM, then come RCPT TO, DATA and QUIT; Step reduces each
 * outcome to Ok, Refused or Failed. Handlers and steps meet in FActive, Wait and the FIn flags:
 * display and completion events count only when they come from FActive, so that pointer must be
 * set before a request is made. Failures are logged where they occur, and Envoyer turns them into
 * a pending record.
 */
#include "mail/Sending.h"

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/EventWait.h"
#include "platform/Prompts.h"
#include "platform/Trim.h"

#include <QFileInfo>

#include <climits>

const char* const TransactionText = "Commence transaction";
const char* const SendingMailText = "Envoi du mail";

std::string NotSentText() { return "Message non envoy\xE9 : il reste en attente dans les messages envoy\xE9s."; }

std::string FileNotFoundText(const std::string& Path) { return "File not found '" + Path + "'"; }

// A folder is turned down even when it is readable, because isFile must hold as well.
bool ReadableFile(const std::string& Path)
{
    const QFileInfo info(ToQt(Path));
    return info.isFile() && info.isReadable();
}

std::vector<std::string> SplitLongLines(const std::vector<std::string>& Lines, std::size_t MaxLength)
{
    std::vector<std::string> out;
    out.reserve(Lines.size());
    for (const auto& line : Lines) {
        if (line.size() <= MaxLength) {
            out.push_back(line);
            continue;
        }
        // Steps through the line by MaxLength, which must be above zero; substr shortens the last
        // piece by itself. With 998, a line of 2000 characters gives pieces of 998, 998 and 4.
        for (std::size_t at = 0; at < line.size(); at += MaxLength)
            out.push_back(line.substr(at, MaxLength));
    }
    return out;
}

namespace {

// The reply code of a reply line as the log shows it ("< 550 ..."), and whether it
// is the reply's last line; 0 for other lines.
int ShownReplyCode(const std::string& Line, bool& Last)
{
    Last = false;
    // Five characters are the least that hold "< " and three digits, so the loop below can index
    // them without a further test.
    if (Line.size() < 5 || Line[0] != '<' || Line[1] != ' ')
        return 0;
    int code = 0;
    for (std::size_t i = 2; i < 5; ++i) {
        if (Line[i] < '0' || Line[i] > '9')
            return 0;
        code = code * 10 + (Line[i] - '0');
    }
    // A hyphen after the code announces more lines of the same reply: "< 250-SIZE" is not the last
    // one, while "< 250 OK" and a bare "< 250" are.
    Last = Line.size() == 5 || Line[5] != '-';
    return code;
}

} // namespace

TSendingDriver::TSendingDriver(TTransferView& View, TTransferSlot& Transfers) : View(View), Transfers(Transfers)
{
    // Both clients share the same handlers, which tell them apart by Sender. The lambdas hold this
    // driver's address, so it must stay where it was built, hence the deleted copy operations. The
    // port set here is only a start: OpenSession puts the account's own in its place.
    for (TSmtpCli* client : {&SmtpCli1, &SmtpCli2}) {
        client->SetPort("smtp");
        client->SetCharSet("iso-8859-1");
        client->SetContentType(smtpPlainText);
        client->OnDisplay = [this](TCustomSmtpClient* S, const std::string& M) { SmtpCli1Display(S, M); };
        client->OnGetData = [this](TCustomSmtpClient* S, int N, std::string& L, int Max, bool& More) {
            SmtpCli1GetData(S, N, L, Max, More);
        };
        client->OnHeaderLine = [this](TCustomSmtpClient* S, std::string& M, int Size) {
            SmtpCli1HeaderLine(S, M, Size);
        };
        client->OnRequestDone = [this](TCustomSmtpClient* S, TSmtpRequest R, std::uint16_t E) {
            SmtpCli1RequestDone(S, R, E);
        };
        client->OnSessionConnected = [this](TCustomSmtpClient* S, std::uint16_t E) { SmtpCli1SessionConnected(S, E); };
    }
}

// --- Handlers ------------------------------------------------------------------------

void TSendingDriver::SmtpCli1Display(TCustomSmtpClient* Sender, const std::string& Msg)
{
    // Only the client being driven moves the wait: a late line of the other one, or of
    // a session already given up, changes nothing.
    if (Sender != FActive)
        return;
    // Works on a copy cut just after " PASS ", so that what follows reaches neither the log nor
    // Wait.LastReply.
    std::string line = Msg;
    const std::size_t pass = AsciiFindNoCase(line, " PASS ");
    if (pass != std::string::npos)
        line.resize(pass + 6);
    Log(line);
    Wait.Shown(line);
    if (FInRecipients) {
        bool last = false;
        const int code = ShownReplyCode(line, last);
        // Only the closing line of a reply is judged, so a refusal spread over several lines is
        // kept once. 250 and 251 both accept a recipient; "< 550 No such user" is stored as "550
        // No such user".
        if (code != 0 && last && code != 250 && code != 251)
            FRefusedRecipients.push_back(line.substr(2));
    } else if (FInText && line.size() >= 2 && line[0] == '>') {
        FTextDone += std::int64_t(line.size()); // the line and its CR LF, without "> "
        const std::int64_t done = std::min(FTextDone, FTextTotal);
        // The total is an estimate, so done is capped at it and the percentage cannot pass 100.
        // For example, 500 of 2000 bytes gives 25, and the view hears of it only when that whole
        // number changes, not at each line.
        const int percent = FTextTotal > 0 ? int(done * 100 / FTextTotal) : 100;
        if (percent != FShownPercent) {
            FShownPercent = percent;
            View.SetProgress(done, FTextTotal);
        }
    }
}

void TSendingDriver::SmtpCli1GetData(TCustomSmtpClient* Sender, int LineNum, std::string& MsgLine, int MaxLen,
                                     bool& More)
{
    // The acknowledgment's text is its MailMessage: SmtpCli2 gets no line here.
    if (Sender != &SmtpCli1 || LineNum < 1 || std::size_t(LineNum) > FWireLines.size()) {
        More = false;
        return;
    }
    MsgLine = FWireLines[std::size_t(LineNum - 1)];
    if (MaxLen > 0 && MsgLine.size() >= std::size_t(MaxLen))
        MsgLine.resize(std::size_t(MaxLen - 1));
}

// Does nothing, so header lines go out as the client built them.
void TSendingDriver::SmtpCli1HeaderLine(TCustomSmtpClient*, std::string&, int) {}

void TSendingDriver::SmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest, std::uint16_t Error)
{
    // A completion posted by a session that was aborted arrives after the next
    // request has begun (the client is busy again): it is not that request's end.
    if (Sender != FActive || Sender->State() != smtpReady)
        return;
    Wait.RequestDone(Error);
}

void TSendingDriver::SmtpCli1SessionConnected(TCustomSmtpClient* Sender, std::uint16_t Error)
{
    // Records the result of the connection without ending the wait; only the request's completion
    // does that.
    if (Sender == FActive)
        Wait.SessionConnected(Error);
}

// --- Steps ---------------------------------------------------------------------------

void TSendingDriver::Log(const std::string& Line)
{
    // The pane is emptied before the new line is added, so that line stays visible whatever the
    // count was.
    if (View.LogLineCount() > 100)
        View.ClearLog();
    View.AppendLog(Line);
}

// Only logs the reason: the caller must still return its own failure, and the status bar is left
// to the end of Envoyer.
void TSendingDriver::Fail(const std::string& Why) { Log(Why); }

int TSendingDriver::TextLimitMs(const TAccount& Account) const
{
    // Zero or a negative value means the account sets no limit of its own. Otherwise seconds
    // become milliseconds, 60 giving 60000, and values of 2147483 or more give INT_MAX because the
    // product could overflow an int.
    if (Account.SmtpTimeout <= 0)
        return Wait.WaitLimit;
    return Account.SmtpTimeout >= INT_MAX / 1000 ? INT_MAX : Account.SmtpTimeout * 1000;
}

TSendingDriver::TStep TSendingDriver::Step(void (TCustomSmtpClient::*Request)(), int LimitMs)
{
    TSmtpCli& client = *FActive;
    // Wait.Request clears the previous result before it makes the request, so a completion
    // reported during the call itself is not lost.
    const TWaitEnd end = Wait.Request([&] { (client.*Request)(); }, LimitMs);
    switch (end) {
    case TWaitEnd::Cancelled:
        client.Abort();
        // The literal is split because a hex escape takes in every hex digit that follows it, and
        // the next letter, e, is one.
        Fail("Op\xE9ration annul\xE9"
             "e.");
        return TStep::Failed;
    case TWaitEnd::Silence:
        client.Abort();
        Fail("Le serveur ne r\xE9pond pas (" + std::to_string((LimitMs < 0 ? Wait.WaitLimit : LimitMs) / 1000) +
             " s sans r\xE9ponse).");
        return TStep::Failed;
    case TWaitEnd::Done:
    case TWaitEnd::Finished: break;
    }
    // The request has ended, and SessionState holds its error code. Zero is success; any other
    // code is a refusal only while the session is still open, since the caller may then go on or
    // send QUIT. Without a session there is nothing left to answer, so it counts as Failed.
    if (Wait.SessionState == 0)
        return TStep::Ok;
    if (!client.Connected()) {
        Fail("Pas de session avec le serveur : " + client.LastResponse());
        return TStep::Failed;
    }
    return TStep::Refused;
}

void TSendingDriver::CloseEarlierSession(TSmtpCli& Client)
{
    if (!Client.Connected() && Client.State() == smtpReady)
        return;
    // Must come before QUIT: the handlers ignore events from a client that is not active, and the
    // wait would run into its limit of silence.
    FActive = &Client;
    if (Client.Connected() && Client.State() == smtpReady) {
        Log("Fermeture de la session pr\xE9"
            "c\xE9"
            "dente");
        // The reply to QUIT comes before the socket closes, so the disconnection is waited for
        // separately. If it does not come in time, the test below aborts the client.
        if (Step(&TCustomSmtpClient::Quit) == TStep::Ok)
            WaitUntil([&] { return !Client.Connected(); }, Wait.WaitLimit);
    }
    if (Client.Connected() || Client.State() != smtpReady)
        Client.Abort();
    // The socket reports the end of the session from the event loop.
    WaitUntil([&] { return !Client.Connected(); }, 2000);
}

bool TSendingDriver::OpenSession(TSmtpCli& Client, const TAccount& Account)
{
    CloseEarlierSession(Client);
    FActive = &Client;
    Client.SetHost(Account.SmtpServer);
    Client.SetPort(std::to_string(Account.SmtpPort));
    // On the submission ports the session is secured and, when the server asks for
    // it, authenticated with the account's user name and password (the retrieval's).
    Client.SetUserName(Account.PopUser);
    // The password is obtained before connecting, so no open session sits idle while the user
    // types.
    if (Client.EffectiveSecurity() != smtpSecPlain && !TakePassword(Account))
        return false;
    Client.SetPassWord(FPassword);
    const TStep connected = Step(&TCustomSmtpClient::Connect);
    if (connected == TStep::Refused) {
        // A greeting other than 220 on a session still open.
        Fail("Connexion refus\xE9"
             "e par le serveur : " +
             Client.LastResponse());
        Client.Abort();
    }
    return connected == TStep::Ok;
}

bool TSendingDriver::TakePassword(const TAccount& Account)
{
    // OpenTransaction may open a second session within one send; FPasswordAsked keeps that one
    // from asking again.
    if (!FPassword.empty() || FPasswordAsked || Account.PopUser.empty())
        return true;
    FPasswordAsked = true;
    FPassword = SessionPassword(Account, AskPassword);
    // An empty answer stops the send only when there was someone to ask. Without an AskPassword
    // callback the session goes on with an empty password.
    if (FPassword.empty() && AskPassword) {
        Fail("Mot de passe non saisi : pas d'authentification aupr\xE8s du serveur.");
        return false;
    }
    return true;
}

bool TSendingDriver::OpenTransaction(TSmtpCli& Client, const TAccount& Account)
{
    // Runs at most twice: the second round has retried set, which rules out another restart, so a
    // second 530 is reported as a refused sender.
    for (bool retried = false;; retried = true) {
        if (!OpenSession(Client, Account))
            return false;
        View.SetStatusText(0, TransactionText);
        Client.SetSignOn(Account.DisplayName);
        switch (Step(&TCustomSmtpClient::Helo)) {
        case TStep::Failed: return false;
        case TStep::Ok: break;
        case TStep::Refused:
            // The plain session goes on after a refused HELO; a secured one that was
            // refused its EHLO or its login sends nothing unauthenticated.
            if (Client.EffectiveSecurity() == smtpSecPlain)
                break;
            Fail(std::string(Client.StatusCode() == 535 || Client.StatusCode() == 534 ? "Authentification refus\xE9"
                                                                                            "e par le serveur : "
                                                                                          : "Session refus\xE9"
                                                                                            "e par le serveur : ") +
                 Client.LastResponse());
            CloseSession();
            return false;
        }
        if (Client.Secured())
            View.SetStatusText(0, SecuredSessionText);
        Client.SetFromName(Account.EmailAddress);
        switch (Step(&TCustomSmtpClient::MailFrom)) {
        case TStep::Failed: return false;
        case TStep::Ok: return true;
        case TStep::Refused: break;
        }
        // Restarting makes sense only if the session was plain and the account has a user name to
        // log in with.
        const bool wantsAuthentication = Client.StatusCode() == 530 && !retried &&
                                         Client.EffectiveSecurity() == smtpSecPlain && !Account.PopUser.empty();
        if (!wantsAuthentication) {
            Fail("Adresse d'exp\xE9"
                 "diteur refus\xE9"
                 "e : " +
                 Client.LastResponse());
            CloseSession();
            return false;
        }
        Log("Authentification demand\xE9"
            "e : nouvel envoi avec EHLO, STARTTLS et AUTH");
        CloseSession();
        Client.SetSecurity(smtpSecOpportunistic);
    }
}

void TSendingDriver::CloseSession()
{
    TSmtpCli& client = *FActive;
    if (!client.Connected())
        return;
    // Only a refusal leaves the session open and in need of an abort; after Failed it has already
    // been aborted or lost.
    if (Step(&TCustomSmtpClient::Quit) == TStep::Refused)
        client.Abort();
}

std::int64_t TSendingDriver::EstimateSize(const std::vector<std::string>& Files) const
{
    // Serves the progress bar only. Each text line counts its CR LF, and each file a fixed
    // allowance plus its base64 size: 4 characters for every 3 bytes begun and a CR LF for every
    // 45 bytes begun. A file of 100 bytes adds 250 + 136 + 6 = 392.
    std::int64_t total = 400;
    for (const auto& line : FWireLines)
        total += std::int64_t(line.size()) + 2;
    for (const auto& file : Files) {
        const std::int64_t size = QFileInfo(ToQt(file)).size();
        total += 250 + (size + 2) / 3 * 4 + (size + 44) / 45 * 2;
    }
    return total;
}

// --- Operations ------------------------------------------------------------------------

void TSendingDriver::BuildRcptList(const TComposedMessage& Message)
{
    // The :: reaches the free function; without it the name would find this method.
    SmtpCli1.SetRcptName(::BuildRcptList(Message.To, Message.Cc));
}

void TSendingDriver::BuildJoin(const TComposedMessage& Message, std::vector<std::string>& Files) const
{
    ::BuildJoin(Message.Join, Files);
}

void TSendingDriver::Annuler()
{
    // The cancel stays set until the next Begin, so any later Step of this transfer also ends as
    // Cancelled. With no client active, that next Begin simply forgets it.
    Wait.Cancel();
    if (FActive)
        FActive->Abort();
}

bool TSendingDriver::Begin(const TTransferScope& Scope)
{
    if (!Scope.Taken()) {
        View.SetStatusText(0, TransferBusyText(Transfers.Kind()));
        return false;
    }
    // A cancel of an earlier transfer is forgotten, and so is its password.
    Wait.Reset();
    FPassword.clear();
    FPasswordAsked = false;
    return true;
}

TSendResult TSendingDriver::Envoyer(const TComposedMessage& Message, const TAccount& Account)
{
    TSendResult result;
    // Holds the slot until the method returns, on every path, so no other transfer can start while
    // the event loop runs inside a wait.
    TTransferScope scope(Transfers, TTransferKind::Sending);
    if (!Begin(scope))
        return result;
    // Everything that could stop the send half-way is checked before connecting.
    std::vector<std::string> files;
    BuildJoin(Message, files);
    for (const auto& file : files)
        if (!ReadableFile(file)) {
            Prompts().ShowError(FileNotFoundText(file));
            return result;
        }
    const std::vector<std::string> recipients = ::BuildRcptList(Message.To, Message.Cc);
    if (recipients.empty()) {
        Prompts().ShowError("RcptName list is empty");
        return result;
    }

    View.ClearLog();
    View.ShowLog(true);
    // From here on a copy is kept whatever happens; the returns above leave Store false. The
    // record is built before connecting, so it does not depend on how the session ends.
    result.Store = true;
    result.Record =
        SentRecordLines(Message, Account.DisplayName, Account.EmailAddress, Account.Signature, TodaySentDateText());
    // Must be filled before DATA: SmtpCli1GetData serves the text from it, and EstimateSize
    // measures it.
    FWireLines = SplitLongLines(SignedWireLines(Message.WireLines, Account.Signature));
    View.SetStatusText(0, ConnectingText);

    try {
        // Each return false inside the lambda leads to the common clean-up below, which an early
        // return from the method would skip.
        result.Sent = [&] {
            if (!OpenTransaction(SmtpCli1, Account))
                return false;
            SmtpCli1.SetRcptName(recipients);
            FInRecipients = true;
            FRefusedRecipients.clear();
            const TStep rcpt = Step(&TCustomSmtpClient::RcptTo);
            FInRecipients = false;
            if (rcpt == TStep::Failed)
                return false;
            // The request can end well although some recipients were refused, so the replies
            // gathered by SmtpCli1Display are checked too.
            if (rcpt == TStep::Refused || !FRefusedRecipients.empty()) {
                // Nothing goes out to the others either: the copy stays pending, to be
                // sent again once the address is mended.
                for (const auto& refusal : FRefusedRecipients)
                    Fail("Destinataire refus\xE9 : " + refusal);
                CloseSession();
                return false;
            }
            View.SetStatusText(1, SendingMailText);
            SmtpCli1.SetHdrFrom(Account.EmailAddress);
            SmtpCli1.SetHdrSender(Account.ReplyAddress);
            SmtpCli1.SetHdrReplyTo(TrimView(Account.ReplyAddress).empty() ? std::string() : Account.ReplyAddress);
            SmtpCli1.SetHdrTo(Message.To);
            SmtpCli1.SetHdrSubject(Message.Subject);
            SmtpCli1.SetEmailFiles(files);
            FTextDone = 0;
            FTextTotal = EstimateSize(files);
            // No percentage equals -1, so the first one is shown even when it is 0.
            FShownPercent = -1;
            // Progress is followed only for messages with attachments.
            FInText = !files.empty();
            const TStep data = Step(&TCustomSmtpClient::Data, TextLimitMs(Account));
            FInText = false;
            View.SetProgress(0, 0);
            if (data == TStep::Failed)
                return false;
            if (data == TStep::Refused) {
                Fail("Message refus\xE9 par le serveur : " + SmtpCli1.LastResponse());
                CloseSession();
                return false;
            }
            // The text is already accepted, so a QUIT that goes wrong does not turn the message
            // back into a pending one.
            CloseSession();
            return true;
        }();
    } catch (const std::exception& e) {
        // The session is not left half-way in a transaction.
        SmtpCli1.Abort();
        Fail(e.what());
        Prompts().ShowError(e.what());
        result.Sent = false;
    }
    // Running() becomes false, and late display or completion events no longer match an active
    // client.
    FActive = nullptr;
    FInText = FInRecipients = false;
    // Undoes the opportunistic setting a retry may have left, so the next send chooses its
    // security afresh.
    SmtpCli1.SetSecurity(smtpSecAuto);
    FPassword.clear();
    FPasswordAsked = false;
    View.SetProgress(0, 0);
    if (result.Sent) {
        View.SetStatusText(0, std::string());
    } else {
        Log(NotSentText());
        View.SetStatusText(0, NotSentText());
    }
    return result;
}
