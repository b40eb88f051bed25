#pragma once
// Asynchronous SMTP client session. Every request checks its preconditions,
// writes one command and returns; the replies arrive through the socket's events
// on the UI thread, and exactly one request-done notification follows each
// request, queued on the event loop so that it never runs inside another handler.
#include "platform/ComponentEvents.h"
#include "smtp/SmtpReplyBuffer.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// Refusal of a request made at the wrong moment.
class SmtpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TSmtpState {
    smtpReady,
    smtpDnsLookup,
    smtpConnecting,
    smtpConnected,
    smtpInternalReady,
    smtpWaitingBanner,
    smtpWaitingResponse,
    smtpAbort
};

enum TSmtpContentType { smtpHTML, smtpPlainText };

// How a session is secured. Auto goes by the port: 465 (smtps) is TLS from the
// connect, 587 (submission) is EHLO, STARTTLS (required) and EHLO again; any other
// port keeps the plain HELO session. On a secured session, Helo authenticates
// (PLAIN or LOGIN) when the server offers it and a user name is set.
// Opportunistic is EHLO, STARTTLS when the server offers it, and AUTH once secured:
// without STARTTLS the session goes on after EHLO and no credential goes out.
enum TSmtpSecurity { smtpSecAuto, smtpSecPlain, smtpSecStartTls, smtpSecImplicit, smtpSecOpportunistic };

enum TSmtpRequest {
    smtpConnect,
    smtpHelo,
    smtpMailFrom,
    smtpVrfy,
    smtpRcptTo,
    smtpData,
    smtpQuit,
    smtpRset,
    smtpOpen,
    smtpMail
};

class TCustomSmtpClient;

using TSmtpDisplay = std::function<void(TCustomSmtpClient* Sender, const std::string& Msg)>;
// MsgLine receives the next line of text (it is cut to MaxLen characters); leave
// More true while there is a line, set it false when the text is complete.
using TSmtpGetDataEvent =
    std::function<void(TCustomSmtpClient* Sender, int LineNum, std::string& MsgLine, int MaxLen, bool& More)>;
// Msg may be rewritten; what goes out is cut to Size - 1 characters.
using TSmtpHeaderLineEvent = std::function<void(TCustomSmtpClient* Sender, std::string& Msg, int Size)>;
using TSmtpProcessHeaderEvent = std::function<void(TCustomSmtpClient* Sender, std::vector<std::string>& HdrLines)>;
using TSmtpRequestDone = std::function<void(TCustomSmtpClient* Sender, TSmtpRequest RqType, std::uint16_t Error)>;
using TSmtpSessionEvent = std::function<void(TCustomSmtpClient* Sender, std::uint16_t Error)>;
using TSmtpNotifyEvent = std::function<void(TCustomSmtpClient* Sender)>;

// An attachment being read: sequential, read only.
class TAttachmentFile {
public:
    TAttachmentFile() = default;
    TAttachmentFile(const TAttachmentFile&) = delete;
    TAttachmentFile& operator=(const TAttachmentFile&) = delete;
    ~TAttachmentFile() { Close(); }
    bool IsOpen() const { return FFile != nullptr; }
    void Close();

private:
    friend class TCustomSmtpClient;
    std::FILE* FFile = nullptr;
    std::string FPath;
};

// Failure to open or read an attachment while the text is being sent.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base64 (RFC 2045 alphabet, "=" padding) of up to 3 bytes.
void EncodeBase64Group(const unsigned char* Bytes, int Count, std::string& Out);
// The date text of outgoing mail, e.g. "Sat, 21 Dec 2002 15:04:09 +0100"
// (English names whatever the locale). Bias in minutes, positive west of UTC;
// "-0000" when the zone is unknown.
std::string FormatSmtpDate(const QDateTime& Local, int Bias, bool ZoneKnown);
// The same for now, in the local zone.
std::string SmtpDateText();

class TCustomSmtpClient : public QObject {
    Q_OBJECT
public:
    // Bytes of the receive buffer; a longer reply line is cut (TSmtpReplyBuffer).
    static constexpr int ReceiveBufferSize = TSmtpReplyBuffer::Size;
    // Bytes of the line buffer: lines go out cut to LineBufferSize - 1 characters.
    static constexpr int LineBufferSize = 1024;
    // At most this many bytes of message text are queued on the socket at a time.
    static constexpr std::int64_t SendWindow = 64 * 1024;

