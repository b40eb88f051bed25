#include "text/MessageText.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "platform/Trim.h"
#include "text/BodyText.h"
#include "text/HeaderDecoding.h"

#include <algorithm>
#include <array>

namespace {

using TViews = std::vector<std::string_view>;

bool IsBlank(std::string_view Line) { return TrimView(Line).empty(); }

bool IsShownField(std::string_view Line)
{
    return AsciiStartsWithNoCase(Line, "from:") || AsciiStartsWithNoCase(Line, "to:") ||
           AsciiStartsWithNoCase(Line, "date:") || AsciiStartsWithNoCase(Line, "subject:");
}

// What a header block (a message's or a part's) declares.
struct TEntity {
    std::string Type; // lower case, "" when not declared
    std::string Charset;
    std::string Boundary;
    std::string Encoding; // lower case
    bool Attachment = false; // a disposition "attachment" or a file name
};

bool IsMultipart(const TEntity& E) { return E.Type.starts_with("multipart/") && !E.Boundary.empty(); }

bool IsReadableText(const TEntity& E)
{
    return !E.Attachment && (E.Type.empty() || E.Type == "text/plain" || E.Type == "text/html");
}

bool IsTransferEncoded(const TEntity& E) { return E.Encoding == "quoted-printable" || E.Encoding == "base64"; }

std::string FirstToken(std::string_view Value)
{
    const std::size_t semi = Value.find(';');
    return AsciiLower(TrimView(Value.substr(0, semi)));
}

// Reads the header lines [Begin, End) of one entity, folded lines joined.
TEntity ParseEntity(const TViews& Lines, std::size_t Begin, std::size_t End)
{
    TEntity e;
    for (std::size_t i = Begin; i < End; ++i) {
        std::string field(Lines[i]);
        while (i + 1 < End && IsContinuationLine(Lines[i + 1]))
            field += Lines[++i];
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = AsciiLower(TrimView(std::string_view(field).substr(0, colon)));
        const std::string_view value = std::string_view(field).substr(colon + 1);
        if (name == "content-type") {
            e.Type = FirstToken(value);
            e.Charset = MimeParameter(value, "charset");
            e.Boundary = MimeParameter(value, "boundary");
            if (!MimeParameter(value, "name").empty())
                e.Attachment = true;
        } else if (name == "content-transfer-encoding") {
            e.Encoding = FirstToken(value);
        } else if (name == "content-disposition") {
            if (FirstToken(value) == "attachment" || !MimeParameter(value, "filename").empty() ||
                !MimeParameter(value, "filename*").empty())
                e.Attachment = true;
        }
    }
    return e;
}

// End of the header block that starts at Begin: its first blank line, or End.
std::size_t HeaderEnd(const TViews& Lines, std::size_t Begin, std::size_t End)
{
    std::size_t i = Begin;
    while (i < End && !IsBlank(Lines[i]))
        ++i;
    return i;
}

// 0: not a delimiter of Boundary; 1: a delimiter; 2: the closing one.
int Delimiter(std::string_view Line, std::string_view Boundary)
{
    if (Line.size() < Boundary.size() + 2 || Line[0] != '-' || Line[1] != '-')
        return 0;
    if (!AsciiEqualsNoCase(Line.substr(2, Boundary.size()), Boundary))
        return 0;
    std::string_view rest = Line.substr(2 + Boundary.size());
    int kind = 1;
    if (rest.starts_with("--")) {
        kind = 2;
        rest.remove_prefix(2);
    }
    return TrimView(rest).empty() ? kind : 0;
}

// One piece of text to show: lines of a single entity's body and how it is declared.
struct TTextPart {
    TEntity Entity;
    std::size_t Begin = 0;
    std::size_t End = 0;
};

struct TRange {
    std::size_t HeaderBegin, BodyBegin, End;
};

// The parts of a multipart body [Begin, End); false when no delimiter is found.
bool SplitParts(const TViews& Lines, std::size_t Begin, std::size_t End, std::string_view Boundary,
                std::vector<TRange>& Parts)
{
    std::size_t partStart = std::string::npos;
    for (std::size_t i = Begin; i < End; ++i) {
        const int kind = Delimiter(Lines[i], Boundary);
        if (kind == 0)
            continue;
        if (partStart != std::string::npos) {
            const std::size_t h = HeaderEnd(Lines, partStart, i);
            Parts.push_back({partStart, h < i ? h + 1 : i, i});
        }
        if (kind == 2)
            return true;
        partStart = i + 1;
    }
    if (partStart == std::string::npos)
        return false;
    // A record keeps a message only up to its first attached file: the last part may have
    // no end, and even no end of its header.
    const std::size_t h = HeaderEnd(Lines, partStart, End);
    Parts.push_back({partStart, h < End ? h + 1 : End, End});
    return true;
}

// Collects the readable parts of Entity (body [Begin, End)) up to the first attachment.
// Returns false when a multipart entity shows no structure at all.
bool CollectText(const TViews& Lines, const TEntity& Entity, std::size_t Begin, std::size_t End,
                 std::vector<TTextPart>& Out, bool& Stop, int Depth)
{
    if (!IsMultipart(Entity)) {
        if (IsReadableText(Entity))
            Out.push_back({Entity, Begin, End});
        else
            Stop = true;
        return true;
    }
    std::vector<TRange> parts;
    if (Depth > 16 || !SplitParts(Lines, Begin, End, Entity.Boundary, parts))
        return false;
    std::vector<TEntity> entities;
    entities.reserve(parts.size());
    for (const TRange& r : parts)
        entities.push_back(ParseEntity(Lines, r.HeaderBegin, r.BodyBegin));
    if (Entity.Type == "multipart/alternative") {
        // The plain text when there is one, else the HTML, else what a nested part holds.
        const auto first = [&](auto Wanted) {
            for (std::size_t k = 0; k < parts.size(); ++k)
                if (Wanted(entities[k]))
                    return int(k);
            return -1;
        };
        int pick = first([](const TEntity& e) { return IsReadableText(e) && e.Type != "text/html"; });
        if (pick < 0)
            pick = first([](const TEntity& e) { return IsReadableText(e); });
        if (pick < 0)
            pick = first([](const TEntity& e) { return IsMultipart(e); });
        if (pick >= 0) {
            const TRange& r = parts[std::size_t(pick)];
            CollectText(Lines, entities[std::size_t(pick)], r.BodyBegin, r.End, Out, Stop, Depth + 1);
        }
        return true;
    }
    for (std::size_t k = 0; k < parts.size() && !Stop; ++k)
        CollectText(Lines, entities[k], parts[k].BodyBegin, parts[k].End, Out, Stop, Depth + 1);
    return true;
}

void SplitText(std::string_view Text, std::vector<std::string>& Out)
{
    if (Text.empty())
        return;
    std::size_t start = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c != '\n' && c != '\r')
            continue;
        Out.emplace_back(Text.substr(start, i - start));
        if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        Out.emplace_back(Text.substr(start));
}

