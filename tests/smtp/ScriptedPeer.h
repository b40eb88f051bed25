#pragma once
// A server played byte for byte by the test, on 127.0.0.1, in the test's thread:
// the client and the peer both run from the same event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

inline bool WaitUntil(const std::function<bool()>& Done, int Ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return Done();
}

// Lets the event loop run for Ms milliseconds.
inline void Pump(int Ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

class ScriptedPeer : public QObject {
public:
    ScriptedPeer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                conn = s;
                received.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    if (s == conn)
                        received += s->readAll();
                });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (s == conn)
                        peerSawClose = true;
                });
                peerSawClose = false;
            }
        });
    }

    std::string port() const { return std::to_string(server.serverPort()); }

    // Waits until the peer has accepted Count connections in all.
    bool waitConnections(int Count, int Ms = 5000)
    {
        return WaitUntil([&] { return connections >= Count; }, Ms);
    }

    bool hasConnection() const { return conn && conn->state() == QAbstractSocket::ConnectedState; }

    // Writes at once and hands the bytes to the system.
    void send(const QByteArray& Bytes)
    {
        conn->write(Bytes);
        conn->flush();
    }

    // Writes each piece separately, letting the client see them apart.
    void sendPieces(const QList<QByteArray>& Pieces, int GapMs = 30)
    {
        for (const QByteArray& p : Pieces) {
            send(p);
            Pump(GapMs);
        }
    }

    // Waits until the client has sent Count occurrences of Needle in total.
    bool waitReceived(const QByteArray& Needle, int Count = 1, int Ms = 5000)
    {
        return WaitUntil([&] { return received.count(Needle) >= Count; }, Ms);
    }

    void close()
    {
        if (conn) {
            conn->flush();
            conn->disconnectFromHost();
        }
    }

    QTcpServer server;
    QTcpSocket* conn = nullptr;
    QByteArray received;
    int connections = 0;
    bool peerSawClose = false;
};
