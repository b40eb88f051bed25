#pragma once
// The program-wide settings file (nine lines) and the address-book file, as pure
// conversions between their bytes and the values.
#include <string>
#include <string_view>
#include <vector>

struct TSettings {
    std::string MailboxFileName;
    int AutoOpen = 0;
    int CleanHtml = 0;
    int SizeLimit = 0;
    std::string FromKeywords;
    std::string SubjectKeywords;
    std::string BodyKeywords;
    int FilterThreshold = 2;
    int FiltersEnabled = 0;
};

// Reads the nine values from the file's bytes. A text line takes everything up to
// its line end; a number skips blanks, tabs and line ends, converts an optional
// sign and the digits that follow (0 when there are none) and drops the rest of its
// line. Past the end of the data a text is empty and a number 0. Reading stops at NUL.
TSettings ParseSettings(std::string_view Data);

// The nine lines of the file, line 1 being FileName.
std::vector<std::string> SettingsLines(const TSettings& Values, const std::string& FileName);

constexpr const char* SettingsFileName = "Tobrelo.ini";
constexpr const char* AddressBookFileName = "Tobrelo.rpt";
