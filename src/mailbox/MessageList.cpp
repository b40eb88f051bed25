#include "mailbox/MessageList.h"

#include "platform/AsciiCase.h"
#include "text/BodyText.h"
#include "text/HeaderDecoding.h"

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
std::string Correspondent(std::string value, const std::string& full, bool encodedWords)
{
    if (const std::size_t p = value.find('<'); p != std::string::npos)
        value.resize(p);
    if (encodedWords) {
        if (StartsWith(value, "=?")) {
            value = std::string(Copy(value, 3, 255));
            if (const std::size_t q = Pos(value, "Q?"))
                value = std::string(Copy(value, q + 2, 255));
        }
        Accents(value);
    }
    std::string cell = Trim(DecodeHeaderValue(value));
    if (cell.empty()) {
        const std::string t = Trim(full);
        const std::size_t p = Pos(t, ">");
        cell = p > 1 ? DecodeHeaderValue(Copy(t, 2, p - 2)) : DecodeHeaderValue("");
    }
    return cell;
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
        std::string work = Line;
        Accents(work);
        Out.Cells[4] = DecodeHeaderValue(Copy(work, 9, 1024));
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

void FillList(const TLines& Lines, int Folder, TListGrid& Grid)
{
    for (auto& row : Grid.Rows)
        for (auto& cell : row.Cells)
            cell.clear();

    const std::string opening = OpeningPrefix(Folder);
    const std::string closing = ClosingPrefix(Folder);

    // One forward pass: each record's walk is followed up to the next opening marker
    // of the folder. A walk that has not ended there goes on through the next record,
    // so its remainder is that record's own walk, added afterwards from the last
    // record back. Every line is looked at once.
    std::vector<std::size_t> starts;
    std::vector<TRecordCells> records;
    std::vector<char> open; // the walk reached the next opening marker
    std::vector<char> openHeader; // ... still in the header lines
    bool ended = true;
    bool inHeader = false;
    const std::size_t n = Lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The text of each line lives apart from the list: ask for it early.
        if (i + 16 < n)
            __builtin_prefetch(Lines[i + 16].data());
        const std::string& m = Lines[i];
        if (StartsWith(m, opening)) {
            if (!records.empty()) {
                open.back() = !ended;
                openHeader.back() = !ended && inHeader;
            }
            starts.push_back(i);
            records.emplace_back();
            open.push_back(0);
            openHeader.push_back(0);
            ended = false;
            inHeader = true;
            continue;
        }
        if (ended)
            continue;
        if (inHeader && IsBlankLine(m))
            inHeader = false;
        if (StartsWith(m, closing)) {
            ended = true;
            continue;
        }
        TRecordCells& r = records.back();
        r.Size += static_cast<long long>(m.size());
        r.Counted = true;
        if (inHeader)
            HeaderRules(m, Folder, r);
    }
    if (starts.empty())
        return;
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
    if (Value.find('/') != std::string_view::npos)
        return std::string(Copy(Value, 1, 10));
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
