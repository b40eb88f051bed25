#pragma once
// Reading a mailbox file into its lines, quickly: a large mailbox is read at every
// load. Same rules as every text file of the program: a line ends at CR, LF or
// CR LF, a last line without line end counts, reading stops at a NUL byte.
#include <string>
#include <vector>

// Replaces Lines with the file's lines; false (Lines unchanged) when the file cannot
// be opened or read. A large file is read by several threads, one stretch of about
// StretchSize bytes each (at most eight). ChunkSize is the size of each read; small
// values of both are for tests.
bool ReadMailboxFile(const std::string& Path, std::vector<std::string>& Lines, std::size_t ChunkSize = 1 << 20,
                     std::size_t StretchSize = 8 << 20);

// Writes the lines, each followed by CR LF, replacing the file atomically (a
// temporary file in the same folder, renamed over the old one once complete), in
// pieces so that the file is never held in memory whole. A new file is readable
// and writable by its owner only. False when the file cannot be written; the old
// file is then left as it was.
bool WriteMailboxFile(const std::string& Path, const std::vector<std::string>& Lines);
