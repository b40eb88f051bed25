#include "mailbox/Search.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

struct LowerHash {
    std::size_t operator()(char c) const { return static_cast<unsigned char>(AsciiLowerChar(c)); }
};

struct LowerEqual {
    bool operator()(char a, char b) const { return AsciiLowerChar(a) == AsciiLowerChar(b); }
};

// Whether the line, lower-cased in A to Z, contains a criterion; built once per
// scan so that a long scan does not copy or lower-case any line.
class TLoweredNeedle {
public:
    explicit TLoweredNeedle(const std::string& Needle)
    {
        if (!Needle.empty())
            Searcher.emplace(Needle.begin(), Needle.end(), LowerHash(), LowerEqual());
    }

    bool In(const std::string& Line) const
    {
        if (!Searcher)
            return false; // an empty criterion never occurs
        return std::search(Line.begin(), Line.end(), *Searcher) != Line.end();
    }

private:
    using Bmh = std::boyer_moore_horspool_searcher<std::string::const_iterator, LowerHash, LowerEqual>;
    std::optional<Bmh> Searcher;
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
        if (StartsWith(line, opening)) {
            inside = true;
            score = 0;
            row = MarkerNumberOrThrow(line, opening.size()) + 1;
        }
        if (StartsWith(line, closing))
            inside = false;
        if (!inside)
            continue;
        if (text.In(line))
            ++score;
        if (AsciiStartsWithNoCase(line, "from:") && from.In(line))
            ++score;
        if (AsciiStartsWithNoCase(line, "to:") && to.In(line))
            ++score;
        if (AsciiStartsWithNoCase(line, "subject:") && subject.In(line))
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
