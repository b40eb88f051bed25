// A file of arbitrary bytes chosen for an import: read under a size limit chosen by
// the first byte, the binary and UTF-8 checks, the text the composer inserts; when
// it is an encoded Internet message, stored as a fetched one with its attached
// files saved into a temporary folder; and as a rendered message, its export and
// proposed name. Checks what must hold whatever the bytes.
#include "mail/MessageFiles.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include "SavedFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken: %s\n", What);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static QTemporaryDir temp;
    static QTemporaryDir saves;
    if (Size < 1 || !temp.isValid() || !saves.isValid())
        return 0;
    const std::int64_t limit = Data[0] == 0xFF ? MaxImportedMessageBytes : Data[0] * 16;
    const std::string bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);

    const std::string path = FromQt(temp.filePath(QStringLiteral("import.eml")));
    {
        QFile file(ToQt(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string data = "before";
    std::string error;
    const bool read = ReadImportedFile(path, limit, data, error);
    const bool binary = LooksBinary(bytes);
    const bool expected = !bytes.empty() && static_cast<std::int64_t>(bytes.size()) <= limit && !binary;
    Check(read == expected, "an import accepted or refused against its checks");
    if (read)
        Check(data == bytes && error.empty(), "an accepted import is not the file's bytes");
    else
        Check(!error.empty(), "a refused import has no message");
    IsUtf8WithNonAscii(bytes);

    const std::vector<std::string> lines = SplitTextLines(bytes);
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size() + 2;
    Check(InsertedText(lines).size() == total, "the inserted text lost or added bytes");

    if (IsEncodedInternetMessage(lines)) {
        TAttachmentSaver saver;
        saver.AttachmentDir = FromQt(saves.path());
        std::vector<std::string> saved;
        try {
            const std::vector<std::string> record = FetchedRecordLines(lines, saver, saved);
            Check(record.size() <= lines.size() + saved.size(), "a record longer than its message");
        } catch (const TAttachmentError&) {
            saved.clear();
        }
        CheckSavedFiles(QDir(saves.path()), saved);
    }

    ExportNameText(lines);
    const std::string name = ProposedExportName(lines);
    Check(name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0, "a proposed name without .eml");
    Check(name.size() <= MaxExportStem + 4, "a proposed name too long");
    for (std::size_t i = 0; i + 4 < name.size(); ++i)
        Check(name[i] < 'A' || name[i] > 'Z', "a proposed name in upper case");
    const std::vector<std::string> exported = ExportFileLines(lines);
    Check(exported.size() >= lines.size(), "the export lost lines");
    return 0;
}
