// Reading, deleting, restoring, emptying and searching over the mailbox lines,
// without widgets.
#include "MailboxFixture.h"

#include "mailbox/MailboxStore.h"
#include "mailbox/Search.h"
#include "mailbox/Trash.h"
#include "mailbox/Viewer.h"
#include "platform/AsciiCase.h"

#include <QtTest>

#include <algorithm>
#include <map>

namespace {

// Also builds row positions, because the position of each folder is kept in the same type. As
// counts the values are numbers of records; as rows they are 0-based, so Counts(2, 0, 0) passed as
// rows puts the inbox position on record i2.
TFolderCounts Counts(int Inbox, int Sent, int Trash)
{
    TFolderCounts c;
    c.Inbox = Inbox;
    c.Sent = Sent;
    c.Trash = Trash;
    return c;
}

// Inbox records "i0".."i<n-1>", sent records "s0".., trash records "t0".., interleaved
// in file order as records arrive over time, after a HEAD block.
TLines Mailbox(int Inbox, int Sent, int Trash)
{
    // The head block comes first so that the record functions are tried with lines in front that
    // belong to no record.
    TLines l = HeadBlock();
    int i = 0, s = 0, t = 0;
    // Each pass adds at most one record per folder, and a folder that has run out is skipped.
    // Mailbox(5, 1, 2) gives i0 s0 t0 i1 t1 i2 i3 i4, so the records of one folder are not
    // neighbours and a renumbering has to step over those of the others.
    while (i < Inbox || s < Sent || t < Trash) {
        if (i < Inbox) {
            // Even numbers are unread (N) and odd ones read (L). emptyTrash builds its expected
            // lines with the same rule, so the two must change together.
            l = Cat({l, Rec(InboxFolder, i, i % 2 ? "L" : "N", Msg("i" + std::to_string(i)))});
            ++i;
        }
        if (s < Sent) {
            l = Cat({l, Rec(SentFolder, s, "E", Msg("s" + std::to_string(s)))});
            ++s;
        }
        if (t < Trash) {
            // The code IN makes a restore put the record back in the inbox. restoreToEachFolder
            // overwrites it on one record to try the other codes.
            l = Cat({l, Rec(TrashFolder, t, "IN", Msg("t" + std::to_string(t)))});
            ++t;
        }
    }
    return l;
}

// Everything the deleting and restoring functions take by reference, in one value. A copy made
// before a call serves as the snapshot to compare with, or as an equal starting point for a second
// way of doing the same thing.
struct State {
    TLines Lines;
    // Handed to the functions as given, without a recount, so a test can claim a full folder
    // without building its records.
    TFolderCounts Counts;
    // The 0-based selected row of each folder. A value equal to the count is one past the last
    // record, which the tests use for a position without a record.
    TFolderCounts Rows;
    // Left out of the braces when a State is built, so it starts false and a test can see whether
    // the call raised it.
    bool Modified = false;
    // Modified is part of the comparison: a call that must change nothing also fails the test if
    // it merely reports a change.
    bool operator==(const State& o) const
    {
        return Lines == o.Lines && Counts.Inbox == o.Counts.Inbox && Counts.Sent == o.Counts.Sent &&
               Counts.Trash == o.Counts.Trash && Rows.Inbox == o.Rows.Inbox && Rows.Sent == o.Rows.Sent &&
               Rows.Trash == o.Rows.Trash && Modified == o.Modified;
    }
};

// What deleting a selected range must give: one single deletion per selected row,
// each with the position on the range's first row.
int DeleteOneByOne(State& s, int Shown, int First, int Last)
{
    int removed = 0;
    // Runs once per selected row, even past the last record. Those extra runs return Missing and
    // are not counted, so the result can be smaller than the size of the range.
    for (int run = First; run <= Last; ++run) {
        // Set again before each deletion because the next record has taken the number First, and
        // because a deletion may pull the position back. With 8 records and rows 6 to 9, the
        // second deletion leaves 6 records and the position on 5; without this line the third run
        // would delete record 5 instead of finding nothing at 6.
        s.Rows[Shown] = First;
        // A TConvertError goes through to the caller and leaves s as it was when the deletion
        // stopped, which the callers compare with the result of DeleteRange.
        if (DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, Shown) == TMoveOutcome::Moved)
            ++removed;
    }
    return removed;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. The class holds no data: each test builds
// its own lines in memory, so tests can be added, moved or run alone. Because the class is
// declared in a .cpp file with Q_OBJECT, the generated .moc file has to be included at the end.
class TestHandling : public QObject {
    Q_OBJECT

private slots:
    // --- Viewer ----------------------------------------------------------------

    void hidingRules_data()
    {
        // The columns are fetched by name and type in hidingRules, and each row must stream its
        // values in this order. The message holds neither markers nor status line, as Rec adds
        // those.
        QTest::addColumn<QByteArrayList>("message");
        QTest::addColumn<bool>("cleanHtml");
        QTest::addColumn<QByteArrayList>("shown");

        // The empty line between header and body must survive, although the fields around it are
        // dropped.
        QTest::newRow("four header fields shown, others hidden")
            << QByteArrayList{"Received: from x",
                              "From: Paul <p@x.fr>",
                              "To: moi@x.fr",
                              "X-Mailer: M",
                              "Date: Tue, 5 Mar 2002",
                              "Subject: Salut",
                              "",
                              "Bonjour"}
            << false
            << QByteArrayList{
                   "From: Paul <p@x.fr>", "To: moi@x.fr", "Date: Tue, 5 Mar 2002", "Subject: Salut", "", "Bonjour"};
        // A continuation line shares the fate of the field above it. Those under Received and
        // DKIM-Signature vanish, while the one under From is joined to it in a single line with
        // its two leading spaces kept.
        QTest::newRow("folded lines go with their field")
            << QByteArrayList{"Received: from a",     "  by b", "\tand c", "From: p@x.fr", "  folded after",
                              "DKIM-Signature: v=1;", " b=abc", "",        "Corps"}
            << false << QByteArrayList{"From: p@x.fr  folded after", "", "Corps"};
        // The colon rule applies to the body as well as to the header. "Remarque:", "10:30" and
        // "http:" have no space before the colon and are hidden; "Note : ceci reste" has one and
        // stays.
        QTest::newRow("body line with a word run into a colon")
            << QByteArrayList{"Subject: s",
                              "",
                              "Remarque: voir plus bas",
                              "Note : ceci reste",
                              "10:30 au bureau",
                              "http://x.fr lien",
                              "fin"}
            << false << QByteArrayList{"Subject: s", "", "Note : ceci reste", "fin"};
        // Each code becomes one byte, =E9 giving E9, in the header and in the body alike. The
        // expected values are raw bytes and not UTF-8, which is why the tables hold QByteArray and
        // not QString.
        QTest::newRow("accent codes converted for display")
            << QByteArrayList{"Subject: R=E9union", "", "=C0 demain"} << false
            << QByteArrayList{"Subject: R\xE9union", "", "\xC0 demain"};
        // A line that held nothing but tags disappears, while the line that was empty from the
        // start stays between "Bonjour" and "fin".
        QTest::newRow("clean html: tags go, emptied lines go, the last line too")
            << QByteArrayList{"Subject: s", "", "<html><body>", "<b>Bonjour</b>", "", "<p>fin</p>"} << true
            << QByteArrayList{"Subject: s", "", "Bonjour", "", "fin"};
        QTest::newRow("clean html off: tags kept") << QByteArrayList{"Subject: s", "", "<b>Bonjour</b>"} << false
                                                   << QByteArrayList{"Subject: s", "", "<b>Bonjour</b>"};
        // Nothing is left to show, yet the record itself must still be reported as found, since
        // hidingRules checks Found for this row too.
        QTest::newRow("only hidden lines")
            << QByteArrayList{"Received: x", "Message-Id: <1@x>"} << false << QByteArrayList{};
    }

