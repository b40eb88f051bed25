/*
 * Turns Qt's offset east of UTC, in seconds, into minutes west of it.
 */
#include "platform/TimeZone.h"

#include <QTimeZone>

bool LocalTimeZoneBiasAt(const QDateTime& When, int& Bias)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid()) {
        Bias = 0;
        return false;
    }
    // UTC+2 is 7200 seconds, so Bias is -120.
    Bias = -zone.offsetFromUtc(When) / 60;
    return true;
}

bool LocalTimeZoneBias(int& Bias) { return LocalTimeZoneBiasAt(QDateTime::currentDateTime(), Bias); }
