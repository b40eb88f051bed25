/*
 * Splits a message into the text that stays in its record and the attachments that become files.
 * FindRecordCut scans the lines and returns where the record ends; SauveJoint then writes the
 * whole message to a temporary file and has MimeDecode1 decode it, while the handlers open, fill
 * and close files in AttachmentDir. FSaving marks that the decoder has reached the content to
 * save, so the scan and the handlers have to agree on where that is. A failure during decoding
 * removes the files created for that message. The last functions turn ".att" lines into fields and
 * an export line.
 */
#include "mail/Attachments.h"

#include "platform/AsciiCase.h"
#include "platform/Charsets.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "text/HeaderDecoding.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unordered_set>
#include <utility>

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// --- Header structure -------------------------------------------------------------

// The value after "Name:" of an unfolded header line; npos-safe.
std::string_view AfterColon(std::string_view Line)
{
    const std::size_t colon = Line.find(':');
    return colon == std::string_view::npos ? std::string_view() : Line.substr(colon + 1);
}

// The first token of a header value, lower-cased: «multipart/mixed» of
// «multipart/mixed; boundary=x».
std::string FirstToken(std::string_view Value)
{
    Value = TrimView(Value);
    std::size_t end = 0;
    while (end < Value.size() && Value[end] != ';' && !IsBlankOrTab(Value[end]))
        ++end;
    return AsciiLower(Value.substr(0, end));
}

// The boundary a Content-Type value announces, as the decoder compares it: "--" and
// the lower-cased parameter; empty when there is none.
std::string BoundaryOf(std::string_view Value)
{
    for (const auto& p : HeaderParameters(Value))
        if (p.Name == "boundary")
            return "--" + AsciiLower(p.Value);
    return {};
}

// Boundary lines as the decoder sees them: the whole line, lower-cased, equals a
// boundary (or, where closings count, a boundary followed by "--").
class TBoundaries {
public:
    void Add(std::string B)
    {
        // An empty boundary parameter arrives as "--" alone, and a missing one as an empty string.
        // Neither is stored, so Empty() still tells whether there is a usable boundary.
        if (B.size() > 2)
            FSet.insert(std::move(B));
    }
    bool Empty() const { return FSet.empty(); }
    bool Matches(std::string_view Line, bool WithClosing) const
    {
        // Stored boundaries begin with "--", so ordinary text lines are turned away here without
        // the cost of a lower-cased copy.
        if (Line.size() < 2 || Line[0] != '-' || Line[1] != '-')
            return false;
        std::string lower = AsciiLower(Line);
        if (FSet.count(lower))
            return true;
        // The exact comparison comes first, so a boundary that itself ends in "--" is still found.
        // Otherwise "--abc--" is shortened to "--abc" and looked up again.
        if (WithClosing && lower.size() >= 4 && lower.compare(lower.size() - 2, 2, "--") == 0) {
            lower.resize(lower.size() - 2);
            return FSet.count(lower) != 0;
        }
        return false;
    }

private:
    std::unordered_set<std::string> FSet;
};

bool StartsDisposition(std::string_view Line) { return AsciiStartsWithNoCase(Line, "content-disposition:"); }

// --- Text helpers ----------------------------------------------------------------------

