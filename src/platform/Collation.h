#pragma once
// Locale-aware, case-insensitive comparison (French collation), for sorting lists
// and finding duplicates the way the user reads them.
#include <string_view>

// < 0, 0 or > 0 like strcmp.
int AnsiCompareText(std::string_view A, std::string_view B);
