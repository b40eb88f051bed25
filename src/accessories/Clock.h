#pragma once
// The clock's labels, "HH:MM:SS" and "DD/MM/YYYY", edited at fixed character
// positions whatever the system's own formats, and applied to the system clock.
#include "platform/ClockSetter.h"

#include <string>

std::string FormatClockTime(int Hour, int Minute, int Second);
std::string FormatClockDate(int Day, int Month, int Year);

// The choices of the radio group, in their order; None when nothing is selected.
enum class TClockField { None = -1, Hours, Minutes, Day, Month, Year };

// One arrow step (Delta +1 or -1) on a field of the labels: the value is held
// within the field's range, without wrapping, and written back with leading zeros.
void SpinClockField(std::string& Label1, std::string& Label2, TClockField Field, int Delta);

// Reads the date and time the labels show, milliseconds 0. False when a field is
// not a number.
bool ReadClockLabels(const std::string& Label1, const std::string& Label2, TLocalDateTime& When);

// Makes the labels' date and time the computer's. An impossible date or a refusal
// by the system changes nothing and shows nothing.
void ApplyClockLabels(const std::string& Label1, const std::string& Label2);
