#pragma once
// The notes file: its path repair and the text area's lines.
#include <string>
#include <vector>

// Removes one separator at the first place where two follow each other: the
// program's directory "/" joined with "/Tobrelo.nte" gives "//Tobrelo.nte".
std::string RepairNotesPath(const std::string& Path);

// The lines of a text area's content ('\n' between lines); a last empty line,
// where only the caret can stand, is not a line.
std::vector<std::string> TextAreaLines(const std::string& Text);
// The content a text area shows for the lines: each line followed by '\n', so
// that reading the lines back gives the same lines, a last empty one included.
std::string TextAreaText(const std::vector<std::string>& Lines);
