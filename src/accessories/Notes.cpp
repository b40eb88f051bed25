/*
 * Tidies the notes file's path and converts between one text and its list of lines.
 */
#include "accessories/Notes.h"

std::string RepairNotesPath(const std::string& Path)
{
    std::string repaired = Path;
    // Only the first pair is mended: «a//b//c» becomes «a/b//c».
    const std::size_t twice = repaired.find("//");
    if (twice != std::string::npos)
        repaired.erase(twice, 1);
    return repaired;
}

// A final newline ends the last line and adds none: «a\n\n» gives «a» and an empty line, and an
// empty text gives no lines.
std::vector<std::string> TextAreaLines(const std::string& Text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < Text.size()) {
        const std::size_t end = Text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(Text.substr(start));
            break;
        }
        lines.push_back(Text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string TextAreaText(const std::vector<std::string>& Lines)
{
    std::string text;
    // The last line gets a newline too, so «a» split and joined again becomes «a\n».
    for (const std::string& line : Lines)
        text += line + '\n';
    return text;
}