std::string PercentDecode(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // Both hex digits must be present: "%E9" becomes the single byte 0xE9, while "100%" or
        // "%zz" is copied unchanged.
        if (Text[i] == '%' && i + 2 < Text.size() && AsciiHexValue(Text[i + 1]) >= 0 &&
            AsciiHexValue(Text[i + 2]) >= 0) {
            out.push_back(char(AsciiHexValue(Text[i + 1]) * 16 + AsciiHexValue(Text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(Text[i]);
    }
    return out;
}

// The length of a Windows-1252 name as the file system stores it (UTF-8).
std::size_t StoredLength(std::string_view Name)
{
    std::size_t n = 0;
    // The sum is an upper bound. An ASCII letter counts 1, 0xE9 counts 2 and 0x80 counts 3, but a
    // few bytes such as 0x8A count 3 although their character takes 2.
    for (unsigned char c : Name)
        n += c < 0x80                                                                                      ? 1
             : (c == 0x80 || (c >= 0x82 && c <= 0x9F && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)) ? 3
                                                                                                           : 2;
    return n;
}

// Expects the lower-cased type that FirstToken gives. An unlisted type yields an empty string, so
// the generated file name then has no extension.
std::string Extension(std::string_view ContentType)
{
    static const std::map<std::string, std::string, std::less<>> known = {
        {"text/plain", ".txt"},   {"text/html", ".htm"},  {"message/rfc822", ".eml"},  {"application/pdf", ".pdf"},
        {"image/jpeg", ".jpg"},   {"image/png", ".png"},  {"image/gif", ".gif"},       {"text/calendar", ".ics"},
        {"text/x-vcard", ".vcf"}, {"text/vcard", ".vcf"}, {"application/zip", ".zip"},
    };
    const auto it = known.find(ContentType);
    return it == known.end() ? std::string() : it->second;
}

std::string NumberedName(const std::string& Name, int N)
{
    // The number goes before the first dot, not the last, which keeps compound extensions
    // together: "a.tar.gz" with 2 becomes "a2.tar.gz", and "photo" with 1 becomes "photo1".
    const std::size_t dot = Name.find('.');
    if (dot == std::string::npos)
        return Name + std::to_string(N);
    return Name.substr(0, dot) + std::to_string(N) + Name.substr(dot);
}

QByteArray LocalPath(const std::string& Path) { return QFile::encodeName(QtFilePath(Path)); }

// A file, a folder or a link (even one that points nowhere) already has the name.
bool PathTaken(const std::string& Path)
{
    const QFileInfo info(QtFilePath(Path));
    // exists() follows a link and is false when its target is missing, so the link itself needs
    // the second test.
    return info.exists() || info.isSymLink();
}

bool OnlyBlank(const char* Data, std::size_t Size)
{
    // Control bytes, including NUL, line ends and tabs, count as blank along with the space.
    for (std::size_t i = 0; i < Size; ++i)
        if (static_cast<unsigned char>(Data[i]) > ' ')
            return false;
    return true;
}

// Blank content of an unnamed part kept back before it is worth a file.
constexpr std::size_t BlankHoldLimit = 65536;

} // namespace

// --- The record -----------------------------------------------------------------------

TRecordCut FindRecordCut(const TMessageText& Message)
{
    const std::size_t count = Message.LineCount();
    TRecordCut whole;
    // The default answer keeps the full line count, which means that nothing is cut off as a file.
    whole.Lines = count;

    // The main header, line by line; folded lines continue the field before them.
    std::size_t i = 0;
    std::string contentType, disposition, field;
    bool named = false;
    // When a field is repeated, the last Content-Type counts but the first Content-Disposition
    // does. The call after the loop is needed for a field that is still being collected when the
    // header ends.
    auto endField = [&] {
        if (AsciiStartsWithNoCase(field, "content-type:"))
            contentType = field;
        else if (StartsDisposition(field) && disposition.empty())
            disposition = field;
        field.clear();
    };
    for (; i < count; ++i) {
        const std::string_view line = Message.Line(i);
        if (line.empty())
            break;
        if (IsBlankOrTab(line[0]) && !field.empty()) {
            // The leading blank or tab of a folded line is replaced by one space, so the
            // parameters can be read from a single line.
            field.append(" ").append(line.substr(1));
            continue;
        }
        endField();
        field.assign(line);
    }
    endField();
    if (i >= count)
        return whole; // a header without a body has nothing to save
    const std::size_t bodyStart = i + 1;

    const std::string type = FirstToken(AfterColon(contentType));
    TBoundaries boundaries;
    // A boundary parameter on a type other than multipart is ignored here, and the message is then
    // treated as a single part.
    if (type.compare(0, 10, "multipart/") == 0)
        boundaries.Add(BoundaryOf(AfterColon(contentType)));

    if (boundaries.Empty()) {
        if (disposition.empty() || bodyStart >= count)
            return whole;
        const auto params = HeaderParameters(AfterColon(disposition));
        // Either header can name the file. The name matters below because it turns even an inline
        // text into a file.
        named = !DecodedParameter(params, "filename").empty() ||
                !DecodedParameter(HeaderParameters(AfterColon(contentType)), "name").empty();
        // An unnamed inline body with a text type, or with no type, stays in the record. "inline"
        // with "image/png" does not qualify, so that body is cut off as a file.
        const bool inlineText = FirstToken(AfterColon(disposition)) == "inline" && !named &&
                                (type.empty() || type.compare(0, 5, "text/") == 0);
        if (inlineText)
            return whole;
        return TRecordCut{bodyStart, true, true};
    }

    // The parts: a boundary line opens a part header, its empty line ends it.
    enum class TState { Preamble, PartHeader, Body } state = TState::Preamble;
    bool firstHeaderLine = false;
    field.clear();
    // Boundaries found in part headers join the same set as the main one, so the parts of a nested
    // multipart are recognised without tracking their depth.
    auto endPartField = [&] {
        if (AsciiStartsWithNoCase(field, "content-type:"))
            boundaries.Add(BoundaryOf(AfterColon(field)));
        field.clear();
    };
    for (i = bodyStart; i < count; ++i) {
        const std::string_view line = Message.Line(i);
        switch (state) {
        case TState::Preamble:
            // A closing line does not count before the first part, whereas in a body it does.
            // After an inner closing line the scan is back in the header state, ready for what
            // follows in the outer multipart.
            if (boundaries.Matches(line, false)) {
                state = TState::PartHeader;
                firstHeaderLine = true;
            }
            break;
        case TState::Body:
            if (!line.empty() && boundaries.Matches(line, true)) {
                state = TState::PartHeader;
                firstHeaderLine = true;
            }
            break;
        case TState::PartHeader:
            if (line.empty()) {
                endPartField();
                state = TState::Body;
                break;
            }
            if (IsBlankOrTab(line[0])) {
                // A blank or tab at the very start cannot continue a field, since there is none
                // yet. On later lines it marks a folded field.
                if (firstHeaderLine) {
                    // No header at all: this line is already the body.
                    state = TState::Body;
                    if (boundaries.Matches(line, true))
                        state = TState::PartHeader;
                    break;
                }
                field.append(" ").append(line.substr(1));
                break;
            }
            firstHeaderLine = false;
            endPartField();
            // The first disposition line decides, whatever its value. Header lines of that part
            // before it stay in the record, while the line itself and the rest of the message,
            // including later parts, fall after the cut.
            if (StartsDisposition(line))
                return TRecordCut{i, false, true};
            field.assign(line);
            break;
        }
    }
    return whole;
}

// --- Names ----------------------------------------------------------------------------

std::string DecodedParameter(const std::vector<THeaderParameter>& Parameters, std::string_view Name)
{
    // Three spellings are tried in order of preference: the single extended form, the numbered
    // pieces, then the plain parameter. Parameter names are compared as they come, so they are
    // expected in lower case.
    const std::string name = AsciiLower(Name);
    // «name*=charset'lang'text»
    for (const auto& p : Parameters) {
        if (p.Name == name + "*") {
            const std::size_t q1 = p.Value.find('\'');
            const std::size_t q2 = q1 == std::string::npos ? q1 : p.Value.find('\'', q1 + 1);
            // Without both quotes there is no charset to read, so the value is percent-decoded and
            // returned as it is.
            if (q2 == std::string::npos)
                return PercentDecode(p.Value);
            // With "iso-8859-1'fr'%E9t%E9" the charset is "iso-8859-1", the language is skipped,
            // and the bytes E9 74 E9 are converted from that charset.
            return TextToCodePage(p.Value.substr(0, q1), PercentDecode(std::string_view(p.Value).substr(q2 + 1)));
        }
    }
    // «name*0*=charset'lang'text», «name*1*=text», «name*2=text» ...
    std::map<int, const THeaderParameter*> pieces;
    for (const auto& p : Parameters) {
        if (p.Name.size() <= name.size() + 1 || p.Name.compare(0, name.size() + 1, name + "*") != 0)
            continue;
        std::string_view rest = std::string_view(p.Name).substr(name.size() + 1);
        if (!rest.empty() && rest.back() == '*')
            rest.remove_suffix(1);
        // At most four digits keeps n at 9999 or less, well within an int.
        if (rest.empty() || rest.size() > 4)
            continue;
        int n = 0;
        bool digits = true;
        for (char c : rest) {
            digits = digits && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        // The first of two pieces with the same number is kept. The map also sorts the pieces, so
        // they may arrive in a different order.
        if (digits && !pieces.count(n))
            pieces[n] = &p;
    }
    // Without a piece 0 the numbered form is passed over and the plain parameter is tried.
    if (!pieces.empty() && pieces.begin()->first == 0) {
        std::string bytes, charset;
        int expected = 0;
        for (const auto& [n, p] : pieces) {
            // A gap ends the value: pieces 0, 1 and 3 give the text of 0 and 1.
            if (n != expected++)
                break;
            // The trailing star belongs to the single piece, so percent-encoded and literal pieces
            // can be mixed in one name.
            const bool extended = p->Name.back() == '*';
            std::string_view value = p->Value;
            if (n == 0 && extended) {
                const std::size_t q1 = value.find('\'');
                const std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
                if (q2 != std::string_view::npos) {
                    charset.assign(value.substr(0, q1));
                    value = value.substr(q2 + 1);
                }
            }
            bytes += extended ? PercentDecode(value) : std::string(value);
        }
        // Conversion waits until the bytes are joined, because a multi-byte character may be split
        // between two pieces. Without a charset the joined text is read as encoded words instead.
        return charset.empty() ? DecodeEncodedWords(bytes) : TextToCodePage(charset, bytes);
    }
    for (const auto& p : Parameters)
        if (p.Name == name)
            return DecodeEncodedWords(p.Value);
    return {};
}

// Reduces a name from a mail to one path component. "dir\a..b.txt" first loses its folder and then
// becomes "a.b.txt". The result can be empty, for example for "..." or "dir/", so callers have to
// provide for that.
std::string SafeFileName(std::string_view Name)
{
    // Its last component only: no folder of the mail's choosing.
    const std::size_t slash = Name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        Name = Name.substr(slash + 1);
    std::string out;
    out.reserve(Name.size());
    for (char c : Name) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters go before the test for double dots, so two dots separated by one
        // still collapse into a single dot.
        if (u < 0x20 || u == 0x7F)
            continue;
        if (c == '.' && !out.empty() && out.back() == '.')
            continue;
        out.push_back(c);
    }
    std::size_t begin = 0;
    // Leading dots go as well as blanks, so ".profile" becomes "profile" and is not hidden on
    // Unix.
    while (begin < out.size() && (out[begin] == '.' || IsBlankOrTab(out[begin])))
        ++begin;
    out.erase(0, begin);
    while (!out.empty() && IsBlankOrTab(out.back()))
        out.pop_back();
    // Room for a number of up to nine digits.
    const std::size_t limit = MaxAttachmentNameBytes - 9;
    if (StoredLength(out) > limit) {
        std::string ext;
        const std::size_t dot = out.rfind('.');
        // An ending of up to 16 bytes, dot included, counts as an extension and is kept while the
        // stem is shortened. With a longer ending the whole name is treated as stem.
        if (dot != std::string::npos && out.size() - dot <= 16 && dot > 0)
            ext = out.substr(dot);
        std::string stem = out.substr(0, out.size() - ext.size());
        while (!stem.empty() && StoredLength(stem) + StoredLength(ext) > limit)
            stem.pop_back();
        // A cut just after a dot of the stem would double the extension's.
        while (!ext.empty() && !stem.empty() && stem.back() == '.')
            stem.pop_back();
        out = stem + ext;
        while (StoredLength(out) > limit)
            out.pop_back();
        // The cut may fall just after a blank.
        while (!out.empty() && IsBlankOrTab(out.back()))
            out.pop_back();
    }
    return out;
}

// Number is both input and output. A value above 1 is where the search starts, and on return it
// holds the number used, or 0 when the plain name was free. With "a.txt" and "a1.txt" present the
// result is "a2.txt" and Number is 2. The path is not reserved, so the caller has to create the
// file exclusively.
std::string UniqueFilePath(const std::string& Dir, const std::string& Name, int* Number)
{
    std::string path = JoinPath(Dir, Name);
    if (!PathTaken(path)) {
        if (Number)
            *Number = 0;
        return path;
    }
    for (int n = Number && *Number > 1 ? *Number : 1;; ++n) {
        path = JoinPath(Dir, NumberedName(Name, n));
        if (!PathTaken(path)) {
            if (Number)
                *Number = n;
            return path;
        }
    }
}

// --- Saving -------------------------------------------------------------------------------

TAttachmentSaver::TAttachmentSaver()
{
    // The handlers capture this, so they stay bound to the object constructed here; a copied or
    // moved saver would need its own.
    MimeDecode1.OnHeaderLine = [this](TMimeDecode* S) { MimeDecode1HeaderLine(S); };
    MimeDecode1.OnHeaderEnd = [this](TMimeDecode* S) { MimeDecode1HeaderEnd(S); };
    MimeDecode1.OnPartHeaderLine = [this](TMimeDecode* S) { MimeDecode1PartHeaderLine(S); };
    MimeDecode1.OnPartBegin = [this](TMimeDecode* S) { MimeDecode1PartBegin(S); };
    MimeDecode1.OnPartLine = [this](TMimeDecode* S, const char* Data, int Len) { MimeDecode1PartLine(S, Data, Len); };
    MimeDecode1.OnPartEnd = [this](TMimeDecode* S) { MimeDecode1PartEnd(S); };
    MimeDecode1.OnInlineDecodeBegin = [this](TMimeDecode* S, const std::string& F) {
        MimeDecode1InlineDecodeBegin(S, F);
    };
    MimeDecode1.OnInlineDecodeLine = [this](TMimeDecode* S, const char* L) { MimeDecode1InlineDecodeLine(S, L); };
    MimeDecode1.OnInlineDecodeEnd = [this](TMimeDecode* S, const std::string& F) { MimeDecode1InlineDecodeEnd(S, F); };
}

TAttachmentSaver::~TAttachmentSaver()
{
    // This covers a saver destroyed with a file still open. The files themselves stay on disk.
    if (AttachmentFile)
        std::fclose(AttachmentFile);
    if (InlineFile)
        std::fclose(InlineFile);
}

// Restarts the numbering. SauveJoint leaves these two members alone, so numbers run on from one
// message to the next until this is called.
void TAttachmentSaver::NewRun()
{
    FGenerated = 1;
    FNextNumber.clear();
}

std::vector<std::string> TAttachmentSaver::SauveJoint(const TMessageText& Message, const TRecordCut& Cut)
{
    FCut = Cut;
    // Per-message state is cleared first, since FSaving or FHeader left from an earlier message
    // would make the handlers save the wrong parts.
    FSaving = false;
    InAttachment = false;
    FNamed = false;
    FHeader = {};
    FMainHeader = {};
    FBlankStart.clear();
    FSaved.clear();
    AttachmentFileName.clear();

    // The temporary message file, created exclusively.
    const std::string base = JoinPath(AttachmentDir, "Joint");
    std::string temp;
    std::FILE* file = nullptr;
    for (int n = 1; !file && n < 1000000; ++n) {
        temp = base + std::to_string(n) + ".mme";
        // The "x" mode makes fopen fail when the name exists, so another file is not overwritten.
        // EEXIST moves on from "Joint1.mme" to "Joint2.mme"; other errors stop at once because a
        // new number would not help.
        file = std::fopen(LocalPath(temp).constData(), "wbx");
        if (!file && errno != EEXIST)
            throw TAttachmentError(FileNotMadeText(temp, "temporaire "));
    }
    if (!file)
        throw TAttachmentError(FileNotMadeText(temp, "temporaire "));
    const std::string& text = Message.Text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is evaluated first, so the file is closed even after a short write. Its result
    // matters too, because buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        DeleteFile(temp);
        throw TAttachmentError(FileNotFilledText(temp, "temporaire "));
    }

    try {
        // The handlers run inside this call and may throw. The two closes after it pick up files
        // still open at the end of the message and report a failed final write.
        MimeDecode1.DecodeFile(temp);
        CloseAttachment();
        CloseInline();
        // The record leaves out what follows its cut: that part must be somewhere.
        if (!FSaving)
            throw TAttachmentError("Les fichiers joints de ce message n'ont pas pu \xEAtre d\xE9"
                                   "cod\xE9s");
    } catch (...) {
        // Files already completed for this message go too, so the caller gets either the full list
        // or an exception.
        RemoveAll();
        DeleteFile(temp);
        AttachmentFileName.clear();
        InAttachment = false;
        throw;
    }
    DeleteFile(temp);
    AttachmentFileName.clear();
    InAttachment = false;
    // The list can be empty without an error, when the saved parts were unnamed and held nothing
    // but blanks.
    return FSaved;
}

void TAttachmentSaver::ReadHeaderLine(std::string_view Line, TPartHeader& Header)
{
    if (AsciiStartsWithNoCase(Line, "content-disposition:")) {
        const std::string_view value = AfterColon(Line);
        Header.Disposition = FirstToken(value);
        Header.FileName = DecodedParameter(HeaderParameters(value), "filename");
    } else if (AsciiStartsWithNoCase(Line, "content-type:")) {
        const std::string_view value = AfterColon(Line);
        Header.ContentType = FirstToken(value);
        // The type's name is kept apart from the disposition's, so NameOf can rank them however
        // the two lines are ordered.
        Header.TypeName = DecodedParameter(HeaderParameters(value), "name");
    } else if (Header.Description.empty()) {
        // Any other line that names a file («Content-Description: filename=a.txt»).
        const std::size_t at = AsciiFindNoCase(Line, "filename=");
        // The added ";" makes the found text look like a parameter after a value, which is the
        // form HeaderParameters is given elsewhere.
        if (at != std::string_view::npos)
            Header.Description = DecodedParameter(HeaderParameters(";" + std::string(Line.substr(at))), "filename");
    }
}

void TAttachmentSaver::MimeDecode1HeaderLine(TMimeDecode* Sender)
{
    if (FCut.MainHeaderFile)
        ReadHeaderLine(Sender->CurrentLine(), FMainHeader);
}

void TAttachmentSaver::MimeDecode1HeaderEnd(TMimeDecode* Sender)
{
    // A single-part message that is itself a file: its body is the part to save.
    if (FCut.MainHeaderFile && Sender->Boundary().empty()) {
        FSaving = true;
        FHeader = FMainHeader;
    }
}

void TAttachmentSaver::MimeDecode1PartHeaderLine(TMimeDecode* Sender)
{
    const std::string_view line = Sender->CurrentLine();
    // Once set, this stays on for the rest of the message. Later parts are saved even without a
    // disposition line of their own, because the record ends at this point.
    if (StartsDisposition(line))
        FSaving = true;
    ReadHeaderLine(line, FHeader);
}

std::string TAttachmentSaver::NameOf(const TPartHeader& Header)
{
    // Cleaning comes before the choice, so a file name that is reduced to nothing gives way to the
    // type's name and then to the description.
    for (const std::string* candidate : {&Header.FileName, &Header.TypeName, &Header.Description}) {
        std::string name = AsciiLower(SafeFileName(*candidate));
        if (!name.empty())
            return name;
    }
    return {};
}

void TAttachmentSaver::MimeDecode1PartBegin(TMimeDecode* /*Sender*/)
{
    if (!FSaving)
        return;
    InAttachment = true;
    FBlankStart.clear();
    const std::string name = NameOf(FHeader);
    FNamed = !name.empty();
    AttachmentFileName = name;
    // A named part gets its file even if it turns out empty. An unnamed one waits in
    // MimeDecode1PartLine for real content.
    if (FNamed)
        OpenAttachment();
}

void TAttachmentSaver::OpenAttachment()
{
    // Another program can take the path between the check and fopen. EEXIST therefore leads to a
    // new search, up to 1000 times.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string path;
        if (FNamed) {
            // Remembers the next number for this name to avoid probing from 1 again. Three parts
            // called "a.txt" in an empty folder give "a.txt", "a1.txt" and "a2.txt", and the entry
            // goes from 0 to 2 to 3.
            int& next = FNextNumber[AttachmentFileName];
            int used = next;
            path = UniqueFilePath(AttachmentDir, AttachmentFileName, &used);
            if (used > 0)
                next = used + 1;
        } else {
            // An unnamed PDF part becomes "fichier1.pdf". The counter is shared by the extensions,
            // so the next unnamed image is "fichier2.png".
            const std::string ext = Extension(FHeader.ContentType);
            do
                path = JoinPath(AttachmentDir, "fichier" + std::to_string(FGenerated++) + ext);
            while (PathTaken(path));
        }
        std::FILE* file = std::fopen(LocalPath(path).constData(), "wbx");
        if (file) {
            AttachmentFile = file;
            // setvbuf has to come before the first write to the stream.
            std::setvbuf(AttachmentFile, nullptr, _IOFBF, 1 << 16);
            // The path is listed only after fopen created the file, so RemoveAll does not delete a
            // file that was there before.
            FSaved.push_back(path);
            return;
        }
        if (errno != EEXIST)
            throw TAttachmentError(FileNotMadeText(path, "joint "));
    }
    throw TAttachmentError(FileNotMadeText(AttachmentFileName, "joint "));
}

