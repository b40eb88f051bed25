#include "mailbox/MailboxStore.h"

#include "platform/AsciiCase.h"

TFolderCounts CountRecords(const TLines& Lines)
{
    TFolderCounts counts;
    for (const auto& line : Lines) {
        if (line.size() < 5 || line[0] != '<')
            continue;
        if (line.compare(1, 4, "INMB") == 0)
            ++counts.Inbox;
        else if (line.compare(1, 4, "OUMB") == 0)
            ++counts.Sent;
        else if (line.compare(1, 4, "TRMB") == 0)
            ++counts.Trash;
    }
    return counts;
}

bool AppendRecord(TLines& Lines, int Folder, int& Count, const std::string& Status, const TLines& Message)
{
    if (Count >= MaxRecordsPerFolder || Count < 0)
        return false;
    const int number = Count;
    ++Count;
    const std::string opening = OpeningMarker(Folder, number);
    const std::string closing = ClosingMarker(Folder, number);
    const std::size_t old = FindLineNoCase(Lines, opening);
    if (old != std::string::npos)
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(old),
                    Lines.begin() + static_cast<std::ptrdiff_t>(RecordEnd(Lines, old, Folder)));
    Lines.push_back(opening);
    Lines.push_back("XStatus:" + Status);
    Lines.insert(Lines.end(), Message.begin(), Message.end());
    Lines.push_back(closing);
    return true;
}

void RenumberFolder(TLines& Lines, int Folder, int& Count, int Removed)
{
    if (Count >= 2) {
        const std::string opening = OpeningPrefix(Folder);
        const std::string closing = ClosingPrefix(Folder);
        for (auto& line : Lines) {
            if (StartsWith(line, opening)) {
                const int m = MarkerNumberOrThrow(line, opening.size());
                if (m > Removed)
                    line = OpeningMarker(Folder, m - 1);
            } else if (StartsWith(line, closing)) {
                const int m = MarkerNumberOrThrow(line, closing.size());
                if (m > Removed)
                    line = ClosingMarker(Folder, m - 1);
            }
        }
    }
    --Count;
}

void SqueezeTop(TLines& Lines)
{
    if (Lines.empty())
        return;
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
