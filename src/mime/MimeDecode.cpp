#include "mime/MimeDecode.h"

#include "platform/AsciiCase.h"
#include "platform/Trim.h"

#include <cstring>
#include <fstream>
#include <ios>
#include <limits>

namespace {

constexpr std::size_t InitialBufferSize = 2048;
constexpr std::size_t MaxFileNameLength = 255;

constexpr unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// "-- cut here --" and the like, which uuencoders write around their blocks.
bool IsCutLine(std::string_view Line)
{
    return Line.find("--") != std::string_view::npos && AsciiFindNoCase(Line, "cut here") != std::string_view::npos;
}

// Text after the second blank of a "begin <mode> <name>" line, at most 255 bytes.
std::string BeginLineFileName(std::string_view Line)
{
    std::size_t first = Line.find(' ');
    if (first == std::string_view::npos)
        return {};
    std::size_t second = Line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return {};
    return std::string(Line.substr(second + 1, MaxFileNameLength));
}

// Without enclosing "<" and ">" when it has both.
std::string WithoutAngles(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>')
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Base64 values; characters outside the alphabet count as 63, "=" is marked apart.
constexpr int Pad = -1;
struct Base64Table {
    signed char Value[256];
    constexpr Base64Table() : Value()
    {
        for (int i = 0; i < 256; ++i)
            Value[i] = 63;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            Value[Byte(alphabet[i])] = static_cast<signed char>(i);
        Value[Byte('=')] = Pad;
    }
};
constexpr Base64Table Base64;

// A quoted-printable hexadecimal digit: digits count 0 to 9, any other
// character its code modulo 16 plus 9, which makes "A" and "a" both 10.
inline unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    return Byte(c) % 16 + 9;
}

inline unsigned UUValue(char c) { return (Byte(c) - 32u) & 63u; }

// Decodes one uuencoded data line, appending its bytes to Out. The first
// character gives the byte count; characters missing at the end of a short line
// count as zero (as the blanks that some transports strip would), so the count
// is always honoured and nothing past the line is read.
void UUDecode(std::string_view Line, std::string& Out)
{
    if (Line.empty())
        return;
    const std::size_t count = UUValue(Line[0]);
    std::size_t made = 0;
    std::size_t i = 1;
    while (made < count) {
        unsigned v[4];
        for (int k = 0; k < 4; ++k, ++i)
            v[k] = i < Line.size() ? UUValue(Line[i]) : 0;
        const char bytes[3] = {char((v[0] << 2) | (v[1] >> 4)), char(((v[1] & 15) << 4) | (v[2] >> 2)),
                               char(((v[2] & 3) << 6) | v[3])};
        for (int k = 0; k < 3 && made < count; ++k, ++made)
            Out.push_back(bytes[k]);
    }
}

// Reads header tokens from one line.
class TTokenReader {
public:
    explicit TTokenReader(std::string_view Line) : P(Line.data()), E(Line.data() + Line.size()) {}

    char Delimiter() const { return Delim; }
    bool AtEnd() const { return P >= E; }
    std::string_view Rest() const { return std::string_view(P, std::size_t(E - P)); }

    // A name token, lower-cased, ended by the end of the line, a TAB, a blank,
    // ":", ";" or "=".
    std::string Name() { return Read(false); }

    // The same, except that "(" and ")" are dropped and the delimiters between
    // them do not end the token.
    std::string Value() { return Read(true); }

    // A parameter value: quoted (to the closing quote, case kept), or else a
    // value token; with ToEnd, an unquoted value is the whole rest of the line.
    std::string Parameter(bool ToEnd)
    {
        SkipWhite();
        if (P < E && *P == '"') {
            const char* start = ++P;
            while (P < E && *P != '"')
                ++P;
            std::string value(start, std::size_t(P - start));
            if (P < E)
                ++P;
            while (P < E && *P == ' ')
                ++P;
            if (P >= E)
                Delim = '\0';
            else if (*P == ';' || *P == ':' || *P == '=' || *P == '\t')
                Delim = *P++;
            else
                Delim = ' ';
            SkipBlanks();
            return value;
        }
        if (ToEnd) {
            std::string value(P, std::size_t(E - P));
            P = E;
            Delim = '\0';
            return value;
        }
        return Value();
    }

private:
    static bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ':' || c == ';' || c == '='; }

