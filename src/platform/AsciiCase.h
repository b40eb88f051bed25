#pragma once
// Case helpers that touch only the letters A to Z, whatever the locale.
#include <string>
#include <string_view>

inline char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string AsciiUpper(std::string_view Text);
std::string AsciiLower(std::string_view Text);
bool AsciiEqualsNoCase(std::string_view A, std::string_view B);
bool AsciiStartsWithNoCase(std::string_view Text, std::string_view Prefix);
// Position of Needle in Text ignoring A-Z case, from From on; npos when absent.
std::size_t AsciiFindNoCase(std::string_view Text, std::string_view Needle, std::size_t From = 0);
