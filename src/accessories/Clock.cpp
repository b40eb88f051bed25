/*
 * Edits and reads clock labels as fixed-width text, where a field is known by its character
 * position. SpinClockField looks its field up in Places, reads the digits, steps the number and
 * writes it back at the same width, so the other positions stay valid. ReadClockLabels uses the
 * same positions to rebuild a date and time, which ApplyClockLabels hands to the system clock.
 */
#include "accessories/Clock.h"

#include <algorithm>
#include <cstdio>

namespace {

// Where an editable field stands in its label, and the inclusive limits of its value.
struct TFieldPlace {
    bool InDate; // Label2 rather than Label1
    std::size_t Start; // 0-based
    std::size_t Length;
    int Min;
    int Max;
};

// Indexed by TClockField, so the rows must keep the enum's order. Seconds have no row and cannot
// be stepped.
const TFieldPlace Places[] = {
    {false, 0, 2, 0, 23}, // hours
    {false, 3, 2, 0, 59}, // minutes
    {true, 0, 2, 1, 31}, // day
    {true, 3, 2, 1, 12}, // month
    {true, 6, 4, 1900, 2099}, // year
};

bool ReadNumber(const std::string& label, std::size_t start, std::size_t length, int& value)
{
    // Checks the length before indexing; a short label, blank or sign makes the read fail with
    // value unchanged.
    if (label.size() < start + length)
        return false;
    int v = 0;
    for (std::size_t i = start; i < start + length; ++i) {
        const char c = label[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

std::string Padded(int value, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

} // namespace

std::string FormatClockTime(int Hour, int Minute, int Second)
{
    return Padded(Hour, 2) + ":" + Padded(Minute, 2) + ":" + Padded(Second, 2);
}

std::string FormatClockDate(int Day, int Month, int Year)
{
    return Padded(Day, 2) + "/" + Padded(Month, 2) + "/" + Padded(Year, 4);
}

void SpinClockField(std::string& Label1, std::string& Label2, TClockField Field, int Delta)
{
    if (Field == TClockField::None)
        return;
    const TFieldPlace& place = Places[static_cast<int>(Field)];
    std::string& label = place.InDate ? Label2 : Label1;
    int value = 0;
    if (!ReadNumber(label, place.Start, place.Length, value))
        return;
    // A year label of «0002» counts as 1902, so one step up gives 1903.
    if (Field == TClockField::Year && value < 100)
        value += 1900;
    // Values stop at the limits: hour 23 plus one stays 23. The day limit is 31 whatever the
    // month, so a label can show 31/02.
    value = std::clamp(value + Delta, place.Min, place.Max);
    label.replace(place.Start, place.Length, Padded(value, static_cast<int>(place.Length)));
}

bool ReadClockLabels(const std::string& Label1, const std::string& Label2, TLocalDateTime& When)
{
    // Filled apart from When, which therefore stays untouched if a later field cannot be read.
    TLocalDateTime w;
    if (!ReadNumber(Label2, 6, 4, w.Year) || !ReadNumber(Label2, 3, 2, w.Month) || !ReadNumber(Label2, 0, 2, w.Day) ||
        !ReadNumber(Label1, 0, 2, w.Hour) || !ReadNumber(Label1, 3, 2, w.Minute) || !ReadNumber(Label1, 6, 2, w.Second))
        return false;
    w.Millisecond = 0;
    When = w;
    return true;
}

void ApplyClockLabels(const std::string& Label1, const std::string& Label2)
{
    TLocalDateTime when;
    if (ReadClockLabels(Label1, Label2, when))
        SetLocalDateTime(when); // a refusal is silent
}