    void hidingRules()
    {
        QFETCH(QByteArrayList, message);
        QFETCH(bool, cleanHtml);
        QFETCH(QByteArrayList, shown);
        // The record under test stands between two others, so that a read starting too early or
        // running too far brings in lines of "avant" or "apres" and fails the comparison.
        TLines mailbox = Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("avant")),
                              Rec(InboxFolder, 1, "L", FromQL(message)), Rec(InboxFolder, 2, "L", Msg("apres"))});
        TLines lines;
        const TReadOutcome read = ReadRecord(mailbox, InboxFolder, 1, cleanHtml, lines);
        QVERIFY(read.Found);
        QCOMPARE(QL(lines), shown);
    }

    void readMarksUnreadRecordRead()
    {
        TLines mailbox = Cat({Rec(InboxFolder, 0, "N", {"Subject: a", "", "XStatus:N dans le texte"}),
                              Rec(InboxFolder, 1, "N", Msg("b"))});
        mailbox[1] = "XSTATUS:N"; // upper case counts the same
        TLines lines;
        TReadOutcome read = ReadRecord(mailbox, InboxFolder, 0, false, lines);
        QVERIFY(read.MarkedRead);
        QCOMPARE(Q(mailbox[1]), QByteArray("XStatus:L"));
        // Only the status line: the message text is left as it is.
        QCOMPARE(Q(mailbox[4]), QByteArray("XStatus:N dans le texte"));
        // The other unread record keeps its status: reading marks the one record asked for and not
        // the whole folder.
        QCOMPARE(Q(StatusOf(mailbox, InboxFolder, 1)), QByteArray("XStatus:N"));

        // The record is read by now, so a second reading has nothing to mark and must leave the
        // mailbox line for line as it was.
        const TLines before = mailbox;
        lines.clear();
        read = ReadRecord(mailbox, InboxFolder, 0, false, lines);
        QVERIFY(!read.MarkedRead);
        QCOMPARE(mailbox, before);
    }

    void readFlagsPendingAndMissing()
    {
        // In the sent folder the code A means pending and E sent; only the first may raise
        // Pending.
        TLines mailbox = Cat({Rec(SentFolder, 0, "A", Msg("attente")), Rec(SentFolder, 1, "E", Msg("parti"))});
        TLines lines;
        QVERIFY(ReadRecord(mailbox, SentFolder, 0, false, lines).Pending);
        lines.clear();
        QVERIFY(!ReadRecord(mailbox, SentFolder, 1, false, lines).Pending);
        // A message line that reads like a pending status does not keep an inbox
        // message out of the viewer.
        TLines inbox = Rec(InboxFolder, 0, "L", {"Subject: a", "", "XStatus:A dans le texte", "fin"});
        lines.clear();
        QVERIFY(!ReadRecord(inbox, InboxFolder, 0, false, lines).Pending);
        // The status-like text is absent from the view because it falls under the colon rule
        // tested in hidingRules.
        QCOMPARE(QL(lines), (QByteArrayList{"Subject: a", "", "fin"}));

        // The output is filled beforehand to show that a failed lookup leaves the caller's lines
        // alone, neither clearing them nor adding to them.
        lines = {"deja"};
        const TReadOutcome missing = ReadRecord(mailbox, SentFolder, 2, false, lines);
        QVERIFY(!missing.Found);
        QCOMPARE(lines, TLines{"deja"});
        // The lookup ignores letter case; the inbox is another folder.
        lines.clear();
        QVERIFY(!ReadRecord(mailbox, InboxFolder, 0, false, lines).Found);
        mailbox[0] = "<oumb0000>";
        QVERIFY(ReadRecord(mailbox, SentFolder, 0, false, lines).Found);
    }

    void readRecordWithoutClosingMarkerRunsToTheEnd()
    {
        // The inbox record is never closed, so the lines of the sent record behind it are read as
        // part of its message.
        TLines mailbox = Cat({{OpeningMarker(InboxFolder, 0), "XStatus:L", "Subject: coupe", "", "texte"},
                              Rec(SentFolder, 0, "E", {"Subject: suite"})});
        TLines lines;
        QVERIFY(ReadRecord(mailbox, InboxFolder, 0, false, lines).Found);
        // The markers of the second record appear as text, since only the closing marker of the
        // record being read would end it. Its "XStatus:E" line is missing because lines with a
        // word run into a colon are hidden.
        QCOMPARE(QL(lines),
                 (QByteArrayList{"Subject: coupe", "", "texte", "<OUMB0000>", "Subject: suite", "</OUMB0000>"}));
    }

    void markUnread_data()
    {
        QTest::addColumn<QByteArray>("status"); // of inbox record 1, between two read records
        QTest::addColumn<QByteArrayList>("message");
        QTest::addColumn<QByteArray>("after"); // its status line afterwards
        QTest::newRow("read becomes unread")
            << QByteArray("L") << QByteArrayList{"Subject: lu", "", "texte"} << QByteArray("XStatus:N");
        QTest::newRow("lower case read status")
            << QByteArray("l") << QByteArrayList{"Subject: lu"} << QByteArray("XStatus:N");
        QTest::newRow("unread stays") << QByteArray("N") << QByteArrayList{"Subject: nouveau"}
                                      << QByteArray("XStatus:N");
        QTest::newRow("other code stays")
            << QByteArray("IN") << QByteArrayList{"Subject: autre"} << QByteArray("XStatus:IN");
        // The body holds two lines that begin like a read status, one of them in upper case.
        // Changing by a plain search for the prefix would alter them as well.
        QTest::newRow("read record: body line that begins like a read status")
            << QByteArray("L") << QByteArrayList{"Subject: a", "", "XStatus:Lu et approuv\xE9", "XSTATUS:L", "fin"}
            << QByteArray("XStatus:N");
        QTest::newRow("unread record: body line that begins like a read status")
            << QByteArray("N") << QByteArrayList{"Subject: a", "", "XStatus:L"} << QByteArray("XStatus:N");
        // Here a status look-alike comes directly below the real status line, so a search that
        // goes on past the first line of the record would already change the message.
        QTest::newRow("read status among the message's own header fields")
            << QByteArray("N") << QByteArrayList{"XStatus:L", "From: p@x.fr", "XStatus:Lu", "Subject: a", "", "b"}
            << QByteArray("XStatus:N");
        QTest::newRow("pending record with a read-looking header field")
            << QByteArray("A") << QByteArrayList{"XSTATUS:L", "Subject: a"} << QByteArray("XStatus:A");
    }

    void markUnread()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArrayList, message);
        QFETCH(QByteArray, after);
        // Builds the same mailbox around a chosen status for inbox record 1. Called with the old
        // code it gives the input and with the new one the expected result, so a difference in any
        // other line shows up.
        auto box = [&](const std::string& Status) {
            // The sent record also has number 1 and the code L: it would change too if the lookup
            // went by the number without the folder.
            return Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("avant")),
                        Rec(InboxFolder, 1, Status, FromQL(message)), Rec(InboxFolder, 2, "L", Msg("apres")),
                        Rec(SentFolder, 1, "L", Msg("envoye"))});
        };
        TLines mailbox = box(status.toStdString());
        // The result tells whether the record exists, not whether its status changed: it is true
        // for the rows whose code stays as it is.
        QVERIFY(MarkUnread(mailbox, 1));
        // Only the record's status line changes: its message lines and the other
        // records stay as they were.
        QCOMPARE(QL(mailbox), QL(box(after.mid(8).toStdString())));

        const TLines before = mailbox;
        // The inbox ends at record 2, so there is no record 3 to mark. The call must say so and
        // touch nothing.
        QVERIFY(!MarkUnread(mailbox, 3));
        QCOMPARE(mailbox, before);
    }

    // --- Trash -----------------------------------------------------------------

    void deleteMovesToTheEndOfTheTrash()
    {
        // The inbox position is 2, so i2 is deleted from the middle of the folder. i3 and i4 must
        // then move down to numbers 2 and 3.
        State s{Mailbox(5, 1, 2), Counts(5, 1, 2), Counts(2, 0, 0)};
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::Moved);
        QVERIFY(s.Modified);
        QCOMPARE(s.Counts.Inbox, 4);
        QCOMPARE(s.Counts.Trash, 3);
        QCOMPARE(Subjects(s.Lines, InboxFolder, 4), (QByteArrayList{"i0", "i1", "i3", "i4"}));
        QCOMPARE(Subjects(s.Lines, TrashFolder, 3), (QByteArrayList{"t0", "t1", "i2"}));
        // The unread code N is replaced by IN, which names the folder the record came from. This
        // is what a later restore goes by.
        QCOMPARE(Q(StatusOf(s.Lines, TrashFolder, 2)), QByteArray("XStatus:IN"));
        // The moved record is the last one of the file, as a record the program appends.
        QCOMPARE(Q(s.Lines.back()), QByteArray("</TRMB0002>"));
        // A recount from the lines must agree with the count that the deletion kept up to date by
        // itself.
        QCOMPARE(CountRecords(s.Lines).Inbox, 4);

        s.Rows.Sent = 0;
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, SentFolder), TMoveOutcome::Moved);
        // The trash already holds t0, t1 and i2, so the sent record gets number 3, with OU as the
        // code for its origin.
        QCOMPARE(Q(StatusOf(s.Lines, TrashFolder, 3)), QByteArray("XStatus:OU"));
        QCOMPARE(s.Counts.Sent, 0);
        QCOMPARE(s.Rows.Sent, 0); // never below 0, even in an emptied folder
    }

    void deleteFromTheTrashIsForGood()
    {
        State s{Mailbox(1, 0, 3), Counts(1, 0, 3), Counts(0, 0, 0)};
        const std::size_t before = s.Lines.size();
        // The outcome is Moved here too, although the record goes nowhere. DeleteOneByOne relies
        // on this to count deletions from the trash.
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, TrashFolder), TMoveOutcome::Moved);
        QCOMPARE(s.Counts.Trash, 2);
        QCOMPARE(Subjects(s.Lines, TrashFolder, 2), (QByteArrayList{"t1", "t2"}));
        // The file shrinks by exactly one whole record: its message, two markers and the status
        // line.
        QCOMPARE(s.Lines.size(), before - Rec(TrashFolder, 0, "IN", Msg("t0")).size());
    }

    void deleteLastRecordClampsThePosition()
    {
        // Row 4 is the last of five. After the deletion the last record is number 3, and the
        // position has to follow or it would select nothing.
        State s{Mailbox(5, 0, 0), Counts(5, 0, 0), Counts(4, 0, 0)};
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::Moved);
        QCOMPARE(s.Rows.Inbox, 3); // the new last record
    }

    void deleteWithoutRecordChangesNothing()
    {
        // Three records have the numbers 0 to 2, so position 3 selects none.
        State s{Mailbox(3, 0, 0), Counts(3, 0, 0), Counts(3, 0, 0)};
        const State before = s;
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::Missing);
        QVERIFY(s == before);
        // The same must hold with no lines at all, where there is not even a marker to look at.
        s.Lines.clear();
        s.Counts = Counts(0, 0, 0);
        s.Rows = Counts(0, 0, 0);
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::Missing);
    }

    void deleteIntoAFullTrashKeepsTheRecord()
    {
        // The trash is full by its count alone, while the lines hold no trash record. The limit is
        // checked against the count passed in.
        State s{Mailbox(2, 0, 0), Counts(2, 0, MaxRecordsPerFolder), Counts(0, 0, 0)};
        const State before = s;
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::TargetFull);
        QVERIFY(s == before);
        // The range must stop with the same reason and report 0 removals, rather than drop records
        // the trash cannot take.
        const TRangeResult range = DeleteRange(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder, 0, 1);
        QVERIFY(range.TargetFull);
        QCOMPARE(range.Removed, 0);
        QCOMPARE(s.Lines, before.Lines);
    }

    void deleteDamagedRecordsLosesNoLine_data()
    {
        QTest::addColumn<QByteArrayList>("mailbox");
        QTest::addColumn<QByteArrayList>("trash"); // content of the new trash record 0
        QTest::addColumn<QByteArrayList>("left"); // what stays outside it

        // Without a closing marker the end of the record is unknown, so everything behind it moves
        // along. The lines of the sent record end up as text in the trash record instead of being
        // lost.
        QTest::newRow("no closing marker: every line after it goes along")
            << QByteArrayList{"<INMB0000>", "XStatus:L", "Subject: a", "<OUMB0000>", "XStatus:E", "</OUMB0000>"}
            << QByteArrayList{"Subject: a", "<OUMB0000>", "XStatus:E", "</OUMB0000>"} << QByteArrayList{};
        // With no status line to replace, the trash record still gets one of its own, and the
        // lines on either side of the record stay in place.
        QTest::newRow("markers only") << QByteArrayList{"x", "<INMB0000>", "</INMB0000>", "y"} << QByteArrayList{}
                                      << QByteArrayList{"x", "y"};
        QTest::newRow("marker is the last line")
            << QByteArrayList{"x", "<INMB0000>"} << QByteArrayList{} << QByteArrayList{"x"};
        // The line below the marker is a header field here. It must be kept as part of the
        // message, not dropped in the place where a status is expected.
        QTest::newRow("no status line") << QByteArrayList{"<INMB0000>", "From: p", "", "corps", "</INMB0000>"}
                                        << QByteArrayList{"From: p", "", "corps"} << QByteArrayList{};
    }

    void deleteDamagedRecordsLosesNoLine()
    {
        QFETCH(QByteArrayList, mailbox);
        QFETCH(QByteArrayList, trash);
        QFETCH(QByteArrayList, left);
        State s{FromQL(mailbox), Counts(1, 0, 0), Counts(0, 0, 0)};
        QCOMPARE(DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder), TMoveOutcome::Moved);
        // The expected result puts the untouched lines first and the new trash record last, so
        // lost, doubled and misplaced lines all fail the same comparison.
        const TLines expected = Cat({FromQL(left), Rec(TrashFolder, 0, "IN", FromQL(trash))});
        QCOMPARE(QL(s.Lines), QL(expected));
    }

    void deleteStopsAtANonDecimalMarker()
    {
        TLines lines = Cat({Rec(InboxFolder, 0, "L", Msg("a")), Rec(InboxFolder, 1, "L", Msg("b"))});
        // A record is its message plus three lines: opening marker, status and closing marker.
        // Counting back from the end by that size lands on the opening marker of record 1.
        lines[lines.size() - Msg("b").size() - 3] = "<INMB00x1>";
        State s{lines, Counts(2, 0, 0), Counts(0, 0, 0)};
        // Record a goes to the trash first; record 1 must then become record 0, and reading its
        // number 00x1 is what throws.
        QVERIFY_THROWS_EXCEPTION(TConvertError, DeleteRecord(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder));
        // The record has moved before the renumbering stopped.
        QVERIFY(s.Modified);
        QCOMPARE(Subjects(s.Lines, TrashFolder, 1), QByteArrayList{"a"});
        State range{lines, Counts(2, 0, 0), Counts(0, 0, 0)};
        QVERIFY_THROWS_EXCEPTION(TConvertError,
                                 DeleteRange(range.Lines, range.Counts, range.Rows, range.Modified, InboxFolder, 0, 1));
        // The range must stop where the single deletion stopped. Moving b as well, or undoing the
        // move of a, would give other lines.
        QCOMPARE(range.Lines, s.Lines);
    }

    // A selected range gives exactly what one deletion per row would give, on sound
    // folders (one pass) and on damaged ones.
    void deleteRangeEqualsOneByOne_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // The position in this list is the case number in the switch of the test below. A new kind
        // of damage needs an entry here, a case there and a higher loop limit.
        const char* damages[] = {"sound", "lower-case marker", "unclosed record", "stray marker in a body",
                                 "old trash marker in a body"};
        for (int d = 0; d < 5; ++d)
            for (int shown : {InboxFolder, SentFolder, TrashFolder})
                for (auto [first, last] : {std::pair{0, 0}, {3, 5}, {0, 7}, {6, 7}, {6, 9}, {9, 12}, {2, 2}}) {
                    // The rows are numbered from 1 in the test names, so the range 3 to 5 reads as
                    // "rows 4-6".
                    const QByteArray name = QByteArray(damages[d]) + " folder " + QByteArray::number(shown) + " rows " +
                                            QByteArray::number(first + 1) + "-" + QByteArray::number(last + 1);
                    QTest::newRow(name.constData()) << d << shown << first << last;
                }
    }

    void deleteRangeEqualsOneByOne()
    {
        QFETCH(int, damage);
        QFETCH(int, shown);
        QFETCH(int, first);
        QFETCH(int, last);
        TLines lines = Mailbox(8, 8, 8);
        // Searches the lines as they are at the moment of the call and needs the exact text. The
        // markers asked for below exist in the mailbox of 8 records per folder, so the iterator
        // can be used directly.
        auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
        switch (damage) {
        case 1: *at(OpeningMarker(shown, 4)) = AsciiLower(OpeningMarker(shown, 4)); break;
        // Leaves record 2 open, so deleting it takes the lines behind it along; the range 2 to 2
        // aims straight at it.
        case 2: lines.erase(at(ClosingMarker(shown, 2))); break;
        case 3: lines.insert(at(ClosingMarker(shown, 5)), OpeningPrefix(shown) + " dans le texte"); break;
        // The trash holds records 0 to 7, so 8 is the number the first record moved there will
        // get. The text then looks like the marker of that new record, in lower case.
        case 4: lines.insert(at(ClosingMarker(shown, 1)), "<trmb0008>"); break;
        }
        // Each folder starts from a different position, so that a change to the position of a
        // folder not shown is compared as well.
        State fast{lines, Counts(8, 8, 8), Counts(1, 7, 3)};
        State slow = fast;
        TRangeResult result;
        try {
            // When the range throws, the single deletions must throw too and leave the same lines.
            // Counts and positions are not compared in that case.
            result = DeleteRange(fast.Lines, fast.Counts, fast.Rows, fast.Modified, shown, first, last);
        } catch (const TConvertError&) {
            QVERIFY_THROWS_EXCEPTION(TConvertError, DeleteOneByOne(slow, shown, first, last));
            QCOMPARE(fast.Lines, slow.Lines);
            return;
        }
        const int removed = DeleteOneByOne(slow, shown, first, last);
        QCOMPARE(result.Removed, removed);
        QCOMPARE(QL(fast.Lines), QL(slow.Lines));
        QVERIFY(fast == slow);
    }

    // Mailboxes damaged at random (seeded): a range deletion still ends exactly where
    // the single deletions end, or fails at the same point.
    void deleteRangeEqualsOneByOneOnRandomDamage()
    {
        // A fixed start value gives the same sequence of numbers in each run, so a failing round
        // can be repeated.
        std::uint32_t seed = 12345;
        auto next = [&](int Below) {
            // The unsigned arithmetic wraps at 32 bits by the rules of the language, which the
            // generator needs.
            seed = seed * 1664525u + 1013904223u;
            // The lowest eight bits are dropped because they repeat after short cycles in a
            // generator of this kind. Below must be above 0; the result lies from 0 to Below - 1.
            return int((seed >> 8) % std::uint32_t(Below));
        };
        for (int round = 0; round < 300; ++round) {
            // At least one inbox and one sent record, while the trash may start empty.
            TLines lines = Mailbox(1 + next(9), 1 + next(9), next(9));
            // Zero to three damages, so some rounds also run on a sound mailbox.
            for (int damage = next(4); damage > 0; --damage) {
                // Drawn anew for each damage, since the one before may have added or removed a
                // line.
                const std::size_t at = std::size_t(next(int(lines.size())));
                switch (next(6)) {
                case 0: lines.erase(lines.begin() + std::ptrdiff_t(at)); break;
                case 1: lines[at] = AsciiLower(lines[at]); break;
                // The numbers go from 0 to 11 while a folder has at most nine records, so the
                // stray marker may repeat an existing number or lie beyond the last one.
                case 2: lines.insert(lines.begin() + std::ptrdiff_t(at), OpeningMarker(1 + next(3), next(12))); break;
                case 3: lines.insert(lines.begin() + std::ptrdiff_t(at), ClosingMarker(1 + next(3), next(12))); break;
                case 4: lines.insert(lines.begin() + std::ptrdiff_t(at), "XStatus:IN"); break;
                // Puts x1 where the digits belong, a marker whose number cannot be read, so that
                // the failing path is tried as well.
                default: lines.insert(lines.begin() + std::ptrdiff_t(at), OpeningPrefix(1 + next(3)) + "x1>"); break;
                }
            }
            const int shown = 1 + next(3);
            // The first row lies from 0 to 9 and the range covers one to six rows, so it can run
            // past the end of the folder or start beyond it.
            const int first = next(10);
            const int last = first + next(6);
            // Counted after the damage, because lost or added markers change the number of
            // records. Both ways then start from counts that fit the lines.
            const TFolderCounts counted = CountRecords(lines);
            State fast{lines, counted, Counts(next(10), next(10), next(10))};
            State slow = fast;
            bool fastFailed = false;
            bool slowFailed = false;
            try {
                DeleteRange(fast.Lines, fast.Counts, fast.Rows, fast.Modified, shown, first, last);
            } catch (const TConvertError&) {
                fastFailed = true;
            }
            try {
                DeleteOneByOne(slow, shown, first, last);
            } catch (const TConvertError&) {
                slowFailed = true;
            }
            QCOMPARE(fastFailed, slowFailed);
            // The lines must agree even if both ways failed, as each has to stop at the same
            // point. The full state is compared only where neither failed.
            QCOMPARE(QL(fast.Lines), QL(slow.Lines));
            if (!fastFailed)
                QVERIFY2(fast == slow, QByteArray::number(round).constData());
        }
    }

    void deleteRangeCursorRules_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArrayList>("left");
        // The position ends on the first row of the range, where i6 now stands as record 3.
        QTest::newRow("rows 4 to 6 of 8") << 3 << 5 << 3 << QByteArrayList{"i0", "i1", "i2", "i6", "i7"};
        QTest::newRow("row 1") << 0 << 0 << 0 << QByteArrayList{"i1", "i2", "i3", "i4", "i5", "i6", "i7"};
        // Row 7 no longer exists after the deletion, so the position goes back to 6, the new last
        // record.
        QTest::newRow("last row") << 7 << 7 << 6 << QByteArrayList{"i0", "i1", "i2", "i3", "i4", "i5", "i6"};
        // Six records are left, so position 6 is one past the last. This follows from deleting one
        // by one: the third try sets the row to 6, finds no record and leaves it there.
        QTest::newRow("past the last record") << 6 << 9 << 6 << QByteArrayList{"i0", "i1", "i2", "i3", "i4", "i5"};
        // Nothing is deleted, yet the position still moves from 0 to the first row of the range.
        QTest::newRow("rows without a record")
            << 8 << 9 << 8 << QByteArrayList{"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7"};
        QTest::newRow("every row") << 0 << 7 << 0 << QByteArrayList{};
    }

    void deleteRangeCursorRules()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, position);
        QFETCH(QByteArrayList, left);
        // The trash position starts at 5 although the trash has only two records, to show when it
        // is corrected.
        State s{Mailbox(8, 0, 2), Counts(8, 0, 2), Counts(0, 0, 5)};
        DeleteRange(s.Lines, s.Counts, s.Rows, s.Modified, InboxFolder, first, last);
        QCOMPARE(s.Rows.Inbox, position);
        QCOMPARE(s.Counts.Inbox, int(left.size()));
        QCOMPARE(Subjects(s.Lines, InboxFolder, s.Counts.Inbox), left);
        QCOMPARE(CountRecords(s.Lines).Trash, s.Counts.Trash);
        // The trash position is brought within the trash at the first move only.
        QCOMPARE(s.Rows.Trash, left.size() < 8 ? 2 : 5);
        QCOMPARE(s.Modified, left.size() < 8);
    }

    void restoreToEachFolder_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("target");
        QTest::addColumn<QByteArray>("restored");
        QTest::newRow("from the inbox, read") << QByteArray("IN") << int(InboxFolder) << QByteArray("XStatus:L");
        // The code OU does not say whether the message was still pending, so the restored record
        // is given E.
        QTest::newRow("from the sent folder, sent even if it was pending")
            << QByteArray("OU") << int(SentFolder) << QByteArray("XStatus:E");
        // A code naming neither folder gives no place to go back to. The record is moved to the
        // end of the trash and keeps its code.
        QTest::newRow("any other code stays in the trash")
            << QByteArray("TR") << int(TrashFolder) << QByteArray("XStatus:TR");
        QTest::newRow("lower case code") << QByteArray("in") << int(InboxFolder) << QByteArray("XStatus:L");
    }

    void restoreToEachFolder()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, target);
        QFETCH(QByteArray, restored);
        TLines lines = Mailbox(2, 2, 3);
        // The status line directly follows the opening marker. Only t1 is changed; the other trash
        // records keep IN.
        lines[std::size_t(std::find(lines.begin(), lines.end(), "<TRMB0001>") - lines.begin()) + 1] =
            "XStatus:" + status.toStdString();
        State s{lines, Counts(2, 2, 3), Counts(0, 0, 1)};
        QCOMPARE(RestoreRecord(s.Lines, s.Counts, s.Rows, s.Modified), TMoveOutcome::Moved);
        QVERIFY(s.Modified);
        // The record leaves the trash and comes back at its end, so the count stays 3 while the
        // order becomes t0, t2, t1.
        if (target == TrashFolder) {
            QCOMPARE(s.Counts.Trash, 3);
            QCOMPARE(Subjects(s.Lines, TrashFolder, 3), (QByteArrayList{"t0", "t2", "t1"}));
            QCOMPARE(Q(StatusOf(s.Lines, TrashFolder, 2)), restored);
            return;
        }
        QCOMPARE(s.Counts.Trash, 2);
        QCOMPARE(s.Counts[target], 3);
        QCOMPARE(Subjects(s.Lines, TrashFolder, 2), (QByteArrayList{"t0", "t2"}));
        // A restored record is added behind the records of its folder and does not return to its
        // former place.
        QCOMPARE(Subjects(s.Lines, target, 3).last(), QStringLiteral("t1"));
        QCOMPARE(Q(StatusOf(s.Lines, target, 2)), restored);
        const TFolderCounts counted = CountRecords(s.Lines);
        QCOMPARE(counted.Inbox, s.Counts.Inbox);
        QCOMPARE(counted.Sent, s.Counts.Sent);
        QCOMPARE(counted.Trash, s.Counts.Trash);
    }

    void restoreGoesByTheStatusLineOnly()
    {
        // The real status says inbox, while the text line would say sent if it were read as a
        // status. The text must also come through the move unchanged.
        State s{Cat({Rec(TrashFolder, 0, "IN", {"Subject: a", "", "XStatus:OUvert le lundi"})}), Counts(0, 0, 1),
                Counts(0, 0, 0)};
        QCOMPARE(RestoreRecord(s.Lines, s.Counts, s.Rows, s.Modified), TMoveOutcome::Moved);
        QCOMPARE(s.Counts.Inbox, 1);
        QCOMPARE(s.Counts.Sent, 0);
        QCOMPARE(QL(s.Lines), QL(Rec(InboxFolder, 0, "L", {"Subject: a", "", "XStatus:OUvert le lundi"})));
    }

    void restoreMissingOrIntoAFullFolder_data()
    {
        QTest::addColumn<QByteArray>("status"); // of trash record 0
        QTest::addColumn<int>("full");
        QTest::newRow("inbox record, inbox full") << QByteArray("IN") << int(InboxFolder);
        QTest::newRow("sent record, sent folder full") << QByteArray("OU") << int(SentFolder);
        // The limit holds even when the record would only go back into the trash, where the number
        // of records would not grow.
        QTest::newRow("other record, trash full") << QByteArray("TR") << int(TrashFolder);
    }

    void restoreMissingOrIntoAFullFolder()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, full);
        const TLines lines =
            Cat({HeadBlock(), Rec(InboxFolder, 0, "L", Msg("i0")), Rec(SentFolder, 0, "E", Msg("s0")),
                 Rec(TrashFolder, 0, status.toStdString(), Msg("t0")), Rec(TrashFolder, 1, "IN", Msg("t1"))});
        // Position 2 with two trash records selects nothing, which gives the Missing case first.
        State s{lines, Counts(1, 1, 2), Counts(0, 0, 2)};
        State before = s;
        int target = -1;
        QCOMPARE(RestoreRecord(s.Lines, s.Counts, s.Rows, s.Modified, &target), TMoveOutcome::Missing);
        QVERIFY(s == before);

        s.Rows.Trash = 0;
        // Only the count is raised, since the limit is checked against it. The snapshot is taken
        // again afterwards so that this change is not seen as one made by the call.
        s.Counts[full] = MaxRecordsPerFolder;
        before = s;
        QCOMPARE(RestoreRecord(s.Lines, s.Counts, s.Rows, s.Modified, &target), TMoveOutcome::TargetFull);
        QCOMPARE(target, full); // the folder the caller names to the user
        QCOMPARE(QL(s.Lines), QL(lines));
        QVERIFY(s == before);
    }

    // Where the bad number stands: the lines are left as the renumbering stopped,
    // with every line of every record still there.
    void restoreStopsAtANonDecimalMarker_data()
    {
        QTest::addColumn<QByteArrayList>("mailbox");
        QTest::addColumn<int>("number"); // trash record restored
        QTest::addColumn<int>("target");
        QTest::addColumn<QByteArrayList>("after");
        // Record a reaches the inbox and b becomes trash record 0 before the renumbering meets
        // 00x2. Record c therefore keeps both its markers as they were.
        QTest::newRow("opening marker of a later record")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: a", "</TRMB0000>", "<TRMB0001>", "XStatus:IN",
                              "Subject: b", "</TRMB0001>", "<TRMB00x2>", "XStatus:IN",  "Subject: c", "</TRMB0002>"}
            << 0 << int(InboxFolder)
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: b", "</TRMB0000>", "<TRMB00x2>", "XStatus:IN",
                              "Subject: c", "</TRMB0002>", "<INMB0000>", "XStatus:L",   "Subject: a", "</INMB0000>"};
        // The bad number stands before the restored record, so the renumbering stops there and
        // never reaches c, which keeps number 2 although number 1 is now free.
        QTest::newRow("closing marker of an earlier record")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: a", "</TRMB00x0>", "<TRMB0001>", "XStatus:OU",
                              "Subject: b", "</TRMB0001>", "<TRMB0002>", "XStatus:IN",  "Subject: c", "</TRMB0002>"}
            << 1 << int(SentFolder)
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: a", "</TRMB00x0>", "<TRMB0002>", "XStatus:IN",
                              "Subject: c", "</TRMB0002>", "<OUMB0000>", "XStatus:E",   "Subject: b", "</OUMB0000>"};
        // Without its own closing marker the record takes every line after it along.
        QTest::newRow("closing marker of the restored record")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN", "Subject: a", "</TRMB00x0>",
                              "<TRMB0001>", "XStatus:IN", "Subject: b", "</TRMB0001>"}
            << 0 << int(InboxFolder)
            << QByteArrayList{"<INMB0000>", "XStatus:L",  "Subject: a",  "</TRMB00x0>", "<TRMB0001>",
                              "XStatus:IN", "Subject: b", "</TRMB0001>", "</INMB0000>"};
    }

    void restoreStopsAtANonDecimalMarker()
    {
        QFETCH(QByteArrayList, mailbox);
        QFETCH(int, number);
        QFETCH(int, target);
        QFETCH(QByteArrayList, after);
        const TLines head = HeadBlock();
        const TLines lines = Cat({head, FromQL(mailbox)});
        State s{lines, Counts(0, 0, CountRecords(lines).Trash), Counts(0, 0, number)};
        int to = -1;
        QVERIFY_THROWS_EXCEPTION(TConvertError, RestoreRecord(s.Lines, s.Counts, s.Rows, s.Modified, &to));
        // The record has moved before the renumbering stopped.
        QVERIFY(s.Modified);
        // The target is already reported when the exception leaves the function, so a caller that
        // catches it can still tell where the record went.
        QCOMPARE(to, target);
        QCOMPARE(s.Counts[target], 1);
        QCOMPARE(QL(s.Lines), QL(Cat({head, FromQL(after)})));
    }

    void emptyTrash()
    {
        TLines lines = Mailbox(3, 2, 4);
        // Kept apart from the mailbox to check that the head block is still the beginning of the
        // file.
        const TLines head = HeadBlock();
        TFolderCounts counts = Counts(3, 2, 4);
        EmptyTrash(lines, counts);
        QCOMPARE(counts.Trash, 0);
        QCOMPARE(CountRecords(lines).Trash, 0);
        QVERIFY(std::equal(head.begin(), head.end(), lines.begin()));
        QCOMPARE(Subjects(lines, InboxFolder, 3), (QByteArrayList{"i0", "i1", "i2"}));
        QCOMPARE(Subjects(lines, SentFolder, 2), (QByteArrayList{"s0", "s1"}));
        // The mailbox as it would have been built without trash records. Comparing with it proves
        // that the inbox and sent records keep their order, numbers and statuses.
        TLines expected = HeadBlock();
        for (int i = 0; i < 3; ++i) {
            expected = Cat({expected, Rec(InboxFolder, i, i % 2 ? "L" : "N", Msg("i" + std::to_string(i)))});
            if (i < 2)
                expected = Cat({expected, Rec(SentFolder, i, "E", Msg("s" + std::to_string(i)))});
        }
        QCOMPARE(QL(lines), QL(expected));

        // The next deleted message becomes trash record 0000.
        TFolderCounts rows = Counts(1, 0, 0);
        bool modified = false;
        QCOMPARE(DeleteRecord(lines, counts, rows, modified, InboxFolder), TMoveOutcome::Moved);
        // The moved record is the last of the file, and its opening marker stands three lines plus
        // the message before the end. Number 0000 shows that the numbering starts again from the
        // emptied trash.
        QCOMPARE(Q(lines[lines.size() - Msg("i1").size() - 3]), QByteArray("<TRMB0000>"));
    }

    void emptyTrashKeepsOtherRecords_data()
    {
        QTest::addColumn<QByteArrayList>("mailbox");
        QTest::addColumn<QByteArrayList>("left");
        // The inbox record is kept, but "apres" goes: once that record is closed, the lines belong
        // again to the trash record, which is still open.
        QTest::newRow("trash record without closing marker before an inbox record")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: t", "<INMB0000>",
                              "XStatus:L",  "</INMB0000>", "apres"}
            << QByteArrayList{"<INMB0000>", "XStatus:L", "</INMB0000>"};
        // The inner record is lifted out whole. "fin" goes with the trash record around it, while
        // "dehors" lies behind the closing marker and stays.
        QTest::newRow("sent record caught inside a trash record")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN",  "Subject: t", "<OUMB0000>",  "XStatus:E",
                              "Subject: s", "</OUMB0000>", "fin",        "</TRMB0000>", "dehors"}
            << QByteArrayList{"<OUMB0000>", "XStatus:E", "Subject: s", "</OUMB0000>", "dehors"};
        // Outside a trash record a line like this has no meaning and must neither be removed nor
        // end anything.
        QTest::newRow("line of an inbox message that begins like a trash closing marker")
            << QByteArrayList{"<INMB0000>", "XStatus:L", "</TRMB0003> dans le texte", "</INMB0000>"}
            << QByteArrayList{"<INMB0000>", "XStatus:L", "</TRMB0003> dans le texte", "</INMB0000>"};
        // The second opening marker does not nest: one closing marker ends the removal, so "z" is
        // kept.
        QTest::newRow("two trash records, the first unclosed")
            << QByteArrayList{"<TRMB0000>", "x", "<TRMB0001>", "y", "</TRMB0001>", "z"} << QByteArrayList{"z"};
        // The head tags of an HTML message resemble the mailbox's own head block, which must
        // survive emptying. Inside a trash record they are ordinary text.
        QTest::newRow("an HTML message's head goes with its trash record")
            << QByteArrayList{"<TRMB0000>",       "XStatus:IN", "<html>",      "<HEAD>",
                              "<title>t</title>", "</HEAD>",    "</TRMB0000>", "dehors"}
            << QByteArrayList{"dehors"};
        // There is no record number after the prefix, so this line does not start a record to be
        // kept.
        QTest::newRow("marker-like text in a trash record goes with it")
            << QByteArrayList{"<TRMB0000>", "XStatus:IN", "<INMB dans le texte", "</TRMB0000>"} << QByteArrayList{};
    }

    void emptyTrashKeepsOtherRecords()
    {
        QFETCH(QByteArrayList, mailbox);
        QFETCH(QByteArrayList, left);
        TLines lines = FromQL(mailbox);
        TFolderCounts counts = Counts(1, 1, 2);
        EmptyTrash(lines, counts);
        QCOMPARE(QL(lines), left);
        QCOMPARE(counts.Trash, 0);
    }

    // --- Search ----------------------------------------------------------------

    void searchScoring_data()
    {
        QTest::addColumn<QByteArrayList>("criteria"); // text, from, to, subject
        QTest::addColumn<int>("folder");
        // Rows count from 1, so record 0 of a folder is row 1 and 0 is free to mean that nothing
        // was found.
        QTest::addColumn<int>("row"); // 0: not found

        QTest::newRow("case of A-Z ignored") << QByteArrayList{"dupont", "", "", ""} << 1 << 2;
        // The third message has the capital \xC9, a different byte from \xE9. Only the letters A
        // to Z are folded, so this search finds nothing.
        QTest::newRow("accented capitals do not fold") << QByteArrayList{"\xE9t\xE9", "", "", ""} << 1 << 0;
        QTest::newRow("an accented capital finds itself") << QByteArrayList{"\xC9t\xE9", "", "", ""} << 1 << 3;
        QTest::newRow("sender only in From lines") << QByteArrayList{"", "jean", "", ""} << 1 << 3;
        // The address stands only in the Reply-To line of the first message, which must not earn
        // the point for the sender.
        QTest::newRow("Reply-To is not a sender") << QByteArrayList{"", "marc", "", ""} << 1 << 0;
        QTest::newRow("recipient") << QByteArrayList{"", "", "moi", ""} << 1 << 1;
        QTest::newRow("subject") << QByteArrayList{"", "", "", "budget"} << 1 << 2;
        // The text on two lines of a record whose sender is someone else: two points.
        QTest::newRow("text on two lines makes up for the sender")
            << QByteArrayList{"r\xE9union", "paul", "", ""} << 1 << 1;
        QTest::newRow("all four in one record") << QByteArrayList{"bilan", "dupont", "moi", "budget"} << 1 << 2;
        // The sender is in the third message and the subject in the second. Points start again at
        // each record, so neither reaches two.
        QTest::newRow("criteria spread over two records do not add up")
            << QByteArrayList{"", "jean", "", "budget"} << 1 << 0;
        QTest::newRow("only the folder shown") << QByteArrayList{"corbeille", "", "", ""} << 1 << 0;
        QTest::newRow("trash") << QByteArrayList{"corbeille", "", "", ""} << 3 << 1;
        // The text is also looked for in the marker lines, so the folder's own marker makes its
        // first record match.
        QTest::newRow("marker line") << QByteArrayList{"inmb", "", "", ""} << 1 << 1;
        QTest::newRow("empty folder") << QByteArrayList{"a", "", "", ""} << 2 << 0;
    }

    void searchScoring()
    {
        QFETCH(QByteArrayList, criteria);
        QFETCH(int, folder);
        QFETCH(int, row);
        // A trash record stands between the first two inbox records. It must not be counted as a
        // row, or DUPONT would be row 3 instead of 2.
        const TLines lines =
            Cat({HeadBlock(),
                 Rec(InboxFolder, 0, "L",
                     {"From: Marie <marie@x.fr>", "To: moi@x.fr", "Reply-To: marc@x.fr", "Subject: R\xE9union", "",
                      "La r\xE9union de lundi"}),
                 Rec(TrashFolder, 0, "IN", {"From: corbeille@x.fr", "Subject: vieux"}),
                 Rec(InboxFolder, 1, "N", {"From: DUPONT <d@x.fr>", "To: moi@x.fr", "Subject: Budget", "", "BILAN"}),
                 Rec(InboxFolder, 2, "L", {"From: jean@x.fr", "Subject: \xC9t\xE9", "", "\xC9T\xC9"})});
        const TSearchCriteria c{criteria[0].toStdString(), criteria[1].toStdString(), criteria[2].toStdString(),
                                criteria[3].toStdString()};
        const TSearchResult r = ContinueSearch(lines, folder, c, 0);
        // Turns each outcome other than Found into 0, so that the table needs a single column for
        // the result.
        QCOMPARE(r.Outcome == TSearchOutcome::Found ? r.Row : 0, row);
    }

    void continueResumesAfterTheMatch()
    {
        const TLines lines =
            Cat({Rec(InboxFolder, 0, "L", {"Subject: projet", "", "projet encore"}),
                 Rec(InboxFolder, 1, "L", {"Subject: autre"}), Rec(InboxFolder, 2, "L", {"Subject: projet bis"})});
        const TSearchCriteria c{"projet", "", "", ""};
        TSearchResult r = ContinueSearch(lines, InboxFolder, c, 0);
        QCOMPARE(r.Row, 1);
        QCOMPARE(r.Position, 2); // the subject line decided it
        r = ContinueSearch(lines, InboxFolder, c, r.Position);
        QCOMPARE(r.Outcome, TSearchOutcome::Found);
        QCOMPARE(r.Row, 3); // not the second line of record 0
        const int last = r.Position;
        r = ContinueSearch(lines, InboxFolder, c, last);
        QCOMPARE(r.Outcome, TSearchOutcome::NotFound);
        // Past the end (lines removed since) finds nothing and does not fail.
        QCOMPARE(ContinueSearch(lines, InboxFolder, c, 10000).Outcome, TSearchOutcome::NotFound);

        // A match on the opening marker line is found again from there.
        const TSearchCriteria marker{"inmb", "", "", ""};
        r = ContinueSearch(lines, InboxFolder, marker, 0);
        QCOMPARE(r.Row, 1);
        r = ContinueSearch(lines, InboxFolder, marker, r.Position);
        QCOMPARE(r.Row, 1);
    }

    void searchWithoutCriteriaOrWithABadMarker()
    {
        TLines lines = Cat({Rec(InboxFolder, 0, "L", Msg("a")), Rec(InboxFolder, 1, "L", Msg("b"))});
        // An empty search has an outcome of its own, so the caller can tell it from one that found
        // nothing.
        QCOMPARE(ContinueSearch(lines, InboxFolder, TSearchCriteria{}, 0).Outcome, TSearchOutcome::NoCriteria);
        // The size of the first record is also the index of the second one's opening marker, as
        // the lines start without a head block.
        lines[Rec(InboxFolder, 0, "L", Msg("a")).size()] = "<INMB0x01>";
        // The text "zz" occurs nowhere, so the search has to go on to the second record, where
        // reading the number 0x01 throws.
        QVERIFY_THROWS_EXCEPTION(TConvertError,
                                 ContinueSearch(lines, InboxFolder, TSearchCriteria{"zz", "", "", ""}, 0));
        // A match before the bad marker is found without reaching it.
        QCOMPARE(ContinueSearch(lines, InboxFolder, TSearchCriteria{"texte a", "", "", ""}, 0).Row, 1);
    }
};

// Runs the tests without creating an application object, which is enough because they use no
// widgets and no event loop.
QTEST_APPLESS_MAIN(TestHandling)
#include "test_handling.moc"
