#pragma once
// Reading a record for display: the stored message without its technical header
// lines, and the read / unread status of inbox records.
#include "mailbox/MailboxFormat.h"

struct TReadOutcome {
    bool Found = false; // the record exists
    bool Pending = false; // its status is "A" (a message not sent yet)
    bool MarkedRead = false; // its status went from "N" to "L"
};

// Appends to Lines the displayable lines of record Number of Folder, up to its
// closing marker: the message as a reader sees it (AppendMessageText: From, To, Date
// and Subject decoded, other header fields hidden, the body decoded by its own
// header, body lines whose first word runs into a colon left out), the "Fichier
// joint : " lines at its end as stored. With CleanHtml the lines then go through the
// tag remover and those that become empty are dropped. An unread record ("N")
// becomes read ("L") in MailboxLines; the stored lines are otherwise untouched.
TReadOutcome ReadRecord(TLines& MailboxLines, int Folder, int Number, bool CleanHtml, TLines& Lines);

// Makes inbox record Number unread again when it is read ("L" to "N"). Returns
// false when the record does not exist.
bool MarkUnread(TLines& MailboxLines, int Number);
