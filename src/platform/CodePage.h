#pragma once
// Windows-1252 text <-> Qt strings, used only at the widget and file-system boundary.
#include <QString>
#include <string>
#include <string_view>

QString ToQt(std::string_view Text);
// Characters outside Windows-1252 become '?'.
std::string FromQt(const QString& Text);

// A French text written in a (UTF-8) source file, as the program's Windows-1252 text.
inline std::string Ansi(const char* Utf8) { return FromQt(QString::fromUtf8(Utf8)); }
