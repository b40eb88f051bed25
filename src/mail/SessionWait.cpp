#include "mail/SessionWait.h"

#include "platform/EventWait.h"

void TSessionWait::Shown(const std::string& Line)
{
    LastReply = Line;
    ++FActivity;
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
    FActivity = 0;
}

TWaitEnd TSessionWait::Delay(int LimitMs)
{
    TEventWait wait(LimitMs < 0 ? WaitLimit : LimitMs);
    unsigned seen = FActivity;
    for (;;) {
        const bool ended = wait.Until([&] { return FRequestEnded || FCancelled || FActivity != seen; });
        if (FCancelled)
            return TWaitEnd::Cancelled;
        if (FRequestEnded)
            return SessionState == SessionFinished ? TWaitEnd::Finished : TWaitEnd::Done;
        if (!ended)
            return TWaitEnd::Silence;
        seen = FActivity;
        wait.Restart();
    }
}