void TAttachmentSaver::Write(const char* Data, std::size_t Size)
{
    if (Size == 0)
        return;
    if (std::fwrite(Data, 1, Size, AttachmentFile) != Size)
        throw TAttachmentError(FileNotFilledText(FSaved.back(), "joint "));
}

void TAttachmentSaver::MimeDecode1PartLine(TMimeDecode* /*Sender*/, const char* Data, int DataLen)
{
    if (!InAttachment || DataLen <= 0)
        return;
    const auto size = static_cast<std::size_t>(DataLen);
    if (!AttachmentFile) {
        // An unnamed part gets a file once it holds more than blanks.
        if (OnlyBlank(Data, size) && FBlankStart.size() + size <= BlankHoldLimit) {
            FBlankStart.append(Data, size);
            return;
        }
        OpenAttachment();
        // The held blanks go in first, so the file has the part's full content: two empty lines
        // followed by "abc" are written in that order.
        Write(FBlankStart.data(), FBlankStart.size());
        FBlankStart.clear();
    }
    Write(Data, size);
}

void TAttachmentSaver::CloseAttachment()
{
    if (!AttachmentFile)
        return;
    std::FILE* file = AttachmentFile;
    // The member is cleared before fclose because the stream is gone even when closing fails;
    // otherwise RemoveAll would close it a second time.
    AttachmentFile = nullptr;
    if (std::fclose(file) != 0)
        throw TAttachmentError(FileNotFilledText(FSaved.back(), "joint "));
}

