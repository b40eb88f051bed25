#pragma once
// Display conversions of one stored line (Windows-1252 bytes); stored lines are never changed.
#include <string>
#include <vector>

// Translates the quoted-printable codes of the French accented letters (upper-case hex only),
// removes "=20" and turns "=2E" into ".". Converts Line in place.
void Accents(std::string& Line);

// Turns one line of HTML into plain text in place: removes tags, translates a fixed set of
// entities and trims. InText says whether the line starts outside a tag and is left with the
// state after its last character; start a message with it true. From:, To:, Subject: and Date:
// lines pass through unchanged and leave InText alone.
void VireBalises(std::string& Line, bool& InText);

// Runs VireBalises over the displayed lines of one message with one flag starting true: empty
// lines are kept as they are, a line that becomes empty is removed.
void CleanHtmlLines(std::vector<std::string>& Lines);
