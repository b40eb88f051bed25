/*
 * Runs one client TCP session at a time on a Qt socket, plain or over TLS, and reports its
 * progress through events with Winsock-style error codes. A host name is first turned into an
 * address by DnsLookup, since Connect takes only a literal address; data then passes through the
 * send queue and Receive until Close, Abort or the peer ends the session. Qt's signals arrive
 * through the event loop, except the certificate question, which is answered inside the handshake.
 * FState decides which calls and signals count, and FSessionSerial marks the session, so that
 * queued work from an earlier one is dropped.
 */
#include "platform/AsyncSocket.h"

#include "platform/AsciiCase.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include "platform/CertificateTrust.h"
#include "platform/TlsConfiguration.h"

#include <QSslCipher>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

#include <netdb.h>
#include <arpa/inet.h>

std::string SocketErrorText(int Error)
{
    return SocketErrorDesc(Error) + " (Winsock error #" + std::to_string(Error) + ")";
}

// The French texts are single-byte Latin-1, not UTF-8, and must be decoded that way for display.
std::string SocketErrorDesc(int Error)
{
    namespace W = SocketError;
    switch (Error) {
    case 0: return "No Error";
    case W::Interrupted: return "Interrupted system call";
    case W::AccessDenied: return "Permission denied";
    case W::InvalidArgument: return "Invalid argument";
    case W::WouldBlock: return "Operation would block";
    case W::InProgress: return "Operation now in progress";
    case W::MessageTooLong: return "Message too long";
    case W::NotSupported: return "Operation not supported on socket";
    case W::AddressInUse: return "Address already in use";
    case W::AddressNotAvailable: return "Cannot assign requested address";
    case W::NetworkDown: return "Network is down";
    case W::ConnectionAborted: return "Software caused connection abort";
    case W::ConnectionReset: return "Connection reset by peer";
    case W::NoBuffers: return "No buffer space available";
    case W::TimedOut: return "Connection timed out";
    case W::ConnectionRefused: return "Connection refused";
    case W::HostNotFound: return "Host not found";
    case W::TryAgain: return "Non-authoritative host not found";
    case W::NoRecovery: return "Non-recoverable error";
    case W::Unknown: return "Unknown socket error";
    case W::TlsFailed:
        // The literals are cut after \xE9 wherever a letter from a to f follows, because a
        // hexadecimal escape takes in every hex digit after it: \xE9 followed directly by c would
        // be read as \xE9c.
        return "La n\xE9gociation de la connexion s\xE9"
               "curis\xE9"
               "e a \xE9"
               "chou\xE9";
    case W::CertificateRefused: return "Le certificat du serveur a \xE9t\xE9 refus\xE9";
    case W::TlsNotOffered:
        return "Le serveur ne propose pas de connexion s\xE9"
               "curis\xE9"
               "e";
    case W::TlsRefused:
        return "Le serveur a refus\xE9 la connexion s\xE9"
               "curis\xE9"
               "e";
    case W::TlsUnavailable:
        return "Les connexions s\xE9"
               "curis\xE9"
               "es ne sont pas disponibles sur cet ordinateur";
    default: return "Unknown error #" + std::to_string(Error);
    }
}

// This is a range test, so every TLS code has to be numbered from TlsFailed to TlsUnavailable,
// with no other kind of error in between.
bool IsTlsError(int Error) { return Error >= SocketError::TlsFailed && Error <= SocketError::TlsUnavailable; }

