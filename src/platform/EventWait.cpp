/*
 * Runs the event loop until a condition holds or a single-shot timer marks the limit as passed.
 */
#include "platform/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

TEventWait::TEventWait(int LimitMs) : FLimitMs(LimitMs), FTimer(std::make_unique<QTimer>())
{
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { FExpired = true; });
    Restart();
}

TEventWait::~TEventWait() = default;

void TEventWait::Restart()
{
    FExpired = false;
    // A negative limit never starts the timer, so only the condition can end the wait.
    if (FLimitMs >= 0)
        FTimer->start(FLimitMs);
}

bool TEventWait::Until(const std::function<bool()>& Done)
{
    // The condition is tested before the limit, so one that already holds succeeds even after
    // expiry.
    while (!Done()) {
        if (FExpired)
            return false;
        // Blocks until at least one event arrives: a socket, a queued call or the limit's timer.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& Done, int LimitMs)
{
    TEventWait wait(LimitMs);
    return wait.Until(Done);
}