void TAttachmentSaver::MimeDecode1PartEnd(TMimeDecode* /*Sender*/)
{
    if (InAttachment)
        CloseAttachment();
    // A block without its "end" line ends with its part.
    CloseInline();
    InAttachment = false;
    FNamed = false;
    FBlankStart.clear();
    // A fresh header keeps the next part from inheriting this one's name or type.
    FHeader = {};
}

void TAttachmentSaver::MimeDecode1InlineDecodeBegin(TMimeDecode*, const std::string& FileName)
{
    // Before the cut the block stays in the record as text.
    if (!FSaving)
        return;
    CloseInline();
    // Created as a part of its own would be, while the part it is written in stays open.
    std::FILE* const partFile = std::exchange(AttachmentFile, nullptr);
    const bool partNamed = FNamed;
    std::string partName = std::exchange(AttachmentFileName, AsciiLower(SafeFileName(FileName)));
    FNamed = !AttachmentFileName.empty();
    try {
        OpenAttachment();
    } catch (...) {
        // The part's stream has to be back in its member before the exception leaves, so that
        // RemoveAll can close it.
        AttachmentFile = partFile;
        FNamed = partNamed;
        AttachmentFileName = std::move(partName);
        throw;
    }
    InlineFile = std::exchange(AttachmentFile, partFile);
    // The block needs its own copy of the path, since FSaved.back() changes when another file is
    // opened.
    InlinePath = FSaved.back();
    FNamed = partNamed;
    AttachmentFileName = std::move(partName);
}

