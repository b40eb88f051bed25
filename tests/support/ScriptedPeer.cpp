/*
 * Plays a list of steps against the newest client connection, driven wholly by signals and timers
 * of the event loop. Accept resets the state of the connection and starts Run, which goes through
 * the steps until one has to wait. ReadLines, Resume or the piece timer then calls Run again, and
 * FCurrent tells it where to go on. The builder methods only append steps, so they are called
 * before the client connects or before something else wakes Run.
 */
#include "ScriptedPeer.h"

#include "TestWait.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

TScriptedPeer::TScriptedPeer()
{
    // Port 0 lets the system choose a free port, which Port() then reports.
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, &TScriptedPeer::Accept);
}

bool TScriptedPeer::UseTls(const QString& CertPath, const QString& KeyPath)
{
    QFile key(KeyPath);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(CertPath);
    if (chain.isEmpty() || !key.open(QIODevice::ReadOnly))
        return false;
    const QSslKey privateKey(&key, QSsl::Ec);
    if (privateKey.isNull())
        return false;
    FServer.Tls = QSslConfiguration::defaultConfiguration();
    FServer.Tls.setLocalCertificateChain(chain);
    FServer.Tls.setPrivateKey(privateKey);
    FServer.Tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Set last, so a certificate or key that fails to load leaves the server accepting plain
    // connections.
    FServer.Secured = true;
    return true;
}

void TScriptedPeer::TServer::incomingConnection(qintptr Descriptor)
{
    if (!Secured) {
        QTcpServer::incomingConnection(Descriptor);
        return;
    }
    // The base class would create a plain QTcpSocket. A socket made here reaches
    // nextPendingConnection only through addPendingConnection.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(Descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(Tls);
    addPendingConnection(socket);
    // What the script writes before the handshake ends goes out once it has.
    socket->startServerEncryption();
}

TScriptedPeer& TScriptedPeer::Send(const QByteArray& Data, int PieceSize)
{
    FSteps.append({TStep::SendBytes, Data, PieceSize});
    return *this;
}

TScriptedPeer& TScriptedPeer::Expect(int Lines)
{
    for (int i = 0; i < Lines; ++i)
        FSteps.append({TStep::ExpectLine, {}, 0});
    return *this;
}

TScriptedPeer& TScriptedPeer::Close()
{
    FSteps.append({TStep::CloseNow, {}, 0});
    return *this;
}

TScriptedPeer& TScriptedPeer::Hold()
{
    FSteps.append({TStep::HoldHere, {}, 0});
    return *this;
}

void TScriptedPeer::Resume()
{
    // A Resume that comes before the script reaches its Hold is not remembered.
    if (!FHeld)
        return;
    FHeld = false;
    ++FCurrent;
    QTimer::singleShot(0, this, &TScriptedPeer::Run);
}

void TScriptedPeer::Write(const QByteArray& Data)
{
    if (!FClient)
        return;
    FClient->write(Data);
    FClient->flush();
}

void TScriptedPeer::WritePieces(const QList<QByteArray>& Pieces, int GapMs)
{
    for (const QByteArray& p : Pieces) {
        Write(p);
        Pump(GapMs);
    }
}

void TScriptedPeer::CloseNow()
{
    if (FClient) {
        FClient->flush();
        FClient->disconnectFromHost();
    }
}

void TScriptedPeer::Abort()
{
    if (!FClient)
        return;
    FClient->abort();
    FClient = nullptr;
    PeerClosed = true;
}

bool TScriptedPeer::HasConnection() const { return FClient && FClient->state() == QAbstractSocket::ConnectedState; }

bool TScriptedPeer::WaitReceived(const QByteArray& Needle, int Count, int LimitMs)
{
    // Bytes is cleared for each new connection, so occurrences from an earlier one do not count.
    return WaitUntil([&] { return Bytes.count(Needle) >= Count; }, LimitMs);
}

bool TScriptedPeer::WaitConnections(int Count, int LimitMs)
{
    return WaitUntil([&] { return Connections >= Count; }, LimitMs);
}

void TScriptedPeer::Accept()
{
    while (QTcpSocket* next = FServer.nextPendingConnection()) {
        // An earlier connection stays as it is; only the newest one is played.
        FClient = next;
        ++Connections;
        // The steps themselves are kept, so every connection plays the script from its first step.
        FCurrent = 0;
        FOffset = 0;
        Finished = false;
        PeerClosed = false;
        FHeld = false;
        FPausing = false;
        FWaiting = 0;
        FPending.clear();
        Bytes.clear();
        connect(next, &QTcpSocket::readyRead, this, [this, next] { ReadLines(next); });
        connect(next, &QTcpSocket::disconnected, this, [this, next] {
            if (FClient == next)
                PeerClosed = true;
        });
        // Comes before Run, so what a responder writes here precedes the script's first bytes.
        OnConnection();
        Run();
    }
}

void TScriptedPeer::ReadLines(QTcpSocket* From)
{
    if (From != FClient)
        return;
    const QByteArray data = From->readAll();
    Bytes += data;
    // An incomplete line stays here until its end arrives: "USER a\r\nPA" yields "USER a" and
    // keeps "PA".
    FPending += data;
    // Each line leaves the buffer before it is handled: a responder may run the
    // event loop while it answers, and come back here.
    for (qsizetype end = FPending.indexOf("\r\n"); end >= 0; end = FPending.indexOf("\r\n")) {
        const QByteArray line = FPending.left(end);
        FPending.remove(0, end + 2);
        Received.append(line);
        ++FWaiting;
        OnLine(line);
        // OnLine may have dropped this connection or let a newer one in, and FPending then no
        // longer belongs to From.
        if (From != FClient)
            return;
    }
    Run();
}

void TScriptedPeer::Run()
{
    while (FClient && !FHeld && !FPausing && FCurrent < FSteps.size()) {
        TStep& step = FSteps[FCurrent];
        switch (step.Kind) {
        case TStep::SendBytes:
            if (step.Piece <= 0) {
                Write(step.Data);
                ++FCurrent;
                continue;
            }
            // Five bytes in pieces of 2 go out as 2, 2 and 1, from offsets 0, 2 and 4; offset 6
            // then ends the step.
            Write(step.Data.mid(FOffset, step.Piece));
            FOffset += step.Piece;
            if (FOffset >= step.Data.size()) {
                FOffset = 0;
                ++FCurrent;
            }
            // A pause so that each piece arrives on its own.
            FPausing = true;
            QTimer::singleShot(2, this, [this] {
                FPausing = false;
                Run();
            });
            return;
        case TStep::ExpectLine:
            // Lines that arrived before this step were counted in FWaiting, so they satisfy it at
            // once.
            if (FWaiting == 0)
                return; // ReadLines comes back here
            --FWaiting;
            ++FCurrent;
            continue;
        case TStep::CloseNow:
            FClient->disconnectFromHost();
            ++FCurrent;
            continue;
        // FCurrent stays on this step; Resume moves past it.
        case TStep::HoldHere: FHeld = true; return;
        }
    }
    if (FClient && FCurrent >= FSteps.size())
        Finished = true;
}
