/*
 * Tests and builds mailbox file names, replacing the extension in the file part only and keeping
 * an existing file's own spelling.
 */
#include "app/FileNames.h"

#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

bool HasMbxExtension(const std::string& Path)
{
    // The size test comes first because the subtraction would wrap on shorter paths.
    return Path.size() >= 4 && AsciiUpper(std::string_view(Path).substr(Path.size() - 4)) == ".MBX";
}

std::string WithMbxExtension(const std::string& Path)
{
    const std::size_t slash = Path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // "/d.x/a.b.c" gives nameStart 5 and dot 6, hence "/d.x/a.mbx".
    const std::size_t dot = Path.find('.', nameStart);
    return (dot == std::string::npos ? Path : Path.substr(0, dot)) + ".mbx";
}

std::string MbxFileToWrite(const std::string& Path)
{
    const std::string renamed = WithMbxExtension(Path);
    if (renamed != Path && AsciiEqualsNoCase(renamed, Path) && FileExists(Path))
        return Path;
    return renamed;
}