// Several Qt errors share one code, so the result cannot be mapped back: a refusal by the proxy
// and one by the server both become ConnectionRefused. A number outside the listed cases gives
// Unknown.
std::uint16_t WinsockErrorFromQt(int QtSocketError)
{
    using E = QAbstractSocket::SocketError;
    namespace W = SocketError;
    switch (static_cast<E>(QtSocketError)) {
    case E::ConnectionRefusedError: return W::ConnectionRefused;
    case E::RemoteHostClosedError: return W::ConnectionReset;
    case E::HostNotFoundError: return W::HostNotFound;
    case E::SocketAccessError: return W::AccessDenied;
    case E::SocketResourceError: return W::NoBuffers;
    case E::SocketTimeoutError: return W::TimedOut;
    case E::DatagramTooLargeError: return W::MessageTooLong;
    case E::NetworkError: return W::NetworkDown;
    case E::AddressInUseError: return W::AddressInUse;
    case E::SocketAddressNotAvailableError: return W::AddressNotAvailable;
    case E::UnsupportedSocketOperationError: return W::NotSupported;
    case E::UnfinishedSocketOperationError: return W::InProgress;
    case E::ProxyAuthenticationRequiredError: return W::AccessDenied;
    case E::SslHandshakeFailedError: return W::ConnectionAborted;
    case E::ProxyConnectionRefusedError: return W::ConnectionRefused;
    case E::ProxyConnectionClosedError: return W::ConnectionReset;
    case E::ProxyConnectionTimeoutError: return W::TimedOut;
    case E::ProxyNotFoundError: return W::HostNotFound;
    case E::ProxyProtocolError: return W::ConnectionAborted;
    case E::OperationError: return W::InvalidArgument;
    case E::SslInternalError: return W::ConnectionAborted;
    case E::SslInvalidUserDataError: return W::InvalidArgument;
    case E::TemporaryError: return W::WouldBlock;
    case E::UnknownSocketError: return W::Unknown;
    }
    return W::Unknown;
}

std::string LocalHostName() { return QHostInfo::localHostName().toStdString(); }

namespace {

// Decimal port, or a service name looked up in the system's services list.
// Returns 0 when neither works.
std::uint16_t ResolvePort(const std::string& Port)
{
    if (Port.empty())
        return 0;
    bool digits = true;
    for (char c : Port)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // More than five digits cannot be a port, and stopping here keeps std::stol from throwing
        // on a huge number. Five digits can still be too many: 70000 passes this test and is
        // turned down by the range check below.
        if (Port.size() > 5)
            return 0;
        const long value = std::stol(Port);
        return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
    }
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // The services list holds the port in network byte order, hence ntohs.
    if (getservbyname_r(Port.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    // Systems without a services list still know the two we speak.
    if (AsciiEqualsNoCase(Port, "smtp"))
        return 25;
    if (AsciiEqualsNoCase(Port, "pop3"))
        return 110;
    return 0;
}

} // namespace

TAsyncSocket::TAsyncSocket(QObject* Owner) : QObject(Owner) {}

// The signals are disconnected before the abort, because aborting emits some of them and they must
// not reach an object that is being destroyed.
TAsyncSocket::~TAsyncSocket()
{
    ++FLookupSerial;
    if (FLookupId >= 0)
        QHostInfo::abortHostLookup(FLookupId);
    ++FSessionSerial;
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        delete FSocket;
        FSocket = nullptr;
    }
}

void TAsyncSocket::Raise(const TSocketEvent& Event, std::uint16_t Error)
{
    if (Event) {
        // A handler may reassign the event it runs in.
        TSocketEvent call = Event;
        call(this, Error);
    }
}

// The outcome comes through OnDnsLookupDone. A new lookup replaces one still running, whose event
// is then never raised, and FDnsResult stays empty unless the new one succeeds.
void TAsyncSocket::DnsLookup(const std::string& HostName)
{
    CancelDnsLookup();
    const std::uint64_t serial = ++FLookupSerial;
    FDnsResult.clear();
    auto done = [this, serial](const QHostInfo& Info) {
        // Aborting cannot recall a result already queued for the event loop; the serial tells it
        // apart from that of the current lookup.
        if (serial != FLookupSerial)
            return;
        FLookupId = -1;
        if (Info.error() != QHostInfo::NoError || Info.addresses().isEmpty()) {
            const std::uint16_t error =
                Info.error() == QHostInfo::UnknownError ? SocketError::TryAgain : SocketError::HostNotFound;
            Raise(OnDnsLookupDone, error);
            return;
        }
        QHostAddress chosen = Info.addresses().first();
        for (const QHostAddress& a : Info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = a;
                break;
            }
        }
        FDnsResult = chosen.toString().toStdString();
        Raise(OnDnsLookupDone, 0);
    };
    // The result always arrives from the event loop, even for a literal address
    // that needs no lookup.
    FLookupId = QHostInfo::lookupHost(QString::fromLatin1(HostName.data(), qsizetype(HostName.size())), this,
                                      [this, done](const QHostInfo& Info) {
                                          // Queuing also makes done run after FLookupId has been
                                          // assigned. If it ran inside lookupHost, its reset to -1
                                          // would be overwritten by the returned id.
                                          QMetaObject::invokeMethod(
                                              this, [done, Info] { done(Info); }, Qt::QueuedConnection);
                                      });
}

