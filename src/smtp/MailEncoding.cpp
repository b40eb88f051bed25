/*
 * Turns code-page text into forms that mail headers, MIME parameters and body lines can carry.
 * Header values and display names go through QWords, which cuts them into Q encoded words; an
 * address list is first split into mailboxes so that the addresses themselves are not encoded.
 * File names become percent-encoded parameters and body lines become quoted-printable. For headers
 * and file names the charset label comes from a scan of the very bytes being encoded, while the
 * body's caller picks its own. The functions share no state.
 */
#include "smtp/MailEncoding.h"

#include "platform/Trim.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kLineRoom = 76;
constexpr std::size_t kWordRoom = 75;

void AppendHex(std::string& Out, unsigned char C)
{
    Out += '=';
    Out += kHex[C >> 4];
    Out += kHex[C & 15];
}

// Characters a Q word may carry as they are, even inside a display name.
bool IsQSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/';
}

// Text as Q words of Charset; the first word leaves room for FirstTaken characters
// already on its line, the others for the blank that folds them.
std::vector<std::string> QWords(std::string_view Text, std::string_view Charset, std::size_t FirstTaken)
{
    const std::string open = "=?" + std::string(Charset) + "?Q?";
    std::vector<std::string> words;
    std::string word = open;
    // The cap on FirstTaken keeps room for the opening, one three-character escape and the closing
    // "?=" however long the prefix is. For "=?iso-8859-1?Q?" (15 characters) the cap is 55:
    // "Subject: " takes 9, so the first word may have 67, and a prefix of 70 still leaves 21.
    std::size_t room = std::min(kWordRoom, kLineRoom - std::min(FirstTaken, kLineRoom - open.size() - 6));
    for (unsigned char c : Text) {
        std::string piece;
        if (c == ' ')
            piece = "_";
        else if (IsQSafe(c))
            piece = char(c);
        else
            AppendHex(piece, c);
        // The 2 is the closing "?=". A piece is added whole, so an escape such as =E9 is not split
        // between two words, and a word that is still empty is not closed.
        if (word.size() > open.size() && word.size() + piece.size() + 2 > room) {
            words.push_back(word + "?=");
            word = open;
            room = std::min(kWordRoom, kLineRoom - 1);
        }
        word += piece;
    }
    words.push_back(word + "?=");
    return words;
}

// One byte in 0x80-0x9F switches the label for the whole text, so all words of one value carry the
// same charset.
std::string_view CharsetOf(std::string_view Text) { return CodePageCharset(HasWindowsOnlyBytes(Text)); }

// A display name as encoded words on one line; its quotes, if any, go.
std::string EncodePhrase(std::string_view Name)
{
    std::string_view n = TrimView(Name);
    std::string plain;
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"') {
        n = n.substr(1, n.size() - 2);
        // Backslash escapes are undone, since an encoded word carries the bare text. A lone
        // backslash at the very end is kept.
        for (std::size_t i = 0; i < n.size(); ++i) {
            if (n[i] == '\\' && i + 1 < n.size())
                ++i;
            plain += n[i];
        }
    } else {
        plain = std::string(n);
    }
    std::string out;
    for (const std::string& w : QWords(plain, CharsetOf(plain), 0)) {
        // Decoders drop the blank between two adjacent encoded words, so it does not show up in
        // the name.
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

// One mailbox of a list: the name before "<" encoded when it needs it.
std::string EncodeMailbox(std::string_view Mailbox)
{
    if (!HasEightBit(Mailbox))
        return std::string(Mailbox);
    bool quoted = false;
    std::size_t angle = std::string_view::npos;
    // The first "<" outside quotes ends the name; one inside a quoted name is passed over.
    for (std::size_t i = 0; i < Mailbox.size() && angle == std::string_view::npos; ++i) {
        if (Mailbox[i] == '"')
            quoted = !quoted;
        else if (Mailbox[i] == '\\' && quoted)
            ++i;
        else if (Mailbox[i] == '<' && !quoted)
            angle = i;
    }
    // Without a bracket there is no name to tell from the address, and a name in pure ASCII needs
    // no encoding.
    if (angle == std::string_view::npos || !HasEightBit(Mailbox.substr(0, angle)))
        return std::string(Mailbox);
    const std::string_view name = Mailbox.substr(0, angle);
    std::size_t lead = 0;
    while (lead < name.size() && name[lead] == ' ')
        ++lead;
    // EncodePhrase trims the name, so the blanks that followed the previous comma are put back
    // here.
    return std::string(name.substr(0, lead)) + EncodePhrase(name) + " " + std::string(Mailbox.substr(angle));
}

} // namespace

