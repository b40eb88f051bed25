#include "mailbox/Verification.h"

#include "mailbox/Folders.h"
#include "platform/AsciiCase.h"
#include "platform/Stretches.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::size_t None = std::string::npos;

// The number of a line "<TAGdddd>" of exactly ten characters whose tag matches
// ignoring case and whose four characters are digits; -1 otherwise.
int OpeningKeyNoCase(const std::string& Line, std::string_view Prefix)
{
    if (Line.size() != 10 || Line[9] != '>' || !AsciiStartsWithNoCase(Line, Prefix))
        return -1;
    int key = 0;
    for (std::size_t i = 5; i < 9; ++i) {
        const char c = Line[i];
        if (c < '0' || c > '9')
            return -1;
        key = key * 10 + (c - '0');
    }
    return key;
}

int KeyOf(int Number) { return std::stoi(RecordNumber(Number)); }

void Compact(TLines& Lines, const std::vector<char>& Removed)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (Removed[i])
            continue;
        if (out != i)
            Lines[out] = std::move(Lines[i]);
        ++out;
    }
    Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(out), Lines.end());
}

} // namespace

TFolderBalances FolderBalances(const TLines& Lines)
{
    TFolderBalances b;
    for (const auto& line : Lines) {
        if (line.size() < 5 || line[0] != '<')
            continue;
        const bool closing = line[1] == '/';
        const std::size_t at = closing ? 2 : 1;
        if (closing && line.size() < 6)
            continue;
        const int delta = closing ? -1 : 1;
        switch (FolderAtTag(line, at)) {
        case InboxFolder: b.Inbox += delta; break;
        case SentFolder: b.Sent += delta; break;
        case TrashFolder: b.Trash += delta; break;
        default: break;
        }
    }
    return b;
}

