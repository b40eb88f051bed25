/*
 * Turns raw header text into code page text, and sorts header lines for the message display.
 * DecodeEncodedWords looks for "=?" and hands each candidate to ParseWord, which checks the syntax
 * and has DecodeB or DecodeQ produce raw bytes. Those bytes gather in a run and meet their charset
 * only in AppendWords, while the text between words goes through AppendPlain. No state outlives a
 * call.
 */
#include "text/HeaderDecoding.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "platform/Trim.h"
#include "text/BodyText.h"

#include <vector>

namespace {

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Base64 text of a B word: the alphabet, then at most two "=" at the end. Missing
// padding is forgiven; anything else makes the word malformed.
bool DecodeB(std::string_view Text, std::string& Out)
{
    // At most two "=" are taken off; a third stays and fails the alphabet test below.
    std::size_t end = Text.size();
    while (end > 0 && Text[end - 1] == '=' && Text.size() - end < 2)
        --end;
    // One leftover character carries 6 bits, too few for a byte. Two or three left over give one
    // or two bytes: "QUI" yields "AB".
    if (end % 4 == 1)
        return false;
    unsigned bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int v = Base64Value(Text[i]);
        if (v < 0)
            return false;
        // Older bits may run off the top of the unsigned value: only the 8 bits just above the
        // pending count are ever read.
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            Out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return true;
}

bool DecodeQ(std::string_view Text, std::string& Out)
{
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '_') {
            Out += ' ';
        } else if (c == '=') {
            // A "=" without two hex digits fails the whole word, unlike in DecodeQuotedPrintable,
            // which keeps it as text. "=E9" gives 14 * 16 + 9 = 233.
            const int hi = i + 1 < Text.size() ? AsciiHexValue(Text[i + 1]) : -1;
            const int lo = i + 2 < Text.size() ? AsciiHexValue(Text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            Out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            Out += c;
        }
    }
    return true;
}

bool IsWordSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct TWord {
    std::size_t End = 0; // just after its "?="
    std::string_view Charset;
    std::string Bytes;
};

// The encoded word starting at Text[p] ("=?" there), if it is well formed.
bool ParseWord(std::string_view Text, std::size_t p, TWord& Word)
{
    // In "=?utf-8?Q?=C3=A9?=" at p = 0, cs is 2, q1 is 7, the encoding letter is at 8, start is
    // 10, q2 is 16 and End becomes 18.
    const std::size_t cs = p + 2;
    const std::size_t q1 = Text.find('?', cs);
    if (q1 == std::string_view::npos || q1 == cs || q1 + 2 >= Text.size() || Text[q1 + 2] != '?')
        return false;
    // Refusing "=" and blanks here keeps a stray "=?" from swallowing a real word that follows it.
    for (std::size_t i = cs; i < q1; ++i)
        if (static_cast<unsigned char>(Text[i]) <= ' ' || Text[i] == '=')
            return false;
    const char encoding = AsciiUpperChar(Text[q1 + 1]);
    if (encoding != 'B' && encoding != 'Q')
        return false;
    const std::size_t start = q1 + 3;
    const std::size_t q2 = Text.find('?', start);
    if (q2 == std::string_view::npos || q2 + 1 >= Text.size() || Text[q2 + 1] != '=')
        return false;
    const std::string_view encoded = Text.substr(start, q2 - start);
    for (char c : encoded)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F')
            return false;
    // A failed decode can leave some bytes behind, so Bytes counts only when true is returned.
    Word.Bytes.clear();
    if (!(encoding == 'B' ? DecodeB(encoded, Word.Bytes) : DecodeQ(encoded, Word.Bytes)))
        return false;
    Word.Charset = Text.substr(cs, q1 - cs);
    Word.End = q2 + 2;
    return true;
}

void AppendPlain(std::string& Out, std::string_view Plain, bool AccentsOutsideWords)
{
    if (Plain.empty())
        return;
    // Conversion comes before Accents, whose single Windows-1252 bytes would spoil the test for
    // valid UTF-8.
    std::string text = TextToCodePage({}, Plain);
    if (AccentsOutsideWords)
        Accents(text);
    Out += text;
}

