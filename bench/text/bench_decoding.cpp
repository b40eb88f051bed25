// Decoded display of mail as it is written today, beside references measured in the
// same run:
// - the viewer on a 5 MB quoted-printable UTF-8 message, against the line-by-line
//   display of the same stored lines as the viewer made it before it decoded bodies
//   (copy, hiding rule, Accents);
// - the list of 10,000 records with encoded subjects (UTF-8 and ISO-8859-15 B and Q
//   words, some folded over two lines) and encoded sender names, against `wc -l` on the
//   same mailbox file and against the list of the same mailbox with plain subjects.
//   bench_decoding [DIR]   (the mailbox file is written into DIR, a temporary folder by default)
#include "mailbox/MessageList.h"
#include "mailbox/Viewer.h"
#include "platform/TextFile.h"
#include "text/BodyText.h"
#include "text/HeaderDecoding.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

template <typename F>
double Best(int Runs, F&& Work)
{
    double best = 1e9;
    for (int r = 0; r < Runs; ++r) {
        const auto start = Clock::now();
        Work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// Quoted-printable lines of UTF-8 French text, about Bytes long in all.
TLines QuotedPrintableUtf8(std::size_t Bytes)
{
    const QByteArray sentence = QByteArray("La r\xC3\xA9union du comit\xC3\xA9 est d\xC3\xA9plac\xC3\xA9"
                                           "e \xC3\xA0 "
                                           "15 h \xE2\x80\x94 salle \xE2\x82\xAC, caf\xC3\xA9 offert. ");
    TLines lines;
    std::size_t total = 0;
    std::string line;
    const char* hex = "0123456789ABCDEF";
    while (total < Bytes) {
        for (unsigned char c : sentence) {
            std::string piece;
            if (c >= 0x80 || c == '=') {
                piece = {'=', hex[c >> 4], hex[c & 15]};
            } else {
                piece = std::string(1, char(c));
            }
            if (line.size() + piece.size() > 75) {
                total += line.size() + 3;
                lines.push_back(line + "=");
                line.clear();
            }
            line += piece;
        }
        if (lines.size() % 12 == 0) {
            total += line.size() + 2;
            lines.push_back(line);
            line.clear();
        }
    }
    lines.push_back(line);
    return lines;
}

// The display before bodies were decoded: every stored line after the status line,
// the hiding rule, Accents.
void UndecodedDisplay(const TLines& Record, TLines& Shown)
{
    bool shownAny = false;
    for (std::size_t i = 1; i + 1 < Record.size(); ++i) {
        const std::string& l = Record[i];
        if (!shownAny && StartsWith(l, "  "))
            continue;
        if (IsOtherHeaderLine(l))
            continue;
        std::string s = l;
        Accents(s);
        Shown.push_back(std::move(s));
        shownAny = true;
    }
}

double WcSeconds(const QString& Path)
{
    return Best(5, [&] {
        QProcess wc;
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), Path});
        wc.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();

    // --- Viewer ------------------------------------------------------------------
    const TLines body = QuotedPrintableUtf8(5u << 20);
    TLines message{"From: =?utf-8?Q?Andr=C3=A9?= <a@x.fr>",
                   "To: moi@x.fr",
                   "Subject: =?utf-8?B?UsOpdW5pb24=?=",
                   "Date: Tue, 5 Mar 2002 10:00:00 +0100",
                   "MIME-Version: 1.0",
                   "Content-Type: text/plain; charset=utf-8",
                   "Content-Transfer-Encoding: quoted-printable",
                   ""};
    message.insert(message.end(), body.begin(), body.end());
    TLines record{OpeningMarker(InboxFolder, 0), "XStatus:L"};
    record.insert(record.end(), message.begin(), message.end());
    record.push_back(ClosingMarker(InboxFolder, 0));
    std::size_t bytes = 0;
    for (const std::string& l : record)
        bytes += l.size() + 2;

    std::size_t shownDecoded = 0, shownUndecoded = 0;
    const double undecoded = Best(7, [&] {
        TLines shown;
        UndecodedDisplay(record, shown);
        shownUndecoded = shown.size();
    });
    const double decoded = Best(7, [&] {
        TLines shown;
        ReadRecord(record, InboxFolder, 0, false, shown);
        shownDecoded = shown.size();
    });
    const double decodedHtml = Best(3, [&] {
        TLines shown;
        ReadRecord(record, InboxFolder, 0, true, shown);
    });
    std::printf("Viewer, %.1f MB quoted-printable UTF-8 message (%zu stored lines)\n", double(bytes) / (1 << 20),
                record.size());
    std::printf("  undecoded display, as before (best of 7):  %8.4f s   %zu lines\n", undecoded, shownUndecoded);
    std::printf("  ReadRecord, decoded (best of 7):           %8.4f s   %zu lines   (%.2f x undecoded)\n", decoded,
                shownDecoded, decoded / undecoded);
    std::printf("  ReadRecord, decoded, clean HTML (best of 3): %6.4f s              (%.2f x undecoded)\n", decodedHtml,
                decodedHtml / undecoded);

    // --- List ----------------------------------------------------------------------
    // The shape of the store benchmark's mailbox: 10,000 inbox, 10,000 sent and 5,000
    // trash records of 56 body lines each; here every inbox record is written as mail is
    // today, and a second copy keeps plain subjects and names for comparison.
    const char* subjects[] = {
        "Subject: =?utf-8?B?UsOpdW5pb24gZHUgY29taXTDqSDDoCAxNSBo?=",
        "Subject: =?utf-8?q?R=C3=A9union_du_comit=C3=A9_de_pilotage_=C3=A0_15_h_?=",
        "Subject: =?iso-8859-15?Q?Prix_en_=A4?= et suite",
    };
    const std::string text = "Ceci est une ligne de texte ordinaire d'un message de taille moyenne, =C3=A9t=C3=A9 !";
    TLines mailbox{"<HEAD>", "</HEAD>"};
    TLines plain = mailbox;
    int next[4] = {0, 0, 0, 0};
    const int wanted[4] = {0, 10000, 10000, 5000};
    static const char* const tags[4] = {"", "INMB", "OUMB", "TRMB"};
    const int pattern[5] = {1, 2, 1, 2, 3};
    for (int i = 0; next[1] < wanted[1] || next[2] < wanted[2] || next[3] < wanted[3]; ++i) {
        const int f = pattern[i % 5];
        if (next[f] >= wanted[f])
            continue;
        char number[16];
        std::snprintf(number, sizeof number, "%04d", next[f]++);
        TLines rec{std::string("<") + tags[f] + number + ">",
                   "XStatus:L",
                   "Received: from mx.example.test by pop.example.test; Tue, 5 Mar 2002 10:00:00 +0100",
                   "From: =?utf-8?Q?Z=C3=B6=C3=A9_Dupont?= <zoe" + std::to_string(i) + "@example.test>",
                   "To: Banc <banc@example.test>",
                   subjects[i % 3]};
        if (i % 3 == 1)
            rec.push_back(" =?utf-8?q?=E2=80=94_ordre_du_jour_n=C2=B0" + std::to_string(i) + "?=");
        for (const char* l :
             {"Date: Tue, 5 Mar 2002 10:00:00 +0100", "MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
              "Content-Transfer-Encoding: quoted-printable", ""})
            rec.push_back(l);
        for (int k = 0; k < 56; ++k)
            rec.push_back(text);
        rec.push_back(std::string("</") + tags[f] + number + ">");
        mailbox.insert(mailbox.end(), rec.begin(), rec.end());
        for (std::string& l : rec)
            if (StartsWith(l, "Subject: ") || StartsWith(l, "From: "))
                l = l.substr(0, l.find(':') + 2) + "Reunion du comite de pilotage a 15 h <x@y>";
            else if (StartsWith(l, " =?"))
                l = " ordre du jour";
        plain.insert(plain.end(), rec.begin(), rec.end());
    }
    const QString path = dir + "/bench_decoding.mbx";
    if (!WriteTextFile(path.toStdString(), mailbox)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double wc = WcSeconds(path);
    TListGrid grid;
    const double fillPlain = Best(5, [&] { FillList(plain, InboxFolder, grid); });
    const double fill = Best(5, [&] { FillList(mailbox, InboxFolder, grid); });
    std::printf("List of the 10,000 inbox records of a 25,000-record mailbox (%zu lines)\n", mailbox.size());
    std::printf("  wc -l on the file (best of 5):             %8.4f s\n", wc);
    std::printf("  FillList, plain subjects (best of 5):      %8.4f s   (%.2f x wc -l)\n", fillPlain, fillPlain / wc);
    std::printf("  FillList, encoded words (best of 5):       %8.4f s   (%.2f x wc -l)\n", fill, fill / wc);
    std::printf("  row 3: \"%s\" / \"%s\"\n", grid.Cell(1, 3).c_str(), grid.Cell(4, 3).c_str());
    return 0;
}