void TAsyncSocket::CancelDnsLookup()
{
    // The serial moves even when no lookup is running, so calling this at any time is harmless.
    ++FLookupSerial;
    if (FLookupId >= 0) {
        QHostInfo::abortHostLookup(FLookupId);
        FLookupId = -1;
    }
}

// Connecting and closing count as open too: the settings stay fixed from Connect until the state
// is wsClosed again.
void TAsyncSocket::RequireClosed(const char* What) const
{
    if (FState != wsClosed)
        throw ESocketException(std::string("Cannot change ") + What + " while socket is open");
}

void TAsyncSocket::SetAddr(const std::string& Value)
{
    RequireClosed("Addr");
    FAddr = Value;
}

void TAsyncSocket::SetPort(const std::string& Value)
{
    RequireClosed("Port");
    FPort = Value;
}

void TAsyncSocket::SetProto(const std::string& Value)
{
    RequireClosed("Proto");
    FProto = Value;
}

// Starts a session and returns at once; OnSessionConnected later reports success as 0 or the
// error. Wrong settings are thrown as ESocketException instead, with the state still wsClosed and
// no event to follow.
void TAsyncSocket::Connect()
{
    if (FState != wsClosed)
        throw ESocketException("Connect: socket is already open");
    if (!AsciiEqualsNoCase(FProto, "tcp"))
        throw ESocketException("Connect: unsupported protocol '" + FProto + "'");
    QHostAddress address;
    // Only a numeric address is accepted here, such as the one DnsLookup leaves in FDnsResult.
    if (!address.setAddress(QString::fromLatin1(FAddr.data(), qsizetype(FAddr.size()))))
        throw ESocketException("Connect: invalid address '" + FAddr + "'");
    const std::uint16_t port = ResolvePort(FPort);
    if (port == 0)
        throw ESocketException("Connect: cannot convert port '" + FPort + "'");

    DropQtSocket();
    // From here on, whatever an earlier session left in the event loop carries an old serial and
    // is ignored.
    const std::uint64_t serial = ++FSessionSerial;
    // Bytes queued before Connect are discarded, so a session starts with an empty queue.
    FSendQueue.clear();
    FSendPending = false;
    // An open QTcpSocket cannot be turned into a QSslSocket, so a session that may switch to TLS
    // later needs the latter from the start. It behaves as a plain socket until the handshake is
    // begun.
    const bool tls = FImplicitTls || FMayStartTls;
    // Only implicit TLS needs the backend now. With FMayStartTls alone the plain session can still
    // be used, and StartTls reports TlsUnavailable if it is called.
    if (FImplicitTls && !QSslSocket::supportsSsl())
        throw ESocketException("Connect: no TLS backend");
    if (tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(ClientTlsConfiguration());
        FSocket = ssl;
    } else {
        FSocket = new QTcpSocket(this);
    }
    FTcpUp = false;
    FUpgrading = false;
    FCertificateRefused = false;
    // Reads from the system only as fast as the component takes the bytes, so a
    // large reply never piles up in memory.
    FSocket->setReadBufferSize(64 * 1024);
    // Every signal is taken from the event loop, never inside one of our own calls;
    // the serial drops what an earlier session left queued.
    auto guard = [this, serial](auto Member) {
        // Wraps a member function so that it runs only while the serial taken at Connect is still
        // the current one.
        return [this, serial, Member](auto&&... Args) {
            if (serial == FSessionSerial)
                (this->*Member)(std::forward<decltype(Args)>(Args)...);
        };
    };
    connect(
        FSocket, &QTcpSocket::connected, this,
        [this, serial] {
            if (serial != FSessionSerial)
                return;
            // With implicit TLS the session is not announced yet: EncryptedSlot does that after
            // the handshake. The flag lets ErrorSlot tell a failed handshake from a failed TCP
            // connect.
            FTcpUp = true;
            if (!FImplicitTls)
                ConnectedSlot();
        },
        Qt::QueuedConnection);
    if (QSslSocket* ssl = Ssl()) {
        connect(ssl, &QSslSocket::encrypted, this, guard(&TAsyncSocket::EncryptedSlot), Qt::QueuedConnection);
        // The certificate is judged while the handshake waits: this one runs at once.
        connect(
            ssl, &QSslSocket::sslErrors, this,
            [this, serial](const QList<QSslError>& Errors) {
                if (serial == FSessionSerial)
                    CheckCertificate(Errors);
            },
            Qt::DirectConnection);
    }
    connect(FSocket, &QTcpSocket::readyRead, this, guard(&TAsyncSocket::ReadyReadSlot), Qt::QueuedConnection);
    connect(
        FSocket, &QTcpSocket::bytesWritten, this,
        [this, serial](qint64) {
            if (serial == FSessionSerial)
                BytesWrittenSlot();
        },
        Qt::QueuedConnection);
    connect(
        FSocket, &QTcpSocket::errorOccurred, this,
        [this, serial](QAbstractSocket::SocketError Error) {
            if (serial == FSessionSerial)
                ErrorSlot(int(Error));
        },
        Qt::QueuedConnection);
    connect(
        FSocket, &QTcpSocket::disconnected, this,
        [this, serial] {
            if (serial == FSessionSerial)
                DisconnectedSlot(0);
        },
        Qt::QueuedConnection);
    FState = wsConnecting;
    if (FImplicitTls) {
        // The certificate is checked against the name the caller asked for; without one, the
        // numeric address has to match.
        const std::string& peer = FTlsPeerName.empty() ? FAddr : FTlsPeerName;
        Ssl()->connectToHostEncrypted(address.toString(), port,
                                      QString::fromLatin1(peer.data(), qsizetype(peer.size())));
    } else {
        FSocket->connectToHost(address, port);
    }
}

