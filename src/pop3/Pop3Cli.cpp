/*
 * Runs a POP3 session without waiting for replies: a request checks the state, sends its command
 * and returns. Received bytes are cut into lines that go through RouteLine and DispatchLine to the
 * handler held in FLineHandler. TriggerRequestDone ends a command, and either moves the Open
 * sequence to its next step or queues the caller's notification. Event handlers may destroy the
 * component, which is why so many methods test a QPointer after raising one. On a secured,
 * pipelining session one RETR can be sent ahead, its lines being kept until the caller asks for
 * that message.
 */
#include "pop3/Pop3Cli.h"

#include "platform/AsciiCase.h"
#include "platform/ComponentEvents.h"
#include "platform/QueuedCall.h"
#include "pop3/Pop3Parse.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>
#include <utility>

namespace {

// Gives each request its own bit, so that the steps still to run fit in one unsigned mask. The
// request values must therefore stay below the number of bits in an unsigned.
constexpr unsigned Bit(TPop3Request Request) { return 1u << static_cast<unsigned>(Request); }

// The order in which the steps of a sequence run.
constexpr std::array<TPop3Request, 15> StepOrder = {pop3Connect, pop3User, pop3Pass, pop3RPop, pop3Dele,
                                                    pop3Noop,    pop3List, pop3RSet, pop3APop, pop3Retr,
                                                    pop3Top,     pop3Stat, pop3Uidl, pop3Last, pop3Quit};

} // namespace

TCustomPop3Cli::TCustomPop3Cli(QObject* Owner) : QObject(Owner)
{
    // Set once for the component's life, while the other socket events are hooked as each
    // connection proceeds.
    FSocket->OnSessionClosed = GuardedSocketEvent([this](std::uint16_t Error) { SocketSessionClosed(Error); });
}

TCustomPop3Cli::~TCustomPop3Cli()
{
    // Nothing may call back into a half-destroyed component.
    FSocket.reset();
}

// ---- notifications -------------------------------------------------------

void TCustomPop3Cli::NotifySessionConnected(std::uint16_t Error) { RaiseEvent(OnSessionConnected, this, Error); }

void TCustomPop3Cli::NotifyResponse(const std::string& Line) { RaiseEvent(OnResponse, this, Line); }

void TCustomPop3Cli::NotifyStateChange() { RaiseEvent(OnStateChange, this); }

void TCustomPop3Cli::NotifyRequestDone(TPop3Request RqType, std::uint16_t Error)
{
    RaiseEvent(OnRequestDone, this, RqType, Error);
}

void TCustomPop3Cli::NotifyDisplay(const std::string& Msg) { RaiseEvent(OnDisplay, this, Msg); }

void TCustomPop3Cli::NotifySessionClosed(std::uint16_t Error) { RaiseEvent(OnSessionClosed, this, Error); }

void TCustomPop3Cli::NotifyMultiLine(const TPop3NotifyEvent* Event)
{
    // Event points at the component's own event member, not at a copy, so a handler assigned in
    // the middle of a reply is used from the next line on.
    if (Event)
        RaiseEvent(*Event, this);
}

void TCustomPop3Cli::SetPhase(TPop3ConnState Value)
{
    // Setting the same phase again raises no event. The new value is stored before the event, so
    // the handler already sees it.
    if (FPhase == Value)
        return;
    FPhase = Value;
    NotifyStateChange();
}

// ---- request checks and sending -------------------------------------------

void TCustomPop3Cli::Refuse(const std::string& Text)
{
    // The message is kept before the throw, so when a step of Open is refused, RunOpenStep finds
    // it here and leaves it in place.
    FErrorMessage = Text;
    NotifyDisplay(Text);
    throw Pop3Exception(Text);
}

void TCustomPop3Cli::CheckReady() const
{
    // csReady is the rest between requests, csInternalReady the rest between two steps of Open. A
    // command still waiting for its reply is in neither, so a second request made then throws.
    if (FPhase != csReady && FPhase != csInternalReady)
        throw Pop3Exception("POP3 component not ready");
    if (!FConnected)
        throw Pop3Exception("POP3 component not connected");
}

void TCustomPop3Cli::CheckTransaction(const char* Word)
{
    if (FProtocolState != pop3Transaction)
        Refuse(std::string("-ERR ") + Word + " command invalid now");
}

