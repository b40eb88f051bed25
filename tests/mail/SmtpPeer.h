#pragma once
// An SMTP server played by the test on 127.0.0.1, in the test's thread: it answers
// each command by its verb from a table, takes the text after DATA up to ".", and
// can split its replies in pieces, stay silent at a chosen step or close the
// connection in the middle of the text.
#include "platform/EventWait.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

// How long a test waits for the peer before it calls it a failure.
constexpr int PeerWaitMs = 5000;

// Lets the event loop run for Ms milliseconds.
inline void PumpFor(int Ms)
{
    TEventWait(Ms).Until([] { return false; });
}

class TSmtpPeer : public QObject {
public:
    TSmtpPeer()
    {
        Server.listen(QHostAddress::LocalHost, 0);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                ++Connections;
                Client = s;
                InText = false;
                Pending.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (s == Client)
                        ClientClosed = true;
                });
                ClientClosed = false;
                if (SilentAt != "GREETING")
                    Reply(Greeting);
            }
        });
    }

    std::string PortText() const { return std::to_string(Server.serverPort()); }

    // A reply may hold "|": the parts go out apart, with a pause between them.
    QByteArray Greeting = "220 peer ready\r\n";
    QMap<QByteArray, QList<QByteArray>> Replies{
        {"HELO", {"250 hello\r\n"}}, {"MAIL", {"250 sender ok\r\n"}}, {"RCPT", {"250 recipient ok\r\n"}},
        {"DATA", {"354 go on\r\n"}}, {".", {"250 queued\r\n"}},       {"QUIT", {"221 bye\r\n"}},
    };
    // The verb (or "GREETING", or "." for the end of the text) at which the peer says
    // nothing at all.
    QByteArray SilentAt;
    // Closes the connection once this many bytes of text have arrived (0: never).
    qint64 CloseAfterTextBytes = 0;

    QList<QByteArray> Commands; // command lines, every connection, in order
    QList<QByteArray> Text; // lines of the last text, as sent (dots doubled)
    qint64 TextBytes = 0;
    int Connections = 0;
    bool ClientClosed = false;
    QTcpSocket* Client = nullptr;
    QTcpServer Server;

    int Count(const QByteArray& Verb) const
    {
        int n = 0;
        for (const auto& c : Commands)
            n += c.startsWith(Verb) ? 1 : 0;
        return n;
    }
    bool WaitCommand(const QByteArray& Verb, int Times = 1, int LimitMs = PeerWaitMs)
    {
        return WaitUntil([&] { return Count(Verb) >= Times; }, LimitMs);
    }

private:
    void Reply(const QByteArray& Reply)
    {
        const QList<QByteArray> parts = Reply.split('|');
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                PumpFor(30);
            if (!Client)
                return;
            Client->write(parts[i]);
            Client->flush();
        }
    }

    void Answer(const QByteArray& Verb)
    {
        if (SilentAt == Verb)
            return;
        QList<QByteArray>& replies = Replies[Verb];
        if (replies.isEmpty())
            return Reply("500 unknown\r\n");
        const QByteArray reply = replies.size() > 1 ? replies.takeFirst() : replies.first();
        Reply(reply);
        if (Verb == "QUIT" && reply.startsWith("221") && Client)
            Client->disconnectFromHost();
    }

    void Read(QTcpSocket* From)
    {
        if (From != Client)
            return;
        Pending += From->readAll();
        for (qsizetype end = Pending.indexOf("\r\n"); end >= 0; end = Pending.indexOf("\r\n")) {
            const QByteArray line = Pending.left(end);
            Pending.remove(0, end + 2);
            if (InText) {
                if (line == ".") {
                    InText = false;
                    Answer(".");
                    continue;
                }
                Text.append(line);
                TextBytes += line.size() + 2;
                if (CloseAfterTextBytes > 0 && TextBytes >= CloseAfterTextBytes) {
                    Client->abort();
                    Client = nullptr;
                    ClientClosed = true;
                    return;
                }
                continue;
            }
            Commands.append(line);
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "DATA") {
                Text.clear();
                TextBytes = 0;
                const QList<QByteArray>& data = Replies["DATA"];
                InText = SilentAt != "DATA" && !data.isEmpty() && data.first().startsWith("354");
            }
            Answer(verb);
            if (!Client)
                return;
        }
    }

    QByteArray Pending;
    bool InText = false;
};
