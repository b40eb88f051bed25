#include "mailbox/MessageList.h"

#include "platform/AsciiCase.h"
#include "platform/Stretches.h"
#include "text/HeaderDecoding.h"

#include <algorithm>
#include <iterator>
#include <optional>

void TListGrid::SetRowCount(int Count)
{
    RowCount = Count;
    Rows.resize(static_cast<std::size_t>(Count > 1 ? Count - 1 : 0));
}

const std::string& TListGrid::Cell(int Col, int Row) const
{
    static const std::string empty;
    if (Row < 1 || Row > static_cast<int>(Rows.size()) || Col < 0 || Col >= ListColumns)
        return empty;
    return Rows[static_cast<std::size_t>(Row - 1)].Cells[static_cast<std::size_t>(Col)];
}

namespace {

// What the walk through one record writes: the size once a line was counted, and
// the cells set by its header lines (the last line of each name wins).
struct TRecordCells {
    long long Size = 0;
    bool Counted = false;
    std::array<std::optional<std::string>, ListColumns> Cells;
};

std::size_t Pos(std::string_view Text, std::string_view What)
{
    const std::size_t p = Text.find(What);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Correspondent cell from a From or To value: the part before "<", else the
// address between the brackets.
std::string Correspondent(std::string value, const std::string& full, bool accents)
{
    if (const std::size_t p = value.find('<'); p != std::string::npos)
        value.resize(p);
    std::string cell = Trim(DecodeHeaderValue(value, accents));
    if (cell.empty()) {
        const std::string t = Trim(full);
        const std::size_t p = Pos(t, ">");
        cell = p > 1 ? DecodeHeaderValue(Copy(t, 2, p - 2)) : DecodeHeaderValue("");
    }
    return cell;
}

// A From, To or Subject field with its folded lines, so that encoded words folded over
// several lines are read whole.
bool IsUnfoldedField(std::string_view Line)
{
    return AsciiStartsWithNoCase(Line, "FROM:") || AsciiStartsWithNoCase(Line, "TO:") ||
           AsciiStartsWithNoCase(Line, "SUBJECT:");
}

std::string Unfolded(const TLines& Lines, std::size_t i)
{
    std::string field = Lines[i];
    while (i + 1 < Lines.size() && IsContinuationLine(Lines[i + 1]))
        field += Lines[++i];
    return field;
}

void HeaderRules(const std::string& Line, int Folder, TRecordCells& Out)
{
    if (Line.empty())
        return;
    if (Folder != SentFolder && AsciiStartsWithNoCase(Line, "FROM:")) {
        const std::string value = Trim(Copy(Line, 6, 256));
        Out.Cells[1] = Correspondent(value, value, true);
        return;
    }
    if (Folder == SentFolder && AsciiStartsWithNoCase(Line, "TO:")) {
        const std::string value = Trim(Copy(Line, 4, 256));
        Out.Cells[1] = Correspondent(value, value, false);
        return;
    }
    if (AsciiStartsWithNoCase(Line, "SUBJECT:")) {
        Out.Cells[4] = DecodeHeaderValue(Copy(Line, 9, std::string::npos), true).substr(0, 1024);
        return;
    }
    if (AsciiStartsWithNoCase(Line, "XSTATUS:")) {
        Out.Cells[0] = DecodeHeaderValue(Copy(Line, 9, 1));
        return;
    }
    if (AsciiStartsWithNoCase(Line, "DATE:"))
        Out.Cells[2] = FormatListDate(Copy(Line, 6, 255));
}

} // namespace

namespace {

// The walks of the records whose opening markers lie in [Begin, End). Each walk is
// followed up to the next opening marker of the folder; Open records whether it
// had not ended there (and OpenHeader whether it was still in the header lines),
// so that its remainder, the next record's own walk, can be added afterwards.
struct TWalks {
    std::vector<std::size_t> Starts;
    std::vector<TRecordCells> Records;
    std::vector<char> Open;
    std::vector<char> OpenHeader;
};

void WalkRange(const TLines& Lines, std::size_t Begin, std::size_t End, int Folder, const std::string& Opening,
               const std::string& Closing, TWalks& W)
{
    bool ended = true;
    bool inHeader = false;
    for (std::size_t i = Begin; i < End; ++i) {
        // The text of each line lives apart from the list: ask for it early.
        if (i + 16 < End)
            __builtin_prefetch(Lines[i + 16].data());
        const std::string& m = Lines[i];
        if (StartsWith(m, Opening)) {
            if (!W.Records.empty()) {
                W.Open.back() = !ended;
                W.OpenHeader.back() = !ended && inHeader;
            }
            W.Starts.push_back(i);
            W.Records.emplace_back();
            W.Open.push_back(0);
            W.OpenHeader.push_back(0);
            ended = false;
            inHeader = true;
            continue;
        }
        if (ended)
            continue;
        if (inHeader && IsBlankLine(m))
            inHeader = false;
        if (StartsWith(m, Closing)) {
            ended = true;
            continue;
        }
        TRecordCells& r = W.Records.back();
        r.Size += static_cast<long long>(m.size());
        r.Counted = true;
        if (inHeader) {
            if (i + 1 < Lines.size() && IsContinuationLine(Lines[i + 1]) && IsUnfoldedField(m))
                HeaderRules(Unfolded(Lines, i), Folder, r);
            else
                HeaderRules(m, Folder, r);
        }
    }
    // A range other than the last ends just before an opening marker of the folder.
    if (End < Lines.size() && !W.Records.empty()) {
        W.Open.back() = !ended;
        W.OpenHeader.back() = !ended && inHeader;
    }
}

} // namespace

void FillList(const TLines& Lines, int Folder, TListGrid& Grid, std::size_t StretchLines)
{
    for (auto& row : Grid.Rows)
        for (auto& cell : row.Cells)
            cell.clear();

    const std::string opening = OpeningPrefix(Folder);
    const std::string closing = ClosingPrefix(Folder);
    const std::size_t n = Lines.size();

    // One forward pass, in stretches that each begin at an opening marker of the
    // folder, by several threads for a large mailbox. Every line is looked at once.
    const std::size_t stretch = std::max<std::size_t>(StretchLines, 1);
    const std::size_t wanted = StretchCount(n, stretch);
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < wanted; ++k) {
        std::size_t at = std::max(bounds.back(), n * k / wanted);
        while (at < n && !StartsWith(Lines[at], opening))
            ++at;
        if (at == n)
            break; // no record of the folder further on
        if (at > bounds.back())
            bounds.push_back(at);
    }
    bounds.push_back(n);
    const std::size_t parts = bounds.size() - 1;
    std::vector<TWalks> walks(parts);
    RunStretches(
        parts, [&](std::size_t k) { WalkRange(Lines, bounds[k], bounds[k + 1], Folder, opening, closing, walks[k]); });
    for (std::size_t k = 1; k < parts; ++k) {
        TWalks& w = walks[k];
        walks[0].Starts.insert(walks[0].Starts.end(), w.Starts.begin(), w.Starts.end());
        std::move(w.Records.begin(), w.Records.end(), std::back_inserter(walks[0].Records));
        walks[0].Open.insert(walks[0].Open.end(), w.Open.begin(), w.Open.end());
        walks[0].OpenHeader.insert(walks[0].OpenHeader.end(), w.OpenHeader.begin(), w.OpenHeader.end());
    }
    const std::vector<std::size_t>& starts = walks[0].Starts;
    std::vector<TRecordCells>& records = walks[0].Records;
    const std::vector<char>& open = walks[0].Open;
    const std::vector<char>& openHeader = walks[0].OpenHeader;
    if (starts.empty())
        return;
    // A walk that had not ended goes on through the next record: add that record's
    // walk, from the last record back.
    for (std::size_t k = starts.size() - 1; k-- > 0;) {
        if (!open[k])
            continue;
        TRecordCells& rec = records[k];
        const TRecordCells& next = records[k + 1];
        rec.Size += static_cast<long long>(Lines[starts[k + 1]].size()) + next.Size;
        rec.Counted = true;
        if (openHeader[k])
            for (int c = 0; c < ListColumns; ++c)
                if (next.Cells[static_cast<std::size_t>(c)])
                    rec.Cells[static_cast<std::size_t>(c)] = next.Cells[static_cast<std::size_t>(c)];
    }

