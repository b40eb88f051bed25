/*
 * Builds and recognises the lines that give a mailbox its structure, working on a list of lines in
 * memory: numbered record markers, the bounds of a record, and the settings block at the top. A
 * marker is a folder prefix plus four digits, and its number is read back by cutting out those
 * four characters and converting them strictly. ReadHeadBlock and WriteHeadBlock rely on the same
 * fixed order of lines, so a change to one needs the matching change to the other.
 */
#include "mailbox/MailboxFormat.h"

#include "mailbox/Folders.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <climits>

TConvertError::TConvertError(const std::string& Text) : std::runtime_error(Text) {}

std::string FolderTag(int Folder) { return std::string(FolderOf(Folder).Tag); }

std::string OpeningPrefix(int Folder) { return "<" + FolderTag(Folder); }
std::string ClosingPrefix(int Folder) { return "</" + FolderTag(Folder); }

std::string IntToStr(int Value) { return std::to_string(Value); }

std::string RecordNumber(int Number)
{
    const std::string digits = IntToStr(Number);
    const std::string padded = "000" + digits;
    // For 12 the padded text is "00012", and four characters from position 2 give "0012". Just the
    // last four digits survive, so 10000 would come out as "0000"; AppendRecord refuses before
    // reaching that number.
    return std::string(Copy(padded, digits.size(), 4));
}

std::string OpeningMarker(int Folder, int Number) { return "<" + FolderTag(Folder) + RecordNumber(Number) + ">"; }
std::string ClosingMarker(int Folder, int Number) { return "</" + FolderTag(Folder) + RecordNumber(Number) + ">"; }

bool IsBlankLine(std::string_view Text) { return TrimView(Text).empty(); }

std::string_view Copy(std::string_view Text, std::size_t From, std::size_t Count)
{
    if (From < 1)
        From = 1;
    // substr throws when its start lies past the end, so such a start gives an empty view here.
    // The result points into Text and must not outlive its characters.
    if (From > Text.size())
        return {};
    return Text.substr(From - 1, Count);
}

bool TryStrToInt(std::string_view Text, int& Value)
{
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) {
        negative = Text[i] == '-';
        ++i;
    }
    if (i == Text.size())
        return false;
    long long v = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Stopping here keeps the long long from overflowing however many digits follow. The limit
        // is one above INT_MAX so that "-2147483648" gets through; the same digits without the
        // sign fail the range check after the loop.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    Value = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view Text)
{
    int value = 0;
    if (!TryStrToInt(Text, value))
        throw TConvertError(NotAnIntegerText(Text));
    return value;
}

std::string NotAnIntegerText(std::string_view Text)
{
    return "'" + std::string(Text) + "' n'est pas une valeur enti\xE8re correcte";
}

bool MarkerNumber(std::string_view Line, std::size_t PrefixLength, int& Number)
{
    // In "<INMB0042>" the prefix takes 5 characters, so Copy starts at the sixth and yields
    // "0042", read as 42. "<INMB42>" fails, because "42>" is not all digits.
    return TryStrToInt(Copy(Line, PrefixLength + 1, 4), Number);
}

int MarkerNumberOrThrow(std::string_view Line, std::size_t PrefixLength)
{
    return StrToInt(Copy(Line, PrefixLength + 1, 4));
}

std::size_t FindLineNoCase(const TLines& Lines, std::string_view Text, std::size_t From)
{
    for (std::size_t i = From; i < Lines.size(); ++i)
        if (Lines[i].size() == Text.size() && AsciiEqualsNoCase(Lines[i], Text))
            return i;
    return std::string::npos;
}

std::size_t BlockEnd(const TLines& Lines, std::size_t Start, std::string_view Closing)
{
    std::size_t end = Start;
    while (end < Lines.size()) {
        const bool last = Lines[end] == Closing;
        ++end;
        if (last)
            break;
    }
    return end;
}

void RemoveRecordLines(TLines& Lines, std::size_t Start, std::string_view Closing)
{
    // With Start past the list, BlockEnd would return Start itself and the iterators below would
    // lie outside the list.
    if (Start >= Lines.size())
        return;
    const std::size_t end = BlockEnd(Lines, Start, Closing);
    Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Start), Lines.begin() + static_cast<std::ptrdiff_t>(end));
}

