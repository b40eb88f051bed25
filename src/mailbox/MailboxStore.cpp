/*
 * Changes the mailbox lines in place and keeps a folder's record count in step with its markers.
 * AppendRecord numbers a new record with the current count, so numbers are expected to run from 0
 * without gaps; once a record's lines are taken out, RenumberFolder closes the gap and lowers the
 * count. Outside text goes through AppendStoredLines, which keeps it from matching the marker
 * scans.
 */
#include "mailbox/MailboxStore.h"

#include "mailbox/Folders.h"
#include "platform/AsciiCase.h"

TFolderCounts CountRecords(const TLines& Lines)
{
    TFolderCounts counts;
    for (const auto& line : Lines) {
        if (line.empty() || line[0] != '<')
            continue;
        if (const int folder = FolderAtTag(line, 1))
            ++counts[folder];
    }
    return counts;
}

bool AppendRecord(TLines& Lines, int Folder, int& Count, const std::string& Status, const TLines& Message,
                  TRecordText Text)
{
    if (Count >= MaxRecordsPerFolder || Count < 0)
        return false;
    const int number = Count;
    ++Count;
    const std::string opening = OpeningMarker(Folder, number);
    const std::string closing = ClosingMarker(Folder, number);
    // Must run before the new opening marker is added, or the search could find the new record.
    // Message has to be a separate list, since Lines is cut and grown before Message is fully
    // read.
    const std::size_t old = FindLineNoCase(Lines, opening);
    if (old != std::string::npos)
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(old),
                    Lines.begin() + static_cast<std::ptrdiff_t>(RecordEnd(Lines, old, Folder)));
    Lines.push_back(opening);
    Lines.push_back("XStatus:" + Status);
    if (Text == TRecordText::Stored) {
        Lines.insert(Lines.end(), Message.begin(), Message.end());
    } else {
        Lines.reserve(Lines.size() + Message.size() + 1);
        for (const auto& line : Message)
            AppendStoredLines(Lines, line);
    }
    Lines.push_back(closing);
    return true;
}

bool LooksLikeStructure(std::string_view Line)
{
    static constexpr std::string_view prefixes[] = {"<INMB", "</INMB", "<OUMB",  "</OUMB",
                                                    "<TRMB", "</TRMB", "<HEAD>", "XSTATUS:"};
    if (Line.empty() || (Line[0] != '<' && Line[0] != 'X' && Line[0] != 'x'))
        return false;
    for (const auto prefix : prefixes)
        if (AsciiStartsWithNoCase(Line, prefix))
            return true;
    return false;
}

void AppendStoredLines(TLines& Lines, std::string_view Entry)
{
    auto store = [&Lines](std::string_view Piece) {
        // Entry must not view text held in Lines, because growing the list can move it. The start
        // taken below skips the added blank, so just the piece is scanned for NUL.
        std::string& line = LooksLikeStructure(Piece) ? Lines.emplace_back(1, ' ') : Lines.emplace_back();
        const std::size_t start = line.size();
        line.append(Piece);
        for (std::size_t i = start; i < line.size(); ++i)
            if (line[i] == '\0')
                line[i] = ' ';
    };
    // Most entries are one plain line: no break to look for.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < Entry.size(); ++i) {
        if (Entry[i] != '\r' && Entry[i] != '\n')
            continue;
        store(Entry.substr(begin, i - begin));
        if (Entry[i] == '\r' && i + 1 < Entry.size() && Entry[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    // Runs even when nothing is left: an empty Entry stores one empty line, and "a" followed by CR
    // LF stores "a" and an empty line.
    store(Entry.substr(begin));
}

void RenumberFolder(TLines& Lines, int Folder, int& Count, int Removed)
{
    if (Count >= 2) {
        const std::string opening = OpeningPrefix(Folder);
        const std::string closing = ClosingPrefix(Folder);
        for (auto& line : Lines) {
            if (StartsWith(line, opening)) {
                const int m = MarkerNumberOrThrow(line, opening.size());
                // With Removed at 3, marker 4 becomes 3 and 5 becomes 4, while 0 to 2 stay.
                if (m > Removed)
                    line = OpeningMarker(Folder, m - 1);
            } else if (StartsWith(line, closing)) {
                const int m = MarkerNumberOrThrow(line, closing.size());
                if (m > Removed)
                    line = ClosingMarker(Folder, m - 1);
            }
        }
    }
    // Not reached when a marker raises, so Count then keeps its old value.
    --Count;
}

void SqueezeTop(TLines& Lines)
{
    if (Lines.empty())
        return;
    // Counts first and erases once. Five blank lines lose three, as the test after the third finds
    // two left; a single blank line goes too, because the first line is examined before the size
    // is tested.
    std::size_t removed = 0;
    do {
        if (!IsBlankLine(Lines[removed]))
            break;
        ++removed;
    } while (Lines.size() - removed >= 3);
    Lines.erase(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(removed));
}

int CountPending(const TLines& Lines)
{
    int n = 0;
    for (const auto& line : Lines)
        if (line.size() >= 9 && AsciiStartsWithNoCase(line, "XSTATUS:A"))
            ++n;
    return n;
}
