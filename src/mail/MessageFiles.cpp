/*
 * Turns rendered messages into export files, and checks, reads and converts files that come in. On
 * the way out, HeaderLength finds where the header ends and ExportFileLines puts the MIME lines
 * there. On the way in, ReadImportedFile loads and vets the bytes, IsUtf8WithNonAscii and
 * IsEncodedInternetMessage tell how to read them, and FetchedRecordLines or InsertedText builds
 * the result. The functions keep no state between calls. The French texts are Windows-1252 bytes,
 * hence escapes such as \xE9.
 */
#include "mail/MessageFiles.h"

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "text/HeaderDecoding.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// "Name: value": a name of visible ASCII characters runs straight into a colon.
bool IsHeaderFieldLine(std::string_view Line)
{
    const std::size_t colon = Line.find(':');
    // A colon in first place would leave an empty name.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // A blank before the colon rules the line out: "From bob: hi" fails at index 4.
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(Line[i]);
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

// An empty line is not folded, so it ends the run that HeaderLength counts.
bool IsFoldedLine(std::string_view Line) { return !Line.empty() && (Line[0] == ' ' || Line[0] == '\t'); }

// Number of leading lines that form a header: header fields and the folded lines
// that continue them. 0 when the first line is no header field.
std::size_t HeaderLength(const TLines& Lines)
{
    std::size_t n = 0;
    // A folded line needs a field before it, hence n > 0. The lines "A: 1", " 2", "", "B: 3" give
    // 2.
    while (n < Lines.size() && (IsHeaderFieldLine(Lines[n]) || (n > 0 && IsFoldedLine(Lines[n]))))
        ++n;
    return n;
}

bool HasNonAscii(const TLines& Lines)
{
    // Plain char may be signed; without the cast to unsigned, a byte such as 0xE9 could be
    // negative and never reach 0x80.
    for (const auto& line : Lines)
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 0x80)
                return true;
    return false;
}

// The value of a header field with its folded lines joined, from the line at Index.
std::string FieldValue(const TLines& Lines, std::size_t Index, std::size_t End)
{
    // The line at Index is expected to hold a colon. Folded lines are added with their leading
    // blank, which keeps the joined words apart: "a;" and " b" give "a; b".
    std::string value(std::string_view(Lines[Index]).substr(Lines[Index].find(':') + 1));
    for (std::size_t i = Index + 1; i < End && IsFoldedLine(Lines[i]); ++i)
        value += Lines[i];
    return Trim(value);
}

} // namespace

// --- Export ----------------------------------------------------------------------

std::string ExportNameText(const TLines& Rendered)
{
    // A subject on the very first line is passed over, as the search starts at index 1. The 8
    // skipped characters are the length of "SUBJECT:", and the cut to 32 is made before decoding,
    // so it counts encoded characters.
    for (std::size_t i = 1; i < Rendered.size(); ++i)
        if (AsciiStartsWithNoCase(Rendered[i], "SUBJECT:"))
            return DecodeHeaderValue(std::string_view(Rendered[i]).substr(8, 32));
    return Rendered.size() > 1 ? Rendered.back() : std::string();
}

std::string ProposedExportName(const TLines& Rendered)
{
    std::string stem = KeepLettersAndDigits(ExportNameText(Rendered));
    if (stem.size() > MaxExportStem)
        stem.resize(MaxExportStem);
    // An empty stem would propose the hidden file ".eml".
    if (stem.empty())
        stem = "message";
    return stem + ".eml";
}

TLines ExportFileLines(const TLines& Rendered)
{
    if (!HasNonAscii(Rendered))
        return Rendered;
    const TLines mime = {"MIME-Version: 1.0", "Content-Type: text/plain; charset=windows-1252",
                         "Content-Transfer-Encoding: 8bit"};
    // For "Subject: \xE9", "", "x" this is 1: the MIME lines take indexes 1 to 3 and the message's
    // own empty line follows them. When the first line is no header field it is 0, and the MIME
    // lines open the file.
    const std::size_t header = HeaderLength(Rendered);
    TLines out;
    // The extra 1 is room for the empty line that may be added.
    out.reserve(Rendered.size() + mime.size() + 1);
    out.insert(out.end(), Rendered.begin(), Rendered.begin() + std::ptrdiff_t(header));
    out.insert(out.end(), mime.begin(), mime.end());
    // The body starts after an empty line; a message without one gets it here.
    if (header == Rendered.size() || !Rendered[header].empty())
        out.emplace_back();
    out.insert(out.end(), Rendered.begin() + std::ptrdiff_t(header), Rendered.end());
    return out;
}

// --- Import ------------------------------------------------------------------------

bool LooksBinary(std::string_view Data)
{
    // A NUL is looked for in the whole data, other control characters just in its head.
    if (Data.find('\0') != std::string_view::npos)
        return true;
    const std::string_view head = Data.substr(0, 64 * 1024);
    std::size_t controls = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 0x1B) || c == 0x7F)
            ++controls;
    }
    // Multiplying avoids the rounding of a division: in 105 bytes, 10 controls give 100 and pass,
    // 11 give 110 and count as binary. Empty data compares 0 with 0 and is not binary.
    return controls * 10 > head.size();
}

