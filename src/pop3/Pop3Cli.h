#pragma once
// Asynchronous POP3 client (USER/PASS, APOP, RPOP, LAST). Every request checks
// its preconditions, sends one command line and returns (a RETR may also send
// the next one ahead, or find its own already sent: see RetrAhead); the replies
// come back through the events, and exactly one request-done notification
// follows each request, queued on the event loop.
#include "platform/ComponentEvents.h"
#include "pop3/Pop3LineBuffer.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

// Refusal of a request made at the wrong moment or with a bad argument.
class Pop3Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a session is secured. Plain is the session without TLS (the default of the
// component). Auto: port 995 (pop3s) is TLS from the connect; on any other port
// the server is asked (CAPA) and upgraded (STLS) when it offers it, before any
// user name or password is sent. Stls requires the upgrade.
enum TPop3Security { pop3SecPlain, pop3SecAuto, pop3SecStls, pop3SecImplicit };

enum TPop3ProtocolState { pop3Disconnected, pop3WaitingUser, pop3WaitingPass, pop3Transaction };

enum TPop3ConnState {
    csReady,
    csDnsLookup,
    csConnecting,
    csConnected,
    csInternalReady,
    csWaitBanner,
    csWaitResponse,
    csAborting
};

enum TPop3Request {
    pop3Connect,
    pop3User,
    pop3Pass,
    pop3RPop,
    pop3Quit,
    pop3Stat,
    pop3List,
    pop3Retr,
    pop3Top,
    pop3Dele,
    pop3Noop,
    pop3Last,
    pop3RSet,
    pop3Uidl,
    pop3APop,
    pop3Open
};

class TCustomPop3Cli;

using TPop3Display = std::function<void(TCustomPop3Cli* Sender, const std::string& Msg)>;
using TSessionConnected = std::function<void(TCustomPop3Cli* Sender, std::uint16_t Error)>;
using TSessionClosed = std::function<void(TCustomPop3Cli* Sender, std::uint16_t Error)>;
using TPop3NotifyEvent = std::function<void(TCustomPop3Cli* Sender)>;
using TPop3RequestDone = std::function<void(TCustomPop3Cli* Sender, TPop3Request RqType, std::uint16_t Error)>;

class TCustomPop3Cli : public QObject {
    Q_OBJECT
public:
    explicit TCustomPop3Cli(QObject* Owner = nullptr);
    ~TCustomPop3Cli() override;

    virtual void Connect();
    virtual void Open();
    virtual void User();
    virtual void Pass();
    virtual void RPop();
    virtual void APop();
    virtual void Quit();
    virtual void Stat();
    virtual void List();
    virtual void Retr();
    virtual void Top();
    virtual void Dele();
    virtual void Noop();
    virtual void Last();
    virtual void RSet();
    virtual void Uidl();
    virtual void Abort();

    const std::string& Host() const { return FHost; }
    void SetHost(const std::string& Value) { FHost = Value; }
    const std::string& Port() const { return FPort; }
    void SetPort(const std::string& Value) { FPort = Value; }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    const std::string& PassWord() const { return FPassWord; }
    void SetPassWord(const std::string& Value) { FPassWord = Value; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    const std::string& LastResponse() const { return FLastResponse; }
    TPop3ProtocolState ProtocolState() const { return FProtocolState; }
    int MsgCount() const { return FMsgCount; }
    int MsgSize() const { return FMsgSize; }
    int MsgLines() const { return FMsgLines; }
    void SetMsgLines(int Value) { FMsgLines = Value; }
    int MsgNum() const { return FMsgNum; }
    void SetMsgNum(int Value) { FMsgNum = Value; }
    const std::string& MsgUidl() const { return FMsgUidl; }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    // The RETR the caller means to make next. On a secured session whose server
    // pipelines, it goes out with the current RETR, so that its reply is on its way
    // while the caller handles this one; each Retr takes the hint once.
    int RetrAhead() const { return FRetrAhead; }
    void SetRetrAhead(int Value) { FRetrAhead = Value; }
    TPop3Security Security() const { return FSecurity; }
    void SetSecurity(TPop3Security Value) { FSecurity = Value; }
    // What Security means on the current Port.
    TPop3Security EffectiveSecurity() const;
    bool Secured() const { return FSocket->Secured(); }

    // Not published, but useful to callers and tests.
    TPop3ConnState State() const { return FPhase; }
    const std::string& TimeStamp() const { return FTimeStamp; }
    bool Connected() const { return FConnected; }
    int StatusCode() const { return FStatusCode; }
    TPop3Request RequestType() const { return FRequestType; }

    TPop3Display OnDisplay;
    TPop3Display OnResponse;
    TSessionConnected OnSessionConnected;
    TSessionClosed OnSessionClosed;
    TPop3NotifyEvent OnStateChange;
    TPop3RequestDone OnRequestDone;
    TPop3NotifyEvent OnListBegin;
    TPop3NotifyEvent OnListLine;
    TPop3NotifyEvent OnListEnd;
    TPop3NotifyEvent OnUidlBegin;
    TPop3NotifyEvent OnUidlLine;
    TPop3NotifyEvent OnUidlEnd;
    TPop3NotifyEvent OnMessageBegin;
    TPop3NotifyEvent OnMessageLine;
    TPop3NotifyEvent OnMessageEnd;

protected:
    virtual void NotifySessionConnected(std::uint16_t Error);
    virtual void NotifyResponse(const std::string& Line);
    virtual void NotifyStateChange();
    virtual void NotifyRequestDone(TPop3Request RqType, std::uint16_t Error);
    void NotifyDisplay(const std::string& Msg);
    void NotifySessionClosed(std::uint16_t Error);
    void NotifyMultiLine(const TPop3NotifyEvent* Event);

private:
    using TStep = void (TCustomPop3Cli::*)();
    using TLineHandler = void (TCustomPop3Cli::*)(const std::string& Line);

    void SetPhase(TPop3ConnState Value);
    void CheckReady() const;
    void CheckTransaction(const char* Word);
    void Refuse(const std::string& Text);
    void BeginCommand(TPop3Request Request, TPop3ProtocolState NextState, TStep Success);
    void SendCommand(TPop3Request Request, const std::string& Command, const std::string& Shown,
                     TPop3ProtocolState NextState, TStep Success);
    std::string Argument(const char* Word, const std::string& Value);
    void SendNumbered(TPop3Request Request, const char* Word, bool Always, TStep Success);

    void SocketDnsLookupDone(std::uint16_t Error);
    void SocketSessionConnected(std::uint16_t Error);
    void SocketDataAvailable(std::uint16_t Error);
    void SocketSessionClosed(std::uint16_t Error);
    void ReadAvailable();
    void ProcessLines();
    void RouteLine(const std::string& Line, bool Continues, bool Replayed = false);
    void DispatchLine(const std::string& Line);
    void NetworkError(std::uint16_t Error);

    void GreetingHandler(const std::string& Line);
    void SendCapa();
    void CapaHandler(const std::string& Line);
    void StlsHandler(const std::string& Line);
    void SocketTlsDone(std::uint16_t Error);
    void SendSecurityCommand(const char* Command, TLineHandler Handler);
    void FailSecurity(std::uint16_t Error);
    void ShowSecured();
    void SingleLineHandler(const std::string& Line);
    void MultiLineHandler(const std::string& Line);
    void LostInMultiLine();

    void StatDone();
    void ListOneDone();
    void UidlOneDone();
    void LastDone();
    void ListAllBegin();
    void UidlAllBegin();
    void MessageBegin();
    void SendRetrAhead(int Number);
    void TakeRetrAhead();
    void StashAheadLine(const std::string& Line, bool Continues);
    void ReplayTaken();
    void DropRetrAhead();
    void StartMultiLine(TPop3NotifyEvent* Begin, TPop3NotifyEvent* Line, TPop3NotifyEvent* End, TStep Parse);
    void ParseListLine();
    void ParseUidlLine();

    void TriggerRequestDone(std::uint16_t Error);
    void OpenStepDone(std::uint16_t Error);
    void RunOpenStep();
    void PostRequestDone(TPop3Request RqType, std::uint16_t Error);

    // Properties.
    std::string FHost;
    std::string FPort = "pop3";
    std::string FUserName;
    std::string FPassWord;
    std::string FErrorMessage;
    std::string FLastResponse;
    TPop3ProtocolState FProtocolState = pop3Disconnected;
    int FMsgCount = 0;
    int FMsgSize = 0;
    int FMsgLines = 0;
    int FMsgNum = 0;
    std::string FMsgUidl;
    int FTag = 0;
    TPop3Security FSecurity = pop3SecPlain;
    bool FCapaFirstLine = false;
    bool FStlsOffered = false;
    bool FPipelining = false; // a secured session's server takes commands ahead of replies
    int FRetrAhead = 0;

    // Session.
    TOwnedSocket FSocket = NewOwnedSocket();
    TPop3LineBuffer FReceiveBuffer;
    bool FConnected = false;
    TPop3ConnState FPhase = csReady;
    TPop3Request FRequestType = pop3Connect; // reported: stays Open during a sequence
    TPop3Request FCurrentCommand = pop3Connect; // the command actually running
    bool FRequestDoneFlag = true;
    TPop3ProtocolState FNextProtocolState = pop3Disconnected;
    int FStatusCode = 0;
    int FRequestResult = 0;
    std::string FTimeStamp;
    TLineHandler FLineHandler = nullptr;
    TStep FSuccessStep = nullptr;
    TPop3NotifyEvent* FMultiLineLine = nullptr;
    TPop3NotifyEvent* FMultiLineEnd = nullptr;
    TStep FMultiLineParse = nullptr;
    bool FQuitPending = false;
    bool FAborting = false;
    std::uint16_t FLastDataError = 0;
    bool FLineContinues = false; // the line being handled is the rest of a cut one

    // A RETR sent ahead of the caller's request. Queued: its reply comes after the
    // current one; Arriving: its reply is the next on the wire and is kept aside;
    // Kept: all of it is kept. Its lines wait until the caller asks for it.
    struct TKeptLine {
        std::string Line;
        bool Continues;
    };
    enum TAheadState { aheadNone, aheadQueued, aheadArriving, aheadKept };
    TAheadState FAheadState = aheadNone;
    int FAheadNum = 0;
    bool FAheadUnwanted = false;
    std::deque<TKeptLine> FAheadLines;
    // The kept reply of the RETR the caller took, handled from the event loop.
    std::deque<TKeptLine> FTakenLines;
    bool FTakenPending = false;

    // Open sequence.
    unsigned FOpenSteps = 0;
    TPop3Request FOpenCurrent = pop3Connect;
    int FOpenResult = 0;
    bool FOpenRunning = false;
};

// The component as a form carries it: same properties and events.
class TPop3Cli : public TCustomPop3Cli {
    Q_OBJECT
public:
    using TCustomPop3Cli::TCustomPop3Cli;
};
