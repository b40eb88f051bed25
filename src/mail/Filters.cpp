/*
 * Scores a message's lines against three keyword lists and compares the sum with a threshold.
 * MakeFiltre cuts each setting into lower-case entries, Trouver counts the entries found in one
 * line, and Filtrer calls both and adds up the hits.
 */
#include "mail/Filters.h"

#include "platform/AsciiCase.h"
#include "platform/Trim.h"
#include "text/HeaderDecoding.h"

void MakeFiltre(std::vector<std::string>& List, std::string_view Keywords)
{
    const std::string text = AsciiLower(Keywords);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t semi = text.find(';', begin);
        if (semi == std::string::npos) {
            // The last piece has no ";" behind it: "A;;B" gives "a", "" and "b".
            List.push_back(text.substr(begin));
            return;
        }
        List.push_back(text.substr(begin, semi - begin));
        begin = semi + 1;
    }
}

int Trouver(const std::vector<std::string>& List, std::string_view Line)
{
    const std::string lower = AsciiLower(Line);
    int found = 0;
    for (const auto& entry : List) {
        // Blanks alone would match nearly every line.
        if (TrimView(entry).empty())
            continue;
        // The entry is searched with its blanks: " b" from "a; b" does not match "(b)".
        if (lower.find(entry) != std::string::npos)
            ++found;
    }
    return found;
}

bool Filtrer(const TFilterRules& Rules, const std::vector<std::string>& Lines)
{
    if (Rules.FiltersEnabled == 0)
        return false;
    std::vector<std::string> from, subject, body;
    MakeFiltre(from, Rules.FromKeywords);
    MakeFiltre(subject, Rules.SubjectKeywords);
    MakeFiltre(body, Rules.BodyKeywords);
    int score = 0;
    for (const auto& line : Lines) {
        // Assigning the threshold may lower a higher score, yet the sum still reaches it, as later
        // hits can only add.
        if (AsciiStartsWithNoCase(line, "from:") && Trouver(from, line) > 0)
            score = Rules.FilterThreshold;
        if (AsciiStartsWithNoCase(line, "subject:"))
            score += Trouver(subject, line);
        if (!IsOtherHeaderLine(line))
            score += Trouver(body, line);
    }
    return score >= Rules.FilterThreshold;
}
