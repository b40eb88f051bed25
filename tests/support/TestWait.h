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
