#pragma once
// The retention filters: which fetched messages stay on the server instead of
// being stored. A sender keyword found on the From line is enough; subject and
// body keywords add up to the threshold.
#include <string>
#include <string_view>
#include <vector>

struct TFilterRules {
    int FiltersEnabled = 0; // 0: the filters are off
    int FilterThreshold = 2; // the score that picks a message
    std::string FromKeywords; // keywords separated by ";"
    std::string SubjectKeywords;
    std::string BodyKeywords;
};

// Appends the lower-cased keywords of Keywords (separated by ";") to List, as they
// stand; empty pieces are appended as empty entries.
void MakeFiltre(std::vector<std::string>& List, std::string_view Keywords);

// Number of entries of List found in Line (lower-cased) as a substring, each at most
// once. An entry that is empty or made only of blanks never counts.
int Trouver(const std::vector<std::string>& List, std::string_view Line);

// True when the message (its stored lines) is to stay on the server.
bool Filtrer(const TFilterRules& Rules, const std::vector<std::string>& Lines);