// Reached from the connected signal for a session that starts in the clear, and from EncryptedSlot
// for implicit TLS.
void TAsyncSocket::ConnectedSlot()
{
    if (FState != wsConnecting)
        return;
    FState = wsConnected;
    // The handler may close the socket or even start a new session. Each slot that goes on working
    // after an event compares the serial first.
    const std::uint64_t serial = FSessionSerial;
    Raise(OnSessionConnected, 0);
    // Bytes that came with the connection and anything queued meanwhile.
    if (serial == FSessionSerial && FSocket && Available() > 0)
        ScheduleDataAvailable();
}

// What an error means depends on the phase: a failed connect, a failed switch to TLS, or the end
// of a running session.
void TAsyncSocket::ErrorSlot(int QtError)
{
    if (FState == wsConnecting) {
        // Once the TCP part stands, an implicit TLS connect can only fail in its handshake.
        const std::uint16_t error = FImplicitTls && FTcpUp ? TlsFailure() : WinsockErrorFromQt(QtError);
        // The socket is dropped and the state closed before the event, so the handler can call
        // Connect again at once, for instance with another address.
        DropQtSocket();
        FState = wsClosed;
        Raise(OnSessionConnected, error);
        return;
    }
    if (FUpgrading) {
        // Cleared before the event so that DisconnectedSlot, which usually follows, does not
        // report the same handshake a second time.
        FUpgrading = false;
        const std::uint64_t serial = FSessionSerial;
        Raise(OnTlsDone, TlsFailure());
        if (serial != FSessionSerial)
            return;
    }
    if (FState == wsConnected || FState == wsClosing) {
        // The end of the session is reported once; an orderly close by the peer
        // is no error.
        const std::uint16_t error = QtError == QAbstractSocket::RemoteHostClosedError ? 0 : WinsockErrorFromQt(QtError);
        // An error that leaves the socket connected does not end the session; the disconnected
        // signal will do that when it comes.
        if (!FSocket || FSocket->state() == QAbstractSocket::UnconnectedState)
            DisconnectedSlot(error);
    }
}