    void SkipWhite()
    {
        while (P < E && (*P == ' ' || *P == '\t' || *P == '\r' || *P == '\n'))
            ++P;
    }
    void SkipBlanks()
    {
        while (P < E && *P == ' ')
            ++P;
    }

    std::string Read(bool Parens)
    {
        SkipWhite();
        std::string token;
        int depth = 0;
        while (P < E) {
            const char c = *P;
            if (Parens && c == '(') {
                ++depth;
                ++P;
                continue;
            }
            if (Parens && c == ')') {
                if (depth > 0)
                    --depth;
                ++P;
                continue;
            }
            if (depth == 0 && IsDelimiter(c))
                break;
            token.push_back(AsciiLowerChar(c));
            ++P;
        }
        if (P >= E) {
            Delim = '\0';
            return token;
        }
        Delim = *P++;
        if (Delim == ' ' || Delim == '\t') {
            // "name : value" reads like "name: value".
            SkipBlanks();
            if (P < E && (*P == '\t' || *P == ':' || *P == ';' || *P == '='))
                Delim = *P++;
        }
        SkipBlanks();
        return token;
    }

    const char* P;
    const char* E;
    char Delim = '\0';
};

} // namespace

// ---------------------------------------------------------------------------
// Notifications

void TMimeDecode::DoHeaderBegin()
{
    if (OnHeaderBegin)
        OnHeaderBegin(this);
}

void TMimeDecode::DoHeaderLine()
{
    if (OnHeaderLine)
        OnHeaderLine(this);
}

void TMimeDecode::DoHeaderEnd()
{
    if (OnHeaderEnd)
        OnHeaderEnd(this);
}

void TMimeDecode::DoPartHeaderBegin()
{
    if (OnPartHeaderBegin)
        OnPartHeaderBegin(this);
}

void TMimeDecode::DoPartHeaderLine()
{
    if (OnPartHeaderLine)
        OnPartHeaderLine(this);
}

void TMimeDecode::DoPartHeaderEnd()
{
    if (OnPartHeaderEnd)
        OnPartHeaderEnd(this);
}

void TMimeDecode::DoPartBegin()
{
    if (OnPartBegin)
        OnPartBegin(this);
}

void TMimeDecode::DoPartLine(const char* Data, int DataLen)
{
    if (OnPartLine)
        OnPartLine(this, Data, DataLen);
}

void TMimeDecode::DoPartEnd()
{
    if (OnPartEnd)
        OnPartEnd(this);
}

void TMimeDecode::DoMessageEnd()
{
    if (OnMessageEnd)
        OnMessageEnd(this);
}

// ---------------------------------------------------------------------------
// Entry points and line splitting

void TMimeDecode::DecodeFile(const std::string& FileName)
{
    std::ifstream file(FileName, std::ios::in | std::ios::binary);
    if (!file.is_open())
        throw std::ios_base::failure("Impossible d'ouvrir le fichier " + FileName);
    DecodeStream(file);
}

void TMimeDecode::MessageBegin()
{
    FHeaderFrom.clear();
    FHeaderTo.clear();
    FHeaderSubject.clear();
    FHeaderDate.clear();
    FHeaderReturnPath.clear();
    FMimeVersion.clear();
    FContentType.clear();
    FEncoding.clear();
    FCharset.clear();
    FBoundary.clear();
    FPartContentType.clear();
    FPartEncoding.clear();
    FPartDisposition.clear();
    FPartName.clear();
    FPartFileName.clear();
    FPartContentId.clear();
    FPartCharset.clear();
    FPartNumber = 0;
    FLineNumber = 0;
    ClearInline();
    FPartOpened = false;
    FPartHeaderStarted = false;
    FHeaderMode = true;
    FProcessor = TProcessor::MessageHeader;
    FNestedBoundaries.clear();
    FHeld = THeld::None;
    FCurrentLine = "";
}

void TMimeDecode::ReleaseBuffers()
{
    std::vector<char>().swap(FBuffer);
    std::unordered_set<std::string>().swap(FNestedBoundaries);
    std::string().swap(FDecoded);
    std::string().swap(FInlineDecoded);
    std::string().swap(FLowerLine);
    std::string().swap(FHeldChunk);
    FCurrentLine = "";
    FPos = FScan = FEnd = 0;
}

