/*
 * Plays a list of steps against one client socket at a time. The builder methods append to Steps,
 * and Run works through them from Current until one has to wait: for a command line, for the timer
 * between two pieces, or for Resume. ReadLines, the timer and Resume then enter Run again. Accept
 * resets the position and the flags, so a new connection plays the script from its start, while
 * Received and Connections keep growing.
 */
#include "ScriptedPeer.h"

#include <QTimer>

TScriptedPeer::TScriptedPeer()
{
    Server.listen(QHostAddress::LocalHost, 0);
    connect(&Server, &QTcpServer::newConnection, this, &TScriptedPeer::Accept);
}

TScriptedPeer& TScriptedPeer::Send(const QByteArray& Bytes, int PieceSize)
{
    Steps.append({TStep::SendBytes, Bytes, PieceSize});
    return *this;
}

TScriptedPeer& TScriptedPeer::Expect(int Lines)
{
    for (int I = 0; I < Lines; ++I)
        Steps.append({TStep::ExpectLine, {}, 0});
    return *this;
}

TScriptedPeer& TScriptedPeer::Close()
{
    Steps.append({TStep::CloseNow, {}, 0});
    return *this;
}

TScriptedPeer& TScriptedPeer::Hold()
{
    Steps.append({TStep::HoldHere, {}, 0});
    return *this;
}

void TScriptedPeer::Resume()
{
    if (!Held)
        return;
    Held = false;
    ++Current;
    // Goes through the event loop, so the caller of Resume gets control back before the next step
    // runs.
    QTimer::singleShot(0, this, &TScriptedPeer::Run);
}

void TScriptedPeer::Accept()
{
    while (QTcpSocket* Next = Server.nextPendingConnection()) {
        if (Client)
            Client->deleteLater();
        Client = Next;
        ++Connections;
        Current = 0;
        Offset = 0;
        Finished = false;
        PeerClosed = false;
        Held = false;
        Pausing = false;
        Waiting = 0;
        Pending.clear();
        connect(Client, &QTcpSocket::readyRead, this, &TScriptedPeer::ReadLines);
        // Next is captured so that a late signal from a replaced socket does not mark the current
        // connection as closed.
        connect(Client, &QTcpSocket::disconnected, this, [this, Next] {
            if (Client == Next)
                PeerClosed = true;
        });
        Run();
    }
}

void TScriptedPeer::ReadLines()
{
    if (!Client)
        return;
    Pending += Client->readAll();
    // Bytes behind the last CR LF stay in Pending until the rest of their line arrives.
    for (int End = Pending.indexOf("\r\n"); End >= 0; End = Pending.indexOf("\r\n")) {
        Received.append(Pending.left(End));
        Pending.remove(0, End + 2);
        ++Waiting;
    }
    Run();
}

void TScriptedPeer::Run()
{
    while (Client && !Held && !Pausing && Current < Steps.size()) {
        TStep& Step = Steps[Current];
        switch (Step.Kind) {
        case TStep::SendBytes:
            if (Step.Piece <= 0) {
                Client->write(Step.Data);
                Client->flush();
                ++Current;
                continue;
            }
            Client->write(Step.Data.mid(Offset, Step.Piece));
            Client->flush();
            // With 10 bytes in pieces of 4 the offset goes 4, 8, 12; at 12 the step is done.
            Offset += Step.Piece;
            if (Offset >= Step.Data.size()) {
                Offset = 0;
                ++Current;
            }
            // A pause so that each piece arrives on its own.
            Pausing = true;
            QTimer::singleShot(2, this, [this] {
                Pausing = false;
                Run();
            });
            return;
        case TStep::ExpectLine:
            if (Waiting == 0)
                return; // ReadLines comes back here
            --Waiting;
            ++Current;
            continue;
        case TStep::CloseNow:
            Client->disconnectFromHost();
            ++Current;
            continue;
        case TStep::HoldHere:
            Held = true;
            return;
        }
    }
    if (Client && Current >= Steps.size())
        Finished = true;
}