// The text lines of one part, in the code page.
std::vector<std::string> PartText(const TViews& Lines, const TTextPart& Part)
{
    const TViews body(Lines.begin() + std::ptrdiff_t(Part.Begin), Lines.begin() + std::ptrdiff_t(Part.End));
    std::string bytes;
    if (Part.Entity.Encoding == "quoted-printable") {
        bytes = DecodeQuotedPrintable(body);
    } else if (Part.Entity.Encoding == "base64") {
        bytes = DecodeBase64(body);
    } else {
        std::size_t size = 0;
        for (std::string_view l : body)
            size += l.size() + 1;
        bytes.reserve(size);
        for (std::string_view l : body) {
            bytes += l;
            bytes += '\n';
        }
    }
    // After the conversion: the zero bytes of UTF-16 text are half its characters.
    std::string converted = TextToCodePage(Part.Entity.Charset, bytes);
    for (char& c : converted)
        if (c == '\0')
            c = ' '; // a NUL would end a line of any file the text is saved into
    std::vector<std::string> text;
    SplitText(converted, text);
    return text;
}

struct TShower {
    std::vector<std::string>& Shown;
    bool ShownAny = false;

    // The rules every body line passes, as for a message the decoding does not cover.
    void BodyLine(std::string Line, bool Decoded)
    {
        if (!ShownAny && Line.starts_with("  "))
            return;
        if (IsOtherHeaderLine(Line))
            return;
        if (!Decoded)
            Accents(Line);
        Shown.push_back(std::move(Line));
        ShownAny = true;
    }
};

} // namespace

std::vector<THeaderParameter> HeaderParameters(std::string_view Value)
{
    const auto blankOrTab = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<THeaderParameter> out;
    std::size_t i = Value.find(';');
    while (i != std::string_view::npos && i < Value.size()) {
        ++i; // the ";"
        while (i < Value.size() && static_cast<unsigned char>(Value[i]) <= ' ')
            ++i;
        std::size_t nameEnd = i;
        while (nameEnd < Value.size() && Value[nameEnd] != '=' && Value[nameEnd] != ';')
            ++nameEnd;
        THeaderParameter p;
        p.Name = AsciiLower(TrimView(Value.substr(i, nameEnd - i)));
        i = nameEnd;
        if (i < Value.size() && Value[i] == '=') {
            ++i;
            while (i < Value.size() && blankOrTab(Value[i]))
                ++i;
            if (i < Value.size() && Value[i] == '"') {
                ++i;
                while (i < Value.size() && Value[i] != '"') {
                    if (Value[i] == '\\' && i + 1 < Value.size())
                        ++i;
                    p.Value.push_back(Value[i]);
                    ++i;
                }
                if (i < Value.size())
                    ++i; // the closing quote
            } else {
                const std::size_t start = i;
                while (i < Value.size() && Value[i] != ';' && !blankOrTab(Value[i]))
                    ++i;
                p.Value.assign(Value.substr(start, i - start));
            }
        }
        if (!p.Name.empty())
            out.push_back(std::move(p));
        i = Value.find(';', i);
    }
    return out;
}