// Makes room after the unread data and reads into it. False at the end of the input.
bool TMimeDecode::FillBuffer(std::istream& Stream)
{
    const std::size_t size = FBuffer.size();
    // Move the unread data to the front once most of the buffer is spent, or
    // when the buffer is full; grow only when one line fills the whole buffer.
    if (FPos > 0 && (FPos * 4 > size * 3 || FEnd + 2 >= size)) {
        std::memmove(FBuffer.data(), FBuffer.data() + FPos, FEnd - FPos);
        FScan -= FPos;
        FEnd -= FPos;
        FPos = 0;
    }
    if (FEnd + 2 >= FBuffer.size())
        FBuffer.resize(FBuffer.size() * 2);
    const std::size_t room = FBuffer.size() - FEnd - 2;
    Stream.read(FBuffer.data() + FEnd, std::streamsize(room));
    const std::size_t got = std::size_t(Stream.gcount());
    FEnd += got;
    FBuffer[FEnd] = '\0';
    // A read that fails is no end of the message: the parts would come out cut
    // short and look complete.
    if (Stream.bad())
        throw std::ios_base::failure("Erreur de lecture du message");
    return got > 0;
}

void TMimeDecode::DecodeStream(std::istream& Stream)
{
    MessageBegin();
    struct TRelease {
        TMimeDecode* Self;
        ~TRelease() { Self->ReleaseBuffers(); }
    } release{this};

    FBuffer.assign(InitialBufferSize, '\0');
    FPos = FScan = FEnd = 0;
    FEof = false;

    for (;;) {
        const void* found = FScan < FEnd ? std::memchr(FBuffer.data() + FScan, '\n', FEnd - FScan) : nullptr;
        if (!found) {
            if (FEof)
                break;
            // What was searched needs no second look, however small the reads.
            FScan = FEnd;
            if (!FillBuffer(Stream))
                FEof = true;
            continue;
        }
        const std::size_t lf = std::size_t(static_cast<const char*>(found) - FBuffer.data());
        std::size_t lineEnd = lf;
        if (lineEnd > FPos && FBuffer[lineEnd - 1] == '\r')
            --lineEnd;
        if (FHeaderMode && lineEnd > FPos) {
            // A folded header line: look at the first character of the next line.
            if (lf + 1 >= FEnd && !FEof) {
                if (!FillBuffer(Stream))
                    FEof = true;
                continue;
            }
            if (lf + 1 < FEnd && (FBuffer[lf + 1] == ' ' || FBuffer[lf + 1] == '\t')) {
                if (lineEnd < lf)
                    FBuffer[lineEnd] = ' ';
                FBuffer[lf] = ' ';
                FBuffer[lf + 1] = ' ';
                FScan = lf + 2;
                continue;
            }
        }
        FBuffer[lineEnd] = '\0';
        const std::size_t start = FPos;
        FPos = FScan = lf + 1;
        ProcessLine(std::string_view(FBuffer.data() + start, lineEnd - start));
    }

    if (FPos < FEnd) {
        std::size_t lineEnd = FEnd;
        if (FBuffer[lineEnd - 1] == '\r')
            --lineEnd;
        FBuffer[lineEnd] = '\0';
        const std::size_t start = FPos;
        FPos = FScan = FEnd;
        ProcessLine(std::string_view(FBuffer.data() + start, lineEnd - start));
    }

    FCurrentLine = "";
    FlushHeld(false);
    if (FBoundary.empty() || FPartOpened) {
        FPartOpened = false;
        DoPartEnd();
    }
    DoMessageEnd();
}

void TMimeDecode::ProcessLine(std::string_view Line)
{
    FCurrentLine = Line.data();
    switch (FProcessor) {
    case TProcessor::MessageHeader: ProcessMessageHeader(Line); break;
    case TProcessor::SinglePartBody: ProcessSinglePartBody(Line); break;
    case TProcessor::Preamble: ProcessPreamble(Line); break;
    case TProcessor::PartHeader: ProcessPartHeader(Line); break;
    case TProcessor::PartBody: ProcessPartBody(Line); break;
    }
}

// ---------------------------------------------------------------------------
// Line processors

