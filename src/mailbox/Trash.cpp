#include "mailbox/Trash.h"

#include "mailbox/Folders.h"
#include "mailbox/MailboxFormat.h"
#include "platform/AsciiCase.h"

#include <iterator>

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsStatusLine(const std::string& Line) { return AsciiStartsWithNoCase(Line, "XSTATUS:"); }

// Takes the lines from Start up to and including the first line equal to Closing
// (or to the end of the list) out of Lines.
TLines TakeBlock(TLines& Lines, std::size_t Start, const std::string& Closing)
{
    const auto first = Lines.begin() + std::ptrdiff_t(Start);
    const auto past = Lines.begin() + std::ptrdiff_t(BlockEnd(Lines, Start, Closing));
    TLines block(std::make_move_iterator(first), std::make_move_iterator(past));
    Lines.erase(first, past);
    return block;
}

// Keeps every remembered position within its folder, never below 0.
void ClampRows(const TFolderCounts& Counts, TFolderCounts& Rows)
{
    for (int folder = InboxFolder; folder <= TrashFolder; ++folder) {
        if (Rows[folder] > Counts[folder] - 1)
            Rows[folder] = Counts[folder] - 1;
        if (Rows[folder] < 0)
            Rows[folder] = 0;
    }
}

// A marker line in its exact written form: prefix, four digits, ">".
bool WellFormedMarker(const std::string& Line, std::string_view Prefix, int& Number)
{
    if (Line.size() != Prefix.size() + 5 || !StartsWith(Line, Prefix) || Line.back() != '>')
        return false;
    int value = 0;
    for (std::size_t i = Prefix.size(); i < Prefix.size() + 4; ++i) {
        const char c = Line[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    Number = value;
    return true;
}

// Whether Folder's records stand in the lines exactly as the program writes them:
// every line that begins like one of its markers (any letter case) is a marker in
// its exact form, each record opens and closes with its own number with no marker
// of the folder in between, and the numbers are 0 to Count - 1, each once. Only then
// do lookups by number, walks to the closing marker and renumbering all see the same
// records, and a range of them can be taken out in one pass.
bool SoundFolder(const TLines& Lines, int Folder, int Count)
{
    if (Count < 0)
        return false;
    const std::string opening = OpeningPrefix(Folder);
    const std::string closing = ClosingPrefix(Folder);
    std::vector<bool> seen(static_cast<std::size_t>(Count), false);
    int inside = -1;
    int found = 0;
    for (const std::string& line : Lines) {
        if (line.size() < opening.size() || line[0] != '<')
            continue;
        int number = 0;
        if (AsciiStartsWithNoCase(line, opening)) {
            if (inside >= 0 || !WellFormedMarker(line, opening, number) || number >= Count || seen[std::size_t(number)])
                return false;
            seen[std::size_t(number)] = true;
            inside = number;
            ++found;
        } else if (AsciiStartsWithNoCase(line, closing)) {
            if (inside < 0 || !WellFormedMarker(line, closing, number) || number != inside)
                return false;
            inside = -1;
        }
    }
    return inside < 0 && found == Count;
}

// Whether some line, in any letter case, is the opening marker of a trash record
// numbered From to From + Count - 1: appending there would first remove it.
bool TrashNumbersInUse(const TLines& Lines, int From, int Count)
{
    for (const std::string& line : Lines) {
        if (line.size() != 10 || line[0] != '<' || !AsciiStartsWithNoCase(line, "<TRMB") || line[9] != '>')
            continue;
        int number = 0;
        bool digits = true;
        for (std::size_t i = 5; i < 9; ++i) {
            digits = digits && line[i] >= '0' && line[i] <= '9';
            number = number * 10 + (line[i] - '0');
        }
        if (digits && number >= From && number < From + Count)
            return true;
    }
    return false;
}

void AppendTrashRecord(TLines& Lines, int Number, const std::string& Status, TLines&& Content)
{
    Lines.push_back(OpeningMarker(TrashFolder, Number));
    Lines.push_back("XStatus:" + Status);
    Lines.insert(Lines.end(), std::make_move_iterator(Content.begin()), std::make_move_iterator(Content.end()));
    Lines.push_back(ClosingMarker(TrashFolder, Number));
}

} // namespace

std::string DeletedStatus(int Folder) { return std::string(FolderOf(Folder).DeletedStatus); }

TLines RecordContent(TLines&& Block, const std::string& Closing)
{
    if (Block.empty())
        return {};
    std::size_t begin = 1; // the opening marker
    std::size_t end = Block.size();
    if (end > begin && Block[end - 1] == Closing)
        --end;
    if (begin < end && IsStatusLine(Block[begin]))
        ++begin;
    return TLines(std::make_move_iterator(Block.begin() + std::ptrdiff_t(begin)),
                  std::make_move_iterator(Block.begin() + std::ptrdiff_t(end)));
}

TMoveOutcome DeleteRecord(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified, int Shown)
{
    const int number = Rows[Shown];
    const std::string opening = OpeningMarker(Shown, number);
    const std::string closing = ClosingMarker(Shown, number);
    const std::size_t start = FindLineNoCase(Lines, opening);
    if (start == npos)
        return TMoveOutcome::Missing;
    if (Shown != TrashFolder && Counts.Trash >= MaxRecordsPerFolder)
        return TMoveOutcome::TargetFull;
    TLines content = RecordContent(TakeBlock(Lines, start, closing), closing);
    if (Shown != TrashFolder)
        AppendRecord(Lines, TrashFolder, Counts.Trash, DeletedStatus(Shown), content, TRecordText::Stored);
    Modified = true;
    RenumberFolder(Lines, Shown, Counts[Shown], number);
    ClampRows(Counts, Rows);
    return TMoveOutcome::Moved;
}

TRangeResult DeleteRange(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified, int Shown,
                         int First, int Last)
{
    TRangeResult result;
    const int runs = Last - First + 1;
    if (runs <= 0)
        return result;

    const int count = Counts[Shown];
    const int removed = First >= 0 && First < count ? std::min(runs, count - First) : 0;
    const bool toTrash = Shown != TrashFolder;
    const bool fast = First >= 0 && SoundFolder(Lines, Shown, count) &&
                      (!toTrash || (Counts.Trash + removed <= MaxRecordsPerFolder &&
                                    !TrashNumbersInUse(Lines, Counts.Trash, removed)));
    if (!fast) {
        for (int run = 0; run < runs; ++run) {
            Rows[Shown] = First;
            const TMoveOutcome outcome = DeleteRecord(Lines, Counts, Rows, Modified, Shown);
            if (outcome == TMoveOutcome::TargetFull)
                result.TargetFull = true;
            if (outcome != TMoveOutcome::Moved)
                break; // every later run would find the same
            ++result.Removed;
        }
        return result;
    }

    // One pass: the records First .. First + removed - 1 leave, the markers above them
    // go down by the number removed, and the removed records reach the trash in order.
    if (removed > 0) {
        const std::string opening = OpeningPrefix(Shown);
        const std::string closing = ClosingPrefix(Shown);
        const int past = First + removed;
        std::vector<TLines> blocks(static_cast<std::size_t>(removed));
        TLines kept;
        kept.reserve(Lines.size() + (toTrash ? std::size_t(removed) : 0));
        int taking = -1; // index into blocks of the record being taken out
        for (std::string& line : Lines) {
            int number = 0;
            if (taking >= 0) {
                const bool last = StartsWith(line, closing);
                blocks[std::size_t(taking)].push_back(std::move(line));
                if (last)
                    taking = -1;
                continue;
            }
            if (line.size() == opening.size() + 5 && WellFormedMarker(line, opening, number)) {
                if (number >= First && number < past) {
                    taking = number - First;
                    blocks[std::size_t(taking)].push_back(std::move(line));
                    continue;
                }
                if (number >= past)
                    line = OpeningMarker(Shown, number - removed);
            } else if (line.size() == closing.size() + 5 && WellFormedMarker(line, closing, number)) {
                if (number >= past)
                    line = ClosingMarker(Shown, number - removed);
            }
            kept.push_back(std::move(line));
        }
        for (int j = 0; j < removed; ++j) {
            TLines content = RecordContent(std::move(blocks[std::size_t(j)]), ClosingMarker(Shown, First + j));
            if (toTrash)
                AppendTrashRecord(kept, Counts.Trash + j, DeletedStatus(Shown), std::move(content));
        }
        Lines = std::move(kept);
        Modified = true;
    }

    // The counts and positions, run by run as the single deletions would leave them.
    for (int run = 0; run < runs; ++run) {
        Rows[Shown] = First;
        if (run >= removed)
            break;
        --Counts[Shown];
        if (toTrash)
            ++Counts.Trash;
        ClampRows(Counts, Rows);
    }
    result.Removed = removed;
    return result;
}

TMoveOutcome RestoreRecord(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified, int* Target)
{
    const int number = Rows.Trash;
    const std::string opening = OpeningMarker(TrashFolder, number);
    const std::string closing = ClosingMarker(TrashFolder, number);
    const std::size_t start = FindLineNoCase(Lines, opening);
    if (start == npos)
        return TMoveOutcome::Missing;

    // The status line says where the record came from.
    int target = TrashFolder;
    if (start + 1 < Lines.size() && Lines[start + 1] != closing) {
        const std::string& line = Lines[start + 1];
        for (int folder : {InboxFolder, SentFolder})
            if (AsciiStartsWithNoCase(line, "XSTATUS:" + std::string(FolderOf(folder).DeletedStatus)))
                target = folder;
    }
    const std::string status(FolderOf(target).RestoredStatus);
    if (Target)
        *Target = target;
    if (Counts[target] >= MaxRecordsPerFolder)
        return TMoveOutcome::TargetFull;

    TLines content = RecordContent(TakeBlock(Lines, start, closing), closing);
    AppendRecord(Lines, target, Counts[target], status, content, TRecordText::Stored);
    Modified = true;
    RenumberFolder(Lines, TrashFolder, Counts.Trash, number);
    ClampRows(Counts, Rows);
    return TMoveOutcome::Moved;
}

void EmptyTrash(TLines& Lines, TFolderCounts& Counts)
{
    enum class State { Outside, InTrash, Kept };
    State state = State::Outside;
    // While a record of another folder lies inside a trash record, the line that ends
    // it. (A "<HEAD>" line there is message text: the HEAD block comes before every
    // record.)
    std::string keptEnd;

    // Compacted in place: the lines kept move down over the removed ones.
    std::size_t write = 0;
    for (std::size_t read = 0; read < Lines.size(); ++read) {
        std::string& line = Lines[read];
        const bool marker = !line.empty() && line[0] == '<';
        const bool trashOpening = marker && StartsWith(line, "<TRMB");
        const bool trashClosing = marker && StartsWith(line, "</TRMB");
        bool keep = false;
        switch (state) {
        case State::Outside:
            if (trashOpening)
                state = State::InTrash;
            else
                keep = true;
            break;
        case State::InTrash:
            if (trashClosing) {
                state = State::Outside;
            } else if (!marker || trashOpening) {
                // a line of the record, or the next trash record after one left unclosed
            } else if (int number = 0;
                       WellFormedMarker(line, "<INMB", number) || WellFormedMarker(line, "<OUMB", number)) {
                keptEnd = ClosingMarker(line[1] == 'I' ? InboxFolder : SentFolder, number);
                state = State::Kept;
                keep = true;
            }
            break;
        case State::Kept:
            if (trashClosing) {
                state = State::Outside;
            } else if (trashOpening) {
                state = State::InTrash;
            } else {
                keep = true;
                if (line == keptEnd)
                    state = State::InTrash;
            }
            break;
        }
        if (keep) {
            if (write != read)
                Lines[write] = std::move(line); // over a line already released
            ++write;
        } else {
            std::string().swap(line); // released while it is still in the cache
        }
    }
    Lines.erase(Lines.begin() + std::ptrdiff_t(write), Lines.end());
    Counts.Trash = 0;
}
