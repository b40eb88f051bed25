#pragma once
// Changes to the mailbox lines: counting records, appending a record, closing the
// numbering gap after a removal, trimming blank lines at the top. Pure functions.
#include "mailbox/MailboxFormat.h"

struct TFolderCounts {
    int Inbox = 0;
    int Sent = 0;
    int Trash = 0;
    int& operator[](int Folder) { return Folder == InboxFolder ? Inbox : Folder == SentFolder ? Sent : Trash; }
    int operator[](int Folder) const { return Folder == InboxFolder ? Inbox : Folder == SentFolder ? Sent : Trash; }
};

// Counts the opening markers of each folder by their five-character prefix
// ("<INMB", "<OUMB", "<TRMB", letter case included).
TFolderCounts CountRecords(const TLines& Lines);

// Appends a record to Folder: opening marker numbered Count, "XStatus:" + Status,
// the message lines, closing marker; Count grows by one. An older record that
// carries the same marker is removed first. Refuses (returns false, changes
// nothing) when the folder already holds MaxRecordsPerFolder records.
// Outside text (fetched or imported mail, the composer's lines) is stored so that
// none of it can pass for the file's structure (see AppendStoredLines). Lines
// already stored (a record moved to or from the trash) are kept as they are: a
// damaged record that carries its neighbour's markers along loses nothing.
enum class TRecordText { Outside, Stored };
bool AppendRecord(TLines& Lines, int Folder, int& Count, const std::string& Status, const TLines& Message,
                  TRecordText Text = TRecordText::Outside);

// Appends one entry of outside text as stored lines: split at every CR LF, lone CR
// or lone LF (as the file's reader would split it), NUL bytes turned into blanks
// (the reader stops at NUL), and a line that a reader could take for a marker, a
// status line or the HEAD block ("<INMB", "</INMB", "<OUMB", "</OUMB", "<TRMB",
// "</TRMB", "<HEAD>", "XSTATUS:", any letter case) given one leading blank. Text
// stored once is left as it is when stored again.
void AppendStoredLines(TLines& Lines, std::string_view Entry);
// True for a line that begins like a marker, a status line or "<HEAD>".
bool LooksLikeStructure(std::string_view Line);

// After the record numbered Removed of Folder was taken out: every marker of the
// folder numbered above it goes down by one (only when Count is 2 or more), then
// Count goes down by one. Raises TConvertError at a marker whose number is not
// decimal, leaving the markers already renumbered.
void RenumberFolder(TLines& Lines, int Folder, int& Count, int Removed);

// Removes blank lines at the top, stopping at a line with text or when fewer than
// three lines remain.
void SqueezeTop(TLines& Lines);

// Lines whose first nine characters, upper-cased, are "XSTATUS:A".
int CountPending(const TLines& Lines);