    explicit TCustomSmtpClient(QObject* Owner = nullptr);
    ~TCustomSmtpClient() override;

    virtual void Connect();
    virtual void Helo();
    virtual void Vrfy();
    virtual void MailFrom();
    virtual void RcptTo();
    virtual void Data();
    virtual void Quit();
    virtual void Rset();
    virtual void Abort();
    virtual void Open();
    virtual void Mail();

    const std::string& Host() const { return FHost; }
    void SetHost(const std::string& Value) { FHost = Value; }
    const std::string& Port() const { return FPort; }
    void SetPort(const std::string& Value) { FPort = Value; }
    const std::string& SignOn() const { return FSignOn; }
    void SetSignOn(const std::string& Value) { FSignOn = Value; }
    const std::string& FromName() const { return FFromName; }
    void SetFromName(const std::string& Value) { FFromName = Value; }
    std::vector<std::string>& RcptName() { return FRcptName; }
    void SetRcptName(const std::vector<std::string>& Value) { FRcptName = Value; }
    std::vector<std::string>& MailMessage() { return FMailMessage; }
    void SetMailMessage(const std::vector<std::string>& Value) { FMailMessage = Value; }
    const std::string& HdrFrom() const { return FHdrFrom; }
    void SetHdrFrom(const std::string& Value) { FHdrFrom = Value; }
    const std::string& HdrTo() const { return FHdrTo; }
    void SetHdrTo(const std::string& Value) { FHdrTo = Value; }
    const std::string& HdrReplyTo() const { return FHdrReplyTo; }
    void SetHdrReplyTo(const std::string& Value) { FHdrReplyTo = Value; }
    const std::string& HdrReturnPath() const { return FHdrReturnPath; }
    void SetHdrReturnPath(const std::string& Value) { FHdrReturnPath = Value; }
    const std::string& HdrSubject() const { return FHdrSubject; }
    void SetHdrSubject(const std::string& Value) { FHdrSubject = Value; }
    const std::string& HdrSender() const { return FHdrSender; }
    void SetHdrSender(const std::string& Value) { FHdrSender = Value; }
    const std::string& CharSet() const { return FCharSet; }
    void SetCharSet(const std::string& Value) { FCharSet = Value; }
    TSmtpContentType ContentType() const { return FContentType; }
    void SetContentType(TSmtpContentType Value);
    // "text/plain" or "text/html".
    const std::string& ContentTypeText() const { return FContentTypeText; }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    TSmtpSecurity Security() const { return FSecurity; }
    void SetSecurity(TSmtpSecurity Value) { FSecurity = Value; }
    // What Security means on the current Port.
    TSmtpSecurity EffectiveSecurity() const;
    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    void SetPassWord(const std::string& Value) { FPassWord = Value; }
    bool Secured() const { return FSocket->Secured(); }
    // The mechanism the last Helo authenticated with ("PLAIN", "LOGIN"), or empty.
    const std::string& AuthMechanism() const { return FAuthMechanism; }
    TSmtpState State() const { return FState; }
    const std::string& LastResponse() const { return FLastResponse; }
    const std::string& ErrorMessage() const { return FErrorMessage; }

    // Not published; for callers and tests.
    bool Connected() const { return FConnected; }
    TSmtpRequest RequestType() const { return FRequestType; }
    int StatusCode() const { return FStatusCode; }
    TAsyncSocket* Socket() const { return FSocket.get(); }

    TSmtpDisplay OnDisplay;
    TSmtpDisplay OnCommand;
    TSmtpDisplay OnResponse;
    TSmtpGetDataEvent OnGetData;
    TSmtpHeaderLineEvent OnHeaderLine;
    TSmtpProcessHeaderEvent OnProcessHeader;
    TSmtpRequestDone OnRequestDone;
    TSmtpSessionEvent OnSessionConnected;
    TSmtpSessionEvent OnSessionClosed;
    TSmtpNotifyEvent OnStateChange; // no subscriber in the application

protected:
    virtual void NotifyDisplay(const std::string& Msg);
    virtual void NotifyCommand(const std::string& Msg);
    virtual void NotifyResponse(const std::string& Msg);
    virtual void NotifyRequestDone(std::uint16_t Error);
    virtual void NotifyStateChange();
    virtual void GetDataLine(int LineNum, std::string& MsgLine, int MaxLen, bool& More);
    virtual void NotifyHeaderLine(std::string& Msg, int Size);
    virtual void NotifyProcessHeader(std::vector<std::string>& HdrLines);
    virtual void NotifySessionConnected(std::uint16_t Error);
    virtual void NotifySessionClosed(std::uint16_t Error);
    virtual void WriteCommand(const std::string& Cmd);
    virtual void OpenAttachmentFile(TAttachmentFile& File, const std::string& FileName);
    virtual void EncodeAttachmentLine(TAttachmentFile& File, std::string& Line, bool& More);
    virtual void CloseAttachmentFile(TAttachmentFile& File);

