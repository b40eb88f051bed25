// A mailbox file of arbitrary bytes through every step of a load: the lines as the
// reader cuts them (in memory, and from a file in reads and stretches of sizes
// chosen by the first two bytes), the survey, the repair of unbalanced folders
// (answered Yes or No by the third byte), the removal of duplicates, the HEAD
// block and the list of each folder (also walked in stretches by several
// threads); then a removal with renumbering and a new record. Checks what must
// hold whatever the bytes.
#include "mailbox/MailboxFormat.h"
#include "mailbox/MailboxStore.h"
#include "mailbox/MessageList.h"
#include "mailbox/Verification.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken: %s\n", What);
        std::abort();
    }
}

// The file reader must cut exactly as the lines in memory are cut.
void CheckFileReader(const std::string& Bytes, const TLines& Expected, std::size_t Chunk, std::size_t Stretch)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return;
    const std::string path = dir.filePath(QStringLiteral("m.mbx")).toStdString();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(Bytes.data(), static_cast<qint64>(Bytes.size()));
    file.close();
    TLines read{"before"};
    Check(ReadTextFile(path, read, Chunk, Stretch), "the file reader failed");
    Check(read == Expected, "the file reader cut the lines differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 3)
        return 0;
    const std::size_t chunk = 1 + Data[0] % 16;
    // Stretches read by separate threads cost a thread each: one input in sixteen.
    const std::size_t stretch = Data[1] < 16 ? 1 + Data[1] * 8u : std::size_t(1) << 30;
    const bool answerYes = Data[2] & 1;
    const std::string bytes(reinterpret_cast<const char*>(Data + 3), Size - 3);

    TLines lines = SplitTextLines(bytes);
    CheckFileReader(bytes, lines, chunk, stretch);

    TMailboxSurvey survey = SurveyMailbox(lines);
    const TFolderCounts counted = CountRecords(lines);
    for (int f = InboxFolder; f <= TrashFolder; ++f) {
        Check(survey.Counts[f] == counted[f], "survey and count disagree");
        Check(survey.Balances[f] == FolderBalances(lines)[f], "survey and balances disagree");
    }
    TFolderCounts counts = survey.Counts;

    if (answerYes && !survey.Balances.Sound()) {
        RepairFolders(lines, survey.Balances, counts);
        Check(FolderBalances(lines).Sound(), "a repaired mailbox is still unbalanced");
        const TFolderCounts after = CountRecords(lines);
        for (int f = InboxFolder; f <= TrashFolder; ++f)
            Check(counts[f] == after[f], "counts after a repair are wrong");
        survey = SurveyMailbox(lines);
    }

    bool converted = true;
    try {
        for (int f = InboxFolder; f <= TrashFolder; ++f) {
            const int before = counts[f];
            const int removed = RemoveDuplicates(lines, f, counts[f], survey);
            Check(removed >= 0 && counts[f] == before - removed, "duplicates miscounted");
            if (removed > 0)
                survey = SurveyMailbox(lines);
        }
    } catch (const TConvertError&) {
        converted = false;
    }

    TAccount account;
    ReadHeadBlock(lines, account);

    for (int f = InboxFolder; f <= TrashFolder; ++f) {
        TListGrid grid;
        FillList(lines, f, grid);
        Check(grid.RowCount >= InitialListRows, "the grid shrank");
        Check(grid.Rows.size() == static_cast<std::size_t>(grid.RowCount - 1), "rows and row count disagree");
        for (const auto& row : grid.Rows)
            if (!row.Cells[3].empty())
                Check(row.Cells[3].find_first_not_of("0123456789") == std::string::npos, "a size that is not a number");
        if (Data[1] < 16) {
            // Walked in stretches by several threads: the same cells.
            TListGrid parts;
            FillList(lines, f, parts, 1 + Data[1] * 3u);
            Check(parts.RowCount == grid.RowCount, "stretches give another row count");
            for (std::size_t r = 0; r < grid.Rows.size(); ++r)
                Check(parts.Rows[r].Cells == grid.Rows[r].Cells, "stretches give other cells");
        }
    }

    if (converted && counts.Inbox > 0) {
        const int r = static_cast<int>(bytes.size() % static_cast<std::size_t>(counts.Inbox));
        RemoveRecord(lines, InboxFolder, r);
        try {
            RenumberFolder(lines, InboxFolder, counts.Inbox, r);
        } catch (const TConvertError&) {
        }
    }
    const int sentBefore = counts.Sent;
    if (AppendRecord(lines, SentFolder, counts.Sent, "A", {"To: x"})) {
        Check(counts.Sent == sentBefore + 1, "a new record was not counted");
        Check(lines.back() == ClosingMarker(SentFolder, sentBefore), "a new record does not end with its marker");
        Check(CountPending(lines) >= 1, "a pending record is not counted");
    }
    SqueezeTop(lines);

    // Written and read back through the line rules, the lines that hold no line
    // break or NUL come back the same.
    bool plain = true;
    for (const auto& l : lines)
        plain = plain && l.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (plain) {
        const TLines back = SplitTextLines(JoinTextLines(lines));
        Check(back == lines, "lines written and read back differ");
    }
    return 0;
}
