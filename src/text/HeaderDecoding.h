#pragma once
// Small stateless helpers for stored header lines (Windows-1252 bytes).
#include <string>
#include <string_view>

// Trims blanks and control characters, drops one leading and one trailing double quote,
// then decodes the encoded words of what remains (DecodeEncodedWords). With
// AccentsOutsideWords the text outside the words also goes through Accents, as the
// displayed cells want it.
std::string DecodeHeaderValue(std::string_view Value, bool AccentsOutsideWords = false);

// Every RFC 2047 encoded word of Text ("=?charset?B?...?=" or "=?charset?Q?...?=", in
// any charset known here) replaced by its text in the code page; the blanks between two
// adjacent words go, a malformed word stays as it is, control characters a word
// produces become blanks. Text outside the words that is valid UTF-8 is converted from
// it, and with AccentsOutsideWords goes through Accents as well.
std::string DecodeEncodedWords(std::string_view Text, bool AccentsOutsideWords = false);

// True for a folded continuation of the header line before it: it begins with a blank
// or a TAB and holds more than blanks.
bool IsContinuationLine(std::string_view Line);

// True when the line looks like a header field other than From, To, Date and Subject:
// a colon comes before the first blank.
bool IsOtherHeaderLine(std::string_view Line);

// Lower-case ASCII letters and digits of Text, in order; everything else is dropped.
std::string KeepLettersAndDigits(std::string_view Text);
