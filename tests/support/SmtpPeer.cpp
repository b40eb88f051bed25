/*
 * Plays the server's half of an SMTP session, one line at a time. OnLine records a command and
 * Answer looks up its reply by verb, while FInText decides whether a line is a command or part of
 * the text. Commands grows over all connections, but FInText starts afresh with each.
 */
#include "SmtpPeer.h"

int TSmtpPeer::Count(const QByteArray& Verb) const
{
    int n = 0;
    for (const auto& c : Commands)
        n += c.startsWith(Verb) ? 1 : 0;
    return n;
}

void TSmtpPeer::OnConnection()
{
    FInText = false;
    if (SilentAt != "GREETING")
        Reply(Greeting);
}

void TSmtpPeer::Reply(const QByteArray& Reply)
{
    // No pause after the last part: the answer runs within the socket's readyRead,
    // and Qt emits no second one meanwhile, so the client's next command would wait.
    const QList<QByteArray> parts = Reply.split('|');
    WritePieces(parts.first(parts.size() - 1));
    Write(parts.last());
}

void TSmtpPeer::Answer(const QByteArray& Verb)
{
    if (SilentAt == Verb)
        return;
    QList<QByteArray>& replies = Replies[Verb];
    if (replies.isEmpty())
        return Reply("500 unknown\r\n");
    // The last reply stays in the table: with a 450 and then a 250 queued, the first command gets
    // 450 and all later ones 250.
    const QByteArray reply = replies.size() > 1 ? replies.takeFirst() : replies.first();
    Reply(reply);
    if (Verb == "QUIT" && reply.startsWith("221"))
        CloseNow();
}

void TSmtpPeer::OnLine(const QByteArray& Line)
{
    if (FInText) {
        if (Line == ".") {
            FInText = false;
            Answer(".");
            return;
        }
        Text.append(Line);
        // The two extra bytes are the line's CR LF: "abc" counts as 5.
        TextBytes += Line.size() + 2;
        if (CloseAfterTextBytes > 0 && TextBytes >= CloseAfterTextBytes)
            Abort();
        return;
    }
    Commands.append(Line);
    const QByteArray verb = Line.left(4).toUpper();
    if (verb == "DATA") {
        Text.clear();
        TextBytes = 0;
        // Looked at before Answer may take it off the list: only a 354 opens the text, and after
        // any other reply the next line is a command again.
        const QList<QByteArray>& data = Replies["DATA"];
        FInText = SilentAt != "DATA" && !data.isEmpty() && data.first().startsWith("354");
    }
    Answer(verb);
}
