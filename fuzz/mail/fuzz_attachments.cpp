// A fetched message of arbitrary bytes through the attachment saving: where its
// record is cut, its attached parts saved into a temporary folder (by the first
// byte's choice, twice in one run so that repeated names are numbered), the header
// parameters of each of its lines and the file names made of them; the same lines
// as an ".att" file in its viewer. Checks what must hold whatever the bytes: names
// stay inside the folder, the folder holds exactly the files reported, nothing
// is written elsewhere.
#include "mail/Attachments.h"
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

void CheckName(std::string_view Raw, const QDir& Folder)
{
    const std::string safe = SafeFileName(Raw);
    Check(safe.find_first_of("/\\") == std::string::npos, "a safe name holds a folder separator");
    Check(safe.find("..") == std::string::npos, "a safe name holds a run of dots");
    for (char c : safe) {
        const auto u = static_cast<unsigned char>(c);
        Check(u >= 0x20 && u != 0x7F, "a safe name holds a control character");
    }
    if (safe.empty())
        return;
    Check(safe.front() != '.' && safe.front() != ' ' && safe.front() != '\t',
          "a safe name begins with a dot or a blank");
    Check(safe.back() != ' ' && safe.back() != '\t', "a safe name ends with a blank");
    Check(QFile::encodeName(ToQt(safe)).size() + 9 <= static_cast<qsizetype>(MaxAttachmentNameBytes),
          "a safe name leaves no room for its number");
    const std::string dir = FromQt(Folder.path());
    int number = 0;
    const std::string path = UniqueFilePath(dir, safe, &number);
    const QFileInfo info(ToQt(path));
    Check(info.absolutePath() == Folder.absolutePath(), "a unique path outside its folder");
    Check(!info.exists(), "a unique path names a file that exists");
}

void CheckParameters(std::string_view Line, const QDir& Folder)
{
    const std::size_t colon = Line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::vector<THeaderParameter> parameters = HeaderParameters(Line.substr(colon + 1));
    for (const auto& p : parameters) {
        for (char c : p.Name)
            Check(c < 'A' || c > 'Z', "a parameter name is not lower-cased");
        DecodedParameter(parameters, p.Name);
    }
    CheckName(DecodedParameter(parameters, "filename"), Folder);
    CheckName(DecodedParameter(parameters, "name"), Folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static QTemporaryDir temp;
    if (Size < 1 || !temp.isValid())
        return 0;
    const QDir folder(temp.path());
    const bool save = Data[0] & 1;
    const bool twice = Data[0] & 2;
    const std::string_view bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::vector<std::string> lines = SplitTextLines(bytes);

    TMessageText message;
    for (const auto& line : lines)
        message.Add(line);
    const TRecordCut cut = FindRecordCut(message);
    Check(cut.Lines <= message.LineCount(), "the record cut after the message's end");
    if (cut.Lines < message.LineCount() || cut.MainHeaderFile)
        Check(cut.HasAttachments, "a record cut without attachments");

    if (save && cut.HasAttachments) {
        TAttachmentSaver saver;
        saver.AttachmentDir = FromQt(temp.path());
        std::vector<std::string> saved;
        for (int run = 0; run < (twice ? 2 : 1); ++run) {
            try {
                const std::vector<std::string> more = saver.SauveJoint(message, cut);
                saved.insert(saved.end(), more.begin(), more.end());
            } catch (const TAttachmentError&) {
                CheckSavedFiles(folder, saved);
                saved.clear();
            }
        }
        CheckSavedFiles(folder, saved);
    }

    for (const auto& line : lines)
        CheckParameters(line, folder);
    if (!lines.empty())
        CheckName(lines.front(), folder);

    const std::vector<std::string> fields = AttFieldLines(lines);
    Check(fields.size() >= lines.size(), "the viewer dropped a line");
    for (const auto& f : fields)
        Check(f.find('&') == std::string::npos && f.find('+') == std::string::npos, "a viewer line keeps a & or a +");
    const std::string exported = AttExportLine(fields);
    Check(exported.size() + 1 >= fields.size(), "the export lost its separators");
    return 0;
}