    void RequireIdle() const;
    void RequireConnectedIdle() const;
    void ChangeState(TSmtpState NewState);

private:
    using TMethod = void (TCustomSmtpClient::*)();
    using TReplyHandler = void (TCustomSmtpClient::*)(const std::string& Line);

    enum TSmtpStep : unsigned {
        stepConnect = 1u << 0,
        stepHelo = 1u << 1,
        stepVrfy = 1u << 2,
        stepMailFrom = 1u << 3,
        stepRcptTo = 1u << 4,
        stepData = 1u << 5,
        stepQuit = 1u << 6
    };

    void ExecuteCommand(TSmtpRequest Request, const std::string& Cmd, std::initializer_list<int> OkResponses,
                        TMethod DoneStep, const char* Shown = nullptr);
    void StartEhlo();
    void EhloDone();
    void StartTlsAccepted();
    void SocketTlsDone(std::uint16_t Error);
    void Authenticate();
    void LoginUserAsked();
    void LoginPasswordAsked();
    void EndHelo();
    void FailSecurity(std::uint16_t Error);
    bool Offers(std::string_view Keyword) const;
    void ShowSecured();
    void HandleReply(const std::string& Line);
    void NextRecipient();
    void RecipientDone();
    void DataAccepted();
    void SendNextLine();
    void StartSequence(TSmtpRequest Request, unsigned Steps);
    void RunSequence();
    void EndSequence();
    void RecordError();
    void PostRequestDone(std::uint16_t Error);
    void QueueLine(const std::string& Line);
    bool NextTextLine(std::string& Line);

    void SocketDnsLookupDone(std::uint16_t Error);
    void SocketSessionConnected(std::uint16_t Error);
    void SocketDataAvailable(std::uint16_t Error);
    void SocketDataSent(std::uint16_t Error);
    void SocketSessionClosed(std::uint16_t Error);
    void ProcessReceived(std::uint16_t Error);
    void InterpretLine(const std::string& Line, std::uint16_t Error);

    TOwnedSocket FSocket = NewOwnedSocket();
    std::string FHost;
    std::string FPort = "smtp";
    std::string FSignOn;
    std::string FFromName;
    std::vector<std::string> FRcptName;
    std::vector<std::string> FMailMessage;
    std::string FHdrFrom;
    std::string FHdrTo;
    std::string FHdrReplyTo;
    std::string FHdrReturnPath;
    std::string FHdrSubject;
    std::string FHdrSender;
    std::string FCharSet = "iso-8859-1";
    TSmtpContentType FContentType = smtpHTML;
    TSmtpSecurity FSecurity = smtpSecAuto;
    std::string FUserName;
    std::string FPassWord;
    std::string FAuthMechanism;
    bool FCollectReply = false; // keep the lines of the EHLO reply
    std::vector<std::string> FCapabilities; // what the last EHLO reply offered
    std::string FContentTypeText;
    int FTag = 0;
    TSmtpState FState = smtpReady;
    std::string FLastResponse;
    std::string FErrorMessage;

    bool FConnected = false;
    TSmtpRequest FRequestType = smtpConnect;
    bool FRequestDoneFlag = false;
    int FRequestResult = 0;
    int FStatusCode = 0;
    TSmtpReplyBuffer FReceiveBuffer;
    TReplyHandler FNext = nullptr;
    unsigned FHighLevelSteps = 0;
    unsigned FHighLevelCurrent = 0;
    int FHighLevelResult = 0;
    bool FHighLevelFlag = false;
    TMethod FNextRequest = nullptr;
    std::array<int, 16> FOkResponses{};
    TMethod FDoneAsync = nullptr;
    int FItemCount = 0;
    std::vector<std::string> FHdrLines;
    int FLineNum = 0;
    bool FMoreLines = false;
    // While the text is handed to the socket batch by batch the state reads
    // smtpInternalReady between batches; no request may start then, or its command
    // would go out in the middle of the message.
    bool FTextInTransfer = false;
};
