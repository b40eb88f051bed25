#pragma once
// Attached files of a fetched message: where its record is cut, the names its
// parts give (made safe and unique inside the attachments folder), the decoding of
// the parts into files (SauveJoint over TMimeDecode), and the ".att" viewer's text.
#include "mail/RetrievalMessage.h"
#include "mailbox/MailboxFormat.h"
#include "mime/MimeDecode.h"
#include "text/MessageText.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// --- The record -----------------------------------------------------------------

struct TRecordCut {
    // The record keeps the message's lines [0, Lines).
    std::size_t Lines = 0;
    // The body of a single-part message is itself the attached file (its main header
    // carries the Content-Disposition): the record keeps the header and its empty line.
    bool MainHeaderFile = false;
    // Something after the cut is to be saved as files.
    bool HasAttachments = false;
};

// The record is cut at the first line that begins with "Content-Disposition:" (any
// letter case) in a part header: the main header and the part headers are told
// from the body lines by the message's boundaries, so a Content-Disposition line in
// a body cuts nothing. A single-part message whose main header carries one is cut
// after its header unless it is plain inline text.
TRecordCut FindRecordCut(const TMessageText& Message);

// --- Names ------------------------------------------------------------------------

// The value of the parameter Name among Parameters, decoded: RFC 2231 forms
// («name*=charset'lang'%XX», continuations «name*0*=», «name*1=», ...) win over the
// plain one, whose encoded words (RFC 2047) are decoded. Text in another character
// set is converted to Windows-1252. Empty when the parameter is absent.
std::string DecodedParameter(const std::vector<THeaderParameter>& Parameters, std::string_view Name);

// Longest name kept, in bytes as the file system stores it, with room left for the
// number that makes it unique.
constexpr std::size_t MaxAttachmentNameBytes = 255;

// A name that can only stand for a file inside the attachments folder: its last
// component (after the last "/" or "\"), without control characters, without runs
// of dots (".." becomes "."), without leading dots and blanks or trailing blanks,
// shortened (keeping its extension) so that it and a unique number stay within
// MaxAttachmentNameBytes. Empty when nothing is left.
std::string SafeFileName(std::string_view Name);

// The first free path for Name in Dir: Dir/Name, else the name with a number n = 1,
// 2, ... inserted before its first "." (or appended when it has none). Number, when
// given, holds the first n worth trying (a run that numbered this name before) and
// receives the n used (0: none).
std::string UniqueFilePath(const std::string& Dir, const std::string& Name, int* Number = nullptr);

// The line that names a saved file in its message's record.
inline std::string AttachedFileLine(const std::string& Path) { return std::string(AttachedFilePrefix) + Path; }

// --- Saving -----------------------------------------------------------------------

// A part could not be written (or the temporary file): the message is not fetched.
class TAttachmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes one fetched message and saves its attached parts into AttachmentDir.
// Every part from the first part header that carries a Content-Disposition on,
// and that has content, becomes one file; its name comes from its header
// (filename, filename*, the Content-Type name) or is generated ("fichier1", ...).
// Files are created exclusively, never over an existing file.
class TAttachmentSaver {
public:
    TAttachmentSaver();
    TAttachmentSaver(const TAttachmentSaver&) = delete;
    TAttachmentSaver& operator=(const TAttachmentSaver&) = delete;
    ~TAttachmentSaver();

    std::string AttachmentDir; // empty: the current directory

    // Writes the message to a temporary "JointN.mme" file in AttachmentDir, decodes
    // it and removes it. Returns the paths of the saved files, in part order. On a
    // failure every file of this message and the temporary file are removed and
    // TAttachmentError is raised.
    std::vector<std::string> SauveJoint(const TMessageText& Message, const TRecordCut& Cut);

    // Forgets the numbers remembered for generated and repeated names (one run).
    void NewRun();

    TMimeDecode MimeDecode1;

private:
    struct TPartHeader {
        std::string FileName; // Content-Disposition filename, decoded
        std::string TypeName; // Content-Type name, decoded
        std::string Description; // a "filename=" of another header line
        std::string Disposition; // lower-cased token
        std::string ContentType; // lower-cased token
    };

    void MimeDecode1HeaderLine(TMimeDecode* Sender);
    void MimeDecode1HeaderEnd(TMimeDecode* Sender);
    void MimeDecode1PartHeaderLine(TMimeDecode* Sender);
    void MimeDecode1PartBegin(TMimeDecode* Sender);
    void MimeDecode1PartLine(TMimeDecode* Sender, const char* Data, int DataLen);
    void MimeDecode1PartEnd(TMimeDecode* Sender);
    // A uuencoded block written inline in a saved part: a file of its own.
    void MimeDecode1InlineDecodeBegin(TMimeDecode* Sender, const std::string& FileName);
    void MimeDecode1InlineDecodeLine(TMimeDecode* Sender, const char* Line);
    void MimeDecode1InlineDecodeEnd(TMimeDecode* Sender, const std::string& FileName);
    void CloseInline();

    static void ReadHeaderLine(std::string_view Line, TPartHeader& Header);
    std::string NameOf(const TPartHeader& Header);
    void OpenAttachment();
    void Write(const char* Data, std::size_t Size);
    void CloseAttachment();
    void RemoveAll();

    // One decoding.
    TRecordCut FCut;
    bool FSaving = false; // from the first part header with a Content-Disposition on
    bool InAttachment = false; // the current part is being saved
    bool FNamed = false; // ... under a name of its own
    TPartHeader FHeader;
    TPartHeader FMainHeader;
    std::string AttachmentFileName;
    std::FILE* AttachmentFile = nullptr;
    std::FILE* InlineFile = nullptr; // the inline block being saved
    std::string InlinePath;
    std::string FBlankStart; // blank content of an unnamed part not yet worth a file
    std::vector<std::string> FSaved;

    // One run: where the search for a free number starts again.
    int FGenerated = 1;
    std::map<std::string, int> FNextNumber;
};

// Removes the files (a message that is not kept).
void RemoveFiles(const std::vector<std::string>& Paths);

// --- The ".att" viewer ---------------------------------------------------------------

// The viewer's lines: each file line split at every "&"; in each piece the two
// characters after its first "=" are removed (of what follows them at most 255
// remain) and every "+" becomes a blank.
std::vector<std::string> AttFieldLines(const std::vector<std::string>& FileLines);
// The export: the lines in order, separated by TAB characters.
std::string AttExportLine(const std::vector<std::string>& MemoLines);