std::size_t RecordEnd(const TLines& Lines, std::size_t Start, int Folder)
{
    const std::string ownOpening = OpeningPrefix(Folder);
    const std::string ownClosing = ClosingPrefix(Folder);
    for (std::size_t i = Start + 1; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        if (line.empty() || line[0] != '<')
            continue;
        // The closing line belongs to the record, so the end is one past it: an opening at 10 and
        // a closing at 14 give 15. Another marker met first gives its own index and so stays
        // outside the record.
        if (AsciiStartsWithNoCase(line, ownClosing))
            return i + 1;
        if (AsciiStartsWithNoCase(line, ownOpening))
            return i;
        for (int f = InboxFolder; f <= TrashFolder; ++f)
            if (f != Folder && (StartsWith(line, OpeningPrefix(f)) || StartsWith(line, ClosingPrefix(f))))
                return i;
    }
    return Lines.size();
}

// --- Password -----------------------------------------------------------------

std::string ScramblePassword(std::string_view Plain)
{
    std::string stored(Plain.size(), '\0');
    for (std::size_t i = 0; i < Plain.size(); ++i) {
        const unsigned p = static_cast<unsigned>((i + 1) & 0xFF);
        // The position counts from 1 and wraps at 256, and the sum is cut to one byte. "A" in
        // first place is 0x41, becomes 0x54 under the mask and is stored as 0x55.
        stored[i] = static_cast<char>(((static_cast<unsigned char>(Plain[i]) ^ PasswordMask) + p) & 0xFF);
    }
    return stored;
}

std::string UnscramblePassword(std::string_view Stored)
{
    std::string plain(Stored.size(), '\0');
    for (std::size_t i = 0; i < Stored.size(); ++i) {
        const unsigned p = static_cast<unsigned>((i + 1) & 0xFF);
        // Undoes the two steps in reverse order, position first and mask second: 0x55 less 1 is
        // 0x54, and the mask gives back 0x41.
        plain[i] = static_cast<char>(((static_cast<unsigned char>(Stored[i]) - p) & 0xFF) ^ PasswordMask);
    }
    return plain;
}

