#pragma once
// Message files outside the mailbox: the exported ".eml" file of a rendered
// message and its proposed name, and the checks on files that are imported as a
// message or inserted into a composed text. Pure functions over Windows-1252 text.
#include "mail/Attachments.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TLines = std::vector<std::string>;

// --- Export --------------------------------------------------------------------

// The text a rendered message is named after: from its second line on, the first
// line that begins with "SUBJECT:" (any letter case) gives at most 32 characters
// from its ninth, decoded; without one, the last line (empty for one line or none).
std::string ExportNameText(const TLines& Rendered);

// Proposed file name: the letters and digits of ExportNameText, lower case, with
// ".eml"; "message.eml" when none is left. A stem taken from a long last line is
// cut to MaxExportStem characters so that the name stays a valid file name.
constexpr std::size_t MaxExportStem = 64;
std::string ProposedExportName(const TLines& Rendered);

// The lines of the exported file: a plain text message that other mail programs
// open. The rendered lines stand as they are; when any byte is outside ASCII, the
// header (the leading header field lines up to the first empty line) is followed
// by "MIME-Version: 1.0", "Content-Type: text/plain; charset=windows-1252" and
// "Content-Transfer-Encoding: 8bit". The viewer hides these lines, so importing
// the file shows the same lines again. A message without header lines gets them
// before an empty line of its own.
TLines ExportFileLines(const TLines& Rendered);

// --- Import ----------------------------------------------------------------------

// Largest file "Importer" takes as a message, and "Importer fichier texte" inserts
// into the composer.
constexpr std::int64_t MaxImportedMessageBytes = 64ll << 20;
constexpr std::int64_t MaxInsertedTextBytes = 8ll << 20;

// Bytes that are no text: a NUL byte, or more than one control character in ten
// among the first 64 KB (tab, CR, LF, form feed and escape count as text).
bool LooksBinary(std::string_view Data);

// True when the file's header (the leading header field lines up to the first
// empty line) declares an Internet message to decode: a multipart body, a
// Content-Disposition, or a base64, quoted-printable or uuencoded transfer
// encoding. The program's own export format is none of these.
bool IsEncodedInternetMessage(const TLines& Lines);

// An Internet message stored as a fetched one is: the record keeps the lines up to
// the cut of its attached parts, which Saver saves into its attachments folder,
// followed by one "Fichier joint : " line per saved file; Saved receives their
// paths. Raises TAttachmentError, with no file of this message left behind, when a
// part cannot be saved. Saving, when given, is called just before parts are saved.
TLines FetchedRecordLines(const TMessageText& Message, TAttachmentSaver& Saver, std::vector<std::string>& Saved,
                          const std::function<void()>& Saving = {});
TLines FetchedRecordLines(const TLines& Lines, TAttachmentSaver& Saver, std::vector<std::string>& Saved);

// The status text while a message's attached parts are decoded.
inline const std::string AttachmentDecodingText = "D\xE9"
                                                  "code fichier joint";

// The text inserted into the composer for the file's lines: every line followed
// by CR LF, the last one included.
std::string InsertedText(const TLines& Lines);

// True when the bytes hold a multi-byte UTF-8 sequence and nothing that is not
// UTF-8: such a text file is read as UTF-8 rather than as Windows-1252.
bool IsUtf8WithNonAscii(std::string_view Data);

// Reads a chosen file whole for an import. False, with the French message for the
// user in Error, when it is missing (the message "Le ficher ... n'existe pas"), a
// folder, larger than Limit, unreadable, empty, or not text. A path holding "?"
// (where a character outside the code page stood) that names no file gets its own
// message.
bool ReadImportedFile(const std::string& Path, std::int64_t Limit, std::string& Data, std::string& Error);

// True when a chosen path lost characters outside the code page on its way here
// (they became "?"): writing to it would write another file.
bool PathLostCharacters(const std::string& Path);

// The French texts of the commands.
std::string MissingFileText(const std::string& Path); // "Le ficher " + path + "n'existe pas"
std::string FolderNotFileText(const std::string& Path);
std::string UnreadableFileText(const std::string& Path);
std::string BinaryFileText(const std::string& Path);
std::string TooLargeFileText(const std::string& Path, std::int64_t Limit);
std::string ReplaceFileQuestion(const std::string& Path);
std::string EmptyFileText(const std::string& Path);
std::string UnsupportedNameText();
std::string NothingToExportText();
