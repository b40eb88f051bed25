/*
 * Runs an SMTP session as a state machine driven by socket events. A request checks that the
 * component is idle, sets the expected reply codes and the step to follow, and sends its command;
 * HandleReply later judges the answer and calls that step or NotifyRequestDone. Sequences such as
 * Open and Mail chain requests: each success leads back to RunSequence, and the first failure ends
 * the chain. Message text is pulled line by line and sent in batches, the next one starting when
 * the socket reports the last as sent. FState, FRequestDoneFlag and FNextRequest tie these paths
 * together, so the order in which they change matters.
 */
#include "smtp/SmtpClient.h"
#include "smtp/MailEncoding.h"

#include "platform/AsciiCase.h"
#include "platform/Trim.h"
#include "platform/CodePage.h"
#include "platform/ComponentEvents.h"
#include "platform/QueuedCall.h"
#include "platform/TimeZone.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>

namespace {

// Header fields holding nothing but blanks count as absent.
bool IsBlank(const std::string& S) { return Trim(S).empty(); }

// A line may not carry its own line breaks: a CR or LF inside a value would let
// it end the command, add header lines or close the text early.
std::string OneLine(std::string S)
{
    for (char& c : S)
        if (c == '\r' || c == '\n')
            c = ' ';
    return S;
}

// Angle brackets are added unless the address already has both.
std::string PathArgument(const std::string& Address)
{
    const std::string t = Trim(Address);
    if (t.find('<') != std::string::npos && t.find('>') != std::string::npos)
        return t;
    return "<" + t + ">";
}

// Gives the name shown in the "500 ..." texts. Fixed strings are used because the names typeid
// yields differ between compilers; other exception types all show as "Exception".
std::string ClassName(const std::exception& X)
{
    if (dynamic_cast<const ESocketException*>(&X))
        return "ESocketException";
    if (dynamic_cast<const SmtpException*>(&X))
        return "SmtpException";
    return "Exception";
}

// Fixed English names, Monday first to match QDate::dayOfWeek (1 to 7). Names from the user's
// locale would not be valid in a mail date.
const char* const DayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// RFC 4648 base64 of the whole text, for AUTH.
std::string Base64Text(std::string_view Text)
{
    std::string out;
    // The last group may hold 1 or 2 bytes; EncodeBase64Group pads it, so the output length is a
    // multiple of 4.
    for (std::size_t i = 0; i < Text.size(); i += 3)
        EncodeBase64Group(reinterpret_cast<const unsigned char*>(Text.data()) + i,
                          int(std::min<std::size_t>(3, Text.size() - i)), out);
    return out;
}

} // namespace

// Count must be 1 to 3, since the first byte is read in every case. Missing bytes count as zero
// bits and their characters become "=": "Man" gives TWFu, "Ma" gives TWE= and "M" gives TQ==.
void EncodeBase64Group(const unsigned char* Bytes, int Count, std::string& Out)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned b0 = Bytes[0];
    const unsigned b1 = Count > 1 ? Bytes[1] : 0;
    const unsigned b2 = Count > 2 ? Bytes[2] : 0;
    Out += Alphabet[b0 >> 2];
    Out += Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    Out += Count > 1 ? Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    Out += Count > 2 ? Alphabet[b2 & 0x3F] : '=';
}

// Bias is in minutes to add to local time to reach UTC, so its sign is the opposite of the printed
// zone: -120 gives +0200 and 300 gives -0500. Local must be valid, because the day and month of an
// invalid date are 0 and the tables are indexed from 1 less.
std::string FormatSmtpDate(const QDateTime& Local, int Bias, bool ZoneKnown)
{
    const QDate d = Local.date();
    const QTime t = Local.time();
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d", DayNames[d.dayOfWeek() - 1], d.day(),
                  MonthNames[d.month() - 1], d.year(), t.hour(), t.minute(), t.second());
    // In mail dates "-0000" says that the offset from UTC is not known, unlike "+0000".
    char zone[16] = "-0000";
    if (ZoneKnown) {
        const int a = std::abs(Bias);
        // Hours and minutes are split from the absolute value, so -330 gives 05 and 30 before the
        // sign is set to "+". The remainder by 100 keeps the hours to two digits.
        std::snprintf(zone, sizeof zone, "-%.2d%.2d", (a / 60) % 100, a % 60);
        if (Bias < 0)
            zone[0] = '+';
    }
    return std::string(text) + " " + zone;
}

std::string SmtpDateText()
{
    // One reading of the clock serves both the date and the zone, so the offset fits the printed
    // moment even around a clock change.
    const QDateTime now = QDateTime::currentDateTime();
    int bias = 0;
    const bool known = LocalTimeZoneBiasAt(now, bias);
    return FormatSmtpDate(now, bias, known);
}

// Resetting the pointer makes a second Close harmless; PrepareMessage and OpenAttachmentFile both
// call it without asking whether a file is open.
void TAttachmentFile::Close()
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
}

TCustomSmtpClient::TCustomSmtpClient(QObject* Owner) : QObject(Owner)
{
    // Set once for the life of the component, while the handlers for lookup, connection and data
    // are set anew for each connection.
    FSocket->OnSessionClosed = GuardedSocketEvent([this](std::uint16_t E) { SocketSessionClosed(E); });
    FState = smtpReady;
    FPort = "smtp";
    FCharSet = "iso-8859-1";
    SetContentType(smtpPlainText);
}