// Ends the session from any of its triggers: the disconnected signal, an error or the call queued
// by Close. The first to get through moves the serial, so the others find nothing to do and
// OnSessionClosed is raised once.
void TAsyncSocket::DisconnectedSlot(std::uint16_t Error)
{
    // A connect that fails is reported by ErrorSlot through OnSessionConnected, not as a closed
    // session.
    if (FState == wsClosed || FState == wsConnecting)
        return;
    if (FUpgrading) {
        // Cut off in the middle of the handshake.
        FUpgrading = false;
        const std::uint64_t serial = FSessionSerial;
        Raise(OnTlsDone, TlsFailure());
        if (serial != FSessionSerial || FState == wsClosed)
            return;
    }
    // Everything received before the end is handed out first.
    const std::uint64_t serial = FSessionSerial;
    while (FSocket && Available() > 0) {
        const qint64 before = Available();
        Raise(OnDataAvailable, 0);
        // A round in which the handler takes nothing ends the loop, which would otherwise never
        // finish. With 100 bytes waiting and 40 taken each time, the rounds leave 60, 20 and 0;
        // bytes left after a break are lost with the socket.
        if (serial != FSessionSerial || !FSocket || Available() >= before)
            break;
    }
    if (serial != FSessionSerial || FState == wsClosed)
        return;
    DropQtSocket();
    FState = wsClosed;
    // Moved before the event, so a handler that calls Connect starts from a finished session.
    ++FSessionSerial;
    Raise(OnSessionClosed, Error);
}

void TAsyncSocket::ReadyReadSlot()
{
    // Data is still delivered while closing, since the peer may send until the connection is
    // really down.
    if (FState != wsConnected && FState != wsClosing)
        return;
    const std::uint64_t serial = FSessionSerial;
    Raise(OnDataAvailable, 0);
    // Qt does not signal again for bytes that merely stay unread, so a handler that takes only
    // part of them is called again from the event loop.
    if (serial == FSessionSerial && FSocket && Available() > 0)
        ScheduleDataAvailable();
}

void TAsyncSocket::ScheduleDataAvailable()
{
    // One queued call is enough however many bytes wait, because the handler sees them all.
    if (FDataAvailablePosted)
        return;
    FDataAvailablePosted = true;
    const std::uint64_t serial = FSessionSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            // Cleared before ReadyReadSlot runs, so that a handler leaving bytes behind again can
            // have the next call queued.
            FDataAvailablePosted = false;
            if (serial == FSessionSerial && FSocket && Available() > 0)
                ReadyReadSlot();
        },
        Qt::QueuedConnection);
}

// OnDataSent comes once everything handed to Qt has been written, not once for each block: two
// Send calls in quick succession may share one event.
void TAsyncSocket::BytesWrittenSlot()
{
    if (!FSendPending || !FSocket || FSocket->bytesToWrite() > 0)
        return;
    // Cleared before the event, so that a Send inside the handler arms it anew.
    FSendPending = false;
    Raise(OnDataSent, 0);
}

// Returns the number of bytes copied; 0 stands alike for nothing waiting, no socket and a failed
// read. A plain session reads straight into Buffer, an encrypted one through FStaged, a block of
// up to 64 KiB handed out piece by piece.
int TAsyncSocket::Receive(char* Buffer, int Len)
{
    if (!FSocket || Len <= 0)
        return 0;
    if (FStagedAt >= FStaged.size()) {
        FStaged.clear();
        FStagedAt = 0;
        const QSslSocket* ssl = Ssl();
        if (!ssl || !ssl->isEncrypted()) {
            const qint64 n = FSocket->read(Buffer, Len);
            return n > 0 ? int(n) : 0;
        }
        FStaged = FSocket->read(64 * 1024);
        if (FStaged.isEmpty())
            return 0;
    }
    // A call never joins the rest of one block with the next. With 100 bytes staged and Len 60,
    // the calls return 60, then 40, and the third reads a new block.
    const qsizetype n = std::min<qsizetype>(Len, FStaged.size() - FStagedAt);
    std::memcpy(Buffer, FStaged.constData() + FStagedAt, std::size_t(n));
    FStagedAt += n;
    return int(n);
}

// Counts the undelivered rest of the staged block as well as Qt's own buffer. Without it, the tail
// of a block would not be announced again and would be missed when the session ends.
qint64 TAsyncSocket::Available() const
{
    return (FSocket ? FSocket->bytesAvailable() : 0) + (FStaged.size() - FStagedAt);
}