bool HasEightBit(std::string_view Text)
{
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

bool HasWindowsOnlyBytes(std::string_view Text)
{
    for (char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F)
            return true;
    }
    return false;
}

std::string_view CodePageCharset(bool WindowsOnlyBytes) { return WindowsOnlyBytes ? "windows-1252" : "iso-8859-1"; }

std::string FileNameParameter(std::string_view Attribute, std::string_view Name)
{
    const auto quotable = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    };
    if (std::all_of(Name.begin(), Name.end(), quotable))
        return std::string(Attribute) + "=\"" + std::string(Name) + "\"";
    static constexpr char Hex[] = "0123456789ABCDEF";
    static constexpr std::string_view Kept = "!#$&+-.^_`|~";
    // For "filename" and the bytes of caf, 0xE9 and .txt the result is
    // filename*=iso-8859-1''caf%E9.txt. The language tag between the two apostrophes is left
    // empty.
    std::string out = std::string(Attribute) + "*=" + std::string(CodePageCharset(HasWindowsOnlyBytes(Name))) + "''";
    for (const char c : Name) {
        const auto u = static_cast<unsigned char>(c);
        // The test against 0x80 comes first, so that a locale in which isalnum accepts accented
        // letters cannot let such bytes through.
        if ((u < 0x80 && std::isalnum(u)) || Kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 15];
        }
    }
    return out;
}

std::vector<std::string> EncodedHeaderLines(std::string_view Prefix, std::string_view Value)
{
    if (!HasEightBit(Value))
        return {std::string(Prefix) + std::string(Value)};
    std::vector<std::string> lines;
    for (const std::string& w : QWords(Value, CharsetOf(Value), Prefix.size()))
        lines.push_back(lines.empty() ? std::string(Prefix) + w : " " + w);
    return lines;
}

std::string EncodeAddressList(std::string_view Value)
{
    if (!HasEightBit(Value))
        return std::string(Value);
    // Mailboxes are split at the commas outside quotes and angle brackets.
    std::string out;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    // The loop runs one step past the end, where an imagined comma flushes the last mailbox. That
    // step leaves start at size + 1, so the test after the loop fails for a well-formed list.
    for (std::size_t i = 0; i <= Value.size(); ++i) {
        const char c = i < Value.size() ? Value[i] : ',';
        if (c == '\\' && quoted) {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            out += EncodeMailbox(Value.substr(start, std::min(i, Value.size()) - start));
            if (i < Value.size())
                out += c;
            start = i + 1;
        }
    }
    if (start < Value.size())
        out += EncodeMailbox(Value.substr(start)); // only after an unbalanced quote or bracket
    return out;
}

// Adds characters or three-character escapes one at a time and breaks softly when the next would
// not fit. 80 letters "a" give 75 plus "=", then 5; exactly 76 stay on one line. An empty Line
// still appends one empty string, so a caller may take the first result without a check.
void AppendQuotedPrintable(std::string_view Line, std::vector<std::string>& Out)
{
    std::string line;
    for (std::size_t i = 0; i < Line.size(); ++i) {
        const auto c = static_cast<unsigned char>(Line[i]);
        std::string piece;
        const bool last = i + 1 == Line.size();
        // A blank or tab is escaped at the end of the line, where transports may strip it: "a "
        // becomes a=20.
        if (c == '=' || c >= 0x7F || (c < ' ' && c != '\t') || (last && (c == ' ' || c == '\t')))
            AppendHex(piece, c);
        else
            piece = char(c);
        // A soft break "=" needs the last column; the final piece of the line does not.
        const std::size_t limit = last ? kLineRoom : kLineRoom - 1;
        if (line.size() + piece.size() > limit) {
            Out.push_back(line + "=");
            line.clear();
        }
        line += piece;
    }
    Out.push_back(line);
}
