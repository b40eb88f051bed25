#pragma once
// UTF-8 source text to the program's Windows-1252 text.
#include "platform/CodePage.h"

#include <string>

inline std::string Ansi(const char* Utf8) { return FromQt(QString::fromUtf8(Utf8)); }
