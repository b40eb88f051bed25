#include "mailbox/Viewer.h"

#include "platform/AsciiCase.h"
#include "text/BodyText.h"
#include "text/MessageText.h"

// Only the record's status line (the line after its opening marker) carries its
// status; a message line that happens to begin like one is text and stays as it is.

TReadOutcome ReadRecord(TLines& MailboxLines, int Folder, int Number, bool CleanHtml, TLines& Lines)
{
    TReadOutcome outcome;
    const std::size_t start = FindLineNoCase(MailboxLines, OpeningMarker(Folder, Number));
    if (start == std::string::npos)
        return outcome;
    outcome.Found = true;
    const std::string closing = ClosingMarker(Folder, Number);
    const std::size_t first = Lines.size();
    std::vector<std::string_view> message;
    for (std::size_t i = start + 1; i < MailboxLines.size(); ++i) {
        std::string& line = MailboxLines[i];
        if (i == start + 1) {
            if (AsciiStartsWithNoCase(line, "XSTATUS:A"))
                outcome.Pending = true;
            if (AsciiStartsWithNoCase(line, "XSTATUS:N")) {
                line = "XStatus:L";
                outcome.MarkedRead = true;
                continue;
            }
        }
        if (line == closing)
            break;
        message.push_back(line);
    }
    // The lines naming saved attachments come last; they are the program's own text.
    std::size_t trailer = 0;
    while (trailer < message.size() && StartsWith(message[message.size() - 1 - trailer], AttachedFilePrefix))
        ++trailer;
    AppendMessageText(message, trailer, Lines);
    if (CleanHtml) {
        TLines own(std::make_move_iterator(Lines.begin() + std::ptrdiff_t(first)),
                   std::make_move_iterator(Lines.end()));
        Lines.resize(first);
        CleanHtmlLines(own);
        Lines.insert(Lines.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return outcome;
}

bool MarkUnread(TLines& MailboxLines, int Number)
{
    const std::size_t start = FindLineNoCase(MailboxLines, OpeningMarker(InboxFolder, Number));
    if (start == std::string::npos)
        return false;
    if (start + 1 < MailboxLines.size()) {
        std::string& status = MailboxLines[start + 1];
        if (status != ClosingMarker(InboxFolder, Number) && AsciiStartsWithNoCase(status, "XSTATUS:L"))
            status = "XStatus:N";
    }
    return true;
}
