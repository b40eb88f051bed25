#pragma once
// Local time-zone information, as the mail date text needs it.
#include <QDateTime>

// Bias of the local zone in minutes, positive west of UTC (UTC = local + bias),
// daylight saving included when it is in effect at When. False (Bias 0) when the
// system reports no zone information.
bool LocalTimeZoneBiasAt(const QDateTime& When, int& Bias);
// The same for the present moment.
bool LocalTimeZoneBias(int& Bias);
