#pragma once
// Setting the computer's local date and time. The real setter goes through the
// system clock, which needs rights a normal user lacks; tests install their own
// setter so that the real clock is never touched.
#include <functional>

struct TLocalDateTime {
    int Year = 0;
    int Month = 0; // 1..12
    int Day = 0; // 1..31
    int Hour = 0; // 0..23
    int Minute = 0; // 0..59
    int Second = 0; // 0..59
    int Millisecond = 0;

    bool operator==(const TLocalDateTime&) const = default;
};

// Receives a valid date and time; returns false when the system refuses it.
using TClockSetter = std::function<bool(const TLocalDateTime&)>;

// True for a date and time that exists on the calendar (day within its month,
// leap years counted) with every field in range.
bool IsValidLocalDateTime(const TLocalDateTime& When);

// Makes When the local date and time. An impossible date is refused without
// reaching the setter. Returns false when nothing changed.
bool SetLocalDateTime(const TLocalDateTime& When);

// Installs another setter (tests); an empty one puts the system setter back.
void SetClockSetter(TClockSetter Setter);
