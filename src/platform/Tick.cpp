/*
 * Milliseconds since the first call, which starts the clock; the cast wraps after about 49.7 days.
 */
#include "platform/Tick.h"

#include <QElapsedTimer>

std::uint32_t GetTickCount()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<std::uint32_t>(timer.elapsed());
}
