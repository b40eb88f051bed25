#pragma once
// The mailbox file's vocabulary: folder tags, record numbers, markers, the HEAD
// block and the password scrambling. Pure functions over Windows-1252 lines.
#include "platform/Trim.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using TLines = std::vector<std::string>;

// A text that should be a decimal number and is not. The running command stops and
// the message is shown in the error box.
class TConvertError : public std::runtime_error {
public:
    explicit TConvertError(const std::string& Text);
};

constexpr int InboxFolder = 1;
constexpr int SentFolder = 2;
constexpr int TrashFolder = 3;
// Four digits: record numbers 0000 to 9999.
constexpr int MaxRecordsPerFolder = 10000;
// A fetched record ends with one line naming each attached file saved from it, this
// text followed by the file's path; the viewer shows those lines after the text.
constexpr std::string_view AttachedFilePrefix = "Fichier joint : ";

// "INMB", "OUMB", "TRMB" for folders 1, 2, 3.
std::string FolderTag(int Folder);
// "<INMB" / "</INMB" and the others.
std::string OpeningPrefix(int Folder);
std::string ClosingPrefix(int Folder);

// "000" + the number, keeping the four characters that start at the number's own
// length: 7 -> "0007", 123 -> "0123", 9999 -> "9999".
std::string RecordNumber(int Number);
std::string OpeningMarker(int Folder, int Number);
std::string ClosingMarker(int Folder, int Number);

// Blanks and control characters (codes up to 32) trimmed at both ends.
bool IsBlankLine(std::string_view Text);

// Characters From (1-based) to From + Count - 1 of Text, clipped to the text.
std::string_view Copy(std::string_view Text, std::size_t From, std::size_t Count);

// Decimal conversion of the strict kind: optional leading blanks, optional sign,
// digits, nothing after, within int range. False when Text is not such a number.
bool TryStrToInt(std::string_view Text, int& Value);
// The same, raising TConvertError with a French message when Text is not a number.
int StrToInt(std::string_view Text);
// The message for Text that is no integer: "'Text' n'est pas une valeur enti\xE8re correcte".
std::string NotAnIntegerText(std::string_view Text);
std::string IntToStr(int Value);

// The number of a marker line: the four characters after the prefix of length
// PrefixLength. False when they are not a decimal number.
bool MarkerNumber(std::string_view Line, std::size_t PrefixLength, int& Number);
// Same, raising TConvertError.
int MarkerNumberOrThrow(std::string_view Line, std::size_t PrefixLength);

// Called for every line of large mailboxes: the first character settles most cases.
inline bool StartsWith(std::string_view Text, std::string_view Prefix)
{
    if (Text.size() < Prefix.size())
        return false;
    if (Prefix.empty())
        return true;
    return Text[0] == Prefix[0] && Text.compare(0, Prefix.size(), Prefix) == 0;
}

// Index of the first line equal to Text ignoring A-Z case, from From on; npos when none.
std::size_t FindLineNoCase(const TLines& Lines, std::string_view Text, std::size_t From = 0);

// Past the first line from Start equal to Closing, or the end of the list when
// there is none.
std::size_t BlockEnd(const TLines& Lines, std::size_t Start, std::string_view Closing);
// Removes, in one erase, the lines from Start to BlockEnd.
void RemoveRecordLines(TLines& Lines, std::size_t Start, std::string_view Closing);

// One past the last line of the record of Folder whose opening marker is at Start:
// the record ends with the first line that starts with its folder's closing prefix
// (any letter case). A damaged record without one ends before the next line that
// holds another marker (an opening marker of any folder, a closing marker of
// another folder), or at the end of the lines, so that taking a record out or
// copying it never takes other records with it. A "<HEAD>" line there is message
// text: the HEAD block comes before every record.
std::size_t RecordEnd(const TLines& Lines, std::size_t Start, int Folder);

// --- Password -----------------------------------------------------------------

// The mask is below 32, so a printable ASCII password of up to 128 characters never
// scrambles into CR, LF or NUL.
constexpr unsigned char PasswordMask = 0x15;
std::string ScramblePassword(std::string_view Plain);
std::string UnscramblePassword(std::string_view Stored);
// True when the scrambled form can stand on a line of its own and read back whole.
bool PasswordFitsOnLine(std::string_view Plain);

// --- HEAD block ---------------------------------------------------------------

struct TAccount {
    std::string MailboxName;
    std::string DisplayName;
    std::string EmailAddress;
    std::string PopUser;
    std::string PopPassword;
    std::string ReplyAddress;
    std::string PopServer;
    std::string SmtpServer;
    std::string KeepPassword;
    std::string LeaveOnServer;
    int PopPort = 110;
    int PopTimeout = 120;
    int SmtpPort = 25;
    int SmtpTimeout = 120;
    std::string Signature;
    std::string AckText;
};

// Reads the HEAD block into Account. Returns true when the block was read whole.
// A block that is missing or whose "</HEAD>" lies fewer than 16 lines after
// "<HEAD>" leaves Account unchanged; a failure part-way (a number line that is not
// decimal) keeps the fields read before it and returns false.
bool ReadHeadBlock(const TLines& Lines, TAccount& Account);

// Replaces the HEAD block of Lines (if any) by one built from Account, at the top.
// Only a block that stands before every record and ends with "</HEAD>" before the
// next record is taken away: a "<head>" line of a stored message is not a block.
// The signature and the acknowledgment text are one entry each (they may hold line
// breaks). When the password is to be kept but its scrambled form would hold CR, LF
// or NUL, the block keeps no password ("N" and an empty line) so that it reads back
// sound; PasswordRefused then tells the caller to warn the user.
void WriteHeadBlock(TLines& Lines, const TAccount& Account, bool& PasswordRefused);
