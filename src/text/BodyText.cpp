#include "text/BodyText.h"

#include <array>
#include <string_view>

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

void TrimInPlace(std::string& s)
{
    std::size_t end = s.size();
    while (end > 0 && IsBlankOrControl(s[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && IsBlankOrControl(s[begin]))
        ++begin;
    s.erase(end);
    s.erase(0, begin);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view Text, std::string_view LowerPrefix)
{
    if (Text.size() < LowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < LowerPrefix.size(); ++i)
        if (LowerAscii(Text[i]) != LowerPrefix[i])
            return false;
    return true;
}

struct AccentCode {
    char Digit;  // third character of the code, after the pass's prefix
    char Letter; // Windows-1252 byte
};

// One accent pass: codes are replaced from the first occurrence of Prefix on; the first
// occurrence that is not one of the pass's codes ends the pass and is kept with all later ones.
// After each replacement only 255 bytes after the code survive.
template <std::size_t N>
void AccentPass(std::string& Line, std::string_view Prefix, const std::array<AccentCode, N>& Codes)
{
    std::size_t p = Line.find(Prefix);
    while (p != std::string::npos) {
        if (p + 2 >= Line.size())
            return;
        const char digit = Line[p + 2];
        const AccentCode* code = nullptr;
        for (const AccentCode& c : Codes)
            if (c.Digit == digit)
                code = &c;
        if (!code)
            return;
        if (Line.size() > p + 3 + 255)
            Line.erase(p + 3 + 255);
        Line.replace(p, 3, 1, code->Letter);
        // The letter put at p is never '=' nor a hex digit, so nothing before p+1 can start a
        // new occurrence.
        p = Line.find(Prefix, p + 1);
    }
}

struct Entity {
    std::string_view Name; // without its semicolon
    std::string_view Text;
};

constexpr std::array<Entity, 18> Entities{{
    {"&nbsp", " "},
    {"&eacute", "\xE9"},
    {"&egrave", "\xE8"},
    {"&ecirc", "\xEA"},
    {"&euml", "\xEB"},
    {"&agrave", "\xE0"},
    {"&acirc", "\xE2"},
    {"&auml", "\xE4"},
    {"&ugrave", "\xF9"},
    {"&ucirc", "\xFB"},
    {"&icirc", "\xEE"},
    {"&iuml", "\xEF"},
    {"&ocirc", "\xF4"},
    {"&ouml", "\xF6"},
    {"&lt", "<"},
    {"&gt", ">"},
    {"&copy", "(c)"},
    {"&quot", "\""},
}};

} // namespace

void Accents(std::string& Line)
{
    AccentPass(Line, "=E",
               std::array<AccentCode, 7>{{{'8', '\xE8'},
                                          {'9', '\xE9'},
                                          {'0', '\xE0'},
                                          {'7', '\xE7'},
                                          {'A', '\xEA'},
                                          {'2', '\xE2'},
                                          {'E', '\xEE'}}});
    AccentPass(Line, "=F", std::array<AccentCode, 2>{{{'B', '\xFB'}, {'4', '\xF4'}}});
    AccentPass(Line, "=C", std::array<AccentCode, 1>{{{'0', '\xC0'}}});

    // A deletion can join the bytes around it into a new "=20" that starts up to two bytes
    // before the gap, so look again from there.
    for (std::size_t p = Line.find("=20"); p != std::string::npos;
         p = Line.find("=20", p >= 2 ? p - 2 : 0))
        Line.erase(p, 3);

    for (std::size_t p = Line.find("=2E"); p != std::string::npos; p = Line.find("=2E", p + 1))
        Line.replace(p, 3, 1, '.');
}

void VireBalises(std::string& Line, bool& InText)
{
    if (StartsWithNoCase(Line, "from:") || StartsWithNoCase(Line, "to:")
        || StartsWithNoCase(Line, "subject:") || StartsWithNoCase(Line, "date:"))
        return;

    std::string text;
    text.reserve(Line.size());
    for (char c : Line) {
        if (c == '<')
            InText = false;
        if (InText)
            text += c;
        if (c == '>')
            InText = true;
    }
    Line.swap(text);

    // Entities are translated from the left up to the first "&" that starts none of them; that
    // one and every later one stay as they are. A replacement never yields "&", so the next "&"
    // always lies after the one just handled.
    std::size_t last = std::string::npos;
    for (;;) {
        const std::size_t p = Line.find('&', last == std::string::npos ? 0 : last);
        if (p == std::string::npos || p == last)
            break;
        last = p;
        for (const Entity& e : Entities)
            if (Line.compare(p, e.Name.size(), e.Name) == 0)
                Line.replace(p, e.Name.size() + 1, e.Text);
    }

    TrimInPlace(Line);
}

void CleanHtmlLines(std::vector<std::string>& Lines)
{
    bool inText = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        std::string& line = Lines[i];
        if (!line.empty()) {
            VireBalises(line, inText);
            if (line.empty())
                continue;
        }
        if (kept != i)
            Lines[kept] = std::move(line);
        ++kept;
    }
    Lines.resize(kept);
}