void TMimeDecode::ProcessMessageHeader(std::string_view Line)
{
    if (Line.empty()) {
        FHeaderMode = false;
        DoHeaderEnd();
        FLineNumber = 0;
        ClearInline();
        if (FBoundary.empty()) {
            FProcessor = TProcessor::SinglePartBody;
        } else {
            // The preamble counts as a first part.
            FPartOpened = true;
            DoPartBegin();
            FProcessor = TProcessor::Preamble;
        }
        return;
    }

    if (++FLineNumber == 1)
        DoHeaderBegin();
    TTokenReader reader(Line);
    const std::string name = reader.Name();
    if (reader.Delimiter() == ':') {
        const std::string_view rest = reader.Rest();
        const std::string value = reader.Value();
        if (name == "content-type") {
            FContentType = value;
            if (value.compare(0, 5, "text/") == 0) {
                if (reader.Name() == "charset")
                    FCharset = reader.Parameter(true);
            } else if (value.compare(0, 10, "multipart/") == 0) {
                while (reader.Delimiter() == ';') {
                    const std::string param = reader.Name();
                    if (param == "boundary") {
                        FBoundary = "--" + AsciiLower(reader.Parameter(true));
                        break;
                    }
                    if (reader.Delimiter() == '=')
                        reader.Parameter(false);
                }
            }
        } else if (name == "mime-version") {
            FMimeVersion = rest;
        } else if (name == "from") {
            FHeaderFrom = rest;
        } else if (name == "to") {
            FHeaderTo = rest;
        } else if (name == "subject") {
            FHeaderSubject = rest;
        } else if (name == "date") {
            FHeaderDate = rest;
        } else if (name == "return-path") {
            FHeaderReturnPath = WithoutAngles(rest);
        } else if (name == "content-transfer-encoding") {
            FEncoding = value;
        }
    }
    DoHeaderLine();
}

void TMimeDecode::ProcessSinglePartBody(std::string_view Line)
{
    if (++FLineNumber == 1) {
        FPartOpened = true;
        DoPartBegin();
    }
    DecodeLine(Line, FEncoding, false);
}

void TMimeDecode::ProcessPreamble(std::string_view Line)
{
    if (IsBoundary(Line, false)) {
        PartEnd();
        return;
    }
    DeliverChunk(Line.data(), Line.size());
}

void TMimeDecode::PartEnd()
{
    FPartOpened = false;
    DoPartEnd();
    FPartEncoding.clear();
    FPartContentType.clear();
    FPartDisposition.clear();
    FPartContentId.clear();
    FPartName.clear();
    FPartFileName.clear();
    FHeaderMode = true;
    FLineNumber = 0;
    ClearInline();
    FPartHeaderStarted = false;
    FProcessor = TProcessor::PartHeader;
}

void TMimeDecode::EndPartHeader()
{
    DoPartHeaderEnd();
    FHeaderMode = false;
    FLineNumber = 0;
    ClearInline();
    FProcessor = TProcessor::PartBody;
}

void TMimeDecode::ProcessPartHeader(std::string_view Line)
{
    if (Line.empty()) {
        if (!FPartHeaderStarted) {
            ++FPartNumber;
            DoPartHeaderBegin();
        }
        EndPartHeader();
        return;
    }

    if (++FLineNumber == 1) {
        ++FPartNumber;
        FPartHeaderStarted = true;
        DoPartHeaderBegin();
    }
    if (Line[0] == ' ' || Line[0] == '\t') {
        // No header at all: this is already the first line of the body.
        EndPartHeader();
        ProcessPartBody(Line);
        return;
    }

    TTokenReader reader(Line);
    const std::string name = reader.Name();
    if (name == "content-type") {
        FPartContentType = reader.Value();
        while (reader.Delimiter() == ';') {
            const std::string param = reader.Name();
            if (reader.Delimiter() != '=')
                continue;
            std::string value = reader.Parameter(false);
            if (param == "name")
                FPartName = std::move(value);
            else if (param == "charset")
                FPartCharset = std::move(value);
            else if (param == "boundary")
                FNestedBoundaries.insert("--" + AsciiLower(value));
        }
    } else if (name == "content-transfer-encoding") {
        FPartEncoding = reader.Value();
    } else if (name == "content-id") {
        FPartContentId = WithoutAngles(reader.Rest());
    } else if (name == "content-disposition") {
        FPartDisposition = reader.Value();
        // Only the first parameter with a value is looked at.
        while (reader.Delimiter() == ';') {
            const std::string param = reader.Name();
            if (reader.Delimiter() == '=') {
                if (param == "filename")
                    FPartFileName = reader.Parameter(true);
                break;
            }
        }
    } else if (name == "content-description") {
        if (FPartFileName.empty()) {
            while (!reader.AtEnd()) {
                const std::string word = reader.Name();
                if (reader.Delimiter() == '=') {
                    if (word == "filename")
                        FPartFileName = reader.Parameter(true);
                    break;
                }
            }
        }
    }
    DoPartHeaderLine();
}