std::string MimeParameter(std::string_view Value, std::string_view Name)
{
    const std::string name = AsciiLower(Name);
    for (auto& p : HeaderParameters(Value))
        if (p.Name == name)
            return std::move(p.Value);
    return {};
}

std::string DecodeQuotedPrintable(const std::vector<std::string_view>& Lines)
{
    std::string out;
    std::size_t size = 0;
    for (std::string_view l : Lines)
        size += l.size() + 1;
    out.reserve(size);
    for (std::size_t n = 0; n < Lines.size(); ++n) {
        std::string_view line = Lines[n];
        // Blanks at a line end were added on the way; an encoder never leaves them.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        bool soft = false;
        if (!line.empty() && line.back() == '=') {
            soft = true;
            line.remove_suffix(1);
        }
        std::size_t i = 0;
        while (i < line.size()) {
            const std::size_t eq = line.find('=', i);
            if (eq == std::string_view::npos) {
                out.append(line.data() + i, line.size() - i);
                break;
            }
            out.append(line.data() + i, eq - i);
            const int hi = eq + 1 < line.size() ? AsciiHexValue(line[eq + 1]) : -1;
            const int lo = eq + 2 < line.size() ? AsciiHexValue(line[eq + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i = eq + 3;
            } else {
                out += '=';
                i = eq + 1;
            }
        }
        if (!soft && n + 1 < Lines.size())
            out += '\n';
    }
    return out;
}

std::string DecodeBase64(const std::vector<std::string_view>& Lines)
{
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    std::string out;
    std::size_t size = 0;
    for (std::string_view l : Lines)
        size += l.size();
    out.reserve(size / 4 * 3 + 3);
    unsigned bits = 0;
    int count = 0;
    for (std::string_view line : Lines)
        for (char c : line) {
            if (c == '=') {
                bits = 0; // padding ends a group
                count = 0;
                continue;
            }
            const int v = table[static_cast<unsigned char>(c)];
            if (v < 0)
                continue;
            bits = ((bits << 6) | unsigned(v)) & 0xFFFFFF;
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += static_cast<char>((bits >> count) & 0xFF);
            }
        }
    return out;
}

bool AppendMessageText(const std::vector<std::string_view>& Message, std::size_t TrailerLines,
                       std::vector<std::string>& Shown)
{
    TShower show{Shown};
    const std::size_t end = Message.size() - std::min(TrailerLines, Message.size());
    const std::size_t headerEnd = HeaderEnd(Message, 0, end);

    // Header fields: hidden ones go with their folded lines, shown ones are joined and decoded.
    bool hiddenField = true; // folded lines before any field belong to none that is shown
    for (std::size_t i = 0; i < headerEnd; ++i) {
        const std::string_view line = Message[i];
        if (IsContinuationLine(line)) {
            if (hiddenField || !show.ShownAny)
                continue;
        } else if (IsOtherHeaderLine(line)) {
            hiddenField = true;
            continue;
        }
        hiddenField = false;
        std::string field(line);
        if (IsShownField(line))
            while (i + 1 < headerEnd && IsContinuationLine(Message[i + 1]))
                field += Message[++i];
        Shown.push_back(DecodeEncodedWords(field, true));
        show.ShownAny = true;
    }

    // The body, from the empty line that ends the header.
    if (headerEnd < end) {
        show.BodyLine(std::string(Message[headerEnd]), false);
        const std::size_t bodyBegin = headerEnd + 1;
        const TEntity top = ParseEntity(Message, 0, headerEnd);
        std::vector<TTextPart> parts;
        bool stop = false;
        bool covered = false;
        if (IsMultipart(top))
            covered = CollectText(Message, top, bodyBegin, end, parts, stop, 0);
        else if (IsReadableText(top) && (IsTransferEncoded(top) || !top.Charset.empty()))
            covered = CollectText(Message, top, bodyBegin, end, parts, stop, 0);
        if (!covered && IsReadableText(top)) {
            // Nothing declared: still UTF-8 when the whole body is.
            parts.clear();
            parts.push_back({top, bodyBegin, end});
            parts.back().Entity.Encoding.clear();
            covered = true;
        }
        if (covered) {
            for (const TTextPart& part : parts) {
                const bool decoded = IsTransferEncoded(part.Entity);
                for (std::string& l : PartText(Message, part))
                    show.BodyLine(std::move(l), decoded);
            }
        } else {
            for (std::size_t i = bodyBegin; i < end; ++i)
                show.BodyLine(std::string(Message[i]), false);
        }
    }
    for (std::size_t i = end; i < Message.size(); ++i)
        show.BodyLine(std::string(Message[i]), false);
    return show.ShownAny;
}
