#pragma once
// Windows-1252 text <-> Qt strings, used only at the widget and file-system boundary.
#include <QString>
#include <string>
#include <string_view>

// Unicode of the code page's bytes 0x80..0x9F; the five codes Windows leaves undefined
// map to the C1 control of the same value, so that every byte survives a round trip.
inline constexpr char16_t CodePageHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code page's byte for a Unicode character; '?' when it has none.
constexpr char CodePageChar(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (CodePageHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

QString ToQt(std::string_view Text);
// Characters outside Windows-1252 become '?'.
std::string FromQt(const QString& Text);

// A French text written in a (UTF-8) source file, as the program's Windows-1252 text.
inline std::string Ansi(const char* Utf8) { return FromQt(QString::fromUtf8(Utf8)); }
