// The mailbox format, store operations and verification, without widgets.
#include "mailbox/MailboxFormat.h"
#include "mailbox/MailboxStore.h"
#include "mailbox/MessageList.h"
#include "mailbox/Verification.h"

#include "MailboxFixture.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Exercises line-based mailbox storage: the HEAD block with the account settings, the numbered
// records of three folders, and the checks that mend damaged files. A typical test builds its
// lines with Head, Record and Cat, runs a store function on them, then compares the resulting
// lines and counts. AsReadBack stands between writing and reading, because one in-memory entry can
// hold several file lines. The tests share no state. Data slots pass TLines to them through
// QVariant, which is why the type is registered here, at global scope.
Q_DECLARE_METATYPE(TLines)

namespace {

// A HEAD block with the given signature and acknowledgment lines.
TLines Head(const TLines& signature, const TLines& ack)
{
    // These fifteen lines take indexes 0 to 14, so the password is at 5, the SMTP timeout at 14
    // and the signature begins at 15. Tests address these positions directly, so adding or moving
    // a line here shifts them all. With one empty line for each text the block has 19 lines and
    // "</HEAD>" falls at index 18.
    TLines l = {"<HEAD>",    "Maison", "Bureau", "b@x.fr", "bureau", "",   "r@x.fr", "pop.x.fr",
                "smtp.x.fr", "N",      "Y",      "110",    "120",    "25", "120"};
    l.insert(l.end(), signature.begin(), signature.end());
    l.push_back("</SIGN>");
    l.insert(l.end(), ack.begin(), ack.end());
    l.push_back("</HEAD>");
    return l;
}

// The numbers of a folder's opening markers, in file order.
std::vector<int> Numbers(const TLines& lines, int folder)
{
    // Works from the marker layout: five characters of prefix, then four digits, so "<INMB0004>"
    // gives 4. The match respects letter case, so a marker such as "<inmb0003>" is left out.
    // std::stoi throws when no digit comes first, so call this on folders whose numbers are known
    // to be decimal.
    std::vector<int> n;
    const std::string prefix = OpeningPrefix(folder);
    for (const auto& l : lines)
        if (StartsWith(l, prefix))
            n.push_back(std::stoi(l.substr(5, 4)));
    return n;
}

// The file as written: the in-memory entries that hold line breaks become lines.
TLines AsReadBack(const TLines& lines)
{
    // Splits at each CR LF and keeps empty pieces: "Ligne 1\r\nLigne 2\r\n</SIGN>" becomes three
    // lines, and an empty entry stays one empty line. Dropping empty pieces would shift every
    // later position of the HEAD block, whose lines are found by their index.
    TLines out;
    for (const auto& entry : lines) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t p = entry.find("\r\n", start);
            out.push_back(entry.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos)
                break;
            // Steps over both bytes of the break. When the entry ends with one, start equals its
            // size and the next turn adds a last empty line, which is how a trailing line break
            // survives.
            start = p + 2;
        }
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in "_data"
// first to fill its table. QFETCH looks columns up by name and type, so both slots of a pair must
// change together.
class TestMailboxStore : public QObject {
    Q_OBJECT

private slots:
    void recordNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << 0 << QByteArray("0000");
        QTest::newRow("7") << 7 << QByteArray("0007");
        QTest::newRow("123") << 123 << QByteArray("0123");
        QTest::newRow("9999") << 9999 << QByteArray("9999");
        // The text is held to four characters because readers take exactly four after the prefix.
        // 12345 therefore comes out as "2345", the same text as record 2345 has, and AppendRecord
        // has to refuse a full folder before such a number is reached.
        QTest::newRow("five digits keep the last four") << 12345 << QByteArray("2345");
    }
    void recordNumber()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, text);
        QCOMPARE(Q(RecordNumber(number)), text);
        // The opening marker is "<", four letters, the number and ">"; the closing one has a "/"
        // more, so its digits start at index 6 instead of 5.
        QCOMPARE(Q(OpeningMarker(SentFolder, number)), "<OUMB" + text + ">");
        QCOMPARE(Q(ClosingMarker(TrashFolder, number)), "</TRMB" + text + ">");
    }

    void headBlock_data()
    {
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<int>("smtpTimeout");

        // An empty text still takes one line in the block, and it reads back as an empty string
        // rather than as a line break.
        QTest::newRow("empty texts") << Head({""}, {""}) << true << QByteArray() << QByteArray() << 120;
        // Line breaks go between the lines and not after the last one, so the final empty line is
        // what gives the signature its trailing CR LF.
        QTest::newRow("signature ending with a line break")
            << Head({"Amiti\xe9s,", "Le bureau", ""}, {"Bien re\xe7u"}) << true
            << QByteArray("Amiti\xe9s,\r\nLe bureau\r\n") << QByteArray("Bien re\xe7u") << 120;
        // The opening marker is accepted in lower case, but the text runs on to the exact
        // "</HEAD>": the "</HeAd>" line at index 18 ends up inside the acknowledgment. The extra
        // closing line is added so that the block still has an end.
        QTest::newRow("lower-case markers are found") <<
            [] {
                TLines l = Head({"S"}, {"A"});
                l.front() = "<head>";
                l.back() = "</HeAd>";
                l.push_back("</HEAD>");
                return l;
            }() << true << QByteArray("S") << QByteArray("A\r\n</HeAd>")
                                                      << 120;
        {
            TLines signature;
            for (int i = 0; i < 20; ++i)
                signature.push_back("s" + std::to_string(i));
            TLines ack;
            for (int i = 0; i < 20; ++i)
                ack.push_back("a" + std::to_string(i));
            // Lines 15 to 45: 20 signature lines, "</SIGN>" and 10 acknowledgment lines.
            QByteArray expectedAck = "a0";
            // Signature lines use indexes 15 to 34 and "</SIGN>" is at 35, which leaves 36 to 45
            // for a0 to a9. The lines a10 to a19 are dropped, yet the block still counts as read
            // whole.
            for (int i = 1; i < 10; ++i)
                expectedAck += "\r\na" + QByteArray::number(i);
            QByteArray expectedSig = "s0";
            for (int i = 1; i < 20; ++i)
                expectedSig += "\r\ns" + QByteArray::number(i);
            QTest::newRow("texts beyond line 45 are not read")
                << Head(signature, ack) << true << expectedSig << expectedAck << 120;
        }
        // The value ends with the letter O, so it does not convert. Reading stops at index 14: the
        // function returns false, the timeout keeps its earlier 7, and the two texts that come
        // after it keep their old values.
        QTest::newRow("timeout line not decimal") <<
            [] {
                TLines l = Head({"S"}, {"A"});
                l[14] = "12O";
                return l;
            }() << false << QByteArray("old sig") << QByteArray("old ack")
                                                  << 7;
    }
    void headBlock()
    {
        QFETCH(TLines, lines);
        QFETCH(bool, whole);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, ack);
        QFETCH(int, smtpTimeout);
        // Values set beforehand show which fields a partial read leaves alone; with a fresh
        // account, an untouched field could pass for one that was read.
        TAccount a;
        a.Signature = "old sig";
        a.AckText = "old ack";
        a.SmtpTimeout = 7;
        // The result says whether the whole block was read, not whether the account changed. In
        // the failing row the name and both ports are still taken over, since their lines come
        // before the timeout, so a caller that gets false may hold a mix of old and new fields.
        QCOMPARE(ReadHeadBlock(lines, a), whole);
        QCOMPARE(Q(a.MailboxName), QByteArray("Maison"));
        QCOMPARE(Q(a.SmtpServer), QByteArray("smtp.x.fr"));
        QCOMPARE(a.PopPort, 110);
        QCOMPARE(a.SmtpPort, 25);
        QCOMPARE(a.SmtpTimeout, smtpTimeout);
        QCOMPARE(Q(a.Signature), signature);
        QCOMPARE(Q(a.AckText), ack);
    }

    void headBlockTooShortIsNotRead()
    {
        TLines lines = Head({""}, {""}); // "</HEAD>" 18 lines after "<HEAD>"
        // Removing the signature, "</SIGN>" and acknowledgment lines moves "</HEAD>" from index 18
        // to 15. A block this short is refused before the first field is stored, unlike one with a
        // bad timeout, which is read up to that line.
        lines.erase(lines.begin() + 15, lines.begin() + 18); // now 15 lines after
        lines.push_back("<INMB0000>");
        TAccount a;
        a.MailboxName = "before";
        a.PopPort = 1;
        QVERIFY(!ReadHeadBlock(lines, a));
        QCOMPARE(Q(a.MailboxName), QByteArray("before"));
        QCOMPARE(a.PopPort, 1);
        // Without a HEAD block the result is also false and the account stays as it was.
        QVERIFY(!ReadHeadBlock({"<INMB0000>", "</INMB0000>"}, a));
        QCOMPARE(Q(a.MailboxName), QByteArray("before"));
    }

    void headBlockWrittenAndReadBack()
    {
        TAccount a;
        a.MailboxName = "Maison";
        a.PopUser = "moi";
        a.PopPassword = "s\xe9same";
        a.KeepPassword = "Y";
        a.LeaveOnServer = "N";
        a.PopPort = 995;
        a.SmtpTimeout = -3;
        a.Signature = "Ligne 1\r\nLigne 2";
        a.AckText = "";
        // The old block is neither first nor in upper case, and it is too short to be read.
        // WriteHeadBlock must still recognise it and replace it, while the blank line before it
        // and the record after it stay.
        TLines lines = Cat({{"", "<head>", "old", "</HEAD>"}, Record("INMB", "0000", {"Subject: x"})});
        // Starts as true to show that WriteHeadBlock clears the flag itself when the password can
        // be stored.
        bool refused = true;
        WriteHeadBlock(lines, a, refused);
        QVERIFY(!refused);
        QCOMPARE(Q(lines.front()), QByteArray("<HEAD>"));
        QCOMPARE(Q(lines[5]), Q(ScramblePassword(a.PopPassword)));
        QCOMPARE(Q(lines[14]), QByteArray("-3"));
        // Signature and "</SIGN>" share one entry, so the block in memory has 18 entries: fifteen
        // single lines, this one, the acknowledgment and "</HEAD>". That is why the kept lines
        // start at index 18 here, although the file has more lines than that.
        QCOMPARE(Q(lines[15]), QByteArray("Ligne 1\r\nLigne 2\r\n</SIGN>"));
        // The old block is gone, the blank line and the record remain.
        QCOMPARE(Q(lines[18]), QByteArray(""));
        QCOMPARE(Q(lines[19]), QByteArray("<INMB0000>"));

        // ReadHeadBlock expects one entry for each line of the file, so the written entries are
        // split first. Without this "</SIGN>" would stay hidden inside the signature's entry.
        const TLines file = AsReadBack(lines);
        TAccount b;
        QVERIFY(ReadHeadBlock(file, b));
        QCOMPARE(Q(b.PopPassword), Q(a.PopPassword));
        QCOMPARE(Q(b.Signature), Q(a.Signature));
        QCOMPARE(Q(b.AckText), QByteArray());
        QCOMPARE(b.PopPort, 995);
        QCOMPARE(b.SmtpTimeout, -3);

        // Not kept: an empty password line.
        a.KeepPassword = "y";
        WriteHeadBlock(lines, a, refused);
        QVERIFY(!refused);
        QCOMPARE(Q(lines[5]), QByteArray());
        QCOMPARE(std::count(lines.begin(), lines.end(), std::string("<HEAD>")), 1);
    }

    // Only a HEAD block is replaced: the "<head>" of an HTML message stored in a
    // mailbox that has no block yet, or a block that lost its "</HEAD>", never takes
    // stored messages with it.
    void headBlockWriteKeepsStoredMessages_data()
    {
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<TLines>("kept"); // what must follow the new block
        // A stored message can hold both "<head>" and "</head>" as lines of its own, which look
        // like the HEAD block when letter case is ignored. Taking them for it would cut the record
        // open.
        const TLines html = Record("INMB", "0000",
                                   {"Content-Type: text/html", "", "<html>", "<head>", "<title>x</title>", "</head>",
                                    "<body>corps</body>", "</html>"});
        const TLines after = Record("OUMB", "0000", {"To: x"});
        QTest::newRow("html head in a mailbox without block") << Cat({html, after}) << Cat({html, after});
        // Here even the letter case matches the real block, so only the place inside an open
        // record tells the two apart.
        QTest::newRow("upper-case html head closed in the message")
            << Cat({{"<INMB0000>", "XStatus:N", "<HEAD>", "</HEAD>", "</INMB0000>"}, after})
            << Cat({{"<INMB0000>", "XStatus:N", "<HEAD>", "</HEAD>", "</INMB0000>"}, after});
        // The opening line is there, but the next "</head>" belongs to the message. Deleting up to
        // it would take the start of the record along, so the incomplete block is kept as ordinary
        // lines below the new one.
        QTest::newRow("block without its closing line")
            << Cat({{"<HEAD>", "Maison", "Bureau"}, html}) << Cat({{"<HEAD>", "Maison", "Bureau"}, html});
        QTest::newRow("sound block is replaced") << Cat({Head({"s"}, {"a"}), html}) << html;
    }
    void headBlockWriteKeepsStoredMessages()
    {
        QFETCH(TLines, lines);
        QFETCH(TLines, kept);
        TAccount a;
        a.MailboxName = "Neuf";
        bool refused = false;
        WriteHeadBlock(lines, a, refused);
        // The new block goes on top with 18 entries, and everything from index 18 on must equal
        // the kept lines, in order.
        QCOMPARE(lines.size(), 18 + kept.size());
        QCOMPARE(TLines(lines.begin() + 18, lines.end()), kept);
        TAccount b;
        // The new block is first, so it is the one read, even where an incomplete "<HEAD>" remains
        // below it.
        QVERIFY(ReadHeadBlock(AsReadBack(lines), b));
        QCOMPARE(Q(b.MailboxName), QByteArray("Neuf"));
    }

    void emptyTextsGiveNineteenLines()
    {
        TAccount a;
        TLines lines;
        bool refused = false;
        WriteHeadBlock(lines, a, refused);
        const TLines file = AsReadBack(lines);
        // Eighteen entries become nineteen lines because the empty signature's entry is
        // "\r\n</SIGN>" and splits in two. This puts "</HEAD>" at index 18, the same place as in
        // the block Head builds from two empty texts.
        QCOMPARE(file.size(), std::size_t(19));
        QCOMPARE(Q(file[15]), QByteArray());
        QCOMPARE(Q(file[16]), QByteArray("</SIGN>"));
        QCOMPARE(Q(file[17]), QByteArray());
        QCOMPARE(Q(file[18]), QByteArray("</HEAD>"));
        TAccount b;
        b.Signature = "x";
        b.AckText = "y";
        QVERIFY(ReadHeadBlock(file, b));
        QVERIFY(b.Signature.empty());
        QVERIFY(b.AckText.empty());
    }

    void printablePasswordsNeverBreakTheLine()
    {
        // The scrambled byte depends on the position as well as the character, so each printable
        // character is tried at each of the first 128 positions. Zero, CR and LF are ruled out
        // because the password is stored as one text line and has to come back from it whole.
        for (std::size_t position = 1; position <= 128; ++position)
            for (int c = 0x20; c <= 0x7E; ++c) {
                std::string plain(position, 'a');
                plain[position - 1] = static_cast<char>(c);
                const std::string stored = ScramblePassword(plain);
                const unsigned char s = static_cast<unsigned char>(stored[position - 1]);
                QVERIFY2(s != 0 && s != '\r' && s != '\n', qPrintable(QString("char %1 at %2").arg(c).arg(position)));
                QCOMPARE(Q(UnscramblePassword(stored)), Q(plain));
            }
    }

    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("accents") << QByteArray("caf\xe9-\xe0-\xff");
        // Goes past the range of one byte, so the position added to each character has to wrap
        // around the same way in both directions.
        QTest::newRow("longer than 255") << QByteArray(300, 'z');
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QTest::newRow("every byte") << all;
    }
    void scrambleRoundTrip()
    {
        QFETCH(QByteArray, plain);
        const std::string p(plain.constData(), static_cast<std::size_t>(plain.size()));
        const std::string stored = ScramblePassword(p);
        QCOMPARE(stored.size(), p.size());
        QCOMPARE(Q(UnscramblePassword(stored)), plain);
        if (!p.empty())
            QCOMPARE(static_cast<unsigned char>(stored[0]),
                     static_cast<unsigned char>((static_cast<unsigned char>(p[0]) ^ PasswordMask) + 1));
    }

    void passwordThatWouldBreakTheLineIsNotKept()
    {
        // At position 14 the byte whose scrambled form is CR.
        std::string plain = "abcdefghijklm";
        // Works the scrambling backwards. Thirteen letters come before, so this byte is at
        // position 14: (13 - 14) & 0xFF is 255, the mask cancels out, and 255 + 14 = 269 wraps to
        // 13, which is CR.
        plain += static_cast<char>(((13 - 14) & 0xFF) ^ PasswordMask);
        QVERIFY(!PasswordFitsOnLine(plain));
        QVERIFY(ScramblePassword(plain).find('\r') != std::string::npos);

        TAccount a;
        a.MailboxName = "Compte";
        a.PopPassword = plain;
        a.KeepPassword = "Y";
        a.Signature = "sig";
        a.AckText = "ack";
        TLines lines = Record("INMB", "0000", {"x"});
        bool refused = false;
        WriteHeadBlock(lines, a, refused);
        QVERIFY(refused);
        TAccount b;
        // Only the password is given up. The block is written with an empty password line and "N"
        // in place of "Y", so the texts after it stay at their lines and read back intact. The
        // refused flag is how the caller learns that the password was not kept.
        QVERIFY(ReadHeadBlock(AsReadBack(lines), b));
        QCOMPARE(Q(b.PopPassword), QByteArray());
        QCOMPARE(Q(b.KeepPassword), QByteArray("N"));
        QCOMPARE(Q(b.Signature), QByteArray("sig"));
        QCOMPARE(Q(b.AckText), QByteArray("ack"));
        QCOMPARE(b.SmtpTimeout, 120);
    }

    void countRecords_data()
    {
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<int>("inbox");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("trash");
        QTest::newRow("one of each") << Cat({Record("INMB", "0000", {"a"}), Record("OUMB", "0000", {"b"}, "E"),
                                             Record("TRMB", "0000", {"c"}, "IN")})
                                     << 1 << 1 << 1;
        // Neither the digits nor the ">" are looked at: "<TRMB9999>" and the bare "<TRMB" count
        // alike, which makes 2 for the trash.
        QTest::newRow("the prefix is enough") << TLines{"<INMB", "<OUMBxyz", "<TRMB9999>", "<TRMB"} << 1 << 1 << 2;
        QTest::newRow("closing markers and short lines")
            << TLines{"</INMB0000>", "<INM", "<", "", "INMB0000"} << 0 << 0 << 0;
        // Counting respects letter case, while RemoveRecord and RepairFolders also find lower-case
        // markers. A folder can therefore hold a record that its count leaves out.
        QTest::newRow("letter case counts") << TLines{"<inmb0000>", "<Oumb0000>", "<TRmb0000>"} << 0 << 0 << 0;
        QTest::newRow("anything before the marker")
            << TLines{" <INMB0000>", "X<OUMB0000>", "XINMB0000", " TRMB0000"} << 0 << 0 << 0;
    }

    void countRecords()
    {
        QFETCH(TLines, lines);
        QFETCH(int, inbox);
        QFETCH(int, sent);
        QFETCH(int, trash);
        const TFolderCounts counts = CountRecords(lines);
        QCOMPARE(counts.Inbox, inbox);
        QCOMPARE(counts.Sent, sent);
        QCOMPARE(counts.Trash, trash);
    }

    void appendRecords()
    {
        TLines lines = Head({""}, {""});
        int count = 0;
        // AppendRecord numbers the record with the current count and then raises it, so the count
        // doubles as the next free number: five calls from 0 give the numbers 0 to 4 and a count
        // of 5.
        for (int i = 0; i < 5; ++i)
            QVERIFY(AppendRecord(lines, InboxFolder, count, "N", {"Subject: " + std::to_string(i)}));
        QCOMPARE(count, 5);
        QCOMPARE(Numbers(lines, InboxFolder), (std::vector<int>{0, 1, 2, 3, 4}));
        const TLines tail(lines.end() - 4, lines.end());
        QCOMPARE(tail, (TLines{"<INMB0004>", "XStatus:N", "Subject: 4", "</INMB0004>"}));

        // An older record that already carries the next number is replaced, not doubled.
        TLines stale = Cat({Record("OUMB", "0000", {"old"}, "A"), Record("INMB", "0000", {"in"})});
        int sent = 0;
        QVERIFY(AppendRecord(stale, SentFolder, sent, "E", {"new"}));
        QCOMPARE(stale, Cat({Record("INMB", "0000", {"in"}), Record("OUMB", "0000", {"new"}, "E")}));
    }

    void fullFolderRefusesTheRecord()
    {
        TLines lines = Record("TRMB", "0000", {"first"}, "IN");
        int count = MaxRecordsPerFolder;
        const TLines before = lines;
        // The count passed in decides, not the number of records in the lines: there is just one
        // record here, but the folder is taken as full. A refusal leaves both the lines and the
        // count as they were.
        QVERIFY(!AppendRecord(lines, TrashFolder, count, "IN", {"more"}));
        QCOMPARE(count, MaxRecordsPerFolder);
        QCOMPARE(lines, before);
        // One below the limit is still accepted and gets the number 9999, the last that fits in
        // four digits.
        count = MaxRecordsPerFolder - 1;
        QVERIFY(AppendRecord(lines, TrashFolder, count, "IN", {"last"}));
        QCOMPARE(Q(lines[lines.size() - 4]), QByteArray("<TRMB9999>"));
    }

    void renumber_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("removed");
        QTest::newRow("middle of five") << 5 << 2;
        QTest::newRow("first of three") << 3 << 0;
        QTest::newRow("last of three") << 3 << 2;
        QTest::newRow("only record") << 1 << 0;
    }
    void renumber()
    {
        QFETCH(int, records);
        QFETCH(int, removed);
        TLines lines;
        int count = 0;
        int other = 0;
        for (int i = 0; i < records; ++i) {
            AppendRecord(lines, SentFolder, count, "E", {"n" + std::to_string(i)});
            // Inbox records are interleaved with the sent ones, so a removal or renumbering that
            // reached beyond its own folder would show.
            AppendRecord(lines, InboxFolder, other, "N", {"i" + std::to_string(i)});
        }
        // RemoveRecord leaves a gap in the numbers and has no access to the count. RenumberFolder
        // then closes the gap and lowers the count, so the two calls belong together, in this
        // order. With five records and number 2 removed, 3 and 4 become 2 and 3 and the count
        // falls to 4.
        RemoveRecord(lines, SentFolder, removed);
        RenumberFolder(lines, SentFolder, count, removed);
        QCOMPARE(count, records - 1);
        std::vector<int> expected;
        for (int i = 0; i < records - 1; ++i)
            expected.push_back(i);
        QCOMPARE(Numbers(lines, SentFolder), expected);
        QCOMPARE(FolderBalances(lines).Sent, 0);
        // Every closing marker matches the opening marker before it.
        std::string open;
        for (const auto& l : lines) {
            if (StartsWith(l, "<OUMB"))
                open = l.substr(5, 4);
            // The number must change in both markers of a record; rewriting just the opening one
            // would leave the pair with different numbers.
            if (StartsWith(l, "</OUMB"))
                QCOMPARE(Q(l.substr(6, 4)), Q(open));
        }
        QCOMPARE(Numbers(lines, InboxFolder).size(), std::size_t(records));
        // The next record takes the freed number.
        AppendRecord(lines, SentFolder, count, "E", {"next"});
        // After the renumbering the count is again the first free number, so no gap and no double
        // can arise from appending.
        QCOMPARE(Numbers(lines, SentFolder).back(), records - 1);
    }

    void renumberStopsAtANumberThatIsNotDecimal()
    {
        TLines lines =
            Cat({Record("INMB", "0002", {"a"}), Record("INMB", "00x3", {"b"}), Record("INMB", "0004", {"c"})});
        int count = 4;
        // Numbers are rewritten while going through the lines, so a failure part way leaves the
        // folder half renumbered and the count not yet lowered. Each record has four lines, which
        // puts the opening markers at 0, 4 and 8: 0002 has become 0001, 00x3 throws, and 0004
        // keeps its number.
        QVERIFY_THROWS_EXCEPTION(TConvertError, RenumberFolder(lines, InboxFolder, count, 0));
        QCOMPARE(Q(lines[0]), QByteArray("<INMB0001>")); // renumbered before the failure
        QCOMPARE(Q(lines[8]), QByteArray("<INMB0004>")); // not reached
        QCOMPARE(count, 4);
    }

    void squeeze_data()
    {
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<TLines>("expected");
        // Not every blank line at the top has to go: two of the four lines are removed here and
        // the tab line stays. Likewise two empty lines leave one, while five lines lose both of
        // their leading blanks.
        QTest::newRow("three blank of four") << TLines{"", " ", "\t", "x"} << TLines{"\t", "x"};
        // Blank lines further down are left alone, since removal stops at a first line that holds
        // text.
        QTest::newRow("text first") << TLines{"<HEAD>", "", ""} << TLines{"<HEAD>", "", ""};
        QTest::newRow("blank lines before the HEAD")
            << TLines{"", "", "<HEAD>", "a", "b"} << TLines{"<HEAD>", "a", "b"};
        QTest::newRow("two blank lines") << TLines{"", ""} << TLines{""};
        QTest::newRow("empty") << TLines{} << TLines{};
        QTest::newRow("8-bit text is not blank") << TLines{"\xa0", "a", "b"} << TLines{"\xa0", "a", "b"};
    }
    void squeeze()
    {
        QFETCH(TLines, lines);
        QFETCH(TLines, expected);
        SqueezeTop(lines);
        QCOMPARE(lines, expected);
    }

    void pending()
    {
        const TLines lines = Cat({Record("OUMB", "0000", {"x"}, "A"),
                                  Record("OUMB", "0001", {"x"}, "E"),
                                  {"<OUMB0002>", "xstatus:a", "</OUMB0002>"},
                                  Record("INMB", "0000", {"XSTATUS:A"})});
        // Counts status lines whatever their letter case and whatever the folder: the first sent
        // record, the "xstatus:a" line and the inbox text "XSTATUS:A" make 3. A line in a message
        // body that reads like a pending status is thus counted too.
        QCOMPARE(CountPending(lines), 3);
        QCOMPARE(CountPending({"XStatus:"}), 0);
    }

    // --- Verification -------------------------------------------------------------

    void balances()
    {
        const TLines lines = Cat({Head({""}, {""}),
                                  Record("INMB", "0000", {}),
                                  {"</INMB0001>", "<inmb0003>", "<OUMB0000>"},
                                  Record("TRMB", "0000", {})});
        const TFolderBalances b = FolderBalances(lines);
        // The balance is opening markers minus closing markers. The inbox has one complete record
        // and a stray closing marker, which gives 1 - 2 = -1; "<inmb0003>" adds nothing because
        // letter case counts. Numbers are not compared, so a balance of 0 does not prove that the
        // markers pair up.
        QCOMPARE(b.Inbox, -1);
        QCOMPARE(b.Sent, 1);
        QCOMPARE(b.Trash, 0);
        QVERIFY(!b.Sound());
    }

    void repair_data()
    {
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<int>("inboxCount");
        QTest::addColumn<TLines>("inbox"); // the inbox's records after the repair, in order
        const TLines r0 = Record("INMB", "0000", {"a"});
        const TLines r1 = Record("INMB", "0001", {"b"});
        const TLines r2 = Record("INMB", "0002", {"c"});
        QTest::newRow("stray closing marker") << Cat({r0, {"", "</INMB0007>"}, r1}) << 2 << Cat({r0, r1});
        // Its orphaned lines stay outside every record, where nothing reads them.
        QTest::newRow("record 1 lost its opening marker")
            << Cat({r0, {"XStatus:N", "b", "</INMB0001>"}, r2}) << 2 << Cat({{"XStatus:N", "b"}, r0});
        // Numbers 2 and 3 exist, but gathering stops at the first missing number.
        QTest::newRow("records after a missing number are dropped")
            << Cat({r0, {"</INMB0001>"}, r2, Record("INMB", "0003", {"d"})}) << 3 << r0;
        QTest::newRow("record without closing marker runs to the end")
            << Cat({r0, {"<INMB0001>", "XStatus:N", "b"}}) << 2
            << Cat({r0, {"<INMB0001>", "XStatus:N", "b", "</INMB0001>"}});
        // The count sees just r1 and limits the gathering to one number. Number 0 is found in
        // spite of its lower case and rewritten in proper form; r1 then lies beyond the limit and
        // is dropped.
        QTest::newRow("lower-case marker is gathered in proper form")
            << Cat({{"<inmb0000>", "XStatus:N", "a", "</INMB0000>"}, r1}) << 1 << r0;
        // The sent record stays in place while the inbox records are taken out and added again at
        // the end, so it now comes first. Record 0 gets the closing marker it lacked.
        QTest::newRow("open record ends where another folder's record begins")
            << Cat({{"<INMB0000>", "XStatus:N", "a"}, Record("OUMB", "0001", {"x"}), r1}) << 2
            << Cat({Record("OUMB", "0001", {"x"}), r0, r1});
        QTest::newRow("lower-case record beyond the count is dropped")
            << Cat({r0, {"<inmb0001>", "XStatus:N", "b", "</INMB0001>"}}) << 1 << r0;
        // Only the HEAD block's own line ends an open record, not an HTML message's head.
        const TLines html =
            Record("INMB", "0000", {"<html>", "<HEAD>", "<title>t</title>", "</HEAD>", "<body>x</body>"});
        // The stray closing marker is there to unbalance the folder, since RepairFolders acts on
        // the folders whose balance is off.
        QTest::newRow("HTML head inside a record") << Cat({html, {"</INMB0007>"}}) << 1 << html;
    }
    void repair()
    {
        QFETCH(TLines, lines);
        QFETCH(int, inboxCount);
        QFETCH(TLines, inbox);
        const TLines head = Head({"sig"}, {"ack"});
        const TLines sent = Record("OUMB", "0000", {"To: x", "", "body"}, "A");
        TLines all = Cat({head, sent, lines});
        TFolderCounts counts = CountRecords(all);
        QCOMPARE(counts.Inbox, inboxCount);
        const TFolderBalances b = FolderBalances(all);
        QVERIFY(b.Inbox != 0);
        // The counts go in as the limit for gathering and come back corrected: the inbox count
        // must match the records that were really rebuilt. The sent folder is balanced, so its
        // records and its count must not change.
        QVERIFY(RepairFolders(all, b, counts));
        QVERIFY(FolderBalances(all).Sound());
        QCOMPARE(counts.Inbox, static_cast<int>(Numbers(all, InboxFolder).size()));
        QCOMPARE(counts.Sent, CountRecords(Cat({sent, lines})).Sent);
        // HEAD block and the sent record stay in place; the inbox is what was gathered.
        QCOMPARE(TLines(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head.size() + sent.size())),
                 Cat({head, sent}));
        TLines rest(all.begin() + static_cast<std::ptrdiff_t>(head.size() + sent.size()), all.end());
        // An empty line that stood between two records stays in the file after the repair. The
        // expected lists leave such lines out, so they are removed before comparing.
        rest.erase(std::remove(rest.begin(), rest.end(), std::string()), rest.end());
        QCOMPARE(rest, inbox);
    }

    void duplicates()
    {
        const TLines first = Record("INMB", "0003", {"older"});
        const TLines second = Record("INMB", "0003", {"newer"});
        TLines lines = Cat({Record("INMB", "0000", {}), Record("INMB", "0001", {}), Record("INMB", "0002", {}), first,
                            Record("OUMB", "0003", {}), second});
        int count = 5;
        // Of two records with the same number the earlier one goes and the later stays. The return
        // value is the number of records removed, and the count drops by as much, from 5 to 4; the
        // sent record that is also numbered 3 does not take part.
        QCOMPARE(RemoveDuplicates(lines, InboxFolder, count), 1);
        QCOMPARE(count, 4);
        QCOMPARE(Numbers(lines, InboxFolder), (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(std::find(lines.begin(), lines.end(), "older") == lines.end());
        QVERIFY(std::find(lines.begin(), lines.end(), "newer") != lines.end());
        QCOMPARE(Numbers(lines, SentFolder), (std::vector<int>{3}));
        QCOMPARE(RemoveDuplicates(lines, InboxFolder, count), 0);
    }

    void duplicateHtmlRecordGoesWhole()
    {
        const TLines head = Head({"sig"}, {"ack"});
        const TLines older = Record("INMB", "0000", {"<html>", "<head>", "</head>", "<body>ancien</body>"});
        const TLines newer = Record("INMB", "0000", {"<html>", "<head>", "</head>", "<body>nouveau</body>"});
        TLines lines = Cat({head, older, newer});
        int count = 1;
        // The head lines inside the older message must not end it early, or the rest of its body
        // and its closing marker would stay behind as loose lines.
        QCOMPARE(RemoveDuplicates(lines, InboxFolder, count), 1);
        QCOMPARE(lines, Cat({head, newer}));
        QVERIFY(FolderBalances(lines).Sound());
    }

    void tripledNumberLosesOneRecordPerPass()
    {
        TLines lines = Cat({Record("TRMB", "0000", {"1"}), Record("TRMB", "0000", {"2"}), Record("TRMB", "0000", {"3"}),
                            Record("TRMB", "0001", {"x"}), Record("TRMB", "0001", {"y"})});
        int count = 5;
        // Each repeated number gives up its first record: "1" for 0000 and "x" for 0001, so 5 - 2
        // = 3 remain. Number 0000 is still there twice, and a caller that wants unique numbers has
        // to repeat the call until it returns 0.
        QCOMPARE(RemoveDuplicates(lines, TrashFolder, count), 2);
        QCOMPARE(count, 3);
        QCOMPARE(lines,
                 Cat({Record("TRMB", "0000", {"2"}), Record("TRMB", "0000", {"3"}), Record("TRMB", "0001", {"y"})}));
    }

    void duplicateWithoutClosingMarkerTakesOnlyItsOwnLines()
    {
        // The earlier record 0 lost its closing marker: it ends where the next record
        // begins, so removing it leaves everything after it.
        TLines lines = Cat({{"<INMB0001>", "a", "</INMB0001>", "<INMB0000>", "b"},
                            Record("OUMB", "0000", {"envoi"}),
                            {"<INMB0001>", "c", "</INMB0001>", "<INMB0000>", "d", "</INMB0000>"}});
        int count = 4;
        // The first record 1 and the open record 0 are the earlier copies. If the open one ran to
        // the next inbox closing marker instead, the sent record and the later record 1 would go
        // with it.
        QCOMPARE(RemoveDuplicates(lines, InboxFolder, count), 2);
        QCOMPARE(lines, Cat({Record("OUMB", "0000", {"envoi"}),
                             {"<INMB0001>", "c", "</INMB0001>", "<INMB0000>", "d", "</INMB0000>"}}));
        QCOMPARE(count, 2);
        QVERIFY(FolderBalances(lines).Sound());
    }

    void recordEnd_data()
    {
        // The expected value is the index just past the record's last line. A closing marker of
        // the record's own folder belongs to the record, so index 2 gives 3; a marker that ends it
        // from outside does not, so index 2 gives 2.
        QTest::addColumn<TLines>("lines");
        QTest::addColumn<int>("end");
        QTest::newRow("its closing marker") << TLines{"<INMB0002>", "a", "</INMB0002>", "x"} << 3;
        // The number in a closing marker is not compared. Any closing marker of the same folder
        // ends the record, so one with a wrong number does not make the record swallow those after
        // it.
        QTest::newRow("closing marker of another number") << TLines{"<INMB0002>", "a", "</INMB0005>", "x"} << 3;
        QTest::newRow("lower-case closing marker") << TLines{"<INMB0002>", "</inmb0002>", "x"} << 2;
        QTest::newRow("next record of the folder") << TLines{"<INMB0002>", "a", "<INMB0003>", "</INMB0003>"} << 2;
        QTest::newRow("record of another folder") << TLines{"<INMB0002>", "a", "<TRMB0000>", "</TRMB0000>"} << 2;
        QTest::newRow("stray closing of another folder")
            << TLines{"<INMB0002>", "a", "</OUMB0001>", "</INMB0002>"} << 2;
        QTest::newRow("head line of an HTML message") << TLines{"<INMB0002>", "a", "<head>", "</INMB0002>"} << 4;
        QTest::newRow("HTML head after the HEAD block")
            << TLines{"<HEAD>", "</HEAD>", "<INMB0002>", "<html>", "<head>", "</head>", "</INMB0002>", "x"} << 7;
        // Without any marker to stop at, the end is the number of lines, so the result can be one
        // past the last valid index.
        QTest::newRow("end of the lines") << TLines{"<INMB0002>", "a", "b"} << 3;
        QTest::newRow("other text starting with <") << TLines{"<INMB0002>", "<b>gras</b>", "</INMB0002>"} << 3;
    }
    void recordEnd()
    {
        QFETCH(TLines, lines);
        QFETCH(int, end);
        const auto start =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return StartsWith(l, "<INMB"); });
        QCOMPARE(RecordEnd(lines, std::size_t(start - lines.begin()), InboxFolder), std::size_t(end));
    }

    void duplicatesStopAtANumberThatIsNotDecimal()
    {
        TLines lines = Cat({Record("INMB", "0000", {}), Record("INMB", "0000", {}), Record("INMB", "A001", {})});
        const TLines before = lines;
        int count = 3;
        // The pair numbered 0000 comes before the bad number, yet it is not removed: the error
        // leaves lines and count untouched. RenumberFolder differs here, as it keeps the changes
        // made before it fails.
        QVERIFY_THROWS_EXCEPTION(TConvertError, RemoveDuplicates(lines, InboxFolder, count));
        QCOMPARE(lines, before);
        QCOMPARE(count, 3);
    }

    // Random damaged mailboxes through every step of a load, answered Yes and No, then
    // the list of each folder, a renumbering and a new record: no step may fail other
    // than with the conversion error, and a repair leaves the folder it rebuilt sound.
    void randomDamagedMailboxes()
    {
        // The fixed seed gives the same mailboxes on each run, so a failure can be repeated.
        // Changing the order of the random calls, or adding one, changes all the mailboxes that
        // follow.
        QRandomGenerator random(1962);
        static const char* const pieces[] = {"<INMB", "</INMB", "<OUMB", "</OUMB",
                                             "<TRMB", "</TRMB", "<inmb", "</Oumb"};
        static const char* const numbers[] = {"0000", "0001", "0002", "0003", "0001", "00x1", "", "12", "-001", "9999"};
        static const char* const plain[] = {
            "",          " ",      "XStatus:N", "xstatus:a", "From: A <a@x>", "Subject: s", "Date: 1 Jan 2001",
            "To: <b@y>", "<HEAD>", "</HEAD>",   "</SIGN>",   "corps",         "\t"};
        for (int round = 0; round < 400; ++round) {
            TLines lines;
            if (round % 2)
                lines = Head({"sig"}, {"ack"});
            const int size = static_cast<int>(random.bounded(60));
            for (int i = 0; i < size; ++i) {
                // About a third of the lines are markers, a fifth of them without ">", with
                // numbers that may be empty, too short or not decimal. The rest are plain lines,
                // among them HEAD markers that turn up out of place.
                if (random.bounded(3) == 0)
                    lines.push_back(std::string(pieces[random.bounded(8)]) + numbers[random.bounded(10)] +
                                    (random.bounded(5) ? ">" : ""));
                else
                    lines.push_back(plain[random.bounded(static_cast<int>(sizeof plain / sizeof *plain))]);
            }
            for (bool yes : {true, false}) {
                // Both answers start from a copy of the same damage, so what the repair does in
                // the first turn cannot affect the second.
                TLines work = lines;
                TMailboxSurvey survey = SurveyMailbox(work);
                QCOMPARE(survey.Counts.Inbox, CountRecords(work).Inbox);
                TFolderCounts counts = survey.Counts;
                if (yes && !survey.Balances.Sound()) {
                    RepairFolders(work, survey.Balances, counts);
                    QCOMPARE(counts.Sent, CountRecords(work).Sent);
                    QVERIFY(FolderBalances(work).Sound());
                    // The repair has moved and dropped lines, so the earlier survey no longer
                    // describes them. A new one is needed before it is handed to RemoveDuplicates,
                    // and again after each folder that lost a record.
                    survey = SurveyMailbox(work);
                }
                // A number that does not convert ends the search for duplicates in the remaining
                // folders too. The flag then skips the renumbering below, while the other steps
                // must still cope with the lines as they are.
                bool converted = true;
                try {
                    for (int f = InboxFolder; f <= TrashFolder; ++f)
                        if (RemoveDuplicates(work, f, counts[f], survey) > 0)
                            survey = SurveyMailbox(work);
                } catch (const TConvertError&) {
                    converted = false;
                }
                TAccount account;
                ReadHeadBlock(work, account);
                for (int f = InboxFolder; f <= TrashFolder; ++f) {
                    TListGrid grid;
                    FillList(work, f, grid);
                    // The grid has at least 32 rows even for an empty folder, and Rows holds one
                    // entry fewer than RowCount.
                    QVERIFY(grid.RowCount >= 32 && grid.Rows.size() == std::size_t(grid.RowCount - 1));
                }
                if (converted && counts.Inbox > 0) {
                    const int r = static_cast<int>(random.bounded(counts.Inbox));
                    // The number drawn lies below the count, but a damaged folder may have no such
                    // record, so the result is not checked. The renumbering has to cope with
                    // either case.
                    RemoveRecord(work, InboxFolder, r);
                    try {
                        RenumberFolder(work, InboxFolder, counts.Inbox, r);
                    } catch (const TConvertError&) {
                    }
                }
                AppendRecord(work, SentFolder, counts.Sent, "A", {"To: x"});
                // The record just added has the status "A", so at least one pending line must be
                // found, whatever the random lines held.
                QVERIFY(CountPending(work) >= 1);
                SqueezeTop(work);
            }
        }
    }

    void supBlocFindsLowerCaseMarker()
    {
        TLines lines = Cat({Record("INMB", "0002", {"x"}), {"<inmb0003>", "XStatus:N", "y", "</INMB0003>", "after"}});
        // CountRecords passes over "<inmb0003>", but RemoveRecord finds it and takes everything up
        // to and including its closing marker, leaving "after". A number that is not there gives
        // false.
        QCOMPARE(CountRecords(lines).Inbox, 1);
        QVERIFY(RemoveRecord(lines, InboxFolder, 3));
        QCOMPARE(lines, Cat({Record("INMB", "0002", {"x"}), {"after"}}));
        QVERIFY(!RemoveRecord(lines, InboxFolder, 5));
    }
};

// No application object is created, as nothing tested here needs an event loop or widgets. The
// .moc file has to be included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_APPLESS_MAIN(TestMailboxStore)
#include "test_mailbox_store.moc"