TCustomSmtpClient::~TCustomSmtpClient()
{
    // Nothing may call back into a half-destroyed component.
    FSocket.reset();
}

void TCustomSmtpClient::SetContentType(TSmtpContentType Value)
{
    // FContentTypeText is rewritten only when the type changes, so the two have to be changed
    // together.
    if (FContentType == Value)
        return;
    FContentType = Value;
    FContentTypeText = Value == smtpPlainText ? "text/plain" : "text/html";
}

// ---- notifications -------------------------------------------------------

void TCustomSmtpClient::NotifyDisplay(const std::string& Msg) { RaiseEvent(OnDisplay, this, Msg); }

void TCustomSmtpClient::NotifyCommand(const std::string& Msg) { RaiseEvent(OnCommand, this, Msg); }

void TCustomSmtpClient::NotifyResponse(const std::string& Msg) { RaiseEvent(OnResponse, this, Msg); }

void TCustomSmtpClient::NotifyStateChange() { RaiseEvent(OnStateChange, this); }

void TCustomSmtpClient::NotifyHeaderLine(std::string& Msg, int Size) { RaiseEvent(OnHeaderLine, this, Msg, Size); }

// The handler may add, remove or rewrite lines. It is called directly, and an exception from it
// leaves Data before the DATA command is sent.
void TCustomSmtpClient::NotifyProcessHeader(std::vector<std::string>& HdrLines)
{
    if (OnProcessHeader)
        OnProcessHeader(this, HdrLines);
}

void TCustomSmtpClient::NotifySessionConnected(std::uint16_t Error) { RaiseEvent(OnSessionConnected, this, Error); }

void TCustomSmtpClient::NotifySessionClosed(std::uint16_t Error) { RaiseEvent(OnSessionClosed, this, Error); }

// Without a handler the message has no text lines. The handler ends the text by setting More to
// false, and NextTextLine then drops whatever it put in MsgLine.
void TCustomSmtpClient::GetDataLine(int LineNum, std::string& MsgLine, int MaxLen, bool& More)
{
    if (OnGetData)
        OnGetData(this, LineNum, MsgLine, MaxLen, More);
    else
        More = false;
}

// Single exit of a request. The flag lets the first completion through and drops later ones, such
// as the close that follows a reported failure. On success within a sequence the next step starts
// from inside this call and OnRequestDone is not raised; otherwise the sequence is cleared and the
// event posted. For Open, the end of Connect leads to Helo, and the end of Helo to the one event.
void TCustomSmtpClient::NotifyRequestDone(std::uint16_t Error)
{
    if (FRequestDoneFlag)
        return;
    FRequestDoneFlag = true;
    if (Error == 0 && FNextRequest) {
        // The next step checks for an idle state, and smtpInternalReady passes that check without
        // announcing smtpReady between two steps.
        if (FState != smtpAbort)
            ChangeState(smtpInternalReady);
        (this->*FNextRequest)();
        return;
    }
    ChangeState(smtpReady);
    // A sequence ends with its first failure: nothing of it may run later.
    FHighLevelFlag = false;
    FNextRequest = nullptr;
    FHighLevelSteps = 0;
    PostRequestDone(Error);
}

void TCustomSmtpClient::PostRequestDone(std::uint16_t Error)
{
    // The request type is copied now, because a new request could change FRequestType before the
    // queued call runs.
    const TSmtpRequest request = FRequestType;
    PostQueued(this, [this, request, Error] { RaiseEvent(OnRequestDone, this, request, Error); });
}

// ---- checks and state ------------------------------------------------------

void TCustomSmtpClient::RequireIdle() const
{
    // Between two batches of text the state is smtpInternalReady, which alone would let a command
    // through into the middle of the message; FTextInTransfer closes that gap.
    if ((FState != smtpReady && FState != smtpInternalReady) || FTextInTransfer)
        throw SmtpException("SMTP component not ready");
}

void TCustomSmtpClient::RequireConnectedIdle() const
{
    RequireIdle();
    if (!FConnected)
        throw SmtpException("SMTP component not connected");
}

void TCustomSmtpClient::ChangeState(TSmtpState NewState)
{
    // The state is stored before the event, so a handler that reads it sees the new one, and
    // setting the same state again raises nothing.
    if (FState != NewState) {
        FState = NewState;
        NotifyStateChange();
    }
}

void TCustomSmtpClient::RecordError()
{
    // The first failure is kept: later ones are often mere consequences of it. StartSequence
    // empties the text for the next run.
    if (FErrorMessage.empty())
        FErrorMessage = FLastResponse;
}

// ---- connection ------------------------------------------------------------

void TCustomSmtpClient::Connect()
{
    RequireIdle();
    if (FConnected)
        throw SmtpException("SMTP component already connected");
    // Inside a sequence the type stays that of the whole, so OnRequestDone reports smtpOpen and
    // not smtpConnect.
    if (!FHighLevelFlag)
        FRequestType = smtpConnect;
    FRequestDoneFlag = false;
    FReceiveBuffer.Clear();
    FRequestResult = 0;
    ChangeState(smtpDnsLookup);
    // A handler left from an earlier transfer must not start sending text on the new connection.
    FSocket->OnDataSent = nullptr;
    FTextInTransfer = false;
    FSocket->OnDnsLookupDone = GuardedSocketEvent([this](std::uint16_t E) { SocketDnsLookupDone(E); });
    FSocket->DnsLookup(FHost);
}

