#pragma once
// Deleting, restoring and emptying: moves of records between the folders and the
// trash, over the mailbox lines. A deleted record keeps in its status where it came
// from ("IN" inbox, "OU" sent folder), so that restoring can send it back.
#include "mailbox/MailboxStore.h"

#include <string>

enum class TMoveOutcome {
    Moved,
    Missing, // no record with that number: nothing changes
    TargetFull, // the receiving folder already holds the most records it can number
};

// Status code a record deleted from Folder carries in the trash.
std::string DeletedStatus(int Folder);

// The message lines of a record taken out as a block (opening marker to closing
// marker): without the opening marker, without the status line and without the
// closing marker. A block cut short (no closing marker, no status line) loses none
// of its message lines and never carries a marker of its own into its new place.
TLines RecordContent(TLines&& Block, const std::string& Closing);

// Removes the record of folder Shown numbered Rows[Shown]: from the inbox or the
// sent folder it goes to the end of the trash, from the trash it is gone. The
// folder is renumbered and every remembered position is kept within its folder.
// Raises TConvertError (after the record has moved; Modified is set) when a marker
// of the folder has a number that is not decimal.
TMoveOutcome DeleteRecord(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified, int Shown);

// Deletes the records shown on a selected range of rows: the result of running
// DeleteRecord once per selected row with the position set to First each time, so
// that every run takes the record that followed the one before. Done in one pass
// when the folders involved are sound. A run that finds no record leaves the
// position at First.
struct TRangeResult {
    int Removed = 0;
    bool TargetFull = false; // the trash could take no more records
};
TRangeResult DeleteRange(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified, int Shown,
                         int First, int Last);

// Sends the trash record numbered Rows.Trash back where it came from: "IN" to the
// end of the inbox as read ("L"), "OU" to the end of the sent folder as sent ("E"),
// anything else to the end of the trash ("TR"). The trash is renumbered. Target, when
// given, receives the folder the record goes (or would go) to.
TMoveOutcome RestoreRecord(TLines& Lines, TFolderCounts& Counts, TFolderCounts& Rows, bool& Modified,
                           int* Target = nullptr);

// Removes every trash record, from its opening marker to the next line that begins
// like a closing marker of the trash. A record of another folder (or the HEAD block)
// found inside a trash record, as deleting a record that had lost its closing marker
// leaves it, stays; a trash record without its closing marker ends at the next trash
// record. Lines outside trash records stay, even one that begins like a closing
// marker of the trash: it may be a line of another folder's message.
void EmptyTrash(TLines& Lines, TFolderCounts& Counts);
