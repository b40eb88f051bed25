// The message list's cells and its date format, without widgets.
#include "mailbox/MessageList.h"

#include "MailboxFixture.h"

#include <QRandomGenerator>
#include <QtTest>

// Lets a TLines value travel in a QVariant, which addColumn and QFETCH need for the body column.
// The macro must stand at global scope and before the first such use.
Q_DECLARE_METATYPE(TLines)

namespace {

long long Size(const TLines& body, const std::string& status)
{
    long long n = static_cast<long long>(std::string("XStatus:").size() + status.size());
    for (const auto& l : body)
        n += static_cast<long long>(l.size());
    return n;
}

} // namespace

// Each test builds a mailbox as plain lines, lets FillList write it into a TListGrid and reads the
// cells back. Cells are addressed column first, then row: 0 status, 1 correspondent, 2 date, 3
// size, 4 subject. Record number n lands in row n + 1.
class TestMessageList : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a folder, the body of one record and the cells expected for it. The size has
    // no column because cells() computes it. A header line that is absent must leave its cell
    // empty, which is what the empty QByteArray() values stand for.
    void cells_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<TLines>("body");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("correspondent");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("subject");

        QTest::newRow("plain inbox record")
            << 1
            << TLines{"From: Le club <club@x.fr>", "Subject: Rendez-vous", "Date: Tue, 5 Mar 2002 10:00:00 +0100", "",
                      "A demain."}
            << QByteArray("N") << QByteArray("Le club") << QByteArray("05/03/2002") << QByteArray("Rendez-vous");
        QTest::newRow("address only in brackets") << 1 << TLines{"From: <club@x.fr>"} << QByteArray("N")
                                                  << QByteArray("club@x.fr") << QByteArray() << QByteArray();
        // Header names match in any case, and the blanks around the value are trimmed.
        QTest::newRow("bare address") << 1 << TLines{"FROM:   club@x.fr  "} << QByteArray("N")
                                      << QByteArray("club@x.fr") << QByteArray() << QByteArray();
        QTest::newRow("quoted name") << 1 << TLines{"From: \"Jean Dupont\" <jd@x.fr>"} << QByteArray("N")
                                     << QByteArray("Jean Dupont") << QByteArray() << QByteArray();
        // The encoded word comes out as single Latin-1 bytes: "=E9" becomes \xe9 and the
        // underscore becomes a blank.
        QTest::newRow("encoded word name")
            << 1 << TLines{"From: =?iso-8859-1?Q?Ren=E9_Cl=E9ment?= <rc@x.fr>"} << QByteArray("N")
            << QByteArray("Ren\xe9 Cl\xe9ment") << QByteArray() << QByteArray();
        // Both subject lines belong to the header, so "deux" overwrites "un".
        QTest::newRow("lower-case header names and later line wins")
            << 3 << TLines{"from: A <a@x>", "subject: un", "SUBJECT: deux", "date: 12 Dec 2001 10:00"}
            << QByteArray("I") << QByteArray("A") << QByteArray("12/12/2001") << QByteArray("deux");
        QTest::newRow("sent folder shows the recipient")
            << 2 << TLines{"From: Moi <moi@x.fr>", "To: Paul <paul@x.fr>", "Subject: Photos", "Date: 25/12/2026"}
            << QByteArray("A") << QByteArray("Paul") << QByteArray("25/12/2026") << QByteArray("Photos");
        QTest::newRow("sent folder recipient without name") << 2 << TLines{"To: <paul@x.fr>"} << QByteArray("E")
                                                            << QByteArray("paul@x.fr") << QByteArray() << QByteArray();
        QTest::newRow("trash uses From, not To")
            << 3 << TLines{"To: Paul <paul@x.fr>", "From: Zo\xe9 <z@x.fr>"} << QByteArray("O") << QByteArray("Zo\xe9")
            << QByteArray() << QByteArray();
        // A line holding just a blank ends the header as an empty one would. The From and Date
        // lines behind it therefore leave their cells empty, though they still count towards the
        // size.
        QTest::newRow("header lines after the first blank line are ignored")
            << 1 << TLines{"Subject: vrai", " ", "Subject: cit\xe9", "From: X <x@y>", "Date: 1 Jan 2000 1:00"}
            << QByteArray("N") << QByteArray() << QByteArray() << QByteArray("vrai");
        QTest::newRow("accent codes in the subject")
            << 1 << TLines{"Subject: =?iso-8859-1?Q?caf=E9?="} << QByteArray("N") << QByteArray() << QByteArray()
            << QByteArray("caf\xe9");
        QTest::newRow("no header lines") << 1 << TLines{} << QByteArray("N") << QByteArray() << QByteArray()
                                         << QByteArray();
    }
    void cells()
    {
        QFETCH(int, folder);
        QFETCH(TLines, body);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, correspondent);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, subject);
        const std::string tag = FolderTag(folder);
        // The text written after "XStatus:" depends on the folder. Inbox records get "N", so inbox
        // rows must expect "N" too. Trash records get a second letter: "I" is stored as "IN", and
        // the status cell must still show "I".
        const std::string code = folder == 1 ? "N" : folder == 2 ? status.toStdString() : status.toStdString() + "N";
        // The record under test has number 0001 and sits between lines that must not reach its
        // row: a From line in the head section, a neighbour numbered 0000, and a record of another
        // folder that shares its number.
        const TLines lines = Cat({{"<HEAD>", "From: head@x"},
                                  Record(tag, "0000", {"Subject: autre"}),
                                  Record(tag, "0001", body, code),
                                  Record(folder == 1 ? "OUMB" : "INMB", "0001", {"Subject: ailleurs"})});
        TListGrid grid;
        FillList(lines, folder, grid);
        // Two records do not push the grid beyond 32 rows.
        QCOMPARE(grid.RowCount, 32);
        QCOMPARE(Q(grid.Cell(4, 1)), QByteArray("autre"));
        QCOMPARE(Q(grid.Cell(0, 2)), status);
        QCOMPARE(Q(grid.Cell(1, 2)), correspondent);
        QCOMPARE(Q(grid.Cell(2, 2)), date);
        // The size is measured with the stored code, not the status shown, so a trash record
        // counts one character more than its status cell suggests.
        QCOMPARE(Q(grid.Cell(3, 2)), Q(std::to_string(Size(body, code))));
        QCOMPARE(Q(grid.Cell(4, 2)), subject);
        // Row 3 would belong to number 0002, which no record has. Anything found there came from a
        // record placed in the wrong row.
        for (int c = 0; c < ListColumns; ++c)
            QVERIFY(grid.Cell(c, 3).empty());
    }

    // Fills one grid several times, since a second fill must leave nothing behind from the first.
    void refillClearsAndGrows()
    {
        TListGrid grid;
        TLines lines = Record("INMB", "0000", {"Subject: a"});
        FillList(lines, InboxFolder, grid);
        QCOMPARE(Q(grid.Cell(4, 1)), QByteArray("a"));
        // An empty folder clears the rows and keeps their number.
        FillList(lines, SentFolder, grid);
        QVERIFY(grid.Cell(4, 1).empty());
        QVERIFY(grid.Cell(3, 1).empty());
        QCOMPARE(grid.RowCount, 32);

        // The row follows the record's number, not its position: 0040 is just the second record
        // but goes to row 41. The grid grows to 51 rows, which leaves rows 42 to 50 free beneath
        // it.
        lines = Cat({lines, Record("INMB", "0040", {"Subject: loin"})});
        FillList(lines, InboxFolder, grid);
        QCOMPARE(grid.RowCount, 51);
        QCOMPARE(Q(grid.Cell(4, 41)), QByteArray("loin"));
        // The grid never shrinks.
        FillList(Record("INMB", "0000", {}), InboxFolder, grid);
        QCOMPARE(grid.RowCount, 51);
        QVERIFY(grid.Cell(4, 41).empty());
    }

    void damagedRecords()
    {
        // A number that is not decimal reuses the previous record's row (row 1 first);
        // a record without its closing marker runs on to the next closing marker of the
        // folder for its size, and its header cells come from every header line on the way.
        const TLines lines = {
            "<INMBxx01>",
            "XStatus:L",
            "Subject: sans num\xe9ro",
            "</INMBxx01>",
            "<INMB0001>",
            "XStatus:N",
            "Subject: ouvert",
            "<INMB0002>",
            "XStatus:L",
            "Date: 3 Feb 2003 1:00",
            "",
            "corps",
            "</INMB0002>",
            "<INMB0003>",
            "</INMB0003>",
            "<INMBzzzz>",
            "XStatus:E",
            "</INMB>",
        };
        TListGrid grid;
        FillList(lines, InboxFolder, grid);
        QCOMPARE(Q(grid.Cell(4, 1)), QByteArray("sans num\xe9ro"));
        QCOMPARE(Q(grid.Cell(0, 1)), QByteArray("L"));
        QCOMPARE(Q(grid.Cell(3, 1)), QByteArray("29"));

        // Row 2: its own lines, the next opening marker and the whole of record 2.
        const long long size2 = 9 + 15 + 10 + 9 + 21 + 0 + 5;
        QCOMPARE(Q(grid.Cell(3, 2)), Q(std::to_string(size2)));
        QCOMPARE(Q(grid.Cell(4, 2)), QByteArray("ouvert"));
        QCOMPARE(Q(grid.Cell(0, 2)), QByteArray("L")); // record 2's status line came later
        QCOMPARE(Q(grid.Cell(2, 2)), QByteArray("03/02/2003"));
        // Record 2 is also listed on its own, so its 35 characters are counted in both rows.
        QCOMPARE(Q(grid.Cell(3, 3)), Q(std::to_string(9 + 21 + 0 + 5)));
        // The subject line stands before record 2 opens and so belongs to row 2 alone.
        QVERIFY(grid.Cell(4, 3).empty());

        // An empty record writes no size; "<INMBzzzz>" reuses row 4.
        QCOMPARE(Q(grid.Cell(0, 4)), QByteArray("E"));
        // Just "XStatus:E" is counted. The closing "</INMB>" carries no number and still ends the
        // record, so closing markers are recognised by their folder prefix.
        QCOMPARE(Q(grid.Cell(3, 4)), QByteArray("9"));
    }

    // "</OUMB0000>" does not close a trash record, so the record goes on to the last line.
    // Everything after its opening marker is counted, the foreign markers included: 60 characters.
    void recordRunningToTheEnd()
    {
        const TLines lines = {"<TRMB0000>", "XStatus:IN", "From: A <a@x>", "<OUMB0000>",
                              "XStatus:A",  "To: b@x",    "</OUMB0000>"};
        TListGrid grid;
        FillList(lines, TrashFolder, grid);
        QCOMPARE(Q(grid.Cell(3, 1)), QByteArray(std::to_string(10 + 13 + 10 + 9 + 7 + 11).c_str()));
        // The trash takes its correspondent from From, so the To line picked up from the sent
        // record changes nothing.
        QCOMPARE(Q(grid.Cell(1, 1)), QByteArray("A"));
        QCOMPARE(Q(grid.Cell(0, 1)), QByteArray("A")); // the sent record's status line is read too
    }

    // Walked in stretches by several threads, a list comes out cell for cell as when
    // walked in one pass, on random mailboxes whose records lose markers, share
    // numbers, run into other folders or carry numbers that are not decimal.
    void stretchesGiveTheSameCells()
    {
        // A fixed seed gives a build the same mailboxes on each run, so a failing round can be
        // repeated.
        QRandomGenerator random(4242);
        static const char* const markers[] = {"<INMB", "</INMB", "<OUMB", "</OUMB", "<TRMB", "</TRMB"};
        // "0040" makes the grid grow, "00x1" must fall back on the previous record's row, and the
        // few remaining values make repeated numbers frequent.
        static const char* const numbers[] = {"0000", "0001", "0002", "0003", "0007", "00x1", "0040"};
        static const char* const plain[] = {
            "",          " ",          "XStatus:N",  "From: A <a@x>",         "From: =?iso-8859-1?Q?Zo=E9?= <z@x>",
            "To: <b@y>", "Subject: s", "SUBJECT: t", "Date: 1 Jan 2001 1:00", "corps"};
        for (int round = 0; round < 200; ++round) {
            TLines lines;
            // Between 20 and 319 lines.
            const int size = 20 + static_cast<int>(random.bounded(300));
            for (int i = 0; i < size; ++i) {
                // About one line in four is a marker, drawn without regard to the previous ones,
                // so unclosed records and stray closing markers are common. The bounds 6 and 7
                // must match the lengths of markers and numbers.
                if (random.bounded(4) == 0)
                    lines.push_back(std::string(markers[random.bounded(6)]) + numbers[random.bounded(7)] + ">");
                else
                    lines.push_back(plain[random.bounded(static_cast<int>(sizeof plain / sizeof *plain))]);
            }
            for (int folder = 1; folder <= 3; ++folder) {
                TListGrid whole;
                // A stretch longer than the mailbox keeps the walk in one pass, and this result is
                // the reference for the others.
                FillList(lines, folder, whole, lines.size() + 1);
                // The small values cut inside headers and between a marker and its status line,
                // where a stretch depends on what came before it.
                for (std::size_t stretch : {1u, 2u, 5u, 17u, 40u}) {
                    TListGrid parts;
                    FillList(lines, folder, parts, stretch);
                    // This must come before the loop: QCOMPARE leaves the test on a mismatch, so
                    // the loop never asks parts for a row it lacks.
                    QCOMPARE(parts.RowCount, whole.RowCount);
                    for (int r = 1; r < whole.RowCount; ++r)
                        for (int c = 0; c < ListColumns; ++c)
                            QVERIFY2(parts.Cell(c, r) == whole.Cell(c, r),
                                     qPrintable(QString("round %1 folder %2 stretch %3 cell %4,%5")
                                                    .arg(round)
                                                    .arg(folder)
                                                    .arg(stretch)
                                                    .arg(c)
                                                    .arg(r)));
                }
            }
        }
    }

    // The expected form is dd/mm/yyyy, built from the words of the date. The odd inputs pin down
    // what remains when a word is missing or unknown.
    void formatListDate_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("standard") << QByteArray("Tue, 5 Mar 2002 10:00:00 +0100") << QByteArray("05/03/2002");
        // The day is taken as written. The -0500 offset does not move it to the 22nd.
        QTest::newRow("two-digit day") << QByteArray("Fri, 21 Dec 2001 23:59:59 -0500") << QByteArray("21/12/2001");
        QTest::newRow("without weekday") << QByteArray("  7 Oct 1999 08:00:00 GMT") << QByteArray("07/10/1999");
        // With nothing after the year, the year is dropped and only day and month remain.
        QTest::newRow("without time") << QByteArray("5 Mar 2002") << QByteArray("05/03");
        // An unknown month disappears together with its slash.
        QTest::newRow("unknown month") << QByteArray("12 Dcm 2001 10:00") << QByteArray("12/2001");
        QTest::newRow("upper-case month") << QByteArray("Mon, 1 JAN 2001 0:00") << QByteArray("01/01/2001");
        QTest::newRow("slashes kept") << QByteArray("05/03/2002 10:00:00") << QByteArray("05/03/2002");
        // A value with slashes is not reordered, only cut after ten characters.
        QTest::newRow("slashes cut to ten") << QByteArray("2002/03/05/extra") << QByteArray("2002/03/05");
        // The formatter answers "0" when it finds no date, whereas a record without a Date line
        // keeps an empty cell, as cells() expects.
        QTest::newRow("empty") << QByteArray() << QByteArray("0");
        QTest::newRow("single word") << QByteArray("hier") << QByteArray("0");
    }
    void formatListDate()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(Q(FormatListDate(value.toStdString())), expected);
    }
};

// No application object is created, as these tests use no widgets or event loop. The .moc file has
// to be included below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestMessageList)
#include "test_message_list.moc"
