#pragma once
// An SMTP server played by the test on the scripted peer's connection: it answers
// each command by its verb from a table, takes the text after DATA up to ".", and
// can split its replies in pieces, stay silent at a chosen step or close the
// connection in the middle of the text.
#include "ScriptedPeer.h"
#include "TestWait.h"

#include <QByteArray>
#include <QList>
#include <QMap>

class TSmtpPeer : public TScriptedPeer {
public:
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

    // How many commands, every connection, began with Verb.
    int Count(const QByteArray& Verb) const;

protected:
    void OnConnection() override;
    void OnLine(const QByteArray& Line) override;

private:
    void Reply(const QByteArray& Reply);
    void Answer(const QByteArray& Verb);

    bool FInText = false;
};
