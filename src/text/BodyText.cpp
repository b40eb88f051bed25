#include "text/BodyText.h"

#include "platform/AsciiCase.h"
#include "platform/Trim.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct AccentCode {
    char Digit; // third character of the code, after the pass's prefix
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
    AccentPass(
        Line, "=E",
        std::array<AccentCode, 7>{
            {{'8', '\xE8'}, {'9', '\xE9'}, {'0', '\xE0'}, {'7', '\xE7'}, {'A', '\xEA'}, {'2', '\xE2'}, {'E', '\xEE'}}});
    AccentPass(Line, "=F", std::array<AccentCode, 2>{{{'B', '\xFB'}, {'4', '\xF4'}}});
    AccentPass(Line, "=C", std::array<AccentCode, 1>{{{'0', '\xC0'}}});

    // Deleting every "=20" again and again from the start ends in the one text that holds none
    // (the code cannot overlap itself), so one pass with a stack gives the same result in linear
    // time: a deletion can only join a new code at the end of what is already kept.
    if (Line.find("=20") != std::string::npos) {
        std::string kept;
        kept.reserve(Line.size());
        for (char c : Line) {
            kept += c;
            if (c == '0' && kept.size() >= 3 && kept.compare(kept.size() - 3, 3, "=20") == 0)
                kept.resize(kept.size() - 3);
        }
        Line.swap(kept);
    }

    // A "." never helps form another "=2E", so a single left-to-right pass does.
    if (std::size_t p = Line.find("=2E"); p != std::string::npos) {
        std::string text(Line, 0, p);
        text.reserve(Line.size());
        while (p < Line.size()) {
            if (Line.compare(p, 3, "=2E") == 0) {
                text += '.';
                p += 3;
            } else {
                text += Line[p++];
            }
        }
        Line.swap(text);
    }
}

void VireBalises(std::string& Line, bool& InText)
{
    if (AsciiStartsWithNoCase(Line, "from:") || AsciiStartsWithNoCase(Line, "to:") ||
        AsciiStartsWithNoCase(Line, "subject:") || AsciiStartsWithNoCase(Line, "date:"))
        return;

    // "<" starts a tag and ">" ends it; neither is kept. A ">" met outside a tag is plain text,
    // and a tag left open goes on into the caller's next line through InText.
    std::string text;
    text.reserve(Line.size());
    for (std::size_t i = 0; i < Line.size();) {
        if (InText) {
            const std::size_t open = Line.find('<', i);
            text.append(Line, i, open == std::string::npos ? std::string::npos : open - i);
            if (open == std::string::npos)
                break;
            InText = false;
            i = open + 1;
        } else {
            const std::size_t close = Line.find('>', i);
            if (close == std::string::npos)
                break;
            InText = true;
            i = close + 1;
        }
    }
    Line.swap(text);

    // Entities are translated from the left up to the first "&" that starts none of them; that
    // one and every later one stay as they are. A replacement never yields "&", so the text is
    // rebuilt in one pass. The byte after a name goes with it, whatever it is.
    if (std::size_t p = Line.find('&'); p != std::string::npos) {
        std::string text(Line, 0, p);
        text.reserve(Line.size());
        while (p != std::string::npos) {
            const Entity* match = nullptr;
            for (const Entity& e : Entities)
                if (Line.compare(p, e.Name.size(), e.Name) == 0) {
                    match = &e;
                    break;
                }
            if (!match) {
                text.append(Line, p);
                break;
            }
            text += match->Text;
            const std::size_t next = std::min(Line.size(), p + match->Name.size() + 1);
            p = Line.find('&', next);
            text.append(Line, next, p == std::string::npos ? std::string::npos : p - next);
        }
        Line.swap(text);
    }

    Line = Trim(Line);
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
