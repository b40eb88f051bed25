#include "mail/SessionWait.h"

#include "platform/EventWait.h"

void TSessionWait::Shown(const std::string& Line)
{
    LastReply = Line;
    FQuietSince = std::chrono::steady_clock::now();
}

void TSessionWait::RequestDone(std::uint16_t Error)
{
    LastReply = RequestDoneReply;
    SessionState = Error;
    FRequestEnded = true;
}

void TSessionWait::Finish()
{
    SessionState = SessionFinished;
    FRequestEnded = true;
}

void TSessionWait::Cancel()
{
    SessionState = SessionCancelled;
    FCancelled = true;
}

void TSessionWait::Reset()
{
    FCancelled = false;
    Begin();
}

void TSessionWait::Begin()
{
    LastReply.clear();
    SessionState = SessionWaiting;
    FRequestEnded = false;
}

TWaitEnd TSessionWait::Delay(int LimitMs)
{
    using namespace std::chrono;
    const milliseconds limit(LimitMs < 0 ? WaitLimit : LimitMs);
    FQuietSince = steady_clock::now();
    for (;;) {
        // The timer is armed for what is left of the limit since the last line; when
        // it fires after lines were shown, it is armed again for the rest.
        const auto quiet = duration_cast<milliseconds>(steady_clock::now() - FQuietSince);
        if (!FRequestEnded && !FCancelled && quiet >= limit)
            return TWaitEnd::Silence;
        TEventWait wait(int((limit - quiet).count()));
        if (wait.Until([&] { return FRequestEnded || FCancelled; }))
            break;
    }
    if (FCancelled)
        return TWaitEnd::Cancelled;
    return SessionState == SessionFinished ? TWaitEnd::Finished : TWaitEnd::Done;
}