bool IsEncodedInternetMessage(const TLines& Lines)
{
    const std::size_t end = HeaderLength(Lines);
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& line = Lines[i];
        if (AsciiStartsWithNoCase(line, "Content-Disposition:"))
            return true;
        // FieldValue joins folded lines, so a type that stands on the line after "Content-Type:"
        // is found too.
        if (AsciiStartsWithNoCase(line, "Content-Type:") &&
            AsciiStartsWithNoCase(FieldValue(Lines, i, end), "multipart/"))
            return true;
        if (AsciiStartsWithNoCase(line, "Content-Transfer-Encoding:")) {
            // The whole value is compared: "Base64" matches once lower-cased, while the "8bit"
            // written by ExportFileLines does not.
            const std::string encoding = AsciiLower(FieldValue(Lines, i, end));
            if (encoding == "base64" || encoding == "quoted-printable" || encoding == "x-uuencode" ||
                encoding == "uuencode")
                return true;
        }
    }
    return false;
}

TLines FetchedRecordLines(const TLines& Lines, TAttachmentSaver& Saver, std::vector<std::string>& Saved)
{
    TMessageText message;
    for (const auto& line : Lines)
        message.Add(line);
    return FetchedRecordLines(message, Saver, Saved);
}

TLines FetchedRecordLines(const TMessageText& Message, TAttachmentSaver& Saver, std::vector<std::string>& Saved,
                          const std::function<void()>& Saving)
{
    const TRecordCut cut = FindRecordCut(Message);
    TLines record = Message.Lines(cut.Lines);
    // Emptied before saving, so the caller finds no paths of an earlier message when this one has
    // no attachments or SauveJoint raises.
    Saved.clear();
    if (cut.HasAttachments) {
        if (Saving)
            Saving();
        Saved = Saver.SauveJoint(Message, cut);
        for (const auto& path : Saved)
            record.push_back(AttachedFileLine(path));
    }
    return record;
}

std::string InsertedText(const TLines& Lines)
{
    // The exact size is summed first so that the text is allocated once; the 2 stands for CR LF.
    std::size_t total = 0;
    for (const auto& line : Lines)
        total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : Lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

bool IsUtf8WithNonAscii(std::string_view Data)
{
    // Stays false for pure ASCII and for empty data, which read the same in both encodings.
    bool multiByte = false;
    std::size_t i = 0;
    while (i < Data.size()) {
        const auto c = static_cast<unsigned char>(Data[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // C0 and C1 could begin nothing but overlong forms, so the range opens at C2. The mask
        // keeps the payload bits of the lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data fails here, before the loop would read past
        // it.
        if (i + length > Data.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(Data[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC, the
            // euro sign.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        multiByte = true;
        i += length;
    }
    return multiByte;
}

bool PathLostCharacters(const std::string& Path) { return Path.find('?') != std::string::npos; }

bool ReadImportedFile(const std::string& Path, std::int64_t Limit, std::string& Data, std::string& Error)
{
    // The checks run from cheap to costly: existence, folder and size are settled before any byte
    // is read, so a file over Limit is not loaded. The first check that fails sets Error.
    const QFileInfo info(ToQt(Path));
    if (!info.exists()) {
        Error = PathLostCharacters(Path) ? UnsupportedNameText() : MissingFileText(Path);
        return false;
    }
    if (info.isDir()) {
        Error = FolderNotFileText(Path);
        return false;
    }
    if (info.size() > Limit) {
        Error = TooLargeFileText(Path, Limit);
        return false;
    }
    if (!ReadBinaryFile(Path, Data)) {
        Error = UnreadableFileText(Path);
        return false;
    }
    if (Data.empty()) {
        Error = EmptyFileText(Path);
        return false;
    }
    // Data still holds the bytes read when this check fails, so callers must go by the result and
    // not by Data.
    if (LooksBinary(Data)) {
        Error = BinaryFileText(Path);
        return false;
    }
    return true;
}

// --- Texts -----------------------------------------------------------------------------

std::string MissingFileText(const std::string& Path) { return "Le ficher " + Path + "n'existe pas"; }

std::string FolderNotFileText(const std::string& Path) { return Path + " est un dossier et non un fichier."; }

std::string UnreadableFileText(const std::string& Path) { return "Impossible de lire le fichier " + Path + "."; }

std::string BinaryFileText(const std::string& Path)
{
    return "Le fichier " + Path + " n'est pas un fichier texte : il n'a pas \xE9t\xE9 import\xE9.";
}

std::string TooLargeFileText(const std::string& Path, std::int64_t Limit)
{
    // Shifting by 20 turns bytes into whole megabytes: 8388608 gives 8.
    return "Le fichier " + Path + " est trop volumineux (plus de " + std::to_string(Limit >> 20) +
           " Mo) : il n'a pas \xE9t\xE9 import\xE9.";
}

std::string ReplaceFileQuestion(const std::string& Path)
{
    return "Le fichier " + Path + " existe d\xE9j\xE0. Voulez-vous le remplacer ?";
}

std::string EmptyFileText(const std::string& Path)
{
    return "Le fichier " + Path + " est vide : il n'a pas \xE9t\xE9 import\xE9.";
}

std::string UnsupportedNameText()
{
    return "Ce nom de fichier contient des caract\xE8res que Tobrelo ne sait pas repr\xE9senter : "
           "renommez le fichier ou choisissez un autre nom.";
}

std::string NothingToExportText() { return "Aucun message \xE0 exporter."; }
