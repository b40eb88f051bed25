#pragma once
// Reading a record for display: the stored message without its technical header
// lines, and the read / unread status of inbox records.
#include "mailbox/MailboxFormat.h"

struct TReadOutcome {
    bool Found = false;   // the record exists
    bool Pending = false; // its status is "A" (a message not sent yet)
    bool MarkedRead = false; // its status went from "N" to "L"
};

// Appends to Lines the displayable lines of record Number of Folder: every line up
// to its closing marker except the status line, the header fields other than From,
// To, Date and Subject (and, before the first line shown, the folded lines that
// continue them), and body lines whose first word runs into a colon; accent codes
// are converted. With CleanHtml the lines then go through the tag remover and those
// that become empty are dropped. An unread record ("N") becomes read ("L") in
// MailboxLines.
TReadOutcome ReadRecord(TLines& MailboxLines, int Folder, int Number, bool CleanHtml, TLines& Lines);

// Makes inbox record Number unread again when it is read ("L" to "N"). Returns
// false when the record does not exist.
bool MarkUnread(TLines& MailboxLines, int Number);
