#pragma once
// The tests wait with the program's own wait: the loop sleeps between events.
#include "platform/EventWait.h"

// How long a test waits for a peer on loopback before it calls it a failure.
constexpr int PeerLimitMs = 5000;

// Lets the event loop run for Ms milliseconds.
inline void Pump(int Ms)
{
    TEventWait(Ms).Until([] { return false; });
}

// Qt Test's QTRY_ checks look again every 50 ms; these wait with the program's own
// wait instead, for what the program's events change (a file another process writes,
// with no event here to tell, is still looked at with QTRY_). The check itself is the
// plain one, made once the wait ends.
#define WAIT_VERIFY_WITHIN(Condition, Ms)                                                                              \
    do {                                                                                                               \
        WaitUntil([&] { return bool(Condition); }, Ms);                                                                \
        QVERIFY(Condition);                                                                                            \
    } while (false)
#define WAIT_VERIFY(Condition) WAIT_VERIFY_WITHIN(Condition, PeerLimitMs)
#define WAIT_COMPARE_WITHIN(Actual, Expected, Ms)                                                                      \
    do {                                                                                                               \
        WaitUntil([&] { return (Actual) == (Expected); }, Ms);                                                         \
        QCOMPARE(Actual, Expected);                                                                                    \
    } while (false)
#define WAIT_COMPARE(Actual, Expected) WAIT_COMPARE_WITHIN(Actual, Expected, PeerLimitMs)