void TAttachmentSaver::MimeDecode1InlineDecodeLine(TMimeDecode* Sender, const char*)
{
    if (!InlineFile)
        return;
    // The bytes come from the decoder's buffer rather than from the text line argument; a line
    // that decodes to nothing writes nothing.
    const std::string& bytes = Sender->InlineDecoded();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), InlineFile) != bytes.size())
        throw TAttachmentError(FileNotFilledText(InlinePath, "joint "));
}

void TAttachmentSaver::MimeDecode1InlineDecodeEnd(TMimeDecode*, const std::string&) { CloseInline(); }

void TAttachmentSaver::CloseInline()
{
    if (!InlineFile)
        return;
    std::FILE* file = std::exchange(InlineFile, nullptr);
    if (std::fclose(file) != 0)
        throw TAttachmentError(FileNotFilledText(InlinePath, "joint "));
}

void TAttachmentSaver::RemoveAll()
{
    // Close results are ignored here because the files are about to be deleted. Closing comes
    // first, since Windows does not normally delete a file that is open through fopen.
    if (AttachmentFile) {
        std::fclose(AttachmentFile);
        AttachmentFile = nullptr;
    }
    if (InlineFile) {
        std::fclose(InlineFile);
        InlineFile = nullptr;
    }
    RemoveFiles(FSaved);
    FSaved.clear();
}

