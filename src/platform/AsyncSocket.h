#pragma once
// Asynchronous, event-driven TCP client socket for the protocol components.
//
// Every call returns at once; results arrive as events, always from the event
// loop of the thread that owns the socket (the UI thread), one at a time and
// never from inside one of the socket's own calls, except Abort (below).
//
// Events are plain callbacks: a component "hooks" an event by assigning it and
// "unhooks" it by assigning nullptr. Each carries an error code: 0 for success,
// otherwise a Winsock-style number (10061 connection refused, 11001 host not
// found, 10060 timed out, ...) that SocketErrorDesc describes.
//
// The production class runs over QTcpSocket and QHostInfo. Tests talk to it
// through a QTcpServer on 127.0.0.1 that plays the peer byte for byte (a
// greeting split in two writes, a close in the middle of a reply, ...); there is
// no separate fake, so the code under test is the code that ships.
//
// Typical client sequence:
//   OnDnsLookupDone = ...; DnsLookup(Host);
//   (lookup done) SetAddr(DnsResult()); SetProto("tcp"); SetPort(Port);
//   OnSessionConnected = ...; OnDataAvailable = ...; Connect();
//   (data available) Receive(Buffer, Room);
//   SendStr(Line) / PutDataInSendBuffer + Send;   (all handed over) OnDataSent
//   Close() -> OnSessionClosed, or Abort().
#include <QList>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

class QSslError;
class QSslSocket;
class QTcpSocket;

// Socket-level failure raised synchronously (bad port or protocol, properties
// changed while open, ...).
class ESocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TSocketState {
    wsClosed, // no session (also after a failed connect)
    wsConnecting, // connect started, not yet established
    wsConnected, // session up
    wsClosing // orderly close started, waiting for the end of the session
};

// Winsock-style error numbers used by the socket.
namespace SocketError {
constexpr std::uint16_t Interrupted = 10004; // WSAEINTR: session ended under a request
constexpr std::uint16_t AccessDenied = 10013; // WSAEACCES
constexpr std::uint16_t InvalidArgument = 10022; // WSAEINVAL
constexpr std::uint16_t WouldBlock = 10035; // WSAEWOULDBLOCK
constexpr std::uint16_t InProgress = 10036; // WSAEINPROGRESS
constexpr std::uint16_t MessageTooLong = 10040; // WSAEMSGSIZE
constexpr std::uint16_t NotSupported = 10045; // WSAEOPNOTSUPP
constexpr std::uint16_t AddressInUse = 10048; // WSAEADDRINUSE
constexpr std::uint16_t AddressNotAvailable = 10049; // WSAEADDRNOTAVAIL
constexpr std::uint16_t NetworkDown = 10050; // WSAENETDOWN
constexpr std::uint16_t ConnectionAborted = 10053; // WSAECONNABORTED
constexpr std::uint16_t ConnectionReset = 10054; // WSAECONNRESET
constexpr std::uint16_t NoBuffers = 10055; // WSAENOBUFS
constexpr std::uint16_t TimedOut = 10060; // WSAETIMEDOUT
constexpr std::uint16_t ConnectionRefused = 10061; // WSAECONNREFUSED
constexpr std::uint16_t HostNotFound = 11001; // WSAHOST_NOT_FOUND
constexpr std::uint16_t TryAgain = 11002; // WSATRY_AGAIN
constexpr std::uint16_t NoRecovery = 11003; // WSANO_RECOVERY
constexpr std::uint16_t Unknown = 10000; // anything without a better number
// TLS: numbers of our own, described in French for the user.
constexpr std::uint16_t TlsFailed = 10200; // the handshake failed or was cut off
constexpr std::uint16_t CertificateRefused = 10201; // the server's certificate was refused
constexpr std::uint16_t TlsNotOffered = 10202; // a secured session is required, the server offers none
constexpr std::uint16_t TlsRefused = 10203; // the server offered an upgrade, then refused it
constexpr std::uint16_t TlsUnavailable = 10204; // no TLS backend on this machine
} // namespace SocketError

// True for the TLS numbers above.
bool IsTlsError(int Error);

// English description of a socket error number, e.g. "Connection refused".
std::string SocketErrorDesc(int Error);
// The description followed by " (Winsock error #N)", as replies quote a socket error.
std::string SocketErrorText(int Error);
// The Winsock-style number for a Qt socket error (every value has one).
std::uint16_t WinsockErrorFromQt(int QtSocketError);
// Name of this machine, for HELO and the like.
std::string LocalHostName();

// A QObject for ownership and as the context of its queued events; it declares
// no signals of its own, so it needs no meta-object.
class TAsyncSocket : public QObject {
public:
    using TSocketEvent = std::function<void(TAsyncSocket* Sender, std::uint16_t Error)>;

    explicit TAsyncSocket(QObject* Owner = nullptr);
    ~TAsyncSocket() override; // raises no event

    // Name lookup. OnDnsLookupDone follows (error 11001 when the name is unknown);
    // then DnsResult() holds the first address found (IPv4 preferred), as text.
    // A dotted address resolves to itself.
    void DnsLookup(const std::string& HostName);
    // Cancels a pending lookup: its OnDnsLookupDone never comes.
    void CancelDnsLookup();
    const std::string& DnsResult() const { return FDnsResult; }

