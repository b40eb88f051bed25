/*
 * Turns what was typed in the composer into envelope recipients, attachment paths, wire lines and
 * a stored record, and turns stored records back into composer contents for a reply or a
 * re-opening. SentRecordLines and RestoreSentRecord are two halves of one layout (header lines, an
 * empty line, text, an empty line, signature), so a change to one needs the same change in the
 * other. Functions that look into the mailbox find a record by its opening marker through
 * RecordStart and expect its status on the next line. Nothing is kept between calls: results are
 * returned or written into the caller's lists.
 */
#include "mail/Composer.h"

#include "addressbook/BookLine.h"
#include "addressbook/Picker.h"
#include "platform/AsciiCase.h"
#include "platform/Trim.h"

#include <QDate>

#include <cstdio>

namespace {

constexpr std::size_t MaxCut = 255;

// Counts bytes, not words or fields: whatever passes MaxCut is dropped without a sign to the
// caller.
std::string Cut(std::string Text)
{
    if (Text.size() > MaxCut)
        Text.resize(MaxCut);
    return Text;
}

// The value of a header line after its name of Length characters, trimmed.
std::string ValueAfter(std::string_view Line, std::size_t Length)
{
    // Length includes the colon, e.g. 3 for "TO:". A line no longer than its name gives an empty
    // value.
    return Trim(Line.size() > Length ? Line.substr(Length) : std::string_view());
}

// The entries of a record as the file holds them: an entry with line breaks is
// several lines once written.
TLines FlatLines(const TLines& Entries)
{
    // RestoreSentRecord compares line by line, so a record still holding its text as one entry and
    // one already split into lines must come out alike: the entry "a\r\nb" becomes "a", "b".
    TLines flat;
    flat.reserve(Entries.size());
    for (const auto& entry : Entries) {
        if (entry.find_first_of("\r\n") == std::string::npos)
            flat.push_back(entry);
        else
            for (auto& line : SplitLines(entry))
                flat.push_back(std::move(line));
    }
    return flat;
}

// Where the record numbered Number of Folder begins (its opening marker), or npos.
std::size_t RecordStart(const TLines& MailboxLines, int Folder, int Number)
{
    // Callers test for npos before they use the index, so a negative number is answered as a
    // record not found.
    if (Number < 0)
        return std::string::npos;
    return FindLineNoCase(MailboxLines, OpeningMarker(Folder, Number));
}

bool IsStatusLine(std::string_view Line) { return AsciiStartsWithNoCase(Line, "XSTATUS:"); }

} // namespace

std::string OneLine(std::string_view Field)
{
    // One blank replaces each character, so CR LF gives two blanks and the length does not change.
    std::string out(Field);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::vector<std::string> SplitField(std::string_view Field)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = Field.find(';', start);
        const std::string_view piece =
            TrimView(Field.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (semi == std::string_view::npos)
            break;
        // After a final ";" start equals the field's size, which substr accepts: the last piece is
        // then empty and dropped, and the loop ends because no further ";" is found.
        start = semi + 1;
    }
    return pieces;
}

std::vector<std::string> BuildRcptList(std::string_view To, std::string_view Cc)
{
    std::vector<std::string> list;
    for (std::string_view field : {To, Cc})
        for (auto& piece : SplitField(field)) {
            // «Carl <carl@x.fr>»: the envelope takes the address alone, which servers
            // require; the header keeps the field as typed.
            const std::size_t open = piece.find('<');
            const std::size_t close = open == std::string::npos ? open : piece.find('>', open + 1);
            if (close != std::string::npos) {
                const std::string address = Trim(std::string_view(piece).substr(open + 1, close - open - 1));
                if (!address.empty())
                    piece = address;
            }
            list.push_back(std::move(piece));
        }
    return list;
}

void BuildJoin(std::string_view Join, std::vector<std::string>& Files)
{
    for (auto& piece : SplitField(Join))
        Files.push_back(std::move(piece));
}

std::string SentDateText(int Day, int Month, int Year)
{
    // "31/12/2024" takes 10 characters and the terminating zero; snprintf cuts a longer result to
    // fit the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", Day, Month, Year);
    return text;
}

std::string TodaySentDateText()
{
    const QDate today = QDate::currentDate();
    return SentDateText(today.day(), today.month(), today.year());
}

