#pragma once
// The address-book editor's working copy and its commands, without widgets: the
// dialog shows the fields and the grid of this and forwards its commands here.
//
// Every command first writes the four fields shown back into the current entry, so
// nothing typed is lost, closing included. An empty book has no current entry
// (CurrentEntry 0): fields typed there become the first entry at the next command,
// and "add" on an empty book makes exactly one entry. The book has no size limit.
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "addressbook/BookLine.h"

// The four fields shown: identity, address, comment, group.
using TEntryFields = std::array<std::string, 4>;

struct TBookEntry {
    TEntryFields Cells;
    // Everything from the fourth TAB on (further addresses of a business card),
    // written back after the four fields unchanged.
    std::string Rest;
};

TBookEntry SplitEntry(std::string_view Line);
std::string JoinEntry(const TBookEntry& Entry);

class TBookEditor {
public:
    void Init(const std::vector<std::string>& List);
    // The entries as lines, sorted.
    void Result(std::vector<std::string>& List) const;

    int EntryCount() const { return static_cast<int>(Entries.size()); }
    // 1-based; 0 only when the book is empty.
    int CurrentEntry() const { return Current; }
    const TBookEntry& Entry(int N) const { return Entries[static_cast<std::size_t>(N - 1)]; }

    // The fields of the current entry (empty fields when there is none).
    TEntryFields LitFiche() const;
    // Stores the fields (cleaned of TAB and line breaks) into the current entry, then
    // refreshes the group list.
    void EcritFiche(const TEntryFields& Fields);
    // Adds the display names of the groups in use that the list does not offer yet;
    // names no entry uses any more stay.
    void Groupes();
    const std::vector<std::string>& GroupList() const { return Groups.Names(); }

    // The commands; each takes the fields as shown and writes them back first.
    // Afterwards the dialog shows LitFiche().
    void Next(const TEntryFields& Fields);
    void Previous(const TEntryFields& Fields);
    void Add(const TEntryFields& Fields);
    void Delete(const TEntryFields& Fields);
    // A row of the grid (1-based) was picked; rows beyond the entries are ignored.
    void Pick(int Row, const TEntryFields& Fields);
    // Enter in a field and closing the dialog only write the fields back (EcritFiche).

private:
    std::vector<TBookEntry> Entries;
    int Current = 0;
    TNoCaseNameSet Groups;
    std::unordered_set<std::string> SeenGroupCells; // group cells already offered
};
