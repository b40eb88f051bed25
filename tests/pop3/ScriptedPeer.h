#pragma once
// A POP3 server played from a script on 127.0.0.1, byte for byte: it sends what
// the test says (whole, or in pieces with a pause between them), waits for the
// client's command lines and records them, and closes when told.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

class TScriptedPeer : public QObject {
    Q_OBJECT
public:
    TScriptedPeer();
    quint16 Port() const { return Server.serverPort(); }

    // Steps, run in order for each accepted connection.
    TScriptedPeer& Send(const QByteArray& Bytes, int PieceSize = 0);
    TScriptedPeer& SendLine(const QByteArray& Line) { return Send(Line + "\r\n"); }
    TScriptedPeer& Expect(int Lines = 1);
    TScriptedPeer& Close();
    // Lets the test decide when the script goes on (Resume).
    TScriptedPeer& Hold();
    void Resume();

    QList<QByteArray> Received;   // command lines from the client, without CR LF
    int Connections = 0;
    bool Finished = false;        // the script has run to its end
    bool PeerClosed = false;      // the client ended the connection

private:
    struct TStep {
        enum Kind { SendBytes, ExpectLine, CloseNow, HoldHere } Kind;
        QByteArray Data;
        int Piece = 0;
    };
    void Accept();
    void Run();
    void ReadLines();

    QTcpServer Server;
    QTcpSocket* Client = nullptr;
    QList<TStep> Steps;
    int Current = 0;
    int Offset = 0;               // bytes of the current send step already written
    int Waiting = 0;              // lines received and not yet taken by an Expect step
    bool Held = false;
    bool Pausing = false;         // between two pieces of a send
    QByteArray Pending;
};
