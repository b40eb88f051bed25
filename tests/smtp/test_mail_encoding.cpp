// Outgoing header values and text declared as what they are, read back by Python's
// email package.
#include "smtp/MailEncoding.h"

#include <QProcess>
#include <QtTest>

namespace {

// The size is passed explicitly, so a zero byte inside the string does not end the copy.
QByteArray Array(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string Bytes(const QByteArray& a) { return std::string(a.constData(), std::size_t(a.size())); }

// What Python's email package reads from a message, as UTF-8: the decoded Subject,
// From and To, then the text.
QString PythonReads(const QByteArray& Message)
{
    // The message goes in through standard input and the four decoded values come back on standard
    // output, joined by a line of two dashes. The test builds its expected text with the same
    // separator, so both must change together.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, email, email.policy\n"
             "m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)\n"
             "out = [str(m['Subject']), str(m['From']), str(m['To']), m.get_content().replace('\\r\\n', '\\n')]\n"
             "sys.stdout.buffer.write('\\n--\\n'.join(out).encode('utf-8'))\n")});
    python.write(Message);
    // The script reads its input to the end, so without this close it would wait for more until
    // the time limit.
    python.closeWriteChannel();
    // A failure comes back as text instead of stopping here, so the caller's comparison fails and
    // shows Python's own error output.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "python failed: " + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace

