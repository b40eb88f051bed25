/*
 * Turns "=XX" codes into Windows-1252 letters (Accents), and strips tags, replaces entities and
 * trims a line (VireBalises), both in place. InText carries the tag state from one line to the
 * next, so the lines of a text must be passed in order with the same variable.
 */
#pragma once
// Slow, word-for-word versions of Accents and VireBalises: every search starts again at the
// beginning of the line and every cut builds a new string. The real functions search from the
// last change on; the two must always agree.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace literal {

inline void Accents(std::string& Line)
{
    using Codes = std::vector<std::pair<std::string_view, char>>;
    const std::pair<std::string_view, Codes> passes[] = {
        {"=E",
         {{"=E8", '\xE8'},
          {"=E9", '\xE9'},
          {"=E0", '\xE0'},
          {"=E7", '\xE7'},
          {"=EA", '\xEA'},
          {"=E2", '\xE2'},
          {"=EE", '\xEE'}}},
        {"=F", {{"=FB", '\xFB'}, {"=F4", '\xF4'}}},
        {"=C", {{"=C0", '\xC0'}}},
    };
    for (const auto& [prefix, codes] : passes) {
        for (;;) {
            const std::size_t p = Line.find(prefix);
            if (p == std::string::npos)
                break;
            const std::string three = Line.substr(p, 3);
            char letter = 0;
            for (const auto& [code, c] : codes)
                if (three == code)
                    letter = c;
            // An unknown code ends the whole pass, not just this match: in "=EB =E9" the first
            // code is not in the table, so the second stays too.
            if (!letter)
                break;
            // At most 255 characters after the code are kept: a 300-character line that starts
            // with "=E9" comes out 256 long.
            Line = Line.substr(0, p) + letter + Line.substr(p + 3, 255);
        }
    }
    // The code is removed, not turned into a blank: "a=20b" gives "ab". Searching from the start
    // also finds a code that a cut has just formed, so "==2020" becomes "=20" and then nothing.
    for (std::size_t p; (p = Line.find("=20")) != std::string::npos;)
        Line = Line.substr(0, p) + Line.substr(p + 3);
    for (std::size_t p; (p = Line.find("=2E")) != std::string::npos;)
        Line = Line.substr(0, p) + "." + Line.substr(p + 3);
}

// Without the cast an accented letter, negative where char is signed, would count as a blank and
// be trimmed.
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

inline void VireBalises(std::string& Line, bool& InText)
{
    // Eight characters are enough for the longest field name, "SUBJECT:". Such header lines return
    // untouched, addresses in <> included, and leave InText as it was.
    std::string upper;
    for (char c : Line.substr(0, 8))
        upper += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (upper.starts_with("FROM:") || upper.starts_with("TO:") || upper.starts_with("SUBJECT:") ||
        upper.starts_with("DATE:"))
        return;
    // "<" switches off before the character is added and ">" switches on after it, so both
    // brackets vanish with the tag: "a<b>c" gives "ac". A ">" outside a tag stays.
    std::string text;
    for (char c : Line) {
        if (c == '<')
            InText = false;
        if (InText)
            text += c;
        if (c == '>')
            InText = true;
    }
    Line = text;
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&nbsp", " "},      {"&eacute", "\xE9"}, {"&egrave", "\xE8"}, {"&ecirc", "\xEA"},  {"&euml", "\xEB"},
        {"&agrave", "\xE0"}, {"&acirc", "\xE2"},  {"&auml", "\xE4"},   {"&ugrave", "\xF9"}, {"&ucirc", "\xFB"},
        {"&icirc", "\xEE"},  {"&iuml", "\xEF"},   {"&ocirc", "\xF4"},  {"&ouml", "\xF6"},   {"&lt", "<"},
        {"&gt", ">"},        {"&copy", "(c)"},    {"&quot", "\""},
    };
    // Stops when the first "&" is still where it was last time. In "A&B &lt;" the unknown "&B" is
    // met twice, so the later "&lt;" is not replaced.
    std::size_t last = std::string::npos;
    for (;;) {
        const std::size_t p = Line.find('&');
        if (p == std::string::npos || p == last)
            break;
        last = p;
        for (const auto& [name, with] : entities)
            if (Line.substr(p, name.size()) == name) {
                // One more character goes with the name, normally the ";" but whatever stands
                // there: "&lt b" gives "<b". The minimum covers a name at the end of the line.
                const std::size_t after = std::min(Line.size(), p + name.size() + 1);
                Line = Line.substr(0, p) + std::string(with) + Line.substr(after);
            }
    }
    // Trimmed after the entities, so the blank made by a leading "&nbsp;" goes too.
    std::size_t b = 0, e = Line.size();
    while (b < e && IsBlankOrControl(Line[b]))
        ++b;
    while (e > b && IsBlankOrControl(Line[e - 1]))
        --e;
    Line = Line.substr(b, e - b);
}

} // namespace literal