std::int64_t TAsyncSocket::RcvdCount() const { return Available(); }

void TAsyncSocket::PutDataInSendBuffer(const char* Data, int Len)
{
    // A negative length would turn into a huge std::size_t, so it is ignored together with 0.
    if (Len > 0)
        FSendQueue.append(Data, std::size_t(Len));
}

void TAsyncSocket::PutStringInSendBuffer(std::string_view Data) { FSendQueue.append(Data); }

// Hands the whole queue to Qt. Outside wsConnected it does nothing, and the bytes stay queued.
void TAsyncSocket::Send()
{
    if (FState != wsConnected || !FSocket)
        return;
    FSendPending = true;
    // A Send with nothing queued still leads to OnDataSent: through the call queued below when Qt
    // has nothing to write either, otherwise when its remaining bytes have gone out.
    if (FSendQueue.empty()) {
        if (FSocket->bytesToWrite() == 0) {
            const std::uint64_t serial = FSessionSerial;
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    if (serial == FSessionSerial)
                        BytesWrittenSlot();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    FSocket->write(FSendQueue.data(), qint64(FSendQueue.size()));
    FSendQueue.clear();
    // A TLS socket would encrypt and send only from its next turn of the event loop:
    // a command goes out at once, as over a plain socket.
    if (QSslSocket* ssl = Ssl(); ssl && ssl->isEncrypted())
        ssl->flush();
}

void TAsyncSocket::SendStr(std::string_view Data)
{
    PutStringInSendBuffer(Data);
    Send();
}

// Bytes not yet passed to Qt plus those Qt has not yet written.
std::int64_t TAsyncSocket::BufferedCount() const
{
    return std::int64_t(FSendQueue.size()) + (FSocket ? FSocket->bytesToWrite() : 0);
}

// Closes in good order: queued bytes are still sent, and OnSessionClosed follows from the event
// loop, never inside this call. An attempt still connecting is dropped without any event.
void TAsyncSocket::Close()
{
    if (FState == wsConnecting) {
        DropQtSocket();
        FState = wsClosed;
        ++FSessionSerial;
        return;
    }
    if (FState != wsConnected)
        return;
    FState = wsClosing;
    if (!FSendQueue.empty()) {
        FSocket->write(FSendQueue.data(), qint64(FSendQueue.size()));
        FSendQueue.clear();
    }
    // Qt waits until its pending bytes are written before it closes the connection.
    FSocket->disconnectFromHost();
    if (FSocket->state() == QAbstractSocket::UnconnectedState) {
        // Closed at once (nothing left to send): the event still comes from the loop.
        const std::uint64_t serial = FSessionSerial;
        // The disconnected signal may be queued as well; whichever call runs first moves the
        // serial and silences the other.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == FSessionSerial)
                    DisconnectedSlot(0);
            },
            Qt::QueuedConnection);
    }
}

// Drops the session at once together with its unsent and unread bytes. Unlike Close, it raises
// OnSessionClosed before returning, and only if a session had been established.
void TAsyncSocket::Abort()
{
    const TSocketState was = FState;
    DropQtSocket();
    FState = wsClosed;
    ++FSessionSerial;
    FSendQueue.clear();
    FSendPending = false;
    if (was == wsConnected || was == wsClosing)
        Raise(OnSessionClosed, 0);
}

void TAsyncSocket::SetImplicitTls(bool Value)
{
    RequireClosed("ImplicitTls");
    FImplicitTls = Value;
}

// Prepares the next Connect for a later StartTls; the session itself still begins in the clear.
void TAsyncSocket::SetMayStartTls(bool Value)
{
    RequireClosed("MayStartTls");
    FMayStartTls = Value;
}

// Null when there is no socket and also when it is a plain QTcpSocket, so callers use it as the
// test for TLS ability.
QSslSocket* TAsyncSocket::Ssl() const { return qobject_cast<QSslSocket*>(FSocket); }