    int row = 1;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        int number = 0;
        if (MarkerNumber(Lines[starts[k]], opening.size(), number) && number >= 0)
            row = number + 1;
        if (row > Grid.RowCount - 1)
            Grid.SetRowCount(row + 10);
        auto& cells = Grid.Rows[static_cast<std::size_t>(row - 1)].Cells;
        const TRecordCells& r = records[k];
        if (r.Counted)
            cells[3] = std::to_string(r.Size);
        for (int c = 0; c < ListColumns; ++c)
            if (r.Cells[static_cast<std::size_t>(c)])
                cells[static_cast<std::size_t>(c)] = std::move(*records[k].Cells[static_cast<std::size_t>(c)]);
    }
}

std::string FormatListDate(std::string_view Value)
{
    // The sent copies' dates follow "Date:" after a blank: the ten characters are
    // counted from the date itself, or the year loses its last digit.
    if (Value.find('/') != std::string_view::npos)
        return std::string(Copy(TrimView(Value), 1, 10));
    std::string v = Trim(Value);
    if (const std::size_t p = Pos(v, ","))
        v = Trim(Copy(v, p + 1, 255));

    std::size_t p = Pos(v, " ");
    std::string day = p ? std::string(Copy(v, 1, p - 1)) : std::string();
    if (day.size() < 2)
        day = "0" + day;
    v = Trim(Copy(v, p + 1, 255));

    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    p = Pos(v, " ");
    const std::string month = AsciiLower(p ? Copy(v, 1, p - 1) : std::string_view());
    std::string result = day;
    for (int m = 0; m < 12; ++m)
        if (month == months[m]) {
            const int number = m + 1;
            result = day + "/" + (number < 10 ? "0" : "") + std::to_string(number);
            break;
        }
    v = Trim(Copy(v, p + 1, 255));

    p = Pos(v, " ");
    if (p)
        result += "/" + std::string(Copy(v, 1, p - 1));
    return result;
}
