/*
 * Splits book lines into entries, edits them in place and joins them again when the result is
 * asked for. Each command goes through EcritFiche before it moves, adds or removes anything,
 * because that call may itself create the first entry. Current is 1-based and must stay between 1
 * and the entry count, or be 0 when there are no entries.
 */
#include "addressbook/BookEditor.h"

#include <algorithm>

// "a TAB b" fills two cells and leaves the others empty. With five fields, a to e, the cells take
// a to d and Rest becomes "TAB e".
TBookEntry SplitEntry(std::string_view Line)
{
    TBookEntry entry;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < entry.Cells.size(); ++i) {
        const std::size_t tab = Line.find(BookSeparator, begin);
        if (tab == std::string_view::npos) {
            entry.Cells[i] = Line.substr(begin);
            return entry;
        }
        if (i + 1 == entry.Cells.size()) {
            entry.Cells[i] = Line.substr(begin, tab - begin);
            // Rest keeps its leading TAB, so JoinEntry can append it without a separator.
            entry.Rest = Line.substr(tab);
            return entry;
        }
        entry.Cells[i] = Line.substr(begin, tab - begin);
        begin = tab + 1;
    }
    return entry;
}

// Three separators are written whatever the cells hold, so a line that came with two fields goes
// back with two empty ones added.
std::string JoinEntry(const TBookEntry& Entry)
{
    const auto& c = Entry.Cells;
    std::string line;
    line.reserve(c[0].size() + c[1].size() + c[2].size() + c[3].size() + Entry.Rest.size() + 3);
    line.append(c[0]).append(1, BookSeparator).append(c[1]).append(1, BookSeparator);
    line.append(c[2]).append(1, BookSeparator).append(c[3]).append(Entry.Rest);
    return line;
}

// Groups and SeenGroupCells are not cleared, so names from an earlier list stay on offer.
void TBookEditor::Init(const std::vector<std::string>& List)
{
    Entries.clear();
    Entries.reserve(List.size());
    for (const std::string& line : List)
        Entries.push_back(SplitEntry(line));
    Current = Entries.empty() ? 0 : 1;
    Groupes();
}

void TBookEditor::Result(std::vector<std::string>& List) const
{
    List.clear();
    List.reserve(Entries.size());
    for (const TBookEntry& entry : Entries)
        List.push_back(JoinEntry(entry));
    // Only the output is sorted; Entries keep their order, so Current still points to the same
    // entry.
    SortBook(List);
}

TEntryFields TBookEditor::LitFiche() const
{
    if (Current < 1)
        return {};
    return Entry(Current).Cells;
}

void TBookEditor::EcritFiche(const TEntryFields& Fields)
{
    if (Current < 1) {
        // Something typed into an empty book is its first entry.
        if (std::all_of(Fields.begin(), Fields.end(), [](const std::string& f) { return f.empty(); }))
            return;
        Entries.emplace_back();
        Current = 1;
    }
    // Rest is not touched, so further addresses survive an edit of the four fields.
    TEntryFields& cells = Entries[static_cast<std::size_t>(Current - 1)].Cells;
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = CleanField(Fields[i]);
    Groupes();
}

void TBookEditor::Groupes()
{
    for (const TBookEntry& entry : Entries) {
        const std::string& group = entry.Cells[3];
        // An exact spelling is handled once. "amis" and "Amis" both get here, but share the
        // display name "Amis", which Groups takes only once.
        if (group.empty() || !SeenGroupCells.insert(group).second)
            continue;
        Groups.Insert(GroupDisplayName(group));
    }
}

void TBookEditor::Next(const TEntryFields& Fields)
{
    EcritFiche(Fields);
    // Stays on the last entry, and gives min(1, 0) = 0 for an empty book.
    Current = std::min(Current + 1, EntryCount());
}

void TBookEditor::Previous(const TEntryFields& Fields)
{
    EcritFiche(Fields);
    // The lower bound is applied first, so that an empty book still ends at 0: max(-1, 1) = 1,
    // then min(1, 0) = 0.
    Current = std::min(std::max(Current - 1, 1), EntryCount());
}

void TBookEditor::Add(const TEntryFields& Fields)
{
    EcritFiche(Fields);
    Entries.emplace_back();
    Current = EntryCount();
}

void TBookEditor::Delete(const TEntryFields& Fields)
{
    EcritFiche(Fields);
    if (EntryCount() < 1)
        return;
    Entries.erase(Entries.begin() + (Current - 1));
    // The entry after the deleted one becomes current. Deleting the last of three gives min(3, 2)
    // = 2, and deleting the only one gives 0.
    Current = std::min(Current, EntryCount());
}

void TBookEditor::Pick(int Row, const TEntryFields& Fields)
{
    EcritFiche(Fields);
    if (Row >= 1 && Row <= EntryCount())
        Current = Row;
}