void RebuildFolder(TLines& Lines, int Folder, int Count)
{
    const std::string opening = OpeningPrefix(Folder);
    const std::string closing = ClosingPrefix(Folder);

    // The folder's records (as ranges of lines), its stray closing markers, and the
    // first record of every number. Records of other folders are stepped over whole:
    // what lies inside them is theirs.
    struct TRange {
        std::size_t Begin, End;
    };
    std::vector<TRange> own;
    std::vector<char> removed(Lines.size(), 0);
    std::vector<std::size_t> first(MaxRecordsPerFolder, None);
    for (std::size_t i = 0; i < Lines.size();) {
        const std::string& line = Lines[i];
        if (AsciiStartsWithNoCase(line, opening)) {
            const std::size_t end = RecordEnd(Lines, i, Folder);
            own.push_back({i, end});
            const int key = OpeningKeyNoCase(line, opening);
            if (key >= 0 && first[static_cast<std::size_t>(key)] == None)
                first[static_cast<std::size_t>(key)] = own.size() - 1;
            std::fill(removed.begin() + static_cast<std::ptrdiff_t>(i),
                      removed.begin() + static_cast<std::ptrdiff_t>(end), 1);
            i = end;
            continue;
        }
        if (AsciiStartsWithNoCase(line, closing)) {
            removed[i] = 1;
            ++i;
            continue;
        }
        int other = 0;
        for (int f = InboxFolder; f <= TrashFolder; ++f)
            if (f != Folder && StartsWith(line, OpeningPrefix(f)))
                other = f;
        i = other ? RecordEnd(Lines, i, other) : i + 1;
    }

    // Numbers of five digits would only repeat those of four.
    const int last = std::min(Count, MaxRecordsPerFolder);
    TLines gathered;
    for (int n = 0; n < last; ++n) {
        const std::size_t k = first[static_cast<std::size_t>(KeyOf(n))];
        if (k == None)
            break;
        const TRange r = own[k];
        std::size_t bodyEnd = r.End;
        if (bodyEnd > r.Begin + 1 && AsciiStartsWithNoCase(Lines[bodyEnd - 1], closing))
            --bodyEnd;
        // The markers are written in their proper form, and a record that had lost
        // its closing marker gets one, so that the folder is balanced afterwards.
        gathered.push_back(OpeningMarker(Folder, n));
        gathered.insert(gathered.end(), Lines.begin() + static_cast<std::ptrdiff_t>(r.Begin + 1),
                        Lines.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
        gathered.push_back(ClosingMarker(Folder, n));
    }

    Compact(Lines, removed);
    Lines.reserve(Lines.size() + gathered.size());
    std::move(gathered.begin(), gathered.end(), std::back_inserter(Lines));
}

bool RepairFolders(TLines& Lines, const TFolderBalances& Balances, TFolderCounts& Counts)
{
    bool repaired = false;
    for (int f = InboxFolder; f <= TrashFolder; ++f) {
        if (Balances[f] == 0)
            continue;
        RebuildFolder(Lines, f, Counts[f]);
        repaired = true;
    }
    Counts = CountRecords(Lines);
    return repaired;
}

namespace {

void SurveyRange(const TLines& Lines, std::size_t begin, std::size_t end, TMailboxSurvey& survey)
{
    for (auto& t : survey.Tally)
        t.assign(MaxRecordsPerFolder, 0);
    for (std::size_t i = begin; i < end; ++i) {
        // The text of each line lives apart from the list: ask for it early.
        if (i + 16 < end)
            __builtin_prefetch(Lines[i + 16].data());
        const std::string& line = Lines[i];
        if (line.size() < 5 || line[0] != '<')
            continue;
        const bool closing = line[1] == '/';
        if (closing && line.size() < 6)
            continue;
        const std::size_t at = closing ? 2 : 1;
        const int folder = FolderAtTag(line, at);
        if (folder == 0)
            continue;
        const std::size_t f = static_cast<std::size_t>(folder - 1);
        int& balance = f == 0 ? survey.Balances.Inbox : f == 1 ? survey.Balances.Sent : survey.Balances.Trash;
        if (closing) {
            --balance;
            continue;
        }
        ++balance;
        ++survey.Counts[folder];
        int n = 0;
        if (!MarkerNumber(line, 5, n)) {
            if (!survey.HasBadNumber[f]) {
                survey.HasBadNumber[f] = true;
                survey.BadNumber[f] = std::string(Copy(line, 6, 4));
            }
        } else if (n >= 0 && n < MaxRecordsPerFolder) {
            ++survey.Tally[f][static_cast<std::size_t>(n)];
        }
    }
}

} // namespace

TMailboxSurvey SurveyMailbox(const TLines& Lines)
{
    // Large mailboxes are surveyed in stretches by several threads, then summed; the
    // first marker that is not a number comes from the earliest stretch holding one.
    constexpr std::size_t stretch = 1 << 18;
    const std::size_t parts = StretchCount(Lines.size(), stretch);
    std::vector<TMailboxSurvey> partial(parts);
    RunStretches(parts, [&](std::size_t k) {
        SurveyRange(Lines, Lines.size() * k / parts, Lines.size() * (k + 1) / parts, partial[k]);
    });
    if (parts == 1)
        return std::move(partial[0]);
    TMailboxSurvey survey = std::move(partial[0]);
    for (std::size_t k = 1; k < parts; ++k) {
        const TMailboxSurvey& p = partial[k];
        for (int folder = InboxFolder; folder <= TrashFolder; ++folder) {
            const std::size_t f = static_cast<std::size_t>(folder - 1);
            survey.Counts[folder] += p.Counts[folder];
            for (std::size_t n = 0; n < survey.Tally[f].size(); ++n)
                survey.Tally[f][n] += p.Tally[f][n];
            if (!survey.HasBadNumber[f] && p.HasBadNumber[f]) {
                survey.HasBadNumber[f] = true;
                survey.BadNumber[f] = p.BadNumber[f];
            }
        }
        survey.Balances.Inbox += p.Balances.Inbox;
        survey.Balances.Sent += p.Balances.Sent;
        survey.Balances.Trash += p.Balances.Trash;
    }
    return survey;
}

namespace {

// Removes the earliest record of each number of Doubled, as SupBloc would one after
// the other, in one pass. A record never reaches into the next one, so the records
// to remove do not overlap and can be found on the lines as they are.
int RemoveEarliest(TLines& Lines, int Folder, const std::vector<int>& Doubled)
{
    const std::string opening = OpeningPrefix(Folder);
    std::vector<std::size_t> first(MaxRecordsPerFolder, None);
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        const int key = OpeningKeyNoCase(Lines[i], opening);
        if (key >= 0 && first[static_cast<std::size_t>(key)] == None)
            first[static_cast<std::size_t>(key)] = i;
    }
    std::vector<char> removed(Lines.size(), 0);
    int count = 0;
    for (int n : Doubled) {
        const std::size_t start = first[static_cast<std::size_t>(KeyOf(n))];
        if (start == None)
            continue;
        const std::size_t end = RecordEnd(Lines, start, Folder);
        std::fill(removed.begin() + static_cast<std::ptrdiff_t>(start),
                  removed.begin() + static_cast<std::ptrdiff_t>(end), 1);
        ++count;
    }
    Compact(Lines, removed);
    return count;
}

} // namespace

int RemoveDuplicates(TLines& Lines, int Folder, int& Count, const TMailboxSurvey& Survey)
{
    const std::size_t f = static_cast<std::size_t>(Folder - 1);
    if (Survey.HasBadNumber[f])
        StrToInt(Survey.BadNumber[f]); // raises the conversion error
    std::vector<int> doubled;
    const int last = std::min(Count, MaxRecordsPerFolder);
    for (int n = 0; n < last; ++n)
        if (Survey.Tally[f][static_cast<std::size_t>(n)] > 1)
            doubled.push_back(n);
    if (doubled.empty())
        return 0;
    const int removed = RemoveEarliest(Lines, Folder, doubled);
    Count -= removed;
    return removed;
}

int RemoveDuplicates(TLines& Lines, int Folder, int& Count)
{
    return RemoveDuplicates(Lines, Folder, Count, SurveyMailbox(Lines));
}

bool RemoveRecord(TLines& Lines, int Folder, int Number)
{
    const std::size_t start = FindLineNoCase(Lines, OpeningMarker(Folder, Number));
    if (start == None)
        return false;
    Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(start),
                Lines.begin() + static_cast<std::ptrdiff_t>(RecordEnd(Lines, start, Folder)));
    return true;
}
