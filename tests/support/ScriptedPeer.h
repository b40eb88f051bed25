#pragma once
// A server played byte for byte by the test on 127.0.0.1, in the test's thread:
// the client and the peer both run from the same event loop.
//
// Two ways to drive it, mixed freely:
// - a script, run in order for each accepted connection: send bytes (whole, or in
//   pieces with a pause between them so that each arrives on its own), wait for
//   the client's command lines, hold until the test resumes, close;
// - at once, from the test: Write, WritePieces, CloseNow, and waits on what the
//   client has sent;
// - a responder: a class built on this one answers each line as it arrives
//   (OnConnection, OnLine), as a table-driven server does.
// With UseTls, every later connection is TLS from the connect; the script's bytes
// are then the clear text inside the session.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

class TScriptedPeer : public QObject {
public:
    TScriptedPeer();
    quint16 Port() const { return FServer.serverPort(); }
    std::string PortText() const { return std::to_string(Port()); }

    // TLS from the connect, with a certificate and its EC key (PEM files); false when
    // they cannot be read.
    bool UseTls(const QString& CertPath, const QString& KeyPath);

    // Script steps.
    TScriptedPeer& Send(const QByteArray& Bytes, int PieceSize = 0);
    TScriptedPeer& SendLine(const QByteArray& Line) { return Send(Line + "\r\n"); }
    TScriptedPeer& Expect(int Lines = 1);
    TScriptedPeer& Close();
    TScriptedPeer& Hold();
    void Resume();

    // At once, on the current connection.
    void Write(const QByteArray& Bytes);
    void WritePieces(const QList<QByteArray>& Pieces, int GapMs = 30);
    void CloseNow();
    // Drops the current connection at once; nothing more of it is read.
    void Abort();
    void StopListening() { FServer.close(); }
    bool HasConnection() const;
    QTcpSocket* Connection() const { return FClient; }

    // Waits until the client has sent Count occurrences of Needle on the current
    // connection, or until the peer has accepted Count connections in all.
    bool WaitReceived(const QByteArray& Needle, int Count = 1, int LimitMs = 5000);
    bool WaitConnections(int Count, int LimitMs = 5000);

    QList<QByteArray> Received; // command lines from the client, without CR LF, every connection
    QByteArray Bytes; // everything the client sent on the current connection
    int Connections = 0;
    bool Finished = false; // the script has run to its end
    bool PeerClosed = false; // the client ended the current connection

protected:
    // For a responder: a new connection, before the script runs; a command line
    // from the client, after it is recorded in Received.
    virtual void OnConnection() {}
    virtual void OnLine(const QByteArray& Line) { (void)Line; }

private:
    struct TStep {
        enum TKind { SendBytes, ExpectLine, CloseNow, HoldHere } Kind;
        QByteArray Data;
        int Piece = 0;
    };
    void Accept();
    void Run();
    void ReadLines(QTcpSocket* From);

    // Hands out TLS sockets once UseTls was called.
    class TServer : public QTcpServer {
    public:
        QSslConfiguration Tls;
        bool Secured = false;

    protected:
        void incomingConnection(qintptr Descriptor) override;
    };
    TServer FServer;
    QTcpSocket* FClient = nullptr;
    QList<TStep> FSteps;
    int FCurrent = 0;
    int FOffset = 0; // bytes of the current send step already written
    int FWaiting = 0; // lines received and not yet taken by an Expect step
    bool FHeld = false;
    bool FPausing = false; // between two pieces of a send
    QByteArray FPending;
};

// A POP3 server's greeting and its acceptance of USER and PASS.
inline TScriptedPeer& Pop3Login(TScriptedPeer& Peer)
{
    return Peer.SendLine("+OK POP3 ready <1896.697170952@example.org>")
        .Expect()
        .SendLine("+OK")
        .Expect()
        .SendLine("+OK logged in");
}
