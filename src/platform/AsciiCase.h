#pragma once
// Case helpers that touch only the letters A to Z, whatever the locale.
// Header-only, so the Qt-free parts of the program can use them too.
#include <string>
#include <string_view>

constexpr char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The value of a hexadecimal digit, either case; -1 for any other character.
constexpr int AsciiHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline std::string AsciiUpper(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        c = AsciiUpperChar(c);
    return out;
}

inline std::string AsciiLower(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        c = AsciiLowerChar(c);
    return out;
}

constexpr bool AsciiEqualsNoCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiUpperChar(A[i]) != AsciiUpperChar(B[i]))
            return false;
    return true;
}

constexpr bool AsciiStartsWithNoCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && AsciiEqualsNoCase(Text.substr(0, Prefix.size()), Prefix);
}

// Position of Needle in Text ignoring A-Z case, from From on; npos when absent.
constexpr std::size_t AsciiFindNoCase(std::string_view Text, std::string_view Needle, std::size_t From = 0)
{
    if (Needle.empty())
        return From <= Text.size() ? From : std::string_view::npos;
    if (Needle.size() > Text.size())
        return std::string_view::npos;
    const char first = AsciiUpperChar(Needle[0]);
    for (std::size_t i = From; i + Needle.size() <= Text.size(); ++i) {
        if (AsciiUpperChar(Text[i]) == first && AsciiEqualsNoCase(Text.substr(i, Needle.size()), Needle))
            return i;
    }
    return std::string_view::npos;
}