void TCustomSmtpClient::SocketDnsLookupDone(std::uint16_t Error)
{
    // An answer that arrives after Abort, when the state has moved on, is ignored.
    if (FState != smtpDnsLookup)
        return;
    if (Error != 0) {
        FLastResponse = "500 " + SocketErrorText(Error);
        FStatusCode = 500;
        RecordError();
        NotifyRequestDone(Error);
        return;
    }
    // Addressing and connecting can throw, and no caller is waiting in a socket event. The failure
    // is turned into a 500 result that ends the request in the usual way.
    try {
        FSocket->SetAddr(FSocket->DnsResult());
        FSocket->SetProto("tcp");
        FSocket->SetPort(FPort);
        // Implicit TLS and permission for a later STARTTLS are settled before connecting. The peer
        // name is FHost, not the resolved address given to SetAddr.
        FSocket->SetImplicitTls(EffectiveSecurity() == smtpSecImplicit);
        FSocket->SetMayStartTls(EffectiveSecurity() == smtpSecStartTls || EffectiveSecurity() == smtpSecOpportunistic);
        FSocket->SetTlsPeerName(FHost);
        FSocket->OnSessionConnected = GuardedSocketEvent([this](std::uint16_t E) { SocketSessionConnected(E); });
        // The user's answer shows the session alive: the question does not count as silence.
        FSocket->OnCertificateAnswered = GuardedSocketEvent([this](std::uint16_t E) {
            NotifyDisplay(E == 0 ? "TLS : certificat accept\xE9" : "TLS : certificat refus\xE9");
        });
        // This handler is set without GuardedSocketEvent; SocketDataAvailable wraps the handling
        // of the lines in ShowFailures itself.
        FSocket->OnDataAvailable = [this](TAsyncSocket*, std::uint16_t E) { SocketDataAvailable(E); };
        ChangeState(smtpConnecting);
        FSocket->Connect();
    } catch (const std::exception& X) {
        FLastResponse = "500 " + ClassName(X) + ": " + X.what();
        FStatusCode = 500;
        FRequestResult = 500;
        RecordError();
        NotifyRequestDone(500);
    }
}

void TCustomSmtpClient::SocketSessionConnected(std::uint16_t Error)
{
    if (FState != smtpConnecting)
        return;
    if (Error != 0) {
        FLastResponse = "500 " + SocketErrorText(Error);
        FStatusCode = 500;
        FConnected = false;
        RecordError();
        // The request is completed with the real error before the socket is closed, so a close
        // event can no longer complete it with another one.
        NotifyRequestDone(Error);
        FSocket->Close();
        ChangeState(smtpReady);
        return;
    }
    FConnected = true;
    // The connection alone does not complete Connect: InterpretLine does that when the server's
    // greeting arrives.
    ChangeState(smtpWaitingBanner);
    ShowSecured();
}

// Whatever request was running ends as interrupted; if it had already completed, as after QUIT was
// answered, NotifyRequestDone ignores the call. FConnected drops first, so event handlers see a
// closed session.
void TCustomSmtpClient::SocketSessionClosed(std::uint16_t Error)
{
    FConnected = false;
    FSocket->OnDataSent = nullptr;
    FTextInTransfer = false;
    NotifySessionClosed(Error);
    NotifyRequestDone(SocketError::Interrupted);
}

// ---- reply reader ------------------------------------------------------------

void TCustomSmtpClient::SocketDataAvailable(std::uint16_t Error)
{
    if (FSocket->State() != wsConnected) {
        // Closing on our own initiative (a refused greeting): the rest is not read.
        char sink[512];
        while (FSocket->Receive(sink, sizeof sink) > 0) {
        }
        return;
    }
    const int n = FSocket->Receive(FReceiveBuffer.WritePosition(), FReceiveBuffer.FreeRoom());
    if (n <= 0)
        return;
    FReceiveBuffer.Commit(n);
    // Nothing may escape into the event loop.
    ShowFailures([&] { ProcessReceived(Error); });
}

void TCustomSmtpClient::ProcessReceived(std::uint16_t Error)
{
    std::string line;
    // One read may bring several lines or part of one. Whole lines are handled here in order, and
    // an unfinished one waits in the buffer for the next read.
    while (FReceiveBuffer.TakeLine(line)) {
        FLastResponse = line;
        NotifyResponse(line);
        InterpretLine(line, Error);
        if (FSocket->State() != wsConnected)
            return; // closed: stop reading
    }
}

// Routes a line by state: the greeting is judged here, an awaited answer goes to FNext, and an
// unexpected line is just displayed.
void TCustomSmtpClient::InterpretLine(const std::string& Line, std::uint16_t Error)
{
    if (FState == smtpWaitingBanner) {
        NotifyDisplay("< " + Line);
        char after = 0;
        FStatusCode = ParseReplyCode(Line, after);
        // A greeting may span lines: "220-" announces more, and "220 " is the last one, which
        // decides.
        if (after == '-')
            return;
        // A refused greeting closes the socket without completing the request here; that is left
        // to SocketSessionClosed.
        if (FStatusCode != 220) {
            RecordError();
            FRequestResult = FStatusCode;
            FSocket->Close();
            return;
        }
        // The state and OnSessionConnected come before the completion, because within a sequence
        // NotifyRequestDone sends the next command at once.
        ChangeState(smtpConnected);
        NotifySessionConnected(Error);
        NotifyRequestDone(0);
        return;
    }
    if (FState == smtpWaitingResponse) {
        if (!FNext)
            throw SmtpException("Program error: FNext is nil");
        (this->*FNext)(Line);
        return;
    }
    NotifyDisplay("< " + Line);
}

