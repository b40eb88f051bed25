#pragma once
// Trimming as the whole program does it: blanks and control characters (bytes up to
// 32, compared unsigned so accented Windows-1252 letters stay) go at both ends.
// Header-only, so the Qt-free parts of the program can use it too.
#include <string>
#include <string_view>

inline std::string_view TrimView(std::string_view Text)
{
    std::size_t begin = 0;
    std::size_t end = Text.size();
    while (begin < end && static_cast<unsigned char>(Text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= ' ')
        --end;
    return Text.substr(begin, end - begin);
}

inline std::string Trim(std::string_view Text) { return std::string(TrimView(Text)); }
