#pragma once
// Windows-1252 text <-> Qt strings, used only at the widget and file-system boundary.
#include <QString>
#include <string>
#include <string_view>

QString ToQt(std::string_view Text);
// Characters outside Windows-1252 become '?'.
std::string FromQt(const QString& Text);
