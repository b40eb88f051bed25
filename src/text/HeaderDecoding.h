#pragma once
// Small stateless helpers for stored header lines (Windows-1252 bytes).
#include <string>
#include <string_view>

// Trims blanks and control characters, drops one leading and one trailing double quote, and
// removes the introducer of an "=?iso...?Q?" encoded word at the very start. The "=XX" codes and
// the closing "?=" are left in place; Accents translates the codes for display.
std::string DecodeHeaderValue(std::string_view Value);

// True when the line looks like a header field other than From, To, Date and Subject:
// a colon comes before the first blank.
bool IsOtherHeaderLine(std::string_view Line);

// Lower-case ASCII letters and digits of Text, in order; everything else is dropped.
std::string KeepLettersAndDigits(std::string_view Text);
