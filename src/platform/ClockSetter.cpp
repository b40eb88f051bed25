/*
 * Checks a local date and time field by field, then passes it to the installed setter or, when
 * none is installed, to the system clock. The installed setter is one function shared by the whole
 * program. Validation comes first because mktime would silently turn 31 April into 1 May.
 */
#include "platform/ClockSetter.h"

#include <cerrno>
#include <ctime>

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month must already be 1..12, as it indexes the table. 2000 gives 29 days for February, 1900
    // gives 28.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool SystemSetter(const TLocalDateTime& when)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    local.tm_year = when.Year - 1900;
    local.tm_mon = when.Month - 1;
    local.tm_mday = when.Day;
    local.tm_hour = when.Hour;
    local.tm_min = when.Minute;
    local.tm_sec = when.Second;
    local.tm_isdst = -1; // let the time zone decide whether summer time applies
    errno = 0;
    const std::time_t seconds = std::mktime(&local);
    // -1 is also a real time, one second before the epoch, so errno tells a failure apart.
    if (seconds == static_cast<std::time_t>(-1) && errno != 0)
        return false;
    timespec ts{};
    ts.tv_sec = seconds;
    ts.tv_nsec = static_cast<long>(when.Millisecond) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

TClockSetter& CurrentSetter()
{
    static TClockSetter setter;
    return setter;
}

} // namespace

bool IsValidLocalDateTime(const TLocalDateTime& w)
{
    if (w.Year < 1 || w.Year > 9999 || w.Month < 1 || w.Month > 12)
        return false;
    if (w.Day < 1 || w.Day > DaysInMonth(w.Year, w.Month))
        return false;
    return w.Hour >= 0 && w.Hour <= 23 && w.Minute >= 0 && w.Minute <= 59 && w.Second >= 0 && w.Second <= 59 &&
           w.Millisecond >= 0 && w.Millisecond <= 999;
}

bool SetLocalDateTime(const TLocalDateTime& When)
{
    if (!IsValidLocalDateTime(When))
        return false;
    const TClockSetter& setter = CurrentSetter();
    return setter ? setter(When) : SystemSetter(When);
}

void SetClockSetter(TClockSetter Setter) { CurrentSetter() = std::move(Setter); }
