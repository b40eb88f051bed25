/*
 * Does month arithmetic on plain numbers: MoveMonths shifts the month and uses DaysInMonth to keep
 * the day valid, and CalendarHeading makes the title text.
 */
#include "accessories/Calendar.h"

#include <cstdio>

int DaysInMonth(int Year, int Month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    // Month must be 1 to 12, as it indexes the table directly.
    return Month == 2 && leap ? 29 : days[Month - 1];
}

TCalendarDate MoveMonths(const TCalendarDate& Date, int Months)
{
    // Counts months from year 0: January 2002 is 24024, and one month back, 24023, gives year 2001
    // and month 12.
    int index = Date.Year * 12 + (Date.Month - 1) + Months;
    TCalendarDate moved;
    // Division truncates toward zero, so a negative index is shifted by 11 to round down: -1 gives
    // year -1, month 12.
    moved.Year = index >= 0 ? index / 12 : (index - 11) / 12;
    moved.Month = index - moved.Year * 12 + 1;
    const int last = DaysInMonth(moved.Year, moved.Month);
    moved.Day = Date.Day > last ? last : Date.Day;
    return moved;
}

std::string CalendarHeading(int Year, int Month)
{
    static const char* const names[] = {
        "janvier",
        "f\xE9vrier",
        "mars",
        "avril",
        "mai",
        "juin",
        "juillet",
        "ao\xFBt",
        "septembre",
        "octobre",
        "novembre",
        "d\xE9"
        "cembre",
    };
    char year[16];
    std::snprintf(year, sizeof year, "%04d", Year);
    return std::string(names[Month - 1]) + "  " + year;
}
