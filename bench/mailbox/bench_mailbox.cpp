// Loading and listing a large mailbox: 10,000 inbox, 10,000 sent and 5,000 trash
// records of about 5 KB each, interleaved as they would be written over time.
// Measures Charge (read, count, verify, duplicates, inbox list, HEAD block), Remplit
// of each folder, and removing one record's lines followed by Renum, beside
// `wc -l` of the same file in the same run; then the peak memory of the process.
#include "mailbox/MailboxFormat.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "mailbox/Verification.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Each call reads the clock afresh and leaves the start point alone, so two calls with the same
// start give running totals. The record removal in main relies on this: its second figure includes
// its first.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it doesn't fall when memory is
// freed. Readings must therefore be taken in the order of the work, and only the rise between two
// of them says anything about a step.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the mailbox straight to disk, one record at a time.
std::size_t WriteMailbox(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const char* head[] = {"<HEAD>",
                          "Banc",
                          "Banc d'essai",
                          "banc@exemple.fr",
                          "banc",
                          "",
                          "banc@exemple.fr",
                          "pop.exemple.fr",
                          "smtp.exemple.fr",
                          "N",
                          "N",
                          "110",
                          "120",
                          "25",
                          "120",
                          "--",
                          "Le banc",
                          "</SIGN>",
                          "Bien re\xe7u.",
                          "</HEAD>"};
    // An empty entry still writes its line end, so the block is twenty lines long whatever the
    // fields hold.
    for (const char* l : head)
        out << l << "\r\n";
    const std::string body = "Ceci est une ligne de texte ordinaire d'un message de taille moyenne, =E9t=E9 !";
    // These tables are indexed by folder number: 1 inbox, 2 sent, 3 trash. Slot 0 only pads them.
    int next[4] = {0, 0, 0, 0};
    const int wanted[4] = {0, 10000, 10000, 5000};
    static const char* const tags[4] = {"", "INMB", "OUMB", "TRMB"};
    static const char* const status[4] = {"", "L", "E", "IN"};
    // Five turns give two inbox, two sent and one trash record, the same 2:2:1 proportion as the
    // wanted totals. All three folders therefore fill up together, after 25,000 turns.
    const int pattern[5] = {1, 2, 1, 2, 3};
    for (int i = 0; next[1] < wanted[1] || next[2] < wanted[2] || next[3] < wanted[3]; ++i) {
        const int f = pattern[i % 5];
        // With the present totals this is not reached. If they were changed out of proportion, a
        // full folder's turns would be skipped while i still advances, so the loop would end all
        // the same.
        if (next[f] >= wanted[f])
            continue;
        // Record numbers start at 0 and run separately in each folder, while i runs over the whole
        // file. Using i in the texts below gives each record its own sender, subject and
        // Message-ID.
        const std::string number = RecordNumber(next[f]++);
        out << "<" << tags[f] << number << ">\r\n";
        out << "XStatus:" << status[f] << "\r\n";
        out << "Return-Path: <expediteur" << i << "@exemple.fr>\r\n";
        out << "Received: from mx.exemple.fr by pop.exemple.fr; Tue, 5 Mar 2002 10:00:00 +0100\r\n";
        out << "From: =?iso-8859-1?Q?Ren=E9_" << i << "?= <expediteur" << i << "@exemple.fr>\r\n";
        out << "To: Banc <banc@exemple.fr>\r\n";
        out << "Subject: Message num=E9ro " << i << " du banc d'essai\r\n";
        // The day stays between 1 and 28: i = 27 gives 28 and i = 28 gives 1 again.
        out << "Date: Tue, " << (1 + i % 28) << " Mar 2002 10:00:00 +0100\r\n";
        out << "Message-ID: <" << i << ".banc@exemple.fr>\r\n";
        out << "MIME-Version: 1.0\r\n";
        out << "Content-Type: text/plain; charset=iso-8859-1\r\n";
        out << "\r\n";
        // The line is 79 characters plus CR LF, so 56 of them make 4,536 bytes, the bulk of a
        // record.
        for (int l = 0; l < 56; ++l)
            out << body << "\r\n";
        out << "</" << tags[f] << number << ">\r\n";
    }
    // The stream opened an empty file and only appended to it, so its final position is the file's
    // size.
    out.flush();
    return static_cast<std::size_t>(out.tellp());
}

// The time includes starting the wc process, not just the counting. Keeping the fastest of five
// runs drops the ones slowed by other work or by a cold cache.
double WcSeconds(const QString& path)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QProcess wc;
        const auto start = Clock::now();
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        wc.waitForFinished(-1);
        best = std::min(best, Seconds(start));
    }
    return best;
}

