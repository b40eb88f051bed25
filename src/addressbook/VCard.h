#pragma once
// Business cards (vCard 2.1, 3.0 and 4.0) as the address book reads them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The logical lines of a card file's bytes. Text that is valid UTF-8 (as vCard 3.0
// and 4.0 files are) is converted to the program's code page, characters outside it
// becoming "?"; other text is taken as it is. A line that begins with a blank or a
// TAB continues the line before it (that one blank dropped), and so does any line
// after a quoted-printable value ending with "=". Reading stops at a NUL.
std::vector<std::string> CardFileLines(std::string_view Data);

// True when the lines hold a card: a line "BEGIN:VCARD" (any letter case).
bool HoldsCard(const std::vector<std::string>& Lines);

// The cards as shown: without empty, "BEGIN:", "END:" and "VERSION:" lines, each
// "NAME;PARAMS:value" line as its value (at most 255 characters) with every ";" as a
// blank and the escapes "\,", "\;", "\\" and "\n" undone, an empty line between two
// cards. At most MaxLines lines. Quoted-printable values (vCard 2.1) are decoded,
// from UTF-8 when their character set says so.
std::vector<std::string> CardDisplayLines(const std::vector<std::string>& Lines, std::size_t MaxLines);

// The book entry of the file's first card: its formatted name ("FN"), then for each
// of its "EMAIL" lines (with or without parameters) TAB, the address and two TABs.
// A card with a name and no address gives the four fields with empty address,
// comment and group; a card with neither gives an empty entry.
std::string CardEntry(const std::vector<std::string>& Lines);