// Switches the running session to TLS; OnTlsDone brings the result. A call at the wrong moment
// throws, while a handshake that cannot start is reported by the event and leaves the plain
// session open. The server's reply has to be read to its last byte first, as any byte still
// waiting makes the switch fail.
void TAsyncSocket::StartTls()
{
    QSslSocket* ssl = Ssl();
    if (FState != wsConnected || !ssl || FUpgrading || ssl->isEncrypted())
        throw ESocketException("StartTls: no plain session to secure");
    const std::uint64_t serial = FSessionSerial;
    // Queued so that the event reaches the caller only after StartTls has returned, as it does for
    // a real handshake.
    auto failLater = [this, serial](std::uint16_t Error) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, Error] {
                if (serial == FSessionSerial)
                    Raise(OnTlsDone, Error);
            },
            Qt::QueuedConnection);
    };
    if (!QSslSocket::supportsSsl()) {
        failLater(SocketError::TlsUnavailable);
        return;
    }
    // Bytes that came before the handshake were sent in the clear by whoever sits
    // between us and the server: they must not pass for part of the secured session.
    if (Available() > 0) {
        failLater(SocketError::TlsFailed);
        return;
    }
    FUpgrading = true;
    FCertificateRefused = false;
    const std::string& peer = FTlsPeerName.empty() ? FAddr : FTlsPeerName;
    ssl->setPeerVerifyName(QString::fromLatin1(peer.data(), qsizetype(peer.size())));
    ssl->startClientEncryption();
}

bool TAsyncSocket::Secured() const
{
    const QSslSocket* ssl = Ssl();
    return ssl && ssl->isEncrypted();
}

// Protocol and cipher of the session, for example "TLSv1.3, TLS_AES_256_GCM_SHA384"; empty while
// nothing is encrypted.
std::string TAsyncSocket::TlsDescription() const
{
    if (!Secured())
        return {};
    const QSslCipher cipher = Ssl()->sessionCipher();
    return (cipher.protocolString() + ", " + cipher.name()).toStdString();
}

// The same signal ends both kinds of handshake: in wsConnecting it completes an implicit TLS
// connect, later it completes StartTls.
void TAsyncSocket::EncryptedSlot()
{
    if (FState == wsConnecting) {
        ConnectedSlot();
        return;
    }
    if (!FUpgrading)
        return;
    FUpgrading = false;
    const std::uint64_t serial = FSessionSerial;
    Raise(OnTlsDone, 0);
    if (serial == FSessionSerial && FSocket && Available() > 0)
        ScheduleDataAvailable();
}

// Runs inside Qt's sslErrors signal, since Qt looks at the answer as soon as the slot returns; a
// later ignoreSslErrors would come too late.
void TAsyncSocket::CheckCertificate(const QList<QSslError>& Errors)
{
    QSslSocket* socket = Ssl();
    if (!socket)
        return;
    TCertificateProblem problem;
    problem.Host = FTlsPeerName.empty() ? FAddr : FTlsPeerName;
    problem.Reason = CertificateReasons(Errors);
    problem.Fingerprint = CertificateFingerprint(socket->peerCertificate());
    const std::uint64_t serial = FSessionSerial;
    const bool accepted = AcceptCertificate(problem);
    // The question ran the event loop: the session may have gone meanwhile.
    if (serial != FSessionSerial || FSocket != socket)
        return;
    if (accepted)
        socket->ignoreSslErrors(Errors);
    else
        FCertificateRefused = true;
    Raise(OnCertificateAnswered, accepted ? 0 : SocketError::CertificateRefused);
}

std::uint16_t TAsyncSocket::TlsFailure() const
{
    return FCertificateRefused ? SocketError::CertificateRefused : SocketError::TlsFailed;
}

// Detaches the Qt socket and discards received bytes not yet taken. State, serial and send queue
// are left to the callers.
void TAsyncSocket::DropQtSocket()
{
    if (!FSocket)
        return;
    QTcpSocket* old = FSocket;
    // Cleared before the abort, so that code running meanwhile finds no socket instead of one
    // being torn down.
    FSocket = nullptr;
    FUpgrading = false;
    FStaged.clear();
    FStagedAt = 0;
    old->disconnect(this);
    old->abort();
    // Deletion waits for the event loop, because this can be reached from within a signal of that
    // very socket, as when the certificate question leads to Abort.
    old->deleteLater();
}
