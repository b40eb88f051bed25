// Speed of deleting, restoring, emptying the trash and a failed search on a
// 10,000-record inbox, beside one refill of that inbox's list (Remplit) measured in
// the same run. Generates its mailbox in memory; runs headless.
//
//   bench_handling [RECORDS]     (10000 by default)
#include "mailbox/MailboxStore.h"
#include "mailbox/MessageList.h"
#include "mailbox/Search.h"
#include "mailwindow/TMail.h"
#include "mailbox/Trash.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Answers every box without showing it, and counts them.
class TSilentPrompts final : public TPrompts {
public:
    int Shown = 0;
    TModalResult MessageDlg(const std::string&, TMsgDlgType, unsigned) override
    {
        ++Shown;
        return TModalResult::Ok;
    }
    void ShowMessage(const std::string&) override { ++Shown; }
    void ShowError(const std::string&) override { ++Shown; }
    bool OpenFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SaveFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SelectDirectory(const std::string&, std::string&) override { return false; }
    int ExecDialog(QDialog&) override { return 0; }
};

// A received message as a server delivers it: a dozen header lines, a blank line
// and a body of about twenty lines.
void AppendMessage(TLines& Lines, int Folder, int Number, const std::string& Status)
{
    const std::string n = std::to_string(Number);
    Lines.push_back(OpeningMarker(Folder, Number));
    Lines.push_back("XStatus:" + Status);
    Lines.push_back("Received: from mx" + n + ".exemple.fr (mx" + n + ".exemple.fr [192.0.2.1]) by pop.exemple.fr");
    Lines.push_back("  with ESMTP id " + n + "; Tue, 5 Mar 2002 10:00:00 +0100");
    Lines.push_back("From: =?iso-8859-1?Q?Andr=E9_Martin?= <andre" + n + "@exemple.fr>");
    Lines.push_back("To: Bureau <bureau@exemple.fr>");
    Lines.push_back("Subject: Compte rendu de la r=E9union num=E9ro " + n);
    Lines.push_back("Date: Tue, 5 Mar 2002 10:00:00 +0100");
    Lines.push_back("Message-ID: <" + n + ".exemple@exemple.fr>");
    Lines.push_back("MIME-Version: 1.0");
    Lines.push_back("Content-Type: text/plain; charset=\"iso-8859-1\"");
    Lines.push_back("Content-Transfer-Encoding: quoted-printable");
    Lines.push_back("X-Mailer: Client 5.0");
    Lines.push_back("");
    for (int i = 0; i < 20; ++i)
        Lines.push_back("Ligne " + std::to_string(i) + " du message " + n +
                        " : le texte courant d'un courrier ordinaire, sans rien de particulier.");
    Lines.push_back(ClosingMarker(Folder, Number));
}

TLines Mailbox(int Inbox, int Trash)
{
    TLines l = {"<HEAD>",
                "Bench",
                "Bureau",
                "bureau@exemple.fr",
                "bureau",
                "",
                "",
                "pop.exemple.fr",
                "smtp.exemple.fr",
                "N",
                "N",
                "110",
                "120",
                "25",
                "120",
                "",
                "</SIGN>",
                "",
                "</HEAD>"};
    // Records of the trash come in between those of the inbox, as deletions happen.
    const int every = Trash > 0 ? std::max(1, Inbox / Trash) : Inbox + 1;
    int t = 0;
    for (int i = 0; i < Inbox; ++i) {
        AppendMessage(l, InboxFolder, i, i % 3 ? "L" : "N");
        if (t < Trash && i % every == every - 1)
            AppendMessage(l, TrashFolder, t++, "IN");
    }
    while (t < Trash)
        AppendMessage(l, TrashFolder, t++, "IN");
    return l;
}