void AppendWords(std::string& Out, std::string_view Charset, const std::string& Bytes)
{
    // Control characters are replaced only after conversion, as charsets such as ISO-2022-JP use
    // them inside their encoding.
    std::string text = TextToCodePage(Charset, Bytes);
    // A decoded header never breaks a line nor hides its end behind a NUL.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = ' ';
    Out += text;
}

} // namespace

std::string DecodeEncodedWords(std::string_view Text, bool AccentsOutsideWords)
{
    std::string out;
    std::size_t plainStart = 0;
    std::size_t p = Text.find("=?");
    if (p == std::string_view::npos) {
        AppendPlain(out, Text, AccentsOutsideWords);
        return out;
    }
    out.reserve(Text.size());
    // Adjacent words of one charset are joined before conversion, so that a character
    // whose bytes were split between two words comes out whole.
    std::string_view runCharset;
    std::string runBytes;
    bool inRun = false;
    TWord word;
    while (p != std::string_view::npos) {
        if (!ParseWord(Text, p, word)) {
            // plainStart stays put, so the malformed word is later output as part of the plain
            // text.
            p = Text.find("=?", p + 1);
            continue;
        }
        const std::string_view between = Text.substr(plainStart, p - plainStart);
        bool onlySpace = true;
        for (char c : between)
            if (!IsWordSpace(c))
                onlySpace = false;
        // The blanks in between are dropped even when the charset changes; only the joining of
        // bytes stops there. With nothing between the words, onlySpace is true as well.
        if (inRun && onlySpace) {
            if (!AsciiEqualsNoCase(runCharset, word.Charset)) {
                AppendWords(out, runCharset, runBytes);
                runBytes.clear();
                // The view points into Text, not into word, so it survives the next ParseWord.
                runCharset = word.Charset;
            }
        } else {
            // The pending run precedes this text, so it must be written first.
            if (inRun)
                AppendWords(out, runCharset, runBytes);
            AppendPlain(out, between, AccentsOutsideWords);
            runBytes.clear();
            runCharset = word.Charset;
            inRun = true;
        }
        runBytes += word.Bytes;
        plainStart = word.End;
        p = Text.find("=?", word.End);
    }
    if (inRun)
        AppendWords(out, runCharset, runBytes);
    AppendPlain(out, Text.substr(plainStart), AccentsOutsideWords);
    return out;
}

std::string DecodeHeaderValue(std::string_view Value, bool AccentsOutsideWords)
{
    std::string_view v = TrimView(Value);
    // Each quote goes on its own: a value cut in the middle keeps its other half clean.
    if (!v.empty() && v.front() == '"')
        v.remove_prefix(1);
    if (!v.empty() && v.back() == '"')
        v.remove_suffix(1);
    return DecodeEncodedWords(v, AccentsOutsideWords);
}

bool IsContinuationLine(std::string_view Line)
{
    // A line of blanks alone is refused because it ends the header block.
    return !Line.empty() && (Line[0] == ' ' || Line[0] == '\t') && !TrimView(Line).empty();
}

bool IsOtherHeaderLine(std::string_view Line)
{
    // AppendMessageText hides the lines accepted here, in the body too: "Note: see below" is
    // dropped, "Note : see below" is shown.
    if (AsciiStartsWithNoCase(Line, "from:") || AsciiStartsWithNoCase(Line, "to:") ||
        AsciiStartsWithNoCase(Line, "date:") || AsciiStartsWithNoCase(Line, "subject:"))
        return false;
    // Whatever the characters, a colon before the first blank makes a field name.
    for (char c : Line) {
        if (c == ' ')
            return false;
        if (c == ':')
            return true;
    }
    return false;
}

std::string KeepLettersAndDigits(std::string_view Text)
{
    std::string kept;
    kept.reserve(Text.size());
    for (char c : Text) {
        // Lowering first lets one range test serve both cases; accented letters fail it, so
        // "Caf\xE9 12" gives "caf12".
        c = AsciiLowerChar(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            kept += c;
    }
    return kept;
}