void RemoveFiles(const std::vector<std::string>& Paths)
{
    for (const auto& path : Paths)
        DeleteFile(path);
}

// --- The ".att" viewer ---------------------------------------------------------------------

std::vector<std::string> AttFieldLines(const std::vector<std::string>& FileLines)
{
    std::vector<std::string> out;
    for (const auto& line : FileLines) {
        std::size_t begin = 0;
        // A line without "&" gives one field, and an empty line gives one empty field, so
        // positions are kept.
        for (;;) {
            const std::size_t amp = line.find('&', begin);
            out.push_back(line.substr(begin, amp == std::string::npos ? std::string::npos : amp - begin));
            if (amp == std::string::npos)
                break;
            begin = amp + 1;
        }
    }
    for (auto& field : out) {
        const std::size_t eq = field.find('=');
        if (eq != std::string::npos) {
            // The two characters after "=" are dropped and up to 255 of the rest are kept:
            // "a=xx12+3" becomes "a=12+3", then "a=12 3" below. The min keeps substr in range for
            // a short value such as "a=x", which becomes "a=".
            const std::size_t after = std::min(field.size(), eq + 3);
            field = field.substr(0, eq + 1) + field.substr(after, 255);
        }
        for (char& c : field)
            if (c == '+')
                c = ' ';
    }
    return out;
}

std::string AttExportLine(const std::vector<std::string>& MemoLines)
{
    std::string out;
    for (std::size_t i = 0; i < MemoLines.size(); ++i) {
        // Tabs go between lines, so an empty line keeps its column: "a", "" and "b" give "a", two
        // tabs and "b". No line end is added.
        if (i)
            out.push_back('\t');
        out += MemoLines[i];
    }
    return out;
}
