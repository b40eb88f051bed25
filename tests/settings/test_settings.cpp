// The settings file's reading and writing rules.
#include "settings/SettingsFile.h"
#include "TestText.h"

#include <QtTest>

// Checks that settings are read by line position and that written lines read back unchanged. The
// table-driven part feeds raw bytes to ParseSettings and compares the file name, the five numbers
// and the three keyword texts as separate groups. In the data the keyword lines sit between the
// third and fourth number, so the numbers column is not one unbroken run of lines. The other part
// fills a TSettings by hand, turns it into lines with SettingsLines, joins them with CRLF and
// parses the result.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("numbers"); // AutoOpen, CleanHtml, SizeLimit, FilterThreshold, FiltersEnabled
        QTest::addColumn<QByteArrayList>("keywords");

        QTest::newRow("whole file") << QByteArray("C:/m.mbx\r\n1\r\n0\r\n300\r\nde\r\nsu\r\nco\r\n4\r\n1\r\n")
                                    << QByteArray("C:/m.mbx") << QList<int>{1, 0, 300, 4, 1}
                                    << QByteArrayList{"de", "su", "co"};
        // Data that stops early is no error: missing numbers become 0 and missing texts stay
        // empty.
        QTest::newRow("one line") << QByteArray("x.mbx\r\n") << QByteArray("x.mbx") << QList<int>{0, 0, 0, 0, 0}
                                  << QByteArrayList{"", "", ""};
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QList<int>{0, 0, 0, 0, 0}
                                    << QByteArrayList{"", "", ""};
        // "12ab" gives 12 and "-3 9" gives -3, the rest of each line being dropped. "abc" gives 0
        // but still uses up its line, so "k" lands in the first keyword text.
        QTest::newRow("digits then letters")
            << QByteArray("f\r\n12ab\r\n-3 9\r\nabc\r\nk\r\n\r\n\r\n+7\r\n1x\r\n") << QByteArray("f")
            << QList<int>{12, -3, 0, 7, 1} << QByteArrayList{"k", "", ""};
        // A number skips empty lines and takes the next one; the text lines shift.
        QTest::newRow("empty line before a number")
            << QByteArray("f\r\n\r\n1\r\n1\r\n5\r\nA\r\nB\r\nC\r\n2\r\n0\r\n") << QByteArray("f")
            << QList<int>{1, 1, 5, 2, 0} << QByteArrayList{"A", "B", "C"};
        QTest::newRow("blanks kept in texts, skipped before numbers")
            << QByteArray(" a b \n \t 1\n0\n0\n  x ; y \n\tz\n\n 2 \n0") << QByteArray(" a b ")
            << QList<int>{1, 0, 0, 2, 0} << QByteArrayList{"  x ; y ", "\tz", ""};
        QTest::newRow("CR line ends") << QByteArray("f\r1\r1\r9\ra\rb\rc\r3\r1\r") << QByteArray("f")
                                      << QList<int>{1, 1, 9, 3, 1} << QByteArrayList{"a", "b", "c"};
        // The explicit length 10 keeps the bytes after the NUL, and the split literal stops "\0"
        // and "1" from merging into one octal escape.
        QTest::newRow("NUL ends the data")
            << QByteArray("f\r\n1\r\n\0"
                          "1\r\n",
                          10)
            << QByteArray("f") << QList<int>{1, 0, 0, 0, 0} << QByteArrayList{"", "", ""};
        QTest::newRow("huge number is held at the limit")
            << QByteArray("f\r\n99999999999999\r\n") << QByteArray("f") << QList<int>{2147483647, 0, 0, 0, 0}
            << QByteArrayList{"", "", ""};
    }
    void parse()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, numbers);
        QFETCH(QByteArrayList, keywords);
        const TSettings s = ParseSettings(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        QCOMPARE(Q(s.MailboxFileName), file);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QList<int>{s.AutoOpen, s.CleanHtml, s.SizeLimit, s.FilterThreshold, s.FiltersEnabled}), numbers);
        QCOMPARE((QByteArrayList{Q(s.FromKeywords), Q(s.SubjectKeywords), Q(s.BodyKeywords)}), keywords);
    }

    void linesAndReadBack()
    {
        TSettings s;
        s.MailboxFileName = "ignored";
        s.AutoOpen = 2;
        s.CleanHtml = 1;
        s.SizeLimit = -40;
        s.FromKeywords = " a;b ";
        // A lone 0xE9 byte is not valid UTF-8, so it shows that texts pass through byte for byte.
        s.BodyKeywords = "caf\xe9";
        s.FilterThreshold = 0;
        s.FiltersEnabled = 1;
        const auto lines = SettingsLines(s, "/d/boite.mbx");
        // The path argument replaces MailboxFileName, and the empty subject text still takes a
        // line; without it the later values would shift.
        QCOMPARE(lines, (std::vector<std::string>{"/d/boite.mbx", "2", "1", "-40", " a;b ", "", "caf\xe9", "0", "1"}));
        std::string data;
        for (const auto& l : lines)
            data += l + "\r\n";
        const TSettings back = ParseSettings(data);
        QCOMPARE(back.MailboxFileName, std::string("/d/boite.mbx"));
        QCOMPARE(back.AutoOpen, 2);
        QCOMPARE(back.SizeLimit, -40);
        QCOMPARE(back.FromKeywords, s.FromKeywords);
        QCOMPARE(back.SubjectKeywords, std::string());
        QCOMPARE(back.BodyKeywords, s.BodyKeywords);
        QCOMPARE(back.FilterThreshold, 0);
        QCOMPARE(back.FiltersEnabled, 1);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "test_settings.moc"
