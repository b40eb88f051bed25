/*
 * Turns the bytes of a vCard file into logical lines, then into text for display or into one
 * address-book entry. CardFileLines comes first: it settles the character set and joins folded
 * lines, and the other functions expect its result. Both the display and the entry find the colon
 * of a line, read the parameters before it and take the value through RawValue, which undoes
 * quoted-printable. They part after that, since the display turns part separators into blanks
 * while the entry keeps them.
 */
#include "addressbook/VCard.h"

#include "addressbook/BookLine.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"

#include <QString>

namespace {

// Counted in bytes of the code page, after any quoted-printable decoding.
constexpr std::size_t kMaxValue = 255;

// Strict check: overlong forms, surrogates, stray continuation bytes and cut-off sequences all
// give false, so that text in a single-byte code page is seldom taken for UTF-8. HasMultiByte
// tells real UTF-8 from plain ASCII, which also gives true; it is meaningful only when the result
// is true.
bool IsUtf8Text(std::string_view Data, bool& HasMultiByte)
{
    HasMultiByte = false;
    std::size_t i = 0;
    while (i < Data.size()) {
        const auto b = static_cast<unsigned char>(Data[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > Data.size())
            return false;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A9, 0xC3 gives 3, and 3 << 6 joined with 0x29 gives 0xE9.
        unsigned code = b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(Data[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        // The lower bound catches overlong forms the lead byte lets through: E0 80 80 decodes to
        // 0, below the 0x800 a three-byte sequence must reach.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        HasMultiByte = true;
        i += length;
    }
    return true;
}

// Property name of a content line without its group prefix ("item1.EMAIL" -> "EMAIL").
std::string_view PropertyName(std::string_view Line, std::size_t Colon)
{
    std::string_view head = Line.substr(0, Colon);
    // The parameters go first, so that a dot inside one of them is not taken for the end of a
    // group prefix.
    head = head.substr(0, head.find(';'));
    const std::size_t dot = head.rfind('.');
    if (dot != std::string_view::npos)
        head.remove_prefix(dot + 1);
    return head;
}

// The parameters of a content line ("EMAIL;TYPE=work;CHARSET=UTF-8:..."), as written.
std::vector<std::string_view> Parameters(std::string_view Line, std::size_t Colon)
{
    std::vector<std::string_view> parameters;
    std::string_view head = Line.substr(0, Colon);
    std::size_t semicolon = head.find(';');
    while (semicolon != std::string_view::npos) {
        head.remove_prefix(semicolon + 1);
        semicolon = head.find(';');
        // The next semicolon is searched before the push, so it ends this parameter; for the last
        // one it is npos and substr takes the rest.
        parameters.push_back(head.substr(0, semicolon));
    }
    return parameters;
}

// vCard 2.1 writes values outside ASCII as quoted-printable ("ENCODING=QUOTED-PRINTABLE"
// or the bare "QUOTED-PRINTABLE"), with their character set beside.
bool IsQuotedPrintable(std::string_view Line, std::size_t Colon)
{
    for (std::string_view p : Parameters(Line, Colon))
        if (AsciiEqualsNoCase(p, "QUOTED-PRINTABLE") || AsciiEqualsNoCase(p, "ENCODING=QUOTED-PRINTABLE"))
            return true;
    return false;
}

// Matches the unquoted parameter in any letter case; RawValue asks this only for quoted-printable
// values.
bool IsUtf8Charset(std::string_view Line, std::size_t Colon)
{
    for (std::string_view p : Parameters(Line, Colon))
        if (AsciiEqualsNoCase(p, "CHARSET=UTF-8"))
            return true;
    return false;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiUpperChar(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Each "=" with two hexadecimal digits becomes one byte, so "=E9" gives 14 * 16 + 9 = 233. An "="
// without two such digits after it stays as it is, and nothing is rejected. The result is bytes,
// not yet text in a known character set.
std::string DecodeQuotedPrintable(std::string_view Value)
{
    std::string out;
    out.reserve(Value.size());
    for (std::size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == '=' && i + 2 < Value.size()) {
            const int high = HexDigit(Value[i + 1]);
            const int low = HexDigit(Value[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += Value[i];
    }
    return out;
}

std::string Utf8ToCodePage(std::string_view Text)
{
    return FromQt(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
}

// The value of a content line in the program's code page, its transfer encoding undone.
std::string RawValue(std::string_view Line, std::size_t Colon)
{
    const std::string_view value = Line.substr(Colon + 1);
    if (!IsQuotedPrintable(Line, Colon))
        return std::string(value);
    const std::string bytes = DecodeQuotedPrintable(value);
    bool multiByte = false;
    // Encoded bytes are plain ASCII in the file, so the conversion in CardFileLines could not
    // reach them and they are converted here. Bytes that claim UTF-8 but are not valid stay
    // unconverted.
    return IsUtf8Charset(Line, Colon) && IsUtf8Text(bytes, multiByte) ? Utf8ToCodePage(bytes) : bytes;
}

// A text value with the card's escapes undone; an escaped line break is a blank.
std::string Unescape(std::string_view Value)
{
    std::string out;
    out.reserve(Value.size());
    for (std::size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == '\\' && i + 1 < Value.size()) {
            const char next = Value[i + 1];
            if (next == 'n' || next == 'N') {
                out += ' ';
                ++i;
                continue;
            }
            if (next == '\\' || next == ',' || next == ';') {
                // Backslash and character are consumed together, so in "\\\\n" the second
                // backslash cannot begin a new escape and the "n" stays a letter.
                out += next;
                ++i;
                continue;
            }
        }
        out += Value[i];
    }
    return out;
}

// A value as the viewer shows it: the separators of its parts (";") become blanks,
// while an escaped ";" or "," is the character itself, as written by the person.
std::string DisplayValue(std::string_view Value)
{
    std::string out;
    out.reserve(Value.size());
    for (std::size_t i = 0; i < Value.size(); ++i) {
        // The bare separator is tested before the escape; an escaped ";" never gets here, because
        // the escape branch below steps over it.
        if (Value[i] == ';') {
            out += ' ';
            continue;
        }
        if (Value[i] == '\\' && i + 1 < Value.size()) {
            const char next = Value[i + 1];
            if (next == 'n' || next == 'N' || next == '\\' || next == ',' || next == ';') {
                out += next == 'n' || next == 'N' ? ' ' : next;
                ++i;
                continue;
            }
        }
        out += Value[i];
    }
    return out;
}

// Escapes are undone before the cut, so the limit counts the characters that are kept and cannot
// split an escape. Trimming follows the cut, which may itself leave a blank at the end.
std::string EntryValue(std::string_view Line, std::size_t Colon)
{
    return CleanField(Trim(Unescape(RawValue(Line, Colon)).substr(0, kMaxValue)));
}

bool IsMarkerLine(std::string_view Trimmed, std::string_view Marker) { return AsciiEqualsNoCase(Trimmed, Marker); }

} // namespace

std::vector<std::string> CardFileLines(std::string_view Data)
{
    Data = Data.substr(0, Data.find('\0'));
    // The UTF-8 byte order mark would otherwise stick to the first line and hide its "BEGIN:VCARD"
    // from HoldsCard.
    if (Data.substr(0, 3) == "\xEF\xBB\xBF")
        Data.remove_prefix(3);
    bool multiByte = false;
    std::vector<std::string> raw;
    // The whole file is judged at once: one invalid sequence leaves all of it unconverted. Pure
    // ASCII needs no conversion and takes the other branch.
    if (IsUtf8Text(Data, multiByte) && multiByte)
        raw = SplitTextLines(Utf8ToCodePage(Data));
    else
        raw = SplitTextLines(Data);

    std::vector<std::string> lines;
    lines.reserve(raw.size());
    bool softBreak = false; // the last line is quoted-printable and ends with "="
    for (std::string& line : raw) {
        // Tested before the folding rule, because a line after a soft break keeps its leading
        // blank as part of the value. The flag is set only from lines.back(), so lines is not
        // empty here; "=" is removed and the text joined on.
        if (softBreak) {
            lines.back().pop_back();
            lines.back().append(line);
        } else if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back().append(line, 1);
        } else {
            lines.push_back(std::move(line));
        }
        const std::string& last = lines.back();
        const std::size_t colon = last.find(':');
        // Judged on the joined line, so the parameters at its start still count when a value runs
        // over three or more lines.
        softBreak = !last.empty() && last.back() == '=' && colon != std::string::npos && IsQuotedPrintable(last, colon);
    }
    return lines;
}

bool HoldsCard(const std::vector<std::string>& Lines)
{
    for (const std::string& line : Lines)
        if (IsMarkerLine(TrimView(line), "BEGIN:VCARD"))
            return true;
    return false;
}

std::vector<std::string> CardDisplayLines(const std::vector<std::string>& Lines, std::size_t MaxLines)
{
    std::vector<std::string> shown;
    bool cardShown = false;
    for (const std::string& line : Lines) {
        // Each pass adds at most one line, the blank ones between cards included, so the result
        // never exceeds MaxLines.
        if (shown.size() >= MaxLines)
            break;
        const std::string_view t = TrimView(line);
        if (IsMarkerLine(t, "BEGIN:VCARD")) {
            if (cardShown)
                shown.emplace_back();
            cardShown = true;
            continue;
        }
        if (t.empty() || AsciiStartsWithNoCase(t, "BEGIN:") || AsciiStartsWithNoCase(t, "END:") ||
            AsciiStartsWithNoCase(t, "VERSION:"))
            continue;
        const std::size_t colon = t.find(':');
        // A line without a colon has no property name to strip and is shown whole.
        if (colon == std::string_view::npos) {
            shown.push_back(line);
            continue;
        }
        shown.push_back(Trim(DisplayValue(RawValue(t, colon).substr(0, kMaxValue))));
    }
    return shown;
}

// Makes one pass that stops at the first "END:VCARD", so later cards add nothing. With name "Ann"
// and addresses a and b the result is "Ann", TAB, a, three TABs, b, two TABs: the name field, then
// three fields for each address.
std::string CardEntry(const std::vector<std::string>& Lines)
{
    std::string name;
    bool named = false;
    std::vector<std::string> addresses;
    for (const std::string& line : Lines) {
        if (IsMarkerLine(TrimView(line), "END:VCARD"))
            break;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view property = PropertyName(line, colon);
        if (AsciiEqualsNoCase(property, "FN")) {
            if (!named)
                name = EntryValue(line, colon);
            // Set even when the value was empty, so the first "FN" decides and a later one is
            // ignored.
            named = true;
        } else if (AsciiEqualsNoCase(property, "EMAIL")) {
            std::string address = EntryValue(line, colon);
            if (!address.empty())
                addresses.push_back(std::move(address));
        }
    }
    if (addresses.empty())
        return name.empty() ? std::string() : name + "\t\t\t";
    std::string entry = name;
    for (const std::string& address : addresses)
        entry.append(1, BookSeparator).append(address).append(2, BookSeparator);
    return entry;
}