double Seconds(const std::function<void()>& Work)
{
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fastest of Runs timings (the machine may be busy with other work); Prepare runs
// before each one, outside the timing.
double Fastest(int Runs, const std::function<void()>& Prepare, const std::function<void()>& Work)
{
    std::vector<double> t;
    for (int i = 0; i < Runs; ++i) {
        Prepare();
        t.push_back(Seconds(Work));
    }
    std::sort(t.begin(), t.end());
    return t.front();
}

// A copy laid out in memory as a file just read is: assigning over an old list
// would reuse its scattered strings and time the allocator instead of the work.
void FreshCopy(TLines& To, const TLines& From)
{
    TLines copy(From);
    To.swap(copy);
}

void Load(TMail& Mail, const TLines& Lines, int Folder)
{
    FreshCopy(Mail.MailboxLines, Lines);
    const TFolderCounts c = CountRecords(Lines);
    Mail.Counts.Inbox = c.Inbox;
    Mail.Counts.Sent = c.Sent;
    Mail.Counts.Trash = c.Trash;
    Mail.Rows.Inbox = Mail.Rows.Sent = Mail.Rows.Trash = 0;
    Mail.Liste(Folder);
}

void SelectRows(TMail& Mail, int Top, int Bottom)
{
    auto* model = Mail.StringGrid1->model();
    Mail.StringGrid1->selectionModel()->setCurrentIndex(model->index(Top - 1, 0), QItemSelectionModel::NoUpdate);
    Mail.StringGrid1->selectionModel()->select(QItemSelection(model->index(Top - 1, 0), model->index(Bottom - 1, 4)),
                                               QItemSelectionModel::ClearAndSelect);
}

void Report(const char* What, double Seconds, double Reference, const char* Goal)
{
    std::printf("%-52s %9.2f ms  %5.2f x Remplit   %s\n", What, Seconds * 1000, Seconds / Reference, Goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(2000, std::atoi(argv[1])) : 10000;
    const int deleted = records / 10;
    const int trash = records / 2;
    constexpr int Runs = 7;

    TSilentPrompts prompts;
    SetPrompts(&prompts);
    TNullMailFrame frame;
    TMail mail(frame);
    mail.resize(1000, 700);

    const TLines inbox = Mailbox(records, 0);
    const TLines withTrash = Mailbox(records, trash);
    std::printf("inbox of %d records, %zu lines; trash case %zu lines; fastest of %d runs\n\n", records, inbox.size(),
                withTrash.size(), Runs);

    // The reference: one refill of the inbox list.
    Load(mail, inbox, InboxFolder);
    const double remplit = Fastest(
        Runs, [] {}, [&] { mail.Remplit(); });
    TListGrid grid;
    const double fill = Fastest(
        Runs, [] {}, [&] { FillList(inbox, InboxFolder, grid); });
    std::printf("%-52s %9.2f ms   (reference)\n", "Remplit, inbox of all records", remplit * 1000);
    Report("  of which the cells alone (FillList)", fill, remplit, "");
    std::printf("\n");

    // Deleting a selection of rows from the middle of the inbox.
    const int top = records / 2 + 1;
    const int bottom = top + deleted - 1;
    TLines lines;
    TFolderCounts counts, rows;
    bool modified = false;
    auto fresh = [&] {
        FreshCopy(lines, inbox);
        counts = CountRecords(lines);
        rows = TFolderCounts{};
        modified = false;
    };
    const double rangePure =
        Fastest(Runs, fresh, [&] { DeleteRange(lines, counts, rows, modified, InboxFolder, top - 1, bottom - 1); });
    const TLines onePass = lines;
    fresh();
    const double oneByOne = Seconds([&] {
        for (int i = 0; i < deleted; ++i) {
            rows.Inbox = top - 1;
            DeleteRecord(lines, counts, rows, modified, InboxFolder);
        }
    });
    const bool same = lines == onePass;
    const double supprime = Fastest(
        Runs,
        [&] {
            Load(mail, inbox, InboxFolder);
            SelectRows(mail, top, bottom);
        },
        [&] { mail.Supprime(); });
    char what[120];
    std::snprintf(what, sizeof what, "delete %d selected rows, one pass", deleted);
    Report(what, rangePure, remplit, "goal <= 3x");
    Report("  the command (Supprime, with its Remplit)", supprime, remplit, "goal <= 3x");
    std::snprintf(what, sizeof what, "  %d single deletions in a row, for comparison", deleted);
    Report(what, oneByOne, remplit, same ? "same result as the one pass" : "RESULT DIFFERS");
    std::printf("\n");

    // Restoring the deleted records one after the other, from the trash list.
    Load(mail, inbox, InboxFolder);
    SelectRows(mail, top, bottom);
    mail.Supprime();
    const TLines deletedBox = mail.MailboxLines;
    const double retablir = Seconds([&] {
        Load(mail, deletedBox, TrashFolder);
        for (int i = 0; i < deleted; ++i) {
            mail.SetGridRow(1);
            mail.Retablir();
        }
    });
    FreshCopy(lines, deletedBox);
    counts = CountRecords(lines);
    const double restorePure = Seconds([&] {
        for (int i = 0; i < deleted; ++i) {
            rows.Trash = 0;
            RestoreRecord(lines, counts, rows, modified);
        }
    });
    std::snprintf(what, sizeof what, "restore %d trash records one after the other", deleted);
    Report(what, restorePure, remplit, "(no goal)");
    Report("  the commands (Retablir, each with its Remplit)", retablir, remplit, "(no goal)");
    std::printf("  restored: inbox %d, trash %d\n\n", mail.Counts.Inbox, mail.Counts.Trash);

    // Emptying a trash of half as many records as the inbox.
    TFolderCounts trashCounts;
    const double vider = Fastest(
        Runs,
        [&] {
            FreshCopy(lines, withTrash);
            trashCounts = CountRecords(lines);
        },
        [&] { EmptyTrash(lines, trashCounts); });
    const double viderCommand = Fastest(
        Runs, [&] { Load(mail, withTrash, TrashFolder); }, [&] { mail.Vider(); });
    Load(mail, withTrash, InboxFolder);
    const double remplitWithTrash = Fastest(
        Runs, [] {}, [&] { mail.Remplit(); });
    std::snprintf(what, sizeof what, "empty a trash of %d records", trash);
    Report(what, vider, remplit, "goal <= 1x");
    std::printf("%-52s %9.2f ms   (%.2f x this Remplit)\n", "  Remplit of the inbox beside that trash",
                remplitWithTrash * 1000, vider / remplitWithTrash);
    Report("  the command (Vider, trash shown, with its Remplit)", viderCommand, remplit, "");
    std::printf("\n");

    // A search that matches nothing, over every line of the inbox.
    const TSearchCriteria nothing{"introuvable", "", "", ""};
    TSearchResult result;
    const double search = Fastest(
        Runs, [] {}, [&] { result = ContinueSearch(inbox, InboxFolder, nothing, 0); });
    Load(mail, inbox, InboxFolder);
    mail.SearchText = nothing.Text;
    const double continuer = Fastest(
        Runs, [&] { mail.SearchPosition = 0; }, [&] { mail.Continuer(); });
    // The same lines as the command saw them: a copy made after other work lies
    // scattered in memory, which slows every pass over it.
    const double remplitHere = Fastest(
        Runs, [] {}, [&] { mail.Remplit(); });
    const double searchHere = Fastest(
        Runs, [] {}, [&] { result = ContinueSearch(mail.MailboxLines, InboxFolder, nothing, 0); });
    const TSearchCriteria four{"introuvable", "personne", "personne", "rien"};
    const double search4 = Fastest(
        Runs, [] {}, [&] { result = ContinueSearch(inbox, InboxFolder, four, 0); });
    Report("failed search, one text", search, remplit, "goal <= 1x");
    Report("  the command (Continuer, with its message)", continuer, remplit, "");
    std::printf("%-52s %9.2f ms   (command %.2f x, search %.2f x this Remplit)\n",
                "  Remplit of the same lines as the command's", remplitHere * 1000, continuer / remplitHere,
                searchHere / remplitHere);
    Report("failed search, all four criteria", search4, remplit, "");
    std::printf("  found: %s; boxes shown: %d\n", result.Outcome == TSearchOutcome::Found ? "yes" : "no",
                prompts.Shown);
    SetPrompts(nullptr);
    return same ? 0 : 1;
}
