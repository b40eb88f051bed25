#pragma once
// Checks of a freshly loaded mailbox: folders whose markers do not pair up, and
// records that share a number. Pure functions; the question is the window's.
#include "mailbox/MailboxStore.h"

#include <array>

// +1 for every line starting with the folder's opening prefix, -1 for every line
// starting with its closing prefix (letter case counts).
struct TFolderBalances {
    int Inbox = 0;
    int Sent = 0;
    int Trash = 0;
    int operator[](int Folder) const { return Folder == InboxFolder ? Inbox : Folder == SentFolder ? Sent : Trash; }
    bool Sound() const { return Inbox == 0 && Sent == 0 && Trash == 0; }
};
TFolderBalances FolderBalances(const TLines& Lines);

// Rebuilds Folder from its intact records numbered 0, 1, ... up to Count - 1, stopping
// at the first number whose opening marker is missing. Each gathered record is its
// opening marker (found ignoring case) and its lines up to its end (RecordEnd),
// between markers of the proper form: a record that had lost its closing marker
// gets one. The folder's old lines go; the gathered records are appended at the
// end. The HEAD block and the other folders' records stay as they were.
void RebuildFolder(TLines& Lines, int Folder, int Count);

// Repairs every unbalanced folder (inbox, sent, trash in turn) and recounts.
// Returns true when something was repaired.
bool RepairFolders(TLines& Lines, const TFolderBalances& Balances, TFolderCounts& Counts);

// What a load needs to know of the lines, gathered in one pass: the counts, the
// balances, and for each folder how many opening markers carry each number (0 to
// 9999) and the first marker whose number is not decimal.
struct TMailboxSurvey {
    TFolderCounts Counts;
    TFolderBalances Balances;
    std::array<std::vector<int>, 3> Tally; // by folder - 1, then by number
    std::array<bool, 3> HasBadNumber{};
    std::array<std::string, 3> BadNumber; // the four characters that are not a number
};
TMailboxSurvey SurveyMailbox(const TLines& Lines);

// Removes, for every number below Count carried by two or more records of Folder,
// the earliest such record (one per number per call), as RemoveRecord does; Count
// goes down by the number removed. Raises TConvertError at a marker whose number is
// not decimal, before changing anything. Returns the number of records removed.
int RemoveDuplicates(TLines& Lines, int Folder, int& Count);
// The same with the numbers already tallied by SurveyMailbox over these very lines.
int RemoveDuplicates(TLines& Lines, int Folder, int& Count, const TMailboxSurvey& Survey);

// Removes the first record of Folder numbered Number (opening marker found ignoring
// case, up to its end as RecordEnd finds it). False when there is none.
bool RemoveRecord(TLines& Lines, int Folder, int Number);