std::vector<std::string> SplitLines(std::string_view Text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n')
            continue;
        lines.emplace_back(Text.substr(start, i - start));
        // CR LF counts as one break: in "a\r\nb" the LF is skipped and start becomes 3, the index
        // of "b".
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // The rest is added even when empty, so a text ending with a break gives a last empty line and
    // an empty text gives one line.
    lines.emplace_back(Text.substr(start));
    return lines;
}

TLines SentRecordLines(const TComposedMessage& Message, std::string_view DisplayName, std::string_view EmailAddress,
                       std::string_view Signature, std::string_view Date)
{
    TLines lines;
    lines.push_back("From: " + std::string(DisplayName) + " <" + std::string(EmailAddress) + ">");
    lines.push_back("To: " + Message.To);
    if (!Message.Cc.empty())
        lines.push_back("Carbon-Copy: " + Message.Cc);
    lines.push_back("Subject: " + Message.Subject);
    if (!Message.Join.empty())
        lines.push_back("X-join: " + Message.Join);
    lines.push_back("Date: " + std::string(Date));
    lines.emplace_back();
    std::string text;
    for (std::size_t i = 0; i < Message.TextLines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += Message.TextLines[i];
    }
    // Text and signature are each added even when empty, with an empty line before them:
    // RestoreSentRecord counts on these places.
    lines.push_back(std::move(text));
    lines.emplace_back();
    lines.emplace_back(Signature);
    return lines;
}

std::vector<std::string> SignedWireLines(const std::vector<std::string>& Lines, std::string_view Signature)
{
    std::vector<std::string> wire = Lines;
    // A signature of blanks alone adds nothing here, not even the separating empty line, whereas
    // the stored record keeps its signature entry in every case.
    if (TrimView(Signature).empty())
        return wire;
    wire.emplace_back();
    for (auto& line : SplitLines(Signature))
        wire.push_back(std::move(line));
    return wire;
}

std::string ExpandChoice(const std::vector<std::string>& Book, std::string_view Choice)
{
    if (!IsGroupChoice(Choice))
        return std::string(Choice);
    std::string joined;
    // AddToField puts no ";" before the first member, since joined is still empty then; a group
    // without members leaves it empty.
    for (const auto& member : GroupMembers(Book, ChoiceGroupName(Choice)))
        joined = AddToField(joined, member);
    return joined;
}

const std::vector<std::string>& SmileyItems()
{
    // Built on the first call and kept, so the returned reference stays valid. An item's code must
    // hold no blank, because SmileyCode stops at the first one: ":(     Triste" gives ":(".
    static const std::vector<std::string> items{
        ";-)   Sourire",       "$-)  Tr\xE8s cher",    "%-) Fatigu\xE9",        "(-:    Gaucher",
        ":-#|  Moustache",     ":(     Triste",        ":-)    Content",        ":-/   Sceptique",
        ":-?   Fumer la pipe", ":-<   Tr\xE8s triste", ":->   Tr\xE8s heureux", ":-C   Pas content",
        ":-i     Fumeur",      "8-)    Lunettes",      "8-O Grande susprise",   "B-)  Lunettes de soleil"};
    return items;
}

std::string SmileyCode(std::string_view Item) { return std::string(Item.substr(0, Item.find(' '))); }

std::string AddToField(std::string_view Field, std::string_view Added)
{
    if (Added.empty())
        return std::string(Field);
    if (Field.empty())
        return std::string(Added);
    return std::string(Field) + ";" + std::string(Added);
}

std::string SenderAddress(std::string_view FromValue)
{
    const std::string_view value = TrimView(FromValue);
    const std::size_t open = value.find('<');
    if (open != std::string_view::npos) {
        const std::size_t close = value.find('>', open + 1);
        // An opened but unclosed bracket gives no address, rather than a guess from the rest of
        // the value.
        if (close == std::string_view::npos)
            return {};
        return Cut(Trim(value.substr(open + 1, close - open - 1)));
    }
    const std::size_t blank = value.find(' ');
    return Cut(std::string(value.substr(0, blank)));
}