bool PasswordFitsOnLine(std::string_view Plain)
{
    const std::string stored = ScramblePassword(Plain);
    // The explicit length is needed because a view built from the bare literal would stop at the
    // NUL and leave that byte out of the search.
    return stored.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// --- HEAD block ---------------------------------------------------------------

namespace {

constexpr std::string_view HeadOpen = "<HEAD>";
constexpr std::string_view HeadClose = "</HEAD>";
constexpr std::string_view SignEnd = "</SIGN>";

void AppendLine(std::string& Text, const std::string& Line)
{
    // An empty Text takes the line without a break, so the blank line that WriteHeadBlock leaves
    // for an empty signature reads back as an empty signature.
    if (Text.empty())
        Text = Line;
    else
        Text += "\r\n" + Line;
}

} // namespace

bool ReadHeadBlock(const TLines& Lines, TAccount& Account)
{
    const std::size_t h = FindLineNoCase(Lines, HeadOpen);
    if (h == std::string::npos)
        return false;
    const std::size_t end = FindLineNoCase(Lines, HeadClose);
    // A distance of at least 16 guarantees that offsets 1 to 14 exist, so the fields below can be
    // dereferenced without a null test.
    if (end == std::string::npos || end < h || end - h < 16)
        return false;

    auto line = [&](std::size_t k) -> const std::string* { return h + k < Lines.size() ? &Lines[h + k] : nullptr; };
    std::string* texts[] = {&Account.MailboxName, &Account.DisplayName, &Account.EmailAddress, &Account.PopUser};
    for (std::size_t k = 1; k <= 4; ++k)
        *texts[k - 1] = *line(k);
    Account.PopPassword = UnscramblePassword(*line(5));
    Account.ReplyAddress = *line(6);
    Account.PopServer = *line(7);
    Account.SmtpServer = *line(8);
    Account.KeepPassword = *line(9);
    Account.LeaveOnServer = *line(10);
    int* numbers[] = {&Account.PopPort, &Account.PopTimeout, &Account.SmtpPort, &Account.SmtpTimeout};
    for (std::size_t k = 11; k <= 14; ++k) {
        int value = 0;
        if (!TryStrToInt(*line(k), value))
            return false;
        *numbers[k - 11] = value;
    }

    // Cleared only after the four numbers were read, so a bad number line leaves the old signature
    // and acknowledgment text in place.
    Account.Signature.clear();
    Account.AckText.clear();
    bool inSignature = true;
    // Offsets 15 to 45 make at most 31 lines, "</SIGN>" included. If the list runs out within that
    // span before the closing line, the result is false with both texts already replaced.
    for (std::size_t k = 15; k <= 45; ++k) {
        const std::string* l = line(k);
        if (!l)
            return false;
        if (*l == HeadClose)
            break;
        if (*l == SignEnd) {
            inSignature = false;
            continue;
        }
        AppendLine(inSignature ? Account.Signature : Account.AckText, *l);
    }
    return true;
}

namespace {

bool IsOpeningMarker(const std::string& Line)
{
    for (int f = InboxFolder; f <= TrashFolder; ++f)
        if (StartsWith(Line, OpeningPrefix(f)))
            return true;
    return false;
}

// The line where the HEAD block begins: a "<HEAD>" line (any letter case) that no
// record comes before, as the program writes it; npos when there is none. Any other
// "<HEAD>" line is message text (an HTML message's own head).
std::size_t HeadBlockLine(const TLines& Lines)
{
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (IsOpeningMarker(Lines[i]))
            return std::string::npos;
        if (AsciiEqualsNoCase(Lines[i], "<HEAD>"))
            return i;
    }
    return std::string::npos;
}

// The lines of the old HEAD block: from the first "<HEAD>" to its "</HEAD>". A
// "<HEAD>" line that comes after a record's marker, or whose "</HEAD>" does not
// come before the next record, is a line of a stored message (the head of an HTML
// page, in a mailbox that has no HEAD block yet): it is left alone, so that writing
// the block never takes away stored messages. {npos, npos} when there is none.
std::pair<std::size_t, std::size_t> OldHeadBlock(const TLines& Lines)
{
    constexpr std::pair<std::size_t, std::size_t> none{std::string::npos, std::string::npos};
    const std::size_t h = HeadBlockLine(Lines);
    if (h == std::string::npos)
        return none;
    for (std::size_t i = h + 1; i < Lines.size(); ++i) {
        // The pair is half-open, ready for erase: a block opening at 0 and closing at 17 gives {0,
        // 18}.
        if (Lines[i] == HeadClose)
            return {h, i + 1};
        if (IsOpeningMarker(Lines[i]))
            return none;
    }
    return none;
}

} // namespace

void WriteHeadBlock(TLines& Lines, const TAccount& Account, bool& PasswordRefused)
{
    const auto [begin, end] = OldHeadBlock(Lines);
    if (begin != std::string::npos)
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(begin),
                    Lines.begin() + static_cast<std::ptrdiff_t>(end));

    PasswordRefused = false;
    std::string keep = Account.KeepPassword;
    std::string password;
    if (keep == "Y") {
        if (PasswordFitsOnLine(Account.PopPassword)) {
            password = ScramblePassword(Account.PopPassword);
        } else {
            PasswordRefused = true;
            keep = "N";
        }
    }

    // An entry's position here is the offset ReadHeadBlock reads: password 5, keep flag 9, numbers
    // 11 to 14. The signature and "</SIGN>" share entry 15, so ReadHeadBlock finds "</SIGN>" as a
    // line of its own only once the entry has been split at its line break, as writing the file
    // and reading it again does.
    const TLines block = {
        std::string(HeadOpen),
        Account.MailboxName,
        Account.DisplayName,
        Account.EmailAddress,
        Account.PopUser,
        password,
        Account.ReplyAddress,
        Account.PopServer,
        Account.SmtpServer,
        keep,
        Account.LeaveOnServer,
        IntToStr(Account.PopPort),
        IntToStr(Account.PopTimeout),
        IntToStr(Account.SmtpPort),
        IntToStr(Account.SmtpTimeout),
        Account.Signature + "\r\n" + std::string(SignEnd),
        Account.AckText,
        std::string(HeadClose),
    };
    Lines.insert(Lines.begin(), block.begin(), block.end());
}