// Sets FRequestResult to 0 for an accepted answer and to the reply code otherwise, then hands on
// to FDoneAsync or completes the request. Lines of a multi-line answer are shown and, for EHLO,
// collected, but the last one alone is judged.
void TCustomSmtpClient::HandleReply(const std::string& Line)
{
    NotifyDisplay("< " + Line);
    // Drops the code and its separator: "250-SIZE 1000" is stored as "SIZE 1000". This stands
    // before the test for "-" so that both the continuation lines and the last line are collected.
    if (FCollectReply)
        FCapabilities.push_back(Line.size() > 4 ? Line.substr(4) : std::string());
    char after = 0;
    FStatusCode = ParseReplyCode(Line, after);
    if (after == '-')
        return;
    // A line without a three-digit reply code is no answer at all: it must not
    // pass for an accepted one.
    const int code = FStatusCode >= 100 && FStatusCode <= 999 ? FStatusCode : 500;
    // With no expected codes listed, any answer below 500 is accepted.
    if (FOkResponses[0] == 0) {
        FRequestResult = code >= 500 ? code : 0;
        if (FRequestResult != 0)
            RecordError();
    } else {
        FRequestResult = code;
        // A zero marks the end of the expected codes. For RCPT TO the list is 250, 251: a reply of
        // 251 gives result 0, while 550 stays 550.
        for (int i = 0; i < int(FOkResponses.size()) && FOkResponses[i] != 0; ++i) {
            if (FOkResponses[i] == code) {
                FRequestResult = 0;
                break;
            }
        }
        if (FRequestResult != 0)
            RecordError();
    }
    // The step is called after a refusal too, with the code in FRequestResult.
    if (FDoneAsync)
        (this->*FDoneAsync)();
    else
        NotifyRequestDone(std::uint16_t(FRequestResult));
}

// ---- commands ----------------------------------------------------------------

void TCustomSmtpClient::ExecuteCommand(TSmtpRequest Request, const std::string& Cmd,
                                       std::initializer_list<int> OkResponses, TMethod DoneStep, const char* Shown)
{
    // Checked before any field is touched, so a call refused here leaves the request in progress
    // as it was.
    RequireConnectedIdle();
    if (!FHighLevelFlag)
        FRequestType = Request;
    FOkResponses.fill(0);
    int i = 0;
    for (int code : OkResponses) {
        // The last slot is kept at zero, because HandleReply relies on a zero to end the list.
        if (i >= int(FOkResponses.size()) - 1)
            break;
        FOkResponses[i++] = code;
    }
    // The flag, the reply handler, the next step and the state are all in place before the command
    // goes out, so the answer finds them ready.
    FRequestDoneFlag = false;
    FNext = &TCustomSmtpClient::HandleReply;
    FDoneAsync = DoneStep;
    ChangeState(smtpWaitingResponse);
    if (!Shown) {
        WriteCommand(Cmd);
        return;
    }
    // A secret goes on the wire only: what is shown and logged is Shown.
    NotifyCommand(Shown);
    NotifyDisplay(std::string("> ") + Shown);
    // The same replacement of line breaks as in WriteCommand applies to the hidden text. Nothing
    // is sent when the socket is no longer connected.
    if (FSocket->State() == wsConnected)
        FSocket->SendStr(OneLine(Cmd) + "\r\n");
}

void TCustomSmtpClient::WriteCommand(const std::string& Cmd)
{
    // Line breaks are replaced once, so the events show exactly the command that is sent.
    const std::string cmd = OneLine(Cmd);
    NotifyCommand(cmd);
    NotifyDisplay("> " + cmd);
    if (FSocket->State() == wsConnected)
        FSocket->SendStr(cmd + "\r\n");
}

