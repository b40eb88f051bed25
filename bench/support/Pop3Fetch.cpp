/*
 * Retrieves a whole mailbox as a chain of callbacks and makes the messages to fill one. FetchAll
 * opens the session and enters an event loop; each finished request then starts the next, from the
 * message count through the retrievals to the quit, whose end leaves the loop. An error before the
 * quit leaves it at once.
 */
#include "Pop3Fetch.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

TFetchResult FetchAll(const std::string& Host, quint16 Port, const std::string& User, const std::string& Password,
                      TPop3Security Security)
{
    TFetchResult Result;
    TPop3Cli Cli;
    QEventLoop Loop;
    int Count = 0;
    int Next = 0;
    bool Failed = false;
    Cli.SetHost(Host);
    Cli.SetPort(std::to_string(Port));
    Cli.SetSecurity(Security);
    Cli.SetUserName(User);
    Cli.SetPassWord(Password);
    // The two added bytes stand for the line end: a line of 76 characters counts 78.
    Cli.OnMessageLine = [&](TCustomPop3Cli* S) { Result.Bytes += qint64(S->LastResponse().size()) + 2; };
    Cli.OnRequestDone = [&](TCustomPop3Cli* S, TPop3Request Rq, std::uint16_t Error) {
        // A failed quit does not spoil the result, since the messages have arrived by then.
        if (Error != 0 && Rq != pop3Quit) {
            std::fprintf(stderr, "request %d failed: %d %s\n", int(Rq), int(Error), S->ErrorMessage().c_str());
            Failed = true;
            Loop.quit();
            return;
        }
        switch (Rq) {
        case pop3Open: S->Stat(); break;
        case pop3Stat: Count = S->MsgCount(); [[fallthrough]];
        case pop3Retr:
            if (Rq == pop3Retr)
                ++Result.Messages;
            // With Count 2, Next goes 1, 2, 3 and the third step quits. An empty mailbox quits
            // right after the count.
            if (++Next <= Count) {
                S->SetMsgNum(Next);
                S->SetRetrAhead(Next < Count ? Next + 1 : 0);
                S->Retr();
            } else {
                S->Quit();
            }
            break;
        default: Loop.quit(); break;
        }
    };
    QElapsedTimer Clock;
    Clock.start();
    Cli.Open();
    Loop.exec();
    Result.Seconds = Clock.nsecsElapsed() / 1e9;
    Result.Ok = !Failed && Result.Messages == Count;
    return Result;
}

QByteArray BenchMessage(int Number, int Size)
{
    QByteArray Text = "From: bench@example.org\r\nTo: user@example.org\r\nSubject: message " +
                      QByteArray::number(Number) + "\r\n\r\n";
    for (int Line = 0; Text.size() < Size; ++Line)
        Text += QByteArray::number(Line).rightJustified(8, '0') + ' ' +
                QByteArray(67, char('a' + (Number + Line) % 26)) + "\r\n";
    return Text;
}