    // May only be changed while the socket is closed (ESocketException otherwise).
    // Port is a decimal number or a service name such as "smtp" or "pop3".
    void SetAddr(const std::string& Value);
    void SetPort(const std::string& Value);
    void SetProto(const std::string& Value); // only "tcp"
    const std::string& Addr() const { return FAddr; }
    const std::string& Port() const { return FPort; }
    const std::string& Proto() const { return FProto; }

    TSocketState State() const { return FState; }

    // Starts connecting to Addr:Port. Raises ESocketException when the address,
    // port or protocol cannot be used or the socket is not closed; otherwise
    // OnSessionConnected follows with 0 or the failure's error number (the socket
    // is then closed again, without OnSessionClosed).
    void Connect();

    // Copies at most Len received bytes into Buffer and returns how many (0 when
    // nothing is waiting). OnDataAvailable comes again as long as received bytes
    // remain unread, also after an event in which nothing was read.
    int Receive(char* Buffer, int Len);
    std::int64_t RcvdCount() const;

    // Queues bytes without starting the transmission.
    void PutDataInSendBuffer(const char* Data, int Len);
    void PutStringInSendBuffer(std::string_view Data);
    // Hands everything queued to the network. OnDataSent follows once all of it
    // has been handed over. Nothing happens while not connected.
    void Send();
    // Queues Data, then Send.
    void SendStr(std::string_view Data);
    // Bytes queued or handed over but not yet accepted by the system.
    std::int64_t BufferedCount() const;

    // Orderly close: pending bytes are still sent; OnSessionClosed follows from
    // the event loop. Closing a socket with no session does nothing.
    void Close();
    // Drops the session at once, discarding pending bytes. When a session was up
    // (or being closed), OnSessionClosed is raised before Abort returns, so the
    // socket is closed and reusable right away. A connect in progress is
    // cancelled without event.
    void Abort();

    // TLS. With ImplicitTls the session is encrypted from the connect on:
    // OnSessionConnected comes once the handshake is done (or with its failure).
    // StartTls upgrades a running session; OnTlsDone follows with 0 or a TLS number.
    // The certificate is checked against the system's authorities (and those of
    // AddTrustedAuthorities) and TlsPeerName; one that fails goes to
    // AcceptCertificate (CertificateTrust.h), which may ask the user.
    void SetImplicitTls(bool Value);
    bool ImplicitTls() const { return FImplicitTls; }
    // Whether a session may be upgraded with StartTls; set before Connect. A plain
    // session without it runs over a plain TCP socket, which loads no TLS library.
    void SetMayStartTls(bool Value);
    bool MayStartTls() const { return FMayStartTls; }
    void SetTlsPeerName(const std::string& Value) { FTlsPeerName = Value; }
    const std::string& TlsPeerName() const { return FTlsPeerName; }
    void StartTls();
    bool Secured() const;
    // "TLSv1.3, TLS_AES_256_GCM_SHA384" while secured, else empty.
    std::string TlsDescription() const;
    TSocketEvent OnTlsDone;
    // The user has answered the question about a certificate that failed its checks
    // (0: accepted, CertificateRefused): the time spent on it was not the server's silence.
    TSocketEvent OnCertificateAnswered;

    TSocketEvent OnDnsLookupDone;
    TSocketEvent OnSessionConnected;
    TSocketEvent OnDataAvailable;
    TSocketEvent OnDataSent;
    TSocketEvent OnSessionClosed;

private:
    void Raise(const TSocketEvent& Event, std::uint16_t Error);
    void ConnectedSlot();
    void ErrorSlot(int QtError);
    void DisconnectedSlot(std::uint16_t Error);
    void ReadyReadSlot();
    void BytesWrittenSlot();
    void ScheduleDataAvailable();
    void DropQtSocket();
    void RequireClosed(const char* What) const;
    void EncryptedSlot();
    void CheckCertificate(const QList<QSslError>& Errors);
    std::uint16_t TlsFailure() const;

    QSslSocket* Ssl() const;
    // Bytes received and not yet taken: the Qt socket's and the staged ones.
    qint64 Available() const;

    QTcpSocket* FSocket = nullptr;
    // Decrypted bytes read from a TLS socket in one large piece and handed out in the
    // component's small ones: each read of a TLS socket costs far more than a copy.
    QByteArray FStaged;
    qsizetype FStagedAt = 0;
    bool FImplicitTls = false;
    bool FMayStartTls = false;
    std::string FTlsPeerName;
    bool FTcpUp = false; // the TCP part of an implicit TLS connect is done
    bool FUpgrading = false; // StartTls waits for its handshake
    bool FCertificateRefused = false;
    TSocketState FState = wsClosed;
    std::string FAddr;
    std::string FPort;
    std::string FProto = "tcp";
    std::string FDnsResult;
    std::string FSendQueue;
    int FLookupId = -1;
    std::uint64_t FLookupSerial = 0; // a cancelled or replaced lookup reports nothing
    std::uint64_t FSessionSerial = 0; // events queued for an older session are dropped
    bool FDataAvailablePosted = false;
    bool FSendPending = false; // waiting for the system to take the queued bytes
};