// The HELO and EHLO argument: the sign-on text, or the local host name when it is
// empty or holds bytes outside printable ASCII, which servers refuse in a command
// (a display name with accents would lose every send).
static std::string HeloName(const std::string& SignOn)
{
    // A single byte outside the range rejects the whole text. Blanks pass, and bytes from 0x80 up
    // fail whether char is signed or not.
    const bool plain = std::all_of(SignOn.begin(), SignOn.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return SignOn.empty() || !plain ? LocalHostName() : SignOn;
}

void TCustomSmtpClient::Helo()
{
    if (EffectiveSecurity() != smtpSecPlain) {
        // Checked here as well as in ExecuteCommand, because FAuthMechanism and the capabilities
        // would otherwise be cleared before the refusal.
        RequireConnectedIdle();
        FAuthMechanism.clear();
        StartEhlo();
        return;
    }
    ExecuteCommand(smtpHelo, "HELO " + HeloName(FSignOn), {250}, nullptr);
}

// ---- secured sessions ----------------------------------------------------------

TSmtpSecurity TCustomSmtpClient::EffectiveSecurity() const
{
    // An explicit choice wins; otherwise the port decides, by number or by service name. "465" or
    // "smtps" means TLS from the first byte, "587" or "submission" means STARTTLS, and the default
    // port "smtp" gives a plain session.
    if (FSecurity != smtpSecAuto)
        return FSecurity;
    if (FPort == "465" || AsciiEqualsNoCase(FPort, "smtps"))
        return smtpSecImplicit;
    if (FPort == "587" || AsciiEqualsNoCase(FPort, "submission"))
        return smtpSecStartTls;
    return smtpSecPlain;
}

void TCustomSmtpClient::StartEhlo()
{
    // The list starts empty on each EHLO: what the server offered before TLS does not count for
    // the secured session.
    FCapabilities.clear();
    FCollectReply = true;
    ExecuteCommand(smtpHelo, "EHLO " + HeloName(FSignOn), {250}, &TCustomSmtpClient::EhloDone);
}

bool TCustomSmtpClient::Offers(std::string_view Keyword) const
{
    for (const std::string& line : FCapabilities) {
        // Compares the first word, so "AUTH PLAIN LOGIN" answers to "AUTH". Without a blank, find
        // returns npos and substr takes the whole line.
        const std::string_view word = std::string_view(line).substr(0, line.find(' '));
        if (AsciiEqualsNoCase(word, Keyword))
            return true;
    }
    return false;
}

// With STARTTLS this runs twice: after the first EHLO it asks for TLS, and after the second, on
// the secured socket, it goes on to Authenticate. With implicit TLS the first pass already
// authenticates.
void TCustomSmtpClient::EhloDone()
{
    FCollectReply = false;
    if (FRequestResult != 0) {
        NotifyRequestDone(std::uint16_t(FRequestResult));
        return;
    }
    if (!FSocket->Secured()) {
        // Nothing of the account goes out before the session is secured.
        if (!Offers("STARTTLS")) {
            // Opportunistic mode goes on in the clear, but completes here without reaching
            // Authenticate, so the user name and password are not sent.
            if (EffectiveSecurity() == smtpSecOpportunistic) {
                NotifyRequestDone(0);
                return;
            }
            FailSecurity(SocketError::TlsNotOffered);
            return;
        }
        // Set directly, without a state event: HandleReply leaves the state at
        // smtpWaitingResponse, and ExecuteCommand would refuse to send from there.
        FState = smtpInternalReady;
        ExecuteCommand(smtpHelo, "STARTTLS", {220}, &TCustomSmtpClient::StartTlsAccepted);
        return;
    }
    Authenticate();
}

void TCustomSmtpClient::StartTlsAccepted()
{
    if (FRequestResult != 0) {
        FailSecurity(SocketError::TlsRefused);
        return;
    }
    if (FReceiveBuffer.Length() > 0) {
        // Lines behind the go-ahead came in the clear: they are nobody's to trust.
        FailSecurity(SocketError::TlsFailed);
        return;
    }
    NotifyDisplay("TLS : n\xE9gociation");
    // The handler is set before the negotiation starts. The request stays open until SocketTlsDone
    // continues it.
    FSocket->OnTlsDone = GuardedSocketEvent([this](std::uint16_t E) { SocketTlsDone(E); });
    FSocket->StartTls();
}

void TCustomSmtpClient::SocketTlsDone(std::uint16_t Error)
{
    FSocket->OnTlsDone = nullptr;
    // A late result, after an abort or a completed request, must not start a new EHLO.
    if (FState != smtpWaitingResponse || FRequestDoneFlag)
        return;
    if (Error != 0) {
        FailSecurity(Error);
        return;
    }
    ShowSecured();
    FState = smtpInternalReady;
    // The client introduces itself again inside TLS, and the new answer replaces the capability
    // list.
    StartEhlo();
}

void TCustomSmtpClient::ShowSecured()
{
    if (FSocket->Secured())
        NotifyDisplay("TLS : connexion s\xE9"
                      "curis\xE9"
                      "e (" +
                      FSocket->TlsDescription() + ")");
}

// Picks PLAIN, else LOGIN, from the server's AUTH line. Without a user name, a password or such a
// line, the request succeeds with no authentication.
void TCustomSmtpClient::Authenticate()
{
    std::string mechanisms;
    for (const std::string& line : FCapabilities)
        if (AsciiStartsWithNoCase(line, "AUTH "))
            mechanisms = " " + line.substr(5) + " ";
    auto offered = [&](std::string_view Name) {
        return AsciiUpper(mechanisms).find(" " + AsciiUpper(Name) + " ") != std::string::npos;
    };
    if (FUserName.empty() || FPassWord.empty() || mechanisms.empty()) {
        NotifyRequestDone(0);
        return;
    }
    FState = smtpInternalReady;
    if (offered("PLAIN")) {
        FAuthMechanism = "PLAIN";
        // The text is an empty identity, the user name and the password, with a zero byte before
        // each of the last two. User "u" and password "p" give AHUAcA==. The first zero needs the
        // counted constructor, as a literal would end there.
        ExecuteCommand(smtpHelo, "AUTH PLAIN " + Base64Text(std::string(1, '\0') + FUserName + '\0' + FPassWord), {235},
                       &TCustomSmtpClient::EndHelo, "AUTH PLAIN ********");
        return;
    }
    if (offered("LOGIN")) {
        FAuthMechanism = "LOGIN";
        // LOGIN takes three exchanges: the command, the user name and the password. A 334 answer
        // asks for the next item, and its prompt text is not examined.
        ExecuteCommand(smtpHelo, "AUTH LOGIN", {334}, &TCustomSmtpClient::LoginUserAsked);
        return;
    }
    // Nothing we speak: the server says at MAIL FROM whether it wants more.
    NotifyRequestDone(0);
}

void TCustomSmtpClient::LoginUserAsked()
{
    // A refusal ends through EndHelo, which also forgets the mechanism.
    if (FRequestResult != 0) {
        EndHelo();
        return;
    }
    FState = smtpInternalReady;
    ExecuteCommand(smtpHelo, Base64Text(FUserName), {334}, &TCustomSmtpClient::LoginPasswordAsked, "********");
}

void TCustomSmtpClient::LoginPasswordAsked()
{
    if (FRequestResult != 0) {
        EndHelo();
        return;
    }
    FState = smtpInternalReady;
    ExecuteCommand(smtpHelo, Base64Text(FPassWord), {235}, &TCustomSmtpClient::EndHelo, "********");
}

void TCustomSmtpClient::EndHelo()
{
    // After the exchange FAuthMechanism names a mechanism only if the server accepted it.
    if (FRequestResult != 0)
        FAuthMechanism.clear();
    NotifyRequestDone(std::uint16_t(FRequestResult));
}

void TCustomSmtpClient::FailSecurity(std::uint16_t Error)
{
    FCollectReply = false;
    FLastResponse = "500 " + SocketErrorText(Error);
    FStatusCode = 500;
    // The result is the socket error, not an SMTP code, although the recorded text starts with
    // 500.
    FRequestResult = Error;
    RecordError();
    // Completed before the abort, so the caller gets this error and a close event caused by Abort
    // finds the request already done.
    NotifyRequestDone(Error);
    // The session is not used further: nothing may go out in the clear now.
    FSocket->OnTlsDone = nullptr;
    FSocket->Abort();
}

void TCustomSmtpClient::Vrfy() { ExecuteCommand(smtpVrfy, "VRFY " + FHdrTo, {250}, nullptr); }

void TCustomSmtpClient::MailFrom()
{
    ExecuteCommand(smtpMailFrom, "MAIL FROM:" + PathArgument(FFromName), {250}, nullptr);
}

void TCustomSmtpClient::Rset() { ExecuteCommand(smtpRset, "RSET", {250}, nullptr); }

void TCustomSmtpClient::Quit()
{
    RequireIdle();
    // With no session there is nothing to leave, so the request succeeds at once and still raises
    // OnRequestDone.
    if (!FConnected) {
        FRequestType = smtpQuit;
        FRequestDoneFlag = false;
        NotifyRequestDone(0);
        return;
    }
    ExecuteCommand(smtpQuit, "QUIT", {221}, nullptr);
}

void TCustomSmtpClient::RcptTo()
{
    if (FRcptName.empty())
        throw SmtpException("RcptName list is empty");
    // Checked before FItemCount changes, because a message in transfer uses the same counter as
    // its header position.
    RequireConnectedIdle();
    FItemCount = -1;
    NextRecipient();
}

void TCustomSmtpClient::NextRecipient()
{
    ++FItemCount;
    // While recipients remain, RecipientDone follows the answer. The last one has no further step,
    // so its answer completes the request.
    const bool last = FItemCount >= int(FRcptName.size()) - 1;
    ExecuteCommand(smtpRcptTo, "RCPT TO:" + PathArgument(FRcptName[std::size_t(FItemCount)]), {250, 251},
                   last ? nullptr : &TCustomSmtpClient::RecipientDone);
}

void TCustomSmtpClient::RecipientDone()
{
    // The state has to return to idle by hand, since no completion runs between two recipients.
    FState = smtpInternalReady;
    NextRecipient();
}

// Builds the whole header before the command is sent, then waits for 354. The text itself is not
// read here but pulled by SendNextLine after the server's go-ahead.
void TCustomSmtpClient::Data()
{
    RequireConnectedIdle();
    FLineNum = 0;
    FMoreLines = true;
    FItemCount = -1;
    FHdrLines.clear();
    // Names and subjects outside ASCII go as encoded words; ASCII ones as they are.
    if (!IsBlank(FHdrReplyTo))
        FHdrLines.push_back("Reply-To: " + EncodeAddressList(OneLine(FHdrReplyTo)));
    if (!IsBlank(FHdrReturnPath))
        FHdrLines.push_back("Return-Path: " + OneLine(FHdrReturnPath));
    FHdrLines.push_back("From: " + EncodeAddressList(OneLine(FHdrFrom)));
    FHdrLines.push_back("To: " + EncodeAddressList(OneLine(FHdrTo)));
    // A long subject gives several entries, each a header line of its own with its folding blank.
    for (std::string& line : EncodedHeaderLines("Subject: ", OneLine(FHdrSubject)))
        FHdrLines.push_back(std::move(line));
    // Without a Sender of its own the message names the From address there; with both blank the
    // line is left out.
    if (!IsBlank(FHdrSender))
        FHdrLines.push_back("Sender: " + EncodeAddressList(OneLine(FHdrSender)));
    else if (!IsBlank(FHdrFrom))
        FHdrLines.push_back("Sender: " + EncodeAddressList(OneLine(FHdrFrom)));
    FHdrLines.push_back("Mime-Version: 1.0");
    FHdrLines.push_back("Content-Type: " + FContentTypeText + "; charset=\"" + OneLine(FCharSet) + "\"");
    FHdrLines.push_back("Date: " + SmtpDateText());
    NotifyProcessHeader(FHdrLines);
    // The empty line ends the header. It is added after the hook, so lines the hook appends still
    // belong to the header.
    FHdrLines.push_back("");
    ExecuteCommand(smtpData, "DATA", {354}, &TCustomSmtpClient::DataAccepted);
}

void TCustomSmtpClient::DataAccepted()
{
    // Without 354 the server does not expect text, so none may be sent.
    if (FRequestResult != 0) {
        NotifyRequestDone(std::uint16_t(FRequestResult));
        return;
    }
    SendNextLine();
}

void TCustomSmtpClient::QueueLine(const std::string& Line)
{
    NotifyDisplay("> " + Line);
    // This fills the buffer and adds the line end; SendNextLine passes the batch on with Send.
    FSocket->PutStringInSendBuffer(Line);
    FSocket->PutStringInSendBuffer("\r\n");
}

// Gives the header lines first, then the text, and returns false when the text is over. FItemCount
// keeps counting past the header, while FLineNum numbers the text lines from 1 for GetDataLine.
bool TCustomSmtpClient::NextTextLine(std::string& Line)
{
    ++FItemCount;
    if (FItemCount < int(FHdrLines.size())) {
        // Header lines go out as built (or as the hook rewrote them), never doubled.
        Line = FHdrLines[std::size_t(FItemCount)].substr(0, LineBufferSize - 1);
        NotifyHeaderLine(Line, LineBufferSize);
        // Cut again, because the notification may have lengthened the line.
        if (Line.size() > std::size_t(LineBufferSize - 1))
            Line.resize(LineBufferSize - 1);
        return true;
    }
    Line.clear();
    if (FMoreLines) {
        ++FLineNum;
        try {
            GetDataLine(FLineNum, Line, LineBufferSize - 1, FMoreLines);
        } catch (...) {
            FMoreLines = false;
        }
    }
    if (!FMoreLines)
        return false;
    Line = OneLine(Line);
    if (Line.size() > std::size_t(LineBufferSize - 1))
        Line.resize(LineBufferSize - 1);
    // A line of a single "." would end the message, so a leading dot is doubled and the server
    // removes it: ".end" travels as "..end". This follows the cut, so a full line can reach
    // LineBufferSize characters.
    if (!Line.empty() && Line[0] == '.')
        Line.insert(Line.begin(), '.');
    return true;
}

void TCustomSmtpClient::SendNextLine()
{
    // The session may have closed while a batch was on its way; the transfer is then dropped.
    if (!FConnected) {
        FSocket->OnDataSent = nullptr;
        FTextInTransfer = false;
        return;
    }
    FTextInTransfer = true;
    // Lines are queued until the send window is full, then handed over together;
    // the next batch starts when the socket has passed all of it to the system.
    // Memory stays bounded by the window whatever the size of the message.
    std::string line;
    // The reserve matches the longest line: LineBufferSize - 1 characters, one doubled dot and the
    // two of the line end make LineBufferSize + 2.
    while (FSocket->BufferedCount() + LineBufferSize + 2 <= SendWindow) {
        if (!NextTextLine(line)) {
            // The final "." follows the queued lines in the same stream.
            FSocket->OnDataSent = nullptr;
            // ExecuteCommand refuses to run while text is in transfer, so both the flag and the
            // state are reset before the final command.
            FTextInTransfer = false;
            FState = smtpInternalReady;
            ExecuteCommand(smtpData, ".", {250}, nullptr);
            return;
        }
        QueueLine(line);
    }
    // Set before Send, so that the report of this batch finds its handler.
    FSocket->OnDataSent = [this](TAsyncSocket*, std::uint16_t E) { SocketDataSent(E); };
    FSocket->Send();
}

void TCustomSmtpClient::SocketDataSent(std::uint16_t)
{
    // Set without an event, so a long message does not raise a state change for each batch.
    FState = smtpInternalReady;
    ShowFailures([&] { SendNextLine(); });
}

// ---- attachment files ------------------------------------------------------------

void TCustomSmtpClient::OpenAttachmentFile(TAttachmentFile& File, const std::string& FileName)
{
    // The same object serves all attachments in turn, so a file still open from before is released
    // first.
    File.Close();
    // Paths are Windows-1252 text; the file system takes them as Qt encodes them.
    File.FFile = std::fopen(QFile::encodeName(ToQt(FileName)).constData(), "rb");
    if (!File.FFile)
        throw EInOutError("I/O error: cannot open '" + FileName + "'");
    // Kept for the messages of read errors, where the name is no longer at hand.
    File.FPath = FileName;
}

void TCustomSmtpClient::EncodeAttachmentLine(TAttachmentFile& File, std::string& Line, bool& More)
{
    Line.clear();
    if (!File.FFile)
        throw EInOutError("I/O error: file not open");
    // 45 bytes give 60 characters, and as 45 is a multiple of 3, padding can appear in the last
    // line alone. A file of 100 bytes gives lines of 60, 60 and 16 characters.
    unsigned char bytes[45];
    const std::size_t n = std::fread(bytes, 1, sizeof bytes, File.FFile);
    // A short read is normal at the end of the file, so ferror tells it from a failure.
    if (n < sizeof bytes && std::ferror(File.FFile))
        throw EInOutError("I/O error: cannot read '" + File.FPath + "'");
    for (std::size_t i = 0; i < n; i += 3)
        EncodeBase64Group(bytes + i, int(std::min<std::size_t>(3, n - i)), Line);
    // More only when another byte follows.
    const int next = std::getc(File.FFile);
    // Looking one byte ahead spares an empty line: a file of 90 bytes ends with its second full
    // line. The byte is put back for the next call.
    if (next == EOF) {
        if (std::ferror(File.FFile))
            throw EInOutError("I/O error: cannot read '" + File.FPath + "'");
        More = false;
    } else {
        std::ungetc(next, File.FFile);
        More = true;
    }
}

void TCustomSmtpClient::CloseAttachmentFile(TAttachmentFile& File) { File.Close(); }

// ---- abort and sequences -------------------------------------------------------

void TCustomSmtpClient::Abort()
{
    // The state leaves smtpDnsLookup or smtpConnecting before the socket is touched, so a late
    // event for either is ignored.
    ChangeState(smtpAbort);
    FSocket->CancelDnsLookup();
    FSocket->Abort();
    // Aborted before a session existed, a sequence gets no notification: its
    // remaining steps must not run with a later request.
    FHighLevelFlag = false;
    FHighLevelSteps = 0;
    FNextRequest = nullptr;
    ChangeState(smtpReady);
}

void TCustomSmtpClient::Open() { StartSequence(smtpOpen, stepConnect | stepHelo); }

void TCustomSmtpClient::Mail() { StartSequence(smtpMail, stepMailFrom | stepRcptTo | stepData); }

void TCustomSmtpClient::StartSequence(TSmtpRequest Request, unsigned Steps)
{
    // Refused before any field changes, so the failed call leaves the previous result and error
    // text in place.
    if (FConnected && (Steps & stepConnect))
        throw SmtpException("SMTP component already connected");
    RequireIdle();
    FRequestType = Request;
    FRequestResult = 0;
    FHighLevelResult = 0;
    // Tells each step to keep the sequence's request type instead of setting its own.
    FHighLevelFlag = true;
    FHighLevelSteps = Steps;
    FLastResponse.clear();
    FErrorMessage.clear();
    FRequestDoneFlag = false; // the first step starts from this call, not from a completion
    // An exception of the first step belongs to the caller. The sequence is cleared before it goes
    // on, so no later request picks up the remaining steps.
    try {
        RunSequence();
    } catch (...) {
        EndSequence();
        throw;
    }
}

void TCustomSmtpClient::EndSequence()
{
    FHighLevelFlag = false;
    FHighLevelSteps = 0;
    FNextRequest = nullptr;
    // A first step that threw may have left the internal state behind, which is turned back into
    // the public one.
    if (FState == smtpInternalReady)
        ChangeState(smtpReady);
}

void TCustomSmtpClient::RunSequence()
{
    // The table fixes the order of the steps; the bits passed in Steps tell which of them run.
    static const std::pair<unsigned, TMethod> Order[] = {
        {stepConnect, &TCustomSmtpClient::Connect}, {stepHelo, &TCustomSmtpClient::Helo},
        {stepVrfy, &TCustomSmtpClient::Vrfy},       {stepMailFrom, &TCustomSmtpClient::MailFrom},
        {stepRcptTo, &TCustomSmtpClient::RcptTo},   {stepData, &TCustomSmtpClient::Data},
        {stepQuit, &TCustomSmtpClient::Quit}};
    // Set before the step is called, because a step can complete during its own call and
    // NotifyRequestDone then needs to find the way back here.
    FNextRequest = &TCustomSmtpClient::RunSequence;
    for (const auto& [step, method] : Order) {
        if (FHighLevelSteps & step) {
            // Cleared before the call, so that the next pass moves on to the following step. For
            // Mail the passes run MailFrom, RcptTo and Data, and a fourth finds no bit left.
            FHighLevelSteps &= ~step;
            FHighLevelCurrent = step;
            // Read before the call, since the step itself resets FRequestDoneFlag. True means this
            // pass runs from NotifyRequestDone; false means it is the caller's own first step.
            const bool started = FHighLevelFlag && FRequestDoneFlag; // inside a completion
            if (!started) {
                (this->*method)();
                return;
            }
            try {
                (this->*method)();
            } catch (const std::exception& X) {
                // A step that cannot start ends the sequence with a failure the
                // caller sees, instead of an exception thrown into the event loop.
                FLastResponse = std::string("500 ") + X.what();
                FStatusCode = 500;
                RecordError();
                // Still true from the step before, the flag would make NotifyRequestDone return
                // without reporting.
                FRequestDoneFlag = false;
                FNextRequest = nullptr;
                NotifyRequestDone(500);
            }
            return;
        }
    }
    // No step is left. With no next request and the flag lowered, this last call ends the sequence
    // and posts its single OnRequestDone.
    FNextRequest = nullptr;
    FRequestDoneFlag = false;
    NotifyRequestDone(std::uint16_t(FHighLevelResult));
}
