#pragma once
// 8-bit text files. Reading: a line ends at CR, LF or CR LF, a last line without
// line end counts, reading stops at the first NUL. Writing: CR LF after every line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QString;

// Splits raw bytes into lines under the reading rules.
std::vector<std::string> SplitTextLines(std::string_view data);

// Replaces Lines with the file's lines. False when the file cannot be opened or
// read; Lines is then unchanged. Quick on large files (a mailbox is read whole at
// every load): a file of several stretches of StretchSize bytes is read by several
// threads (at most eight), each in reads of ChunkSize bytes; small sizes are for tests.
bool ReadTextFile(const std::string& Path, std::vector<std::string>& Lines);
bool ReadTextFile(const std::string& Path, std::vector<std::string>& Lines, std::size_t ChunkSize,
                  std::size_t StretchSize);

// Reads the whole file as bytes (no line rules). False when it cannot be read.
bool ReadBinaryFile(const std::string& Path, std::string& Data);

// Joins lines with CR LF after every one, the last included.
std::string JoinTextLines(const std::vector<std::string>& Lines);

// Replaces the file atomically: a temporary file in the same folder, flushed and
// renamed over the old one, so a failed write leaves the old file whole. New files
// are readable and writable by their owner only. The lines are written in pieces,
// never joined whole in memory. On failure returns false and sets Error (French,
// for the user) when given.
bool WriteTextFile(const std::string& Path, const std::vector<std::string>& Lines, std::string* Error = nullptr);
bool WriteBinaryFile(const std::string& Path, std::string_view Data, std::string* Error = nullptr);
// The windows' message when a file they save cannot be written: "Ne peut cr\xE9er le fichier " + Path.
std::string CannotCreateFileText(const std::string& Path);
// A file that cannot be made, or filled: "Impossible de cr\xE9er le fichier " + Kind + Path
// and "Impossible d'\xE9crire le fichier " + Kind + Path; Kind says which file ("joint ").
std::string FileNotMadeText(const std::string& Path, std::string_view Kind = {});
std::string FileNotFilledText(const std::string& Path, std::string_view Kind = {});

bool FileExists(const std::string& Path);
// The path as Qt's file classes take it. A name that begins with ":" is a file of
// the current folder, never one of the program's built-in resources (an attached
// file may be named so).
QString QtFilePath(const std::string& Path);
bool DeleteFile(const std::string& Path);

// File-name part of a path (after the last '/').
std::string ExtractFileName(const std::string& Path);
// Folder part of a path, with its trailing '/'; empty when there is none.
std::string ExtractFilePath(const std::string& Path);
// Joins a folder and a file name with exactly one '/'.
std::string JoinPath(const std::string& Dir, const std::string& Name);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& Dir);
// Names (not paths) of the files of Dir matching a wildcard pattern such as "ini*.exe".
std::vector<std::string> FindFiles(const std::string& Dir, const std::string& Pattern);
