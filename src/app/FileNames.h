#pragma once
// Mailbox file names as the frame's file commands treat them.
#include <string>

// True when the last four characters, in upper case, are ".MBX".
bool HasMbxExtension(const std::string& Path);

// Removes everything from the first "." of the file-name part onward and appends
// ".mbx"; the folder part is kept as it is, dots included.
std::string WithMbxExtension(const std::string& Path);

// WithMbxExtension for a file about to be written. The file commands take ".MBX"
// and ".mbx" alike, so an existing "BOITE.MBX" keeps its spelling: saving replaces
// it instead of writing a second file "BOITE.mbx" beside it.
std::string MbxFileToWrite(const std::string& Path);
