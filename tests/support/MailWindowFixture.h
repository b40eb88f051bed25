#pragma once
// A mail window under test given a mailbox as a load leaves it.
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"

// Lines become the window's mailbox: counts taken, every folder's position at its
// top, nothing changed yet; Folder is listed.
inline void ShowLoadedMailbox(TMail& Mail, const TLines& Lines, int Folder = InboxFolder)
{
    Mail.MailboxLines = Lines;
    Mail.Counts = CountRecords(Lines);
    Mail.Rows = TFolderCounts{};
    Mail.Modified = false;
    Mail.Liste(Folder);
}
