// Outside text stored in a record can never pass for the file's structure, and
// what is stored in memory reads back from the file line for line.
#include "mailbox/MailboxStore.h"
#include "mailbox/Trash.h"
#include "platform/TextFile.h"

#include "TestText.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Passes the length explicitly so that a NUL inside the bytes is kept. Building from the pointer
// alone would stop at it and the NUL cases would test nothing.
std::string S(const QByteArray& Bytes) { return std::string(Bytes.constData(), std::size_t(Bytes.size())); }

// The message lines of the only record of Folder.
TLines Content(const TLines& Lines)
{
    // opening marker, status line, ..., closing marker
    return TLines(Lines.begin() + 2, Lines.end() - 1);
}

} // namespace

// Stores hostile text through AppendRecord and checks the resulting lines, first in memory, then
// after a trip through a file, and last after a move to the trash and back.
class TestRecordSafety : public QObject {
    Q_OBJECT
private slots:
    // Each row gives one entry and the lines it must become. Two rules meet here: an entry is
    // split at its line breaks, and a resulting line that begins like a marker or a status line
    // gets one blank in front.
    void storedLines_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::newRow("plain") << QByteArray("Subject: x") << QList<QByteArray>{"Subject: x"};
        QTest::newRow("empty") << QByteArray("") << QList<QByteArray>{""};
        QTest::newRow("lone LF") << QByteArray("a\nb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QList<QByteArray>{"a", "b"};
        QTest::newRow("CR LF is one break") << QByteArray("a\r\nb") << QList<QByteArray>{"a", "b"};
        // Only CR followed by LF forms a pair. In this order each character breaks the line, which
        // leaves an empty line between them.
        QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("trailing break") << QByteArray("a\r\n") << QList<QByteArray>{"a", ""};
        // The length 3 is needed, since the constructor would otherwise end the text at the NUL.
        QTest::newRow("NUL becomes blank") << QByteArray("a\0b", 3) << QList<QByteArray>{"a b"};
        QTest::newRow("closing marker") << QByteArray("</INMB0003>") << QList<QByteArray>{" </INMB0003>"};
        QTest::newRow("opening marker lower case") << QByteArray("<inmb0000>") << QList<QByteArray>{" <inmb0000>"};
        QTest::newRow("sent marker") << QByteArray("<OUMB0001>") << QList<QByteArray>{" <OUMB0001>"};
        QTest::newRow("sent closing") << QByteArray("</oumb") << QList<QByteArray>{" </oumb"};
        // The prefix is enough: neither four digits nor a closing bracket is required.
        QTest::newRow("trash") << QByteArray("<TRMBx") << QList<QByteArray>{" <TRMBx"};
        QTest::newRow("trash closing") << QByteArray("</TrMb0000>") << QList<QByteArray>{" </TrMb0000>"};
        QTest::newRow("head") << QByteArray("<head>") << QList<QByteArray>{" <head>"};
        QTest::newRow("status") << QByteArray("xstatus:L") << QList<QByteArray>{" xstatus:L"};
        QTest::newRow("html head is text") << QByteArray("<head><title>") << QList<QByteArray>{" <head><title>"};
        // A line that already starts with a blank no longer begins with a marker, so storing it
        // again changes nothing.
        QTest::newRow("already blanked stays") << QByteArray(" </INMB0000>") << QList<QByteArray>{" </INMB0000>"};
        QTest::newRow("not at start") << QByteArray("x <INMB0000>") << QList<QByteArray>{"x <INMB0000>"};
        // The check applies to each line after splitting. Testing the whole entry once would miss
        // both markers here.
        QTest::newRow("marker after a break")
            << QByteArray("body\n</INMB0000>\r<HEAD>") << QList<QByteArray>{"body", " </INMB0000>", " <HEAD>"};
        QTest::newRow("near miss") << QByteArray("<INM") << QList<QByteArray>{"<INM"};
        QTest::newRow("xstatus without colon") << QByteArray("XSTATUS") << QList<QByteArray>{"XSTATUS"};
    }
    void storedLines()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QList<QByteArray>, stored);
        TLines lines;
        int count = 0;
        QVERIFY(AppendRecord(lines, InboxFolder, count, "N", {S(entry)}));
        QCOMPARE(Q(Content(lines)), stored);
    }

    // A message holding a forged end of record and a NUL: after a save and a load,
    // the record is whole, the next record is still there and the counts agree.
    void survivesSaveAndLoad()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("boite.mbx").toStdString();
        TLines lines;
        int inbox = 0;
        // The entries imitate the end of this record and the start of another with its own status
        // line. The last one hides a break in a lone CR.
        const TLines forged = {"Subject: piege", "",          std::string("a\0b", 3), "</INMB0000>",
                               "<INMB0001>",     "XStatus:L", "fin\rencore"};
        QVERIFY(AppendRecord(lines, InboxFolder, inbox, "N", forged));
        QVERIFY(AppendRecord(lines, InboxFolder, inbox, "N", {"Subject: second"}));
        // The loaded lines are compared with this copy, taken before the file is written.
        const TLines inMemory = lines;
        QVERIFY(WriteTextFile(path, lines));
        TLines read;
        QVERIFY(ReadTextFile(path, read));
        QCOMPARE(Q(read), Q(inMemory));
        const TFolderCounts counts = CountRecords(read);
        // The forged "<INMB0001>" must not be counted as a third record.
        QCOMPARE(counts.Inbox, 2);
        QCOMPARE(Q(read.back()), QByteArray("</INMB0001>"));
        // The seven entries become eight lines because "fin\rencore" splits. With the opening
        // marker, the status line and the closing marker that makes 11 lines, 0 to 10, so the
        // result is the index just past the record. Stopping at the forged marker would give a
        // smaller one.
        QCOMPARE(RecordEnd(read, 0, InboxFolder), std::size_t(11));
    }

    // A record moved to the trash and back keeps exactly one leading blank.
    void trashMoveAddsNoSecondBlank()
    {
        TLines lines;
        TFolderCounts counts;
        TFolderCounts rows;
        bool modified = false;
        QVERIFY(AppendRecord(lines, InboxFolder, counts.Inbox, "N", {"Subject: s", "", "</INMB0000>", "XStatus:A"}));
        QCOMPARE(DeleteRecord(lines, counts, rows, modified, InboxFolder), TMoveOutcome::Moved);
        // The mailbox holds this single record, which Content relies on. The parentheses around
        // the list keep its commas from splitting the macro's arguments.
        QCOMPARE(Q(Content(lines)), (QList<QByteArray>{"Subject: s", "", " </INMB0000>", " XStatus:A"}));
        QCOMPARE(RestoreRecord(lines, counts, rows, modified, nullptr), TMoveOutcome::Moved);
        // The record is back under an inbox marker with status L, not the N it was first stored
        // with, while its message lines are unchanged.
        QCOMPARE(Q(lines), (QList<QByteArray>{"<INMB0000>", "XStatus:L", "Subject: s", "", " </INMB0000>", " XStatus:A",
                                              "</INMB0000>"}));
    }
};

QTEST_APPLESS_MAIN(TestRecordSafety)
#include "test_record_safety.moc"