// A line break inside an argument would end the command early and smuggle a
// second one onto the wire.
std::string TCustomPop3Cli::Argument(const char* Word, const std::string& Value)
{
    std::string Trimmed = TrimArgument(Value);
    // The explicit length of 3 is needed: without it the view would stop at the zero byte and that
    // character would go unchecked.
    if (Trimmed.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw Pop3Exception(std::string("Invalid character in ") + Word + " argument");
    return Trimmed;
}

void TCustomPop3Cli::BeginCommand(TPop3Request Request, TPop3ProtocolState NextState, TStep Success)
{
    // Within Open the request stays pop3Open, while FCurrentCommand names the step whose reply is
    // awaited.
    if (!FOpenRunning)
        FRequestType = Request;
    FCurrentCommand = Request;
    FRequestDoneFlag = false;
    FQuitPending = false;
    FLineHandler = &TCustomPop3Cli::SingleLineHandler;
    FNextProtocolState = NextState;
    FSuccessStep = Success;
    // Comes last because it can run the state-change handler, which must find the bookkeeping of
    // the new command complete.
    SetPhase(csWaitResponse);
}

void TCustomPop3Cli::SendCommand(TPop3Request Request, const std::string& Command, const std::string& Shown,
                                 TPop3ProtocolState NextState, TStep Success)
{
    BeginCommand(Request, NextState, Success);
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay("> " + Shown);
    if (!Self)
        return;
    // Lets earlier events and the caller's own interface run before the command leaves.
    QCoreApplication::processEvents();
    if (!Self)
        return;
    // The events just processed may have aborted the request, closed the session or begun another
    // command. The text leaves only if this very command is still the one waiting; otherwise the
    // server would answer something nobody awaits.
    if (FConnected && FPhase == csWaitResponse && FCurrentCommand == Request && !FRequestDoneFlag)
        FSocket->SendStr(Command + "\r\n");
}

void TCustomPop3Cli::SendNumbered(TPop3Request Request, const char* Word, bool Always, TStep Success)
{
    std::string Command = Word;
    // With FMsgNum at 0, LIST goes out bare and asks for all messages; with 3 it becomes "LIST 3".
    // When Always is set the number is sent even if it is 0, since RETR and DELE have no form
    // without one.
    if (Always || FMsgNum > 0)
        Command += " " + std::to_string(FMsgNum);
    SendCommand(Request, Command, Command, FProtocolState, Success);
}

// ---- requests ----------------------------------------------------------------

void TCustomPop3Cli::Connect()
{
    if (FPhase != csReady)
        throw Pop3Exception("POP3 component not ready");
    if (FConnected)
        throw Pop3Exception("POP3 component already connected");
    if (!FOpenRunning)
        FRequestType = pop3Connect;
    FCurrentCommand = pop3Connect;
    FRequestDoneFlag = false;
    FQuitPending = false;
    // What the previous session left behind is cleared before the phase changes, so neither old
    // bytes nor an old timestamp can be taken for the new server's.
    FReceiveBuffer.Clear();
    FRequestResult = 0;
    FErrorMessage.clear();
    FTimeStamp.clear();
    FLineHandler = nullptr;
    FPipelining = false;
    // The session is down at this point, so this clears the state at once instead of waiting for
    // the rest of a reply.
    DropRetrAhead();
    FTakenLines.clear();
    FTakenPending = false;
    SetPhase(csDnsLookup);
    FSocket->OnDataSent = nullptr;
    FSocket->OnDnsLookupDone = GuardedSocketEvent([this](std::uint16_t Error) { SocketDnsLookupDone(Error); });
    FSocket->DnsLookup(FHost);
}

void TCustomPop3Cli::Open()
{
    if (FConnected)
        throw Pop3Exception("pop3 component already connected");
    if (FPhase != csReady)
        throw Pop3Exception("POP3 component not ready");
    // The mask only says which steps run; StepOrder decides their order.
    FOpenSteps = Bit(pop3Connect) | Bit(pop3User) | Bit(pop3Pass);
    FRequestType = pop3Open;
    FOpenResult = 0;
    FErrorMessage.clear();
    FLastResponse.clear();
    // Must be set before the first step runs: Connect reads it to leave FRequestType alone, and
    // TriggerRequestDone reads it to go on to the next step instead of notifying the caller.
    FOpenRunning = true;
    FRequestDoneFlag = false;
    RunOpenStep();
}

void TCustomPop3Cli::User()
{
    if (FProtocolState > pop3WaitingUser)
        Refuse("-ERR USER command invalid now");
    CheckReady();
    const std::string Command = "USER " + Argument("USER", FUserName);
    // The state given here is only stored. SingleLineHandler applies it when the reply begins with
    // '+', so a refused USER leaves the session where it was.
    SendCommand(pop3User, Command, Command, pop3WaitingPass, nullptr);
}

void TCustomPop3Cli::Pass()
{
    if (FProtocolState > pop3WaitingPass)
        Refuse("-ERR PASS command invalid now");
    CheckReady();
    // The password never reaches the display text.
    SendCommand(pop3Pass, "PASS " + Argument("PASS", FPassWord), "PASS ********", pop3Transaction, nullptr);
}

void TCustomPop3Cli::RPop()
{
    if (FProtocolState > pop3WaitingPass)
        Refuse("-ERR RPOP command invalid now");
    CheckReady();
    SendCommand(pop3RPop, "RPOP " + Argument("RPOP", FPassWord), "RPOP ********", pop3Transaction, nullptr);
}

void TCustomPop3Cli::APop()
{
    if (FProtocolState != pop3WaitingUser)
        Refuse("-ERR APOP command invalid now");
    // The timestamp comes from the server's greeting and is emptied by each Connect; without it
    // there is nothing to build the digest from.
    if (FTimeStamp.empty())
        Refuse("-ERR Server do not support APOP (no timestamp)");
    CheckReady();
    const std::string Command = "APOP " + Argument("APOP", FUserName) + " " + ApopDigest(FTimeStamp, FPassWord);
    SendCommand(pop3APop, Command, Command, pop3Transaction, nullptr);
}

void TCustomPop3Cli::Quit()
{
    if (FPhase != csReady && FPhase != csInternalReady)
        throw Pop3Exception("POP3 component not ready");
    // Without a session QUIT succeeds and sends nothing. BeginCommand is not used on this path, so
    // its request fields are set by hand.
    if (!FConnected) {
        if (!FOpenRunning)
            FRequestType = pop3Quit;
        FCurrentCommand = pop3Quit;
        FRequestDoneFlag = false;
        FQuitPending = true; // nothing to wait for: this completion is the last one
        TriggerRequestDone(0);
        return;
    }
    SendCommand(pop3Quit, "QUIT", "QUIT", pop3Disconnected, nullptr);
}

void TCustomPop3Cli::Stat()
{
    CheckTransaction("STAT");
    CheckReady();
    SendCommand(pop3Stat, "STAT", "STAT", FProtocolState, &TCustomPop3Cli::StatDone);
}

void TCustomPop3Cli::List()
{
    CheckTransaction("LIST");
    CheckReady();
    // The test on FMsgNum must match the one in SendNumbered: "LIST 3" is answered by one line,
    // the bare command by a list that ends with a dot. A wrong step would end the request too
    // early or wait for a dot that never comes.
    SendNumbered(pop3List, "LIST", false, FMsgNum > 0 ? &TCustomPop3Cli::ListOneDone : &TCustomPop3Cli::ListAllBegin);
}

void TCustomPop3Cli::Uidl()
{
    CheckTransaction("UIDL");
    CheckReady();
    SendNumbered(pop3Uidl, "UIDL", false, FMsgNum > 0 ? &TCustomPop3Cli::UidlOneDone : &TCustomPop3Cli::UidlAllBegin);
}

void TCustomPop3Cli::Retr()
{
    CheckTransaction("RETR");
    CheckReady();
    // The number counts for one call only. It is cleared even when the conditions below keep it
    // from being used.
    const int Ahead = std::exchange(FRetrAhead, 0);
    // If this message was already requested ahead, its reply is taken over instead of asking the
    // server twice. It may be complete or still arriving.
    if (FAheadNum == FMsgNum && (FAheadState == aheadArriving || FAheadState == aheadKept)) {
        TakeRetrAhead();
    } else {
        DropRetrAhead();
        QPointer<TCustomPop3Cli> Self(this);
        SendNumbered(pop3Retr, "RETR", true, &TCustomPop3Cli::MessageBegin);
        if (!Self)
            return;
    }
    // With FMsgNum 4 and 5 to come, "RETR 5" follows "RETR 4" on the wire and its lines are kept
    // until Retr is called for 5. Sending the first command ran events, so it is checked again
    // that message 4 is still awaited; only one reply can be kept ahead at a time.
    if (Ahead > 0 && Ahead != FMsgNum && FPipelining && FSocket->Secured() && FAheadState == aheadNone && FConnected &&
        FPhase == csWaitResponse && FCurrentCommand == pop3Retr && !FRequestDoneFlag)
        SendRetrAhead(Ahead);
}

void TCustomPop3Cli::Top()
{
    CheckTransaction("TOP");
    // Zero is accepted: TOP then returns the headers without any line of the body.
    if (FMsgLines < 0)
        throw Pop3Exception("Invalid MsgLines for TOP command");
    CheckReady();
    const std::string Command = "TOP " + std::to_string(FMsgNum) + " " + std::to_string(FMsgLines);
    SendCommand(pop3Top, Command, Command, FProtocolState, &TCustomPop3Cli::MessageBegin);
}

void TCustomPop3Cli::Dele()
{
    CheckTransaction("DELE");
    CheckReady();
    SendNumbered(pop3Dele, "DELE", true, nullptr);
}

void TCustomPop3Cli::Noop()
{
    CheckTransaction("NOOP");
    CheckReady();
    SendCommand(pop3Noop, "NOOP", "NOOP", FProtocolState, nullptr);
}

void TCustomPop3Cli::Last()
{
    CheckTransaction("LAST");
    CheckReady();
    SendCommand(pop3Last, "LAST", "LAST", FProtocolState, &TCustomPop3Cli::LastDone);
}

void TCustomPop3Cli::RSet()
{
    CheckTransaction("RSET");
    CheckReady();
    SendCommand(pop3RSet, "RSET", "RSET", FProtocolState, nullptr);
}

void TCustomPop3Cli::Abort()
{
    // Dropped first, because the end of the session below replays the lines of a taken message and
    // would hand them to a caller who has given up.
    FTakenLines.clear();
    FTakenPending = false;
    // Set before the socket is cut: it makes OpenStepDone end the sequence with 426 and keeps
    // TriggerRequestDone from moving the phase to csInternalReady.
    FAborting = true;
    SetPhase(csAborting);
    FSocket->CancelDnsLookup();
    // A session that was up ends inside this call, through SocketSessionClosed.
    FSocket->Abort();
    // A request cut off before its session existed (name lookup, connecting)
    // heard no end of session: it ends here as if it had, so that its caller
    // still gets its one notification.
    if (!FRequestDoneFlag)
        TriggerRequestDone(SocketError::Interrupted);
    FAborting = false;
    FOpenRunning = false;
    FLineHandler = nullptr;
    FQuitPending = false;
    SetPhase(csReady);
}

// ---- socket events ---------------------------------------------------------

void TCustomPop3Cli::NetworkError(std::uint16_t Error)
{
    FLastResponse = "-ERR " + SocketErrorText(Error);
    FStatusCode = 500;
    FRequestResult = Error;
    // The first failure is the one kept, so a later consequence of it does not hide the cause.
    if (FErrorMessage.empty())
        FErrorMessage = FLastResponse;
}

void TCustomPop3Cli::SocketDnsLookupDone(std::uint16_t Error)
{
    // An answer that arrives after the phase has moved on, for instance through Abort, belongs to
    // no request any more.
    if (FPhase != csDnsLookup)
        return;
    if (Error != 0) {
        NetworkError(Error);
        TriggerRequestDone(Error);
        return;
    }
    try {
        FSocket->SetAddr(FSocket->DnsResult());
        FSocket->SetProto("tcp");
        FSocket->SetPort(FPort);
        // The socket has to know about TLS before it connects: implicit security starts with the
        // handshake, the other two secured modes start in the clear and may switch later.
        FSocket->SetImplicitTls(EffectiveSecurity() == pop3SecImplicit);
        FSocket->SetMayStartTls(EffectiveSecurity() == pop3SecAuto || EffectiveSecurity() == pop3SecStls);
        FSocket->SetTlsPeerName(FHost);
        FSocket->OnSessionConnected = GuardedSocketEvent([this](std::uint16_t E) { SocketSessionConnected(E); });
        // The user's answer shows the session alive: the question does not count as silence.
        FSocket->OnCertificateAnswered = GuardedSocketEvent([this](std::uint16_t E) {
            NotifyDisplay(E == 0 ? "TLS : certificat accept\xE9" : "TLS : certificat refus\xE9");
        });
        FSocket->OnDataAvailable = GuardedSocketEvent([this](std::uint16_t E) { SocketDataAvailable(E); });
        SetPhase(csConnecting);
        FSocket->Connect();
    } catch (const std::exception& X) {
        // This runs from a socket event, long after Connect returned, so an exception could not
        // reach the caller. It becomes a failed request with code 500 and its text as the reply.
        const char* ClassName = dynamic_cast<const ESocketException*>(&X) ? "ESocketException" : "Exception";
        FLastResponse = std::string("-ERR ") + ClassName + ": " + X.what();
        FStatusCode = 500;
        FRequestResult = 500;
        if (FErrorMessage.empty())
            FErrorMessage = FLastResponse;
        TriggerRequestDone(500);
    }
}

void TCustomPop3Cli::SocketSessionConnected(std::uint16_t Error)
{
    if (Error != 0) {
        NetworkError(Error);
        FConnected = false;
        // The request ends before the socket is closed, so the caller is given the connection's
        // own error; the end of session that may follow finds the request already done.
        TriggerRequestDone(Error);
        FSocket->Close();
        SetPhase(csReady);
        return;
    }
    FConnected = true;
    SetPhase(csWaitBanner);
    ShowSecured();
}

void TCustomPop3Cli::SocketDataAvailable(std::uint16_t Error)
{
    // Kept for the greeting, which passes it on through OnSessionConnected.
    FLastDataError = Error;
    QPointer<TCustomPop3Cli> Self(this);
    if (FReceiveBuffer.FreeRoom() <= 0) {
        // A line of the buffer's full length and no end yet: deliver it in pieces.
        FReceiveBuffer.CutLongLine();
        ProcessLines();
        if (!Self || FReceiveBuffer.FreeRoom() <= 0)
            return;
    }
    const int Count = FSocket->Receive(FReceiveBuffer.WritePosition(), FReceiveBuffer.FreeRoom());
    if (Count <= 0)
        return;
    FReceiveBuffer.Commit(Count);
    ProcessLines();
}

void TCustomPop3Cli::ProcessLines()
{
    QPointer<TCustomPop3Cli> Self(this);
    std::string Line;
    // One receipt may bring several lines or only part of one. An unfinished line stays in the
    // buffer until more bytes arrive.
    while (FReceiveBuffer.TakeLine(Line)) {
        RouteLine(Line, FReceiveBuffer.TakenContinues());
        if (!Self)
            return;
    }
}

void TCustomPop3Cli::RouteLine(const std::string& Line, bool Continues, bool Replayed)
{
    // While kept lines wait for their replay, newly received ones join the end of the queue;
    // handled at once, they would overtake the earlier part of the same message. Replayed marks
    // the lines coming out of that queue, which would otherwise be put back in it.
    if (FTakenPending && !Replayed) {
        FTakenLines.push_back({Line, Continues});
        return;
    }
    // These lines answer the command sent ahead, not a request the caller has made yet, so they
    // raise no event and leave FLastResponse alone.
    if (FAheadState == aheadArriving) {
        StashAheadLine(Line, Continues);
        return;
    }
    QPointer<TCustomPop3Cli> Self(this);
    // A failure while handling one line must not strand the lines behind it.
    ShowFailures([&] {
        FLineContinues = Continues;
        // The handlers and their parse steps read the reply from here, so it is set before any of
        // them runs.
        FLastResponse = Line;
        NotifyResponse(Line);
        if (Self)
            DispatchLine(Line);
    });
}

void TCustomPop3Cli::DispatchLine(const std::string& Line)
{
    switch (FPhase) {
    case csWaitBanner: GreetingHandler(Line); break;
    case csWaitResponse:
        if (!FLineHandler)
            throw Pop3Exception("Program error: FNext is nil");
        (this->*FLineHandler)(Line);
        break;
    default: NotifyDisplay("< " + Line); break;
    }
}

void TCustomPop3Cli::SocketSessionClosed(std::uint16_t Error)
{
    // Has to be false before DropRetrAhead runs below: with the session up, that method would wait
    // for the rest of a reply that can no longer arrive.
    FConnected = false;
    FReceiveBuffer.Clear();
    QPointer<TCustomPop3Cli> Self(this);
    // What came before the end is the taken message's, whole or not.
    ReplayTaken();
    if (!Self)
        return;
    DropRetrAhead();
    NotifySessionClosed(Error);
    if (!Self)
        return;
    // Losing the session inside a list or a message is reported as a lost reply with code 500, not
    // as the plain interruption used further down.
    if (FPhase == csWaitResponse && FLineHandler == &TCustomPop3Cli::MultiLineHandler) {
        LostInMultiLine();
        if (!Self)
            return;
    }
    // A QUIT whose reply never came has nothing left to wait for once the
    // session is gone: this end is both of its completion signals.
    if (FCurrentCommand == pop3Quit && !FRequestDoneFlag)
        FQuitPending = true;
    // Does nothing for a request that is already over. For QUIT it is the second of the two
    // signals, the first being the server's reply.
    TriggerRequestDone(SocketError::Interrupted);
    FProtocolState = pop3Disconnected;
}

// ---- reply handling --------------------------------------------------------

void TCustomPop3Cli::GreetingHandler(const std::string& Line)
{
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay("< " + Line);
    if (!Self)
        return;
    if (FRequestResult != 0)
        return; // already refused; the session is closing
    // A refused greeting does not end the request here: closing the session does, through
    // SocketSessionClosed. The result of 500 makes any further greeting line be ignored meanwhile.
    if (Line.empty() || Line[0] != '+') {
        FStatusCode = 500;
        FRequestResult = 500;
        if (FErrorMessage.empty())
            FErrorMessage = Line;
        FSocket->Close();
        return;
    }
    FStatusCode = 0;
    FTimeStamp = ExtractTimeStamp(Line);
    const TPop3Security security = EffectiveSecurity();
    // A session that is secured from its first byte still goes through CAPA, since that is how it
    // learns whether commands may be sent ahead.
    const bool securing = FSocket->Secured() || security == pop3SecAuto || security == pop3SecStls;
    // Until CAPA and STLS are over the session takes no login, even if a caller
    // stops waiting for them.
    if (!securing)
        FProtocolState = pop3WaitingUser;
    SetPhase(csConnected);
    NotifySessionConnected(FLastDataError);
    if (!Self)
        return;
    if (securing) {
        SendCapa();
        return;
    }
    TriggerRequestDone(0);
}

// ---- secured sessions --------------------------------------------------------

TPop3Security TCustomPop3Cli::EffectiveSecurity() const
{
    // Automatic mode on port 995 means TLS from the start. On another port such as 110 it stays
    // automatic: STLS is used if offered, and the session goes on in the clear if not.
    if (FSecurity == pop3SecAuto && (FPort == "995" || AsciiEqualsNoCase(FPort, "pop3s")))
        return pop3SecImplicit;
    return FSecurity;
}

// CAPA and STLS belong to the Connect request: it ends once the session is what
// it is going to be.
void TCustomPop3Cli::SendSecurityCommand(const char* Command, TLineHandler Handler)
{
    // BeginCommand is bypassed on purpose: FCurrentCommand stays pop3Connect, so the end of this
    // exchange completes the Connect request.
    FLineHandler = Handler;
    SetPhase(csWaitResponse);
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay(std::string("> ") + Command);
    if (Self && FConnected)
        FSocket->SendStr(std::string(Command) + "\r\n");
}

// In the clear, CAPA tells whether the session can be secured; once secured,
// whether the server takes commands ahead of their replies.
void TCustomPop3Cli::SendCapa()
{
    FCapaFirstLine = true;
    FStlsOffered = false;
    FPipelining = false;
    SendSecurityCommand("CAPA", &TCustomPop3Cli::CapaHandler);
}

void TCustomPop3Cli::CapaHandler(const std::string& Line)
{
    if (FCapaFirstLine) {
        FCapaFirstLine = false;
        QPointer<TCustomPop3Cli> Self(this);
        NotifyDisplay("< " + Line);
        // A '+' only announces the list, so the method waits for its lines. Any other first line
        // means no list follows, and the code goes on below as if an empty one had just ended.
        if (!Self || (!Line.empty() && Line[0] == '+'))
            return;
    } else if (Line != ".") {
        const std::string Capability = TrimArgument(Line);
        if (AsciiEqualsNoCase(Capability, "STLS"))
            FStlsOffered = true;
        else if (AsciiEqualsNoCase(Capability, "PIPELINING"))
            FPipelining = FSocket->Secured();
        return;
    }
    // The list has ended (or the server knows no CAPA).
    if (FSocket->Secured()) {
        FLineHandler = nullptr;
        FProtocolState = pop3WaitingUser;
        TriggerRequestDone(0);
        return;
    }
    // The order of these tests is the policy: upgrade if offered, fail if STLS was required but is
    // not offered, and otherwise let the login proceed on the open session.
    if (FStlsOffered) {
        SendSecurityCommand("STLS", &TCustomPop3Cli::StlsHandler);
        return;
    }
    if (EffectiveSecurity() == pop3SecStls) {
        FailSecurity(SocketError::TlsNotOffered);
        return;
    }
    FLineHandler = nullptr;
    FProtocolState = pop3WaitingUser;
    TriggerRequestDone(0);
}

void TCustomPop3Cli::StlsHandler(const std::string& Line)
{
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay("< " + Line);
    if (!Self)
        return;
    if (Line.empty() || Line[0] != '+') {
        FailSecurity(SocketError::TlsRefused);
        return;
    }
    if (FReceiveBuffer.Length() > 0) {
        // Lines behind the go-ahead came in the clear: they are nobody's to trust.
        FailSecurity(SocketError::TlsFailed);
        return;
    }
    FLineHandler = nullptr;
    NotifyDisplay("TLS : n\xE9gociation");
    if (!Self)
        return;
    FSocket->OnTlsDone = GuardedSocketEvent([this](std::uint16_t E) { SocketTlsDone(E); });
    FSocket->StartTls();
}

void TCustomPop3Cli::SocketTlsDone(std::uint16_t Error)
{
    FSocket->OnTlsDone = nullptr;
    // If the request ended during the handshake, its outcome no longer concerns anyone and no
    // further command is sent.
    if (FRequestDoneFlag)
        return;
    if (Error != 0) {
        FailSecurity(Error);
        return;
    }
    QPointer<TCustomPop3Cli> Self(this);
    ShowSecured();
    // What the server said before the upgrade is not to be trusted: it is asked again.
    if (Self)
        SendCapa();
}

void TCustomPop3Cli::ShowSecured()
{
    if (FSocket->Secured())
        NotifyDisplay("TLS : connexion s\xE9"
                      "curis\xE9"
                      "e (" +
                      FSocket->TlsDescription() + ")");
}

void TCustomPop3Cli::FailSecurity(std::uint16_t Error)
{
    FLastResponse = "-ERR " + SocketErrorText(Error);
    FStatusCode = 500;
    FRequestResult = Error;
    if (FErrorMessage.empty())
        FErrorMessage = FLastResponse;
    FLineHandler = nullptr;
    // Ended before the session is cut, so the caller learns the TLS error and not the interruption
    // that the cut itself would report.
    TriggerRequestDone(Error);
    // The session is not used further: nothing may go out in the clear now.
    FSocket->OnTlsDone = nullptr;
    FSocket->Abort();
}

void TCustomPop3Cli::SingleLineHandler(const std::string& Line)
{
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay("< " + Line);
    if (!Self)
        return;
    // Anything that does not begin with '+' is a failure, an empty line included. FProtocolState
    // is not touched, so after a refused PASS the login can be tried again.
    if (Line.empty() || Line[0] != '+') {
        FStatusCode = 500;
        FRequestResult = 500;
        if (FErrorMessage.empty())
            FErrorMessage = Line;
        TriggerRequestDone(500);
        return;
    }
    FStatusCode = 0;
    FRequestResult = 0;
    // Moved before the request completes, because completion may start the next step of Open at
    // once: PASS is accepted only if the reply to USER has already been counted.
    FProtocolState = FNextProtocolState;
    // A success step takes over the duty of ending the request. Those that start a list or a
    // message leave it open until the closing dot.
    if (FSuccessStep)
        (this->*FSuccessStep)();
    else
        TriggerRequestDone(0);
}

void TCustomPop3Cli::MultiLineHandler(const std::string& Line)
{
    if (!FConnected) {
        LostInMultiLine();
        return;
    }
    // The rest of a cut line is data, whatever it begins with.
    const bool Continues = FLineContinues;
    // Only a whole line made of one dot ends the reply. A piece of an overlong line may also be a
    // single dot, and taking it for the end would cut the message short.
    if (!Continues && Line == ".") {
        QPointer<TCustomPop3Cli> Self(this);
        NotifyMultiLine(FMultiLineEnd);
        if (!Self)
            return;
        FLastResponse.clear();
        FLineHandler = nullptr;
        TriggerRequestDone(0);
        return;
    }
    // POP3 doubles a dot that begins a data line, so "..a" is handed on as ".a". The correction
    // goes into FLastResponse, where the line handler of the caller reads it.
    if (!Continues && Line.size() >= 2 && Line[0] == '.' && Line[1] == '.')
        FLastResponse.assign(Line, 1, std::string::npos);
    // Parsed before the event, so that the number and size are already those of this line when the
    // caller is told.
    if (FMultiLineParse)
        (this->*FMultiLineParse)();
    NotifyMultiLine(FMultiLineLine);
}

void TCustomPop3Cli::LostInMultiLine()
{
    FErrorMessage = "-ERR Disconneced unexpectedly";
    FRequestResult = 500;
    // Cleared before the display event, so the end of the session does not report the same loss a
    // second time.
    FLineHandler = nullptr;
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay(FErrorMessage);
    if (Self)
        TriggerRequestDone(500);
}

void TCustomPop3Cli::StatDone()
{
    // A reply of "+OK 2 320" sets the count to 2 and the total size to 320.
    ParseNumberAndNumber(FLastResponse, FMsgCount, FMsgSize);
    TriggerRequestDone(static_cast<std::uint16_t>(FRequestResult));
}

void TCustomPop3Cli::ListOneDone()
{
    ParseNumberAndNumber(FLastResponse, FMsgNum, FMsgSize);
    TriggerRequestDone(static_cast<std::uint16_t>(FRequestResult));
}

void TCustomPop3Cli::UidlOneDone()
{
    ParseNumberAndUidl(FLastResponse, FMsgNum, FMsgUidl);
    TriggerRequestDone(static_cast<std::uint16_t>(FRequestResult));
}

void TCustomPop3Cli::LastDone()
{
    FMsgNum = ParseFirstNumber(FLastResponse);
    TriggerRequestDone(static_cast<std::uint16_t>(FRequestResult));
}

// Each line overwrites FMsgNum, so a full listing leaves it at the last message listed. Another
// List would then ask for that message alone unless FMsgNum is put back to 0.
void TCustomPop3Cli::ParseListLine() { ParseNumberAndNumber(FLastResponse, FMsgNum, FMsgSize); }

void TCustomPop3Cli::ParseUidlLine() { ParseNumberAndUidl(FLastResponse, FMsgNum, FMsgUidl); }

void TCustomPop3Cli::StartMultiLine(TPop3NotifyEvent* Begin, TPop3NotifyEvent* Line, TPop3NotifyEvent* End, TStep Parse)
{
    // Stored before the begin event is raised, so everything the following lines need is in place
    // when the caller's handler runs.
    FMultiLineLine = Line;
    FMultiLineEnd = End;
    FMultiLineParse = Parse;
    FLineHandler = &TCustomPop3Cli::MultiLineHandler;
    NotifyMultiLine(Begin);
}

void TCustomPop3Cli::ListAllBegin()
{
    StartMultiLine(&OnListBegin, &OnListLine, &OnListEnd, &TCustomPop3Cli::ParseListLine);
}

void TCustomPop3Cli::UidlAllBegin()
{
    StartMultiLine(&OnUidlBegin, &OnUidlLine, &OnUidlEnd, &TCustomPop3Cli::ParseUidlLine);
}

void TCustomPop3Cli::MessageBegin() { StartMultiLine(&OnMessageBegin, &OnMessageLine, &OnMessageEnd, nullptr); }

// ---- RETR sent ahead -------------------------------------------------------------

void TCustomPop3Cli::SendRetrAhead(int Number)
{
    // The reply goes through three states: queued behind the current reply, arriving once
    // TriggerRequestDone has ended that one, and kept when its own last line is in.
    FAheadState = aheadQueued;
    FAheadNum = Number;
    FAheadUnwanted = false;
    const std::string Command = "RETR " + std::to_string(Number);
    QPointer<TCustomPop3Cli> Self(this);
    NotifyDisplay("> " + Command);
    if (Self && FConnected)
        FSocket->SendStr(Command + "\r\n");
}

// The caller asks for the message already on its way: its request runs as if just
// sent, and what has come of its reply is handled from the event loop, like any
// reply.
void TCustomPop3Cli::TakeRetrAhead()
{
    BeginCommand(pop3Retr, FProtocolState, &TCustomPop3Cli::MessageBegin);
    FTakenLines = std::move(FAheadLines);
    FAheadLines.clear();
    // Lines still to come go to the handler once the kept ones are handled.
    FAheadState = aheadNone;
    FAheadNum = 0;
    // From here until the replay is over, new lines queue behind the kept ones. The replay is
    // posted rather than run now, so Retr returns before the caller's message events begin.
    FTakenPending = true;
    PostQueued(this, [this] { ReplayTaken(); });
}

void TCustomPop3Cli::StashAheadLine(const std::string& Line, bool Continues)
{
    const bool First = FAheadLines.empty();
    FAheadLines.push_back({Line, Continues});
    // A refusal is one line; a message ends with its lone dot.
    const bool Ended = First ? (Line.empty() || Line[0] != '+') : (!Continues && Line == ".");
    if (!Ended)
        return;
    FAheadState = aheadKept;
    // The unwanted reply could be forgotten only now: earlier, its remaining lines would have been
    // taken for the answer to the next command.
    if (FAheadUnwanted)
        DropRetrAhead();
}

void TCustomPop3Cli::ReplayTaken()
{
    QPointer<TCustomPop3Cli> Self(this);
    // Lines that come in meanwhile queue up behind the kept ones.
    while (FTakenPending && !FTakenLines.empty()) {
        // Taken out of the queue before it is handled, because a handler may run events that add
        // lines or, through Abort, empty the queue. The loop tests the pending flag each time for
        // the same reason.
        const TKeptLine Kept = std::move(FTakenLines.front());
        FTakenLines.pop_front();
        RouteLine(Kept.Line, Kept.Continues, true);
        if (!Self)
            return;
    }
    FTakenPending = false;
}

// A reply still arriving is kept aside to its end, then forgotten: it stands
// between the wire and the replies behind it.
void TCustomPop3Cli::DropRetrAhead()
{
    if (FAheadState == aheadQueued || FAheadState == aheadArriving) {
        if (FConnected) {
            // Only marked here; StashAheadLine calls this method again when the last line has
            // come, and by then the state lets it clear everything.
            FAheadUnwanted = true;
            return;
        }
    }
    FAheadState = aheadNone;
    FAheadNum = 0;
    FAheadUnwanted = false;
    FAheadLines.clear();
}

// ---- completion ------------------------------------------------------------

void TCustomPop3Cli::TriggerRequestDone(std::uint16_t Error)
{
    if (FCurrentCommand == pop3Quit) {
        // QUIT ends twice, with its reply and with the end of the session; the
        // caller hears of it once, when both have happened.
        if (!FQuitPending) {
            FQuitPending = true;
            return;
        }
        FQuitPending = false;
        // The session's end normally arrives as an interruption, which is just what QUIT asked
        // for, so it is reported as success.
        Error = 0;
    }
    // A command can be ended from several sides, by its reply, a lost session or Abort. The first
    // one counts and the rest stop here.
    if (FRequestDoneFlag)
        return;
    FRequestDoneFlag = true;
    // The current reply is over: the one sent ahead comes next.
    if (FAheadState == aheadQueued)
        FAheadState = aheadArriving;
    if (FOpenRunning) {
        // The phase that lets the next step pass CheckReady without showing the component as free
        // to the caller. During an abort the phase stays csAborting.
        if (!FAborting)
            SetPhase(csInternalReady);
        OpenStepDone(Error);
        return;
    }
    // The component is ready before the notification is queued, so its handler can start the next
    // request straight away.
    SetPhase(csReady);
    PostRequestDone(FRequestType, Error);
}

void TCustomPop3Cli::OpenStepDone(std::uint16_t Error)
{
    if (Error != 0) {
        FOpenResult = Error;
        // After a failure only a QUIT still in the mask may run. If USER is refused during Open,
        // the mask holds just PASS, becomes 0, and the sequence ends with the error.
        FOpenSteps &= (FOpenCurrent != pop3Quit) ? Bit(pop3Quit) : 0u;
    }
    if (FAborting) {
        FOpenSteps = 0;
        FOpenResult = 426;
        FErrorMessage = "426 Operation aborted.";
    }
    RunOpenStep();
}

void TCustomPop3Cli::RunOpenStep()
{
    while (FOpenSteps != 0) {
        TPop3Request Step = pop3Connect;
        for (TPop3Request Candidate : StepOrder) {
            if (FOpenSteps & Bit(Candidate)) {
                Step = Candidate;
                break;
            }
        }
        // Cleared before the step runs, because a step can complete inside its own call, as QUIT
        // does without a session, and then re-enters this method.
        FOpenSteps &= ~Bit(Step);
        FOpenCurrent = Step;
        try {
            switch (Step) {
            case pop3Connect: Connect(); break;
            case pop3User: User(); break;
            case pop3Pass: Pass(); break;
            case pop3RPop: RPop(); break;
            case pop3Dele: Dele(); break;
            case pop3Noop: Noop(); break;
            case pop3List: List(); break;
            case pop3RSet: RSet(); break;
            case pop3APop: APop(); break;
            case pop3Retr: Retr(); break;
            case pop3Top: Top(); break;
            case pop3Stat: Stat(); break;
            case pop3Uidl: Uidl(); break;
            case pop3Last: Last(); break;
            case pop3Quit: Quit(); break;
            case pop3Open: break;
            }
            return; // the step's completion continues the sequence
        } catch (const Pop3Exception& X) {
            // A step refused on the spot fails like a refused command, and says why.
            FOpenResult = 500;
            if (FErrorMessage.empty())
                FErrorMessage = X.what();
            // The loop goes on instead of returning, since a step that threw gets no reply to
            // continue the sequence: it either runs a remaining QUIT or falls out to the final
            // notification.
            FOpenSteps &= (Step != pop3Quit) ? Bit(pop3Quit) : 0u;
        }
    }
    // Reset before the phase event, so that a request started from its handler is treated as one
    // of its own and not as a step of Open.
    FOpenRunning = false;
    SetPhase(csReady);
    PostRequestDone(pop3Open, static_cast<std::uint16_t>(FOpenResult));
}

void TCustomPop3Cli::PostRequestDone(TPop3Request RqType, std::uint16_t Error)
{
    // Queued so that the caller's handler runs from the event loop, after the reply handling has
    // unwound. The type and error are captured by value, so a request begun in between does not
    // change them.
    PostQueued(this, [this, RqType, Error] { NotifyRequestDone(RqType, Error); });
}