void TMimeDecode::ProcessPartBody(std::string_view Line)
{
    if (!Line.empty() && IsBoundary(Line, true)) {
        // The line end before a boundary belongs to the boundary, not to the content.
        FlushHeld(true);
        PartEnd();
        return;
    }
    FlushHeld(false);
    if (!FPartOpened) {
        FPartOpened = true;
        DoPartBegin();
    }
    DecodeLine(Line, FPartEncoding, true);
}

void TMimeDecode::FlushHeld(bool AtBoundary)
{
    const THeld held = FHeld;
    FHeld = THeld::None;
    switch (held) {
    case THeld::None: break;
    case THeld::LineEnd:
        if (!AtBoundary) {
            DeliverChunk("\r", 1);
            DeliverChunk("\n", 1);
        }
        break;
    case THeld::QuotedPrintable:
        if (AtBoundary && FHeldHardBreak)
            FHeldChunk.resize(FHeldChunk.size() - 2);
        DeliverChunk(FHeldChunk.data(), FHeldChunk.size());
        break;
    }
}

// The line, lower-cased, is the message boundary or a nested one; with
// WithClosing also either of them followed by "--".
bool TMimeDecode::IsBoundary(std::string_view Line, bool WithClosing)
{
    // Every boundary starts with "--", which spares the lower-casing of most lines.
    if (Line.size() < 2 || Line[0] != '-' || Line[1] != '-')
        return false;
    FLowerLine.assign(Line);
    for (char& c : FLowerLine)
        c = AsciiLowerChar(c);
    if (FLowerLine == FBoundary || FNestedBoundaries.count(FLowerLine))
        return true;
    if (WithClosing && FLowerLine.size() >= 4 && FLowerLine.compare(FLowerLine.size() - 2, 2, "--") == 0) {
        FLowerLine.resize(FLowerLine.size() - 2);
        return FLowerLine == FBoundary || FNestedBoundaries.count(FLowerLine);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Content decoding

// With HoldLineEnd, the line end of a text line is kept back until the next
// line shows whether a boundary follows.
void TMimeDecode::DecodeLine(std::string_view Line, const std::string& Encoding, bool HoldLineEnd)
{
    if (Encoding == "base64") {
        const char* p = Line.data();
        const char* const e = p + Line.size();
        while (p < e && *p == ' ')
            ++p;
        // Groups run to the end of the line or to the first blank.
        const void* blank = p < e ? std::memchr(p, ' ', std::size_t(e - p)) : nullptr;
        const char* const stop = blank ? static_cast<const char*>(blank) : e;
        FDecoded.resize(std::size_t(stop - p) / 4 * 3 + 3);
        char* out = FDecoded.data();
        // Fast path: whole groups without padding.
        while (stop - p >= 4) {
            const int a = Base64.Value[Byte(p[0])], b = Base64.Value[Byte(p[1])];
            const int c = Base64.Value[Byte(p[2])], d = Base64.Value[Byte(p[3])];
            if ((a | b | c | d) < 0)
                break;
            const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
            out[0] = char(bits >> 16);
            out[1] = char(bits >> 8);
            out[2] = char(bits);
            out += 3;
            p += 4;
        }
        while (p < stop) {
            int v[4];
            const int k = stop - p >= 4 ? 4 : int(stop - p);
            for (int j = 0; j < k; ++j)
                v[j] = Base64.Value[Byte(p[j])];
            // An incomplete group at the end reads as if padded with "=":
            // two characters give one byte, three give two, one gives none.
            for (int j = k; j < 4; ++j)
                v[j] = Pad;
            p += k;
            if ((v[0] | v[1] | v[2] | v[3]) >= 0) {
                const unsigned bits =
                    unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
                out[0] = char(bits >> 16);
                out[1] = char(bits >> 8);
                out[2] = char(bits);
                out += 3;
                continue;
            }
            if (v[0] == Pad || v[1] == Pad)
                break;
            *out++ = char((v[0] << 2) | (v[1] >> 4));
            if (v[2] == Pad)
                continue;
            *out++ = char(((v[1] & 15) << 4) | (v[2] >> 2));
            if (v[3] == Pad)
                continue;
            *out++ = char(((v[2] & 3) << 6) | v[3]);
        }
        FDecoded.resize(std::size_t(out - FDecoded.data()));
        DeliverChunk(FDecoded.data(), FDecoded.size());
    } else if (Encoding == "quoted-printable") {
        FDecoded.clear();
        bool softBreak = false;
        const std::size_t n = Line.size();
        for (std::size_t i = 0; i < n;) {
            const char c = Line[i];
            if (c != '=') {
                FDecoded.push_back(c);
                ++i;
            } else if (i + 1 == n) {
                softBreak = true;
                ++i;
            } else if (i + 2 == n) {
                FDecoded.push_back(char(HexValue(Line[i + 1])));
                i += 2;
            } else {
                FDecoded.push_back(char(HexValue(Line[i + 1]) * 16 + HexValue(Line[i + 2])));
                i += 3;
            }
        }
        if (!softBreak)
            FDecoded.append("\r\n");
        if (HoldLineEnd) {
            FHeldChunk.swap(FDecoded);
            FHeldHardBreak = !softBreak;
            FHeld = THeld::QuotedPrintable;
        } else {
            DeliverChunk(FDecoded.data(), FDecoded.size());
        }
    } else if (Encoding == "x-uuencode") {
        DecodeUULine(Line);
    } else {
        DeliverChunk(Line.data(), Line.size());
        if (HoldLineEnd) {
            FHeld = THeld::LineEnd;
        } else {
            DeliverChunk("\r", 1);
            DeliverChunk("\n", 1);
        }
    }
}

void TMimeDecode::DecodeUULine(std::string_view Line)
{
    if (AsciiStartsWithNoCase(Line, "begin ") && !IsCutLine(Line)) {
        FUUBlock = true;
        FUUFileName = BeginLineFileName(Line);
        return;
    }
    if (AsciiStartsWithNoCase(Line, "end") && !IsCutLine(Line)) {
        FUUBlock = false;
        FUUFileName.clear();
        return;
    }
    if (!FUUBlock || Line.empty())
        return;
    FDecoded.clear();
    UUDecode(Line, FDecoded);
    DeliverChunk(FDecoded.data(), FDecoded.size());
}

void TMimeDecode::DeliverChunk(const char* Data, std::size_t Len)
{
    if (Len > 0 && FPartContentType.empty() && InlineCheck(Data, Len))
        return;
    // A chunk is one line; only a line beyond the range of DataLen is cut.
    constexpr std::size_t MaxChunk = std::size_t(std::numeric_limits<int>::max());
    while (Len > MaxChunk) {
        DoPartLine(Data, int(MaxChunk));
        Data += MaxChunk;
        Len -= MaxChunk;
    }
    DoPartLine(Data, int(Len));
}

// Recognises uuencoded blocks written inline in text without a content type.
// True when the chunk belongs to such a block and must not be delivered.
bool TMimeDecode::InlineCheck(const char* Data, std::size_t Len)
{
    const std::string_view chunk(Data, Len);
    const std::string_view text = TrimView(chunk);
    if (!FInlineBlock) {
        // Line ends and blanks between blocks belong to the text around them.
        if (text.empty() || !AsciiStartsWithNoCase(text, "begin 666"))
            return false;
        if (IsCutLine(text))
            return true;
        FInlineBlock = true;
        FInlineFileName = BeginLineFileName(text);
        if (OnInlineDecodeBegin)
            OnInlineDecodeBegin(this, FInlineFileName);
        return true;
    }
    if (AsciiStartsWithNoCase(text, "end")) {
        if (IsCutLine(text))
            return true;
        const std::string name = FInlineFileName;
        FInlineBlock = false;
        FInlineFileName.clear();
        if (OnInlineDecodeEnd)
            OnInlineDecodeEnd(this, name);
        return true;
    }
    if (OnInlineDecodeLine) {
        FInlineDecoded.clear();
        UUDecode(text, FInlineDecoded);
        OnInlineDecodeLine(this, FInlineDecoded.c_str());
    }
    return true;
}

void TMimeDecode::ClearInline()
{
    FInlineBlock = false;
    FInlineFileName.clear();
    FUUBlock = false;
    FUUFileName.clear();
}