// Checks the encoders for header values, address lists and body lines in two ways: against exact
// expected lines, and by building a whole message that Python must decode to the original text. Qt
// Test runs each private slot as a test; a slot whose name ends in _data fills a table first, and
// its partner then runs once per row. Test input is single-byte text, Latin-1 or Windows-1252, and
// is kept in byte arrays so that no conversion touches it on the way to the encoders.
class TestMailEncoding : public QObject {
    Q_OBJECT

private slots:
    void asciiStaysAsItIs_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << QByteArray("Rendez-vous demain");
        // ASCII that resembles an encoded word still goes out unchanged: only bytes outside ASCII
        // lead to encoding.
        QTest::newRow("looks encoded") << QByteArray("=?iso-8859-1?Q?x?= = _ ?");
        // Plain ASCII is not folded either, so 300 characters stay on one line, far past the 76
        // that hold for encoded lines.
        QTest::newRow("long") << QByteArray(300, 'a');
        QTest::newRow("empty") << QByteArray();
    }

    void asciiStaysAsItIs()
    {
        QFETCH(QByteArray, value);
        const std::string v = Bytes(value);
        // The result is one line with the prefix in front; for the empty value that line is just
        // the prefix.
        QCOMPARE(EncodedHeaderLines("Subject: ", v), std::vector<std::string>{"Subject: " + v});
        QCOMPARE(EncodeAddressList(v), v);
        QCOMPARE(HasEightBit(v), false);
    }

    // The values sit on the edges of the range that decides: 0x80 and 0x9F are its first and last
    // bytes and give windows-1252, while 0xA0, one past the end, gives iso-8859-1 again.
    void charsetOfTheBytes()
    {
        QCOMPARE(std::string(CodePageCharset(HasWindowsOnlyBytes("caf\xE9"))), std::string("iso-8859-1"));
        QCOMPARE(std::string(CodePageCharset(HasWindowsOnlyBytes("5 \x80"))), std::string("windows-1252"));
        QCOMPARE(std::string(CodePageCharset(HasWindowsOnlyBytes("\x9F"))), std::string("windows-1252"));
        QCOMPARE(std::string(CodePageCharset(HasWindowsOnlyBytes("\xA0"))), std::string("iso-8859-1"));
    }

    void headerLinesStayShort()
    {
        // Every physical line at most 76 characters, each word at most 75.
        const std::string subject(200, '\xE9');
        // Each 0xE9 takes three characters as =E9, so 200 of them need 600 and must be folded. The
        // first line spends 9 characters on the prefix, 15 on the word's opening and 2 on its end,
        // which leaves 50, room for 16 codes.
        const std::vector<std::string> lines = EncodedHeaderLines("Subject: ", subject);
        QVERIFY(lines.size() > 1);
        QVERIFY(lines[0].starts_with("Subject: =?iso-8859-1?Q?"));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines[i].size() <= 76, lines[i].c_str());
            // A continuation line starts with a blank, which marks it as part of the same header.
            // That blank counts in the 76, so the word itself has at most 75.
            if (i > 0)
                QVERIFY(lines[i].starts_with(" =?iso-8859-1?Q?"));
            QVERIFY(lines[i].ends_with("?="));
        }
    }

    void quotedPrintableLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArrayList>("encoded");
        QTest::newRow("accents") << QByteArray("caf\xE9 cr\xE8me") << QByteArrayList{"caf=E9 cr=E8me"};
        QTest::newRow("equals sign") << QByteArray("a=b") << QByteArrayList{"a=3Db"};
        // A blank or tab at the end of a line is written as a code, since mail transport may strip
        // trailing white space. Inside a line both stay as they are.
        QTest::newRow("trailing blank") << QByteArray("fin ") << QByteArrayList{"fin=20"};
        QTest::newRow("trailing tab") << QByteArray("fin\t") << QByteArrayList{"fin=09"};
        QTest::newRow("inner blanks stay") << QByteArray("a  b\tc") << QByteArrayList{"a  b\tc"};
        // An empty line gives one empty output line, not none; otherwise blank lines would vanish
        // from the text.
        QTest::newRow("empty") << QByteArray() << QByteArrayList{""};
        QTest::newRow("dot line") << QByteArray(".") << QByteArrayList{"."};
        QTest::newRow("76 characters fit") << QByteArray(76, 'x') << QByteArrayList{QByteArray(76, 'x')};
        // A soft break costs one character for its equals sign, so a broken line carries 75
        // characters of text and the remaining 2 go to the next line.
        QTest::newRow("77 characters break") << QByteArray(77, 'x') << QByteArrayList{QByteArray(75, 'x') + "=", "xx"};
        // With 74 characters before it, the three-character code would end at column 77. It moves
        // whole to the next line, and the first one ends at 75 with its equals sign.
        QTest::newRow("a code is never split")
            << (QByteArray(74, 'x') + "\xE9") << QByteArrayList{QByteArray(74, 'x') + "=", "=E9"};
    }

    void quotedPrintableLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArrayList, encoded);
        std::vector<std::string> out;
        AppendQuotedPrintable(Bytes(line), out);
        QByteArrayList got;
        for (const std::string& l : out)
            got << Array(l);
        QCOMPARE(got, encoded);
    }

    void pythonReadsWhatWasMeant_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("text");
        // The comma inside the quoted name must not split the list into another address, and the
        // blanks at the line ends of the text must survive.
        QTest::newRow("latin-1") << QByteArray("R\xE9union \xE0 15 h") << QByteArray("Andr\xE9 Dupont <a@x.fr>")
                                 << QByteArray("\"H\xE9l\xE8ne, RH\" <h@x.fr>, Paul <p@x.fr>")
                                 << QByteArray("Caf\xE9 cr\xE8me = ok \n  deux blancs  ");
        // The letter after 0x92 is written as \x65 because a plain e is a hex digit and would be
        // taken into the escape before it.
        QTest::newRow("windows-1252") << QByteArray("R\xE9union \xE0 15 h \x97 salle \x80")
                                      << QByteArray("\x93Z\xF6\x94 <z@x.fr>") << QByteArray("z@x.fr")
                                      << QByteArray("Prix : 5 \x80\n\x85 et l\x92\x65t\xE9");
        // Both the subject and the single text line are too long for one encoded line, so Python
        // has to join the folded pieces without gaps.
        QTest::newRow("long subject") << QByteArray(150, '\xE9') + " fin" << QByteArray("a@x.fr")
                                      << QByteArray("Jos\xE9 <j@x.fr>") << (QByteArray(200, '\xE0') + "=");
        QTest::newRow("specials in a name")
            << QByteArray("_=?_") << QByteArray("\xC9lise (RH) <e@x.fr>") << QByteArray("b@x.fr") << QByteArray("\xE9");
    }

    void pythonReadsWhatWasMeant()
    {
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, text);
        // The declared charset is chosen from the text alone; the header values are encoded
        // separately and name their own charset.
        const bool windows = HasWindowsOnlyBytes(Bytes(text));
        QByteArray message;
        for (const std::string& l : EncodedHeaderLines("Subject: ", Bytes(subject)))
            message += Array(l) + "\r\n";
        message += "From: " + Array(EncodeAddressList(Bytes(from))) + "\r\n";
        message += "To: " + Array(EncodeAddressList(Bytes(to))) + "\r\n";
        message += "Mime-Version: 1.0\r\nContent-Type: text/plain; charset=\"";
        message +=
            Array(std::string(CodePageCharset(windows))) + "\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        // Lines are encoded one at a time and each ends with CRLF, the last one too. That is why
        // the expected text below has one more newline than the input.
        for (const QByteArray& line : text.split('\n')) {
            std::vector<std::string> out;
            AppendQuotedPrintable(Bytes(line), out);
            for (const std::string& l : out) {
                QVERIFY(l.size() <= 76);
                for (unsigned char c : l)
                    QVERIFY(c < 0x80);
                message += Array(l) + "\r\n";
            }
        }
        // Headers and text together must be pure ASCII, since the message declares no 8-bit
        // transfer.
        for (const QByteArray& header : message.split('\n'))
            for (unsigned char c : header)
                QVERIFY2(c < 0x80, header.constData());

        // A decoder kept apart from the code under test, so that both cannot share a mistake.
        // Bytes 0x80 to 0x9F go through the table and all others equal their Unicode number. For
        // example 0x97 gives index 23, the em dash. Codes without a character keep a slot so that
        // the index stays right.
        const auto cp1252 = [](const QByteArray& b) {
            QString s;
            for (unsigned char c : b)
                s += c >= 0x80 && c < 0xA0
                         ? QString::fromUtf8(QByteArray::fromStdString(std::vector<std::string>{
                               "€", "\x81", "‚",    "ƒ", "„",    "…",    "†", "‡",    "ˆ", "‰", "Š",
                               "‹", "Œ",    "\x8D", "Ž", "\x8F", "\x90", "‘", "’",    "“", "”", "•",
                               "–", "—",    "˜",    "™", "š",    "›",    "œ", "\x9D", "ž", "Ÿ"}[c - 0x80]))
                         : QString(QChar(c));
            return s;
        };
        // Python shows addresses as it formats them: a name that needs quotes gets them.
        QString expectedFrom = cp1252(from);
        QString expectedTo = cp1252(to);
        // The tag is compared as a byte array, by content; two plain char pointers would be
        // compared by address.
        if (QTest::currentDataTag() == QByteArray("specials in a name"))
            expectedFrom = "\"" + cp1252("\xC9lise (RH)") + "\" <e@x.fr>";
        const QString expected =
            cp1252(subject) + "\n--\n" + expectedFrom + "\n--\n" + expectedTo + "\n--\n" + cp1252(text) + "\n";
        QCOMPARE(PythonReads(message), expected);
    }
};

// The moc include has to follow the class, because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestMailEncoding)
#include "test_mail_encoding.moc"
