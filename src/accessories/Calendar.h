#pragma once
// The calendar's month moves and its heading.
#include <string>

struct TCalendarDate {
    int Year = 0;
    int Month = 0; // 1..12
    int Day = 0;

    bool operator==(const TCalendarDate&) const = default;
};

int DaysInMonth(int Year, int Month);

// Moves Months months forward (or back when negative); the day stays, or becomes
// the last day of the new month when that month is shorter.
TCalendarDate MoveMonths(const TCalendarDate& Date, int Months);

// The month's full French name, two blanks and the four-digit year, for example
// «janvier  2002» (Windows-1252).
std::string CalendarHeading(int Year, int Month);