// A reference for the first load: a fresh process that builds as many strings of
// the same sizes as the file's lines, without reading them. Fresh memory costs the
// same page faults whatever fills it. Called before this process reads anything.
double AllocationFloor(const std::string& path)
{
    // The pipe carries a single double, the child's timing, back to the parent: channel[1] is
    // written by the child and channel[0] read by the parent.
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        // Only the lengths are kept, four bytes a line, so the text itself doesn't add to the
        // memory the child has touched before the timing.
        std::vector<std::uint32_t> sizes;
        std::ifstream in(path, std::ios::binary);
        std::vector<char> buffer(1 << 16);
        std::uint32_t current = 0;
        bool afterCr = false;
        // The last block is usually short, which makes read fail although bytes arrived; gcount
        // lets that block through. The following read brings nothing and ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i) {
                const char c = buffer[static_cast<std::size_t>(i)];
                // The LF of a CR LF pair ends no second line. afterCr lives outside both loops, so
                // a pair split between two blocks is still counted once. For "ab", CR LF, "c", LF
                // the sizes are 2 and 1.
                if (c == '\n' && afterCr) {
                    afterCr = false;
                    continue;
                }
                afterCr = c == '\r';
                if (c == '\r' || c == '\n') {
                    sizes.push_back(current);
                    current = 0;
                } else {
                    ++current;
                }
            }
        }
        std::vector<std::string> built;
        // The clock starts once the sizes are known, so reading the file is left out. The vector
        // isn't reserved, so its own growth is part of the figure.
        const auto start = Clock::now();
        for (std::uint32_t size : sizes)
            built.emplace_back(size, 'x');
        const double seconds = Seconds(start);
        (void)!write(channel[1], &seconds, sizeof seconds);
        // _exit ends the child without running exit handlers or flushing stdio buffers, both of
        // which it inherited as copies from the parent.
        _exit(0);
    }
    // The read waits until the child has written its result; if nothing arrives, -1 remains.
    // Waiting for the child afterwards keeps it from running beside the later timings.
    double seconds = -1;
    (void)!read(channel[0], &seconds, sizeof seconds);
    waitpid(child, nullptr, 0);
    close(channel[0]);
    close(channel[1]);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when QApplication is constructed, so this has to come first.
    // A value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banc.mbx"));
    const std::size_t bytes = WriteMailbox(path.toStdString());
    const double floor = AllocationFloor(path.toStdString());

    TNullMailFrame frame;
    // The window is deleted by hand at the end of main, while the frame it was given and the
    // application still exist.
    auto* mail = new TMail(frame);
    mail->resize(1000, 700);
    mail->show();
    QApplication::processEvents();
    // Taken with the empty window already shown, so that subtracting it later leaves out Qt and
    // the window.
    const long baseKb = PeakKilobytes();

    // The file is in the page cache for both: wc -l once before timing it.
    const double wc = WcSeconds(path);

    // Processing events inside the timed stretch counts the repainting that the load has queued,
    // not only Charge itself. The folder refills below are timed the same way.
    const auto loadStart = Clock::now();
    mail->Charge(path.toStdString());
    QApplication::processEvents();
    const double charge = Seconds(loadStart);
    const long afterLoadKb = PeakKilobytes();

    std::printf("mailbox: %zu bytes, %zu lines; records %d inbox, %d sent, %d trash; HEAD read: %s\n", bytes,
                mail->MailboxLines.size(), mail->Counts.Inbox, mail->Counts.Sent, mail->Counts.Trash,
                mail->HeaderLoaded ? "yes" : "no");
    std::printf("wc -l (best of 5):                        %8.4f s\n", wc);
    std::printf("Charge (first load):                      %8.4f s   (%.2f x wc -l)\n", charge, charge / wc);
    std::printf("  beside: a fresh process building strings of the same sizes, reading nothing: %.4f s\n", floor);

    for (int folder = 1; folder <= 3; ++folder) {
        mail->CurrentFolder = folder;
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            mail->Remplit();
            QApplication::processEvents();
            best = std::min(best, Seconds(start));
        }
        std::printf("Remplit folder %d (%5d rows, best of 3):  %8.4f s   (%.2f x wc -l)\n", folder,
                    mail->Counts[folder], best, best / wc);
    }

    // Delete inbox record 5000 (one erase of its range), then close the gap.
    mail->CurrentFolder = 1;
    // Numbers start at 0, so this is the 5,001st inbox record.
    mail->Rows.Inbox = 5000;
    const auto delStart = Clock::now();
    const std::size_t at = FindLineNoCase(mail->MailboxLines, OpeningMarker(1, 5000));
    RemoveRecordLines(mail->MailboxLines, at, ClosingMarker(1, 5000));
    // The clock isn't restarted here: this covers finding and removing the lines, and eraseRenum
    // adds the renumbering on top.
    const double erase = Seconds(delStart);
    mail->Renum();
    const double eraseRenum = Seconds(delStart);
    std::printf("find and remove one record's lines:       %8.4f s\n", erase);
    std::printf("remove + Renum:                           %8.4f s   (%.2f x wc -l); inbox count now %d\n", eraseRenum,
                eraseRenum / wc, mail->Counts.Inbox);

    // Saving the changed mailbox (atomic replace, written in pieces).
    const QString copy = dir.filePath(QStringLiteral("copie.mbx"));
    const auto saveStart = Clock::now();
    const bool saved = mail->SauveSous(copy.toStdString());
    const double save = Seconds(saveStart);
    std::printf("Sauve of the changed mailbox:             %8.4f s   (%s)\n", save, saved ? "written" : "FAILED");
    QFile::remove(copy);

    // Read before the repeated loads, so it covers one load, the refills, the removal and the
    // save.
    const long peakKb = PeakKilobytes();
    const double fileMb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("peak memory of the session: %.1f MB (%.1f MB before loading, %.1f MB after the load); file %.1f MB\n",
                peakKb / 1024.0, baseKb / 1024.0, afterLoadKb / 1024.0, fileMb);
    // With a 100 MB file, 50 MB before loading and a peak of 250 MB, the two ratios are 2.50 and
    // 2.00.
    std::printf("peak memory over the file size: %.2f x (whole process), %.2f x (above the empty program)\n",
                (peakKb / 1024.0) / fileMb, ((peakKb - baseKb) / 1024.0) / fileMb);

    // Repeated loads, for a steadier figure on a busy machine.
    double chargeBest = charge;
    for (int run = 0; run < 3; ++run) {
        // Swapping with an empty temporary releases the vector's storage as well as its strings,
        // which clear() need not do. It happens before the clock starts, so freeing the old lines
        // isn't charged to the load.
        std::vector<std::string>().swap(mail->MailboxLines);
        const auto start = Clock::now();
        mail->Charge(path.toStdString());
        QApplication::processEvents();
        chargeBest = std::min(chargeBest, Seconds(start));
    }
    // wc is timed again because the machine's load may have changed since the first time; the
    // ratio uses the faster of the two results.
    const double wcAgain = WcSeconds(path);
    std::printf("Charge, best of 4:                        %8.4f s   (%.2f x the best wc -l, %.4f s)\n", chargeBest,
                chargeBest / std::min(wc, wcAgain), std::min(wc, wcAgain));
    {
        // Where a load spends its time, step by step, with the window's lines set aside.
        std::vector<std::string>().swap(mail->MailboxLines);
        std::vector<std::string> lines;
        // t is restarted before each step, so these figures stand alone and don't accumulate. The
        // order matters: the survey needs the lines just read, and the duplicate pass needs the
        // survey's counts.
        auto t = Clock::now();
        ReadTextFile(path.toStdString(), lines);
        const double read = Seconds(t);
        t = Clock::now();
        TMailboxSurvey survey = SurveyMailbox(lines);
        const double count = Seconds(t);
        t = Clock::now();
        for (int f = 1; f <= 3; ++f)
            RemoveDuplicates(lines, f, survey.Counts[f], survey);
        const double duplicates = Seconds(t);
        t = Clock::now();
        TListGrid grid;
        FillList(lines, 1, grid);
        const double fill = Seconds(t);
        t = Clock::now();
        TAccount account;
        ReadHeadBlock(lines, account);
        const double head = Seconds(t);
        t = Clock::now();
        std::vector<std::string>().swap(lines);
        const double release = Seconds(t);
        std::printf("  steps: read %.4f, count and check %.4f (%s), duplicates %.4f, inbox list %.4f, HEAD %.6f; "
                    "freeing the lines %.4f s\n",
                    read, count, survey.Balances.Sound() ? "sound" : "damaged", duplicates, fill, head, release);
    }
    // Still the high-water mark of the whole process, so it can only equal or exceed the session
    // figure above.
    std::printf("peak memory after the repeated loads: %.1f MB\n", PeakKilobytes() / 1024.0);
    delete mail;
    return 0;
}