TReplyFields ReplyFields(const std::vector<std::string>& RecordLines)
{
    TReplyFields reply;
    bool senderFound = false;
    for (const auto& line : RecordLines) {
        if (!senderFound && AsciiStartsWithNoCase(line, "FROM:")) {
            reply.To = SenderAddress(std::string_view(line).substr(5));
            // A From line that gives no address does not end the search; the next one is tried.
            senderFound = !reply.To.empty();
        }
        // Each later match overwrites the earlier one. The cut includes "Re: ", which leaves 251
        // bytes for the subject itself.
        if (AsciiStartsWithNoCase(line, "SUBJECT:"))
            reply.Subject = Cut("Re: " + ValueAfter(line, 8));
        reply.QuotedLines.push_back(">" + line);
    }
    return reply;
}

TRestoredMessage RestoreSentRecord(const TLines& RecordLines, std::string_view Signature)
{
    TRestoredMessage restored;
    const TLines lines = FlatLines(RecordLines);
    std::size_t i = 0;
    // Stops at the first empty line, so a text line such as "To: you" is never taken for a header
    // field.
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& line = lines[i];
        if (AsciiStartsWithNoCase(line, "TO:"))
            restored.To = ValueAfter(line, 3);
        else if (AsciiStartsWithNoCase(line, "CARBON-COPY:"))
            restored.Cc = ValueAfter(line, 12);
        else if (AsciiStartsWithNoCase(line, "SUBJECT:"))
            restored.Subject = ValueAfter(line, 8);
        else if (AsciiStartsWithNoCase(line, "X-JOIN:"))
            restored.Join = ValueAfter(line, 7);
    }
    if (i < lines.size())
        ++i; // the empty line after the header
    restored.TextLines.assign(lines.begin() + std::ptrdiff_t(i), lines.end());

    // The stored copy ends with an empty line and the signature: what was typed is
    // what comes before them.
    std::vector<std::string> tail{std::string()};
    // With the signature "Bob\r\nParis" the tail is "", "Bob", "Paris", and a text of "Hi", "",
    // "Bob", "Paris" becomes "Hi". An empty signature gives a tail of two empty lines, as stored.
    for (auto& line : SplitLines(Signature))
        tail.push_back(std::move(line));
    auto& text = restored.TextLines;
    // The whole tail must match exactly; a record that ends with another signature keeps all its
    // lines. The size test comes first because the iterator would otherwise fall before the
    // beginning.
    if (text.size() >= tail.size() && std::equal(tail.begin(), tail.end(), text.end() - std::ptrdiff_t(tail.size())))
        text.resize(text.size() - tail.size());
    return restored;
}

TLines RecordBody(const TLines& MailboxLines, int Folder, int Number)
{
    const std::size_t start = RecordStart(MailboxLines, Folder, Number);
    if (start == std::string::npos)
        return {};
    std::size_t end = RecordEnd(MailboxLines, start, Folder);
    if (end > start + 1 && AsciiStartsWithNoCase(MailboxLines[end - 1], ClosingPrefix(Folder)))
        --end;
    std::size_t first = start + 1;
    if (first < end && IsStatusLine(MailboxLines[first]))
        ++first;
    if (first >= end)
        return {};
    return TLines(MailboxLines.begin() + std::ptrdiff_t(first), MailboxLines.begin() + std::ptrdiff_t(end));
}

bool SetRecordStatus(TLines& MailboxLines, int Folder, int Number, std::string_view Status)
{
    const std::size_t start = RecordStart(MailboxLines, Folder, Number);
    // A status line is only replaced, never inserted, so the list keeps its length and the indexes
    // of other records stay valid.
    if (start == std::string::npos || start + 1 >= MailboxLines.size() || !IsStatusLine(MailboxLines[start + 1]))
        return false;
    MailboxLines[start + 1] = "XStatus:" + std::string(Status);
    return true;
}

int FindPendingRecord(const TLines& MailboxLines, int SentCount, const TLines& Lines)
{
    // Numbers run from 0 to SentCount - 1 and gaps are skipped; of several equal pending records
    // the lowest number is returned.
    for (int n = 0; n < SentCount; ++n) {
        const std::size_t start = RecordStart(MailboxLines, SentFolder, n);
        if (start == std::string::npos || start + 1 >= MailboxLines.size())
            continue;
        if (!AsciiEqualsNoCase(MailboxLines[start + 1], "XSTATUS:A"))
            continue;
        // Entries are compared one by one, case included: Lines must be split the same way as the
        // mailbox lines, since a text held as one entry does not equal the same text held as
        // several.
        if (RecordBody(MailboxLines, SentFolder, n) == Lines)
            return n;
    }
    return -1;
}
