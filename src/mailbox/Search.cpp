/*
 * Walks the mailbox lines once, keeping a flag for being inside a record of the folder, that
 * record's row and its points. Lines inside go through one prebuilt matcher per criterion, and the
 * scan stops at the line where the points reach the number of criteria. A scan that runs off the
 * end returns the default result, not found.
 */
#include "mailbox/Search.h"

#include "platform/AsciiCase.h"

#include <array>

namespace {

// Whether a line, lower-cased in A to Z, contains a criterion (itself lower case).
// Horspool's skip table over the lowered bytes, built once per scan, so that a long
// scan neither copies nor lower-cases any line.
class TLoweredNeedle {
public:
    explicit TLoweredNeedle(const std::string& Needle) : Needle(Needle)
    {
        const std::size_t m = Needle.size();
        Skip.fill(m);
        // The last character is left out, since its skip would be 0 and the scan in In would stand
        // still. Later repeats overwrite earlier ones, so the shortest shift wins: "data" gives d
        // 3, a 2, t 1 and every other byte 4.
        for (std::size_t i = 0; i + 1 < m; ++i) {
            const auto c = static_cast<unsigned char>(Needle[i]);
            Skip[c] = m - 1 - i;
            // Both cases of a letter skip alike, since the line is compared lowered.
            if (c >= 'a' && c <= 'z')
                Skip[c - 'a' + 'A'] = m - 1 - i;
        }
    }

    bool In(const std::string& Line) const
    {
        const std::size_t m = Needle.size();
        if (m == 0 || Line.size() < m)
            return false; // an empty criterion never occurs
        const char* text = Line.data();
        const char last = Needle[m - 1];
        for (std::size_t i = 0; i + m <= Line.size();) {
            const char c = text[i + m - 1];
            if (AsciiLowerChar(c) == last && Matches(text + i))
                return true;
            // For "data" in "my data", the first window ends on "d", which moves it by 3, straight
            // onto the match.
            i += Skip[static_cast<unsigned char>(c)];
        }
        return false;
    }

private:
    bool Matches(const char* At) const
    {
        // The last character was already compared by In.
        for (std::size_t j = 0; j + 1 < Needle.size(); ++j)
            if (AsciiLowerChar(At[j]) != Needle[j])
                return false;
        return true;
    }

    std::string Needle;
    std::array<std::size_t, 256> Skip{};
};

} // namespace

int TSearchCriteria::Count() const
{
    return int(!Text.empty()) + int(!From.empty()) + int(!To.empty()) + int(!Subject.empty());
}

TSearchResult ContinueSearch(const TLines& Lines, int Folder, const TSearchCriteria& Criteria, int From)
{
    TSearchResult result;
    const int needed = Criteria.Count();
    if (needed == 0) {
        result.Outcome = TSearchOutcome::NoCriteria;
        return result;
    }
    const std::string opening = OpeningPrefix(Folder);
    const std::string closing = ClosingPrefix(Folder);
    const TLoweredNeedle text(Criteria.Text), from(Criteria.From), to(Criteria.To), subject(Criteria.Subject);

    bool inside = false;
    int score = 0;
    int row = 0;
    for (std::size_t i = From > 0 ? std::size_t(From) : 0; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        // A new opening marker resets the points even when the record before it was never closed.
        if (StartsWith(line, opening)) {
            inside = true;
            score = 0;
            row = MarkerNumberOrThrow(line, opening.size()) + 1;
        }
        if (StartsWith(line, closing))
            inside = false;
        if (!inside)
            continue;
        // Needs no check for an empty criterion, because In returns false for one.
        if (text.In(line))
            ++score;
        if (!Criteria.From.empty() && AsciiStartsWithNoCase(line, "from:") && from.In(line))
            ++score;
        if (!Criteria.To.empty() && AsciiStartsWithNoCase(line, "to:") && to.In(line))
            ++score;
        if (!Criteria.Subject.empty() && AsciiStartsWithNoCase(line, "subject:") && subject.In(line))
            ++score;
        if (score >= needed) {
            result.Outcome = TSearchOutcome::Found;
            result.Row = row;
            result.Position = int(i);
            return result;
        }
    }
    return result;
}
