/*
 * Checks the text routines that clean up mail headers and body lines, comparing their results byte
 * for byte. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name
 * once per row, fetching the columns by name. Tables hold QByteArray while the routines take
 * std::string, so values go through Bytes on the way in and Array on the way out. The last slot
 * has no table: it feeds random lines to two of the routines and to their counterparts in the
 * literal namespace and requires equal results. Accented letters are expected as single bytes of
 * Windows-1252, not as UTF-8.
 */
#include "text/BodyText.h"
#include "text/HeaderDecoding.h"
#include "LiteralRules.h"

#include <QtTest>

namespace {

// The size is passed explicitly, so a zero byte inside the value does not end the copy. A
// default-constructed QByteArray gives an empty string.
std::string Bytes(const QByteArray& a) { return std::string(a.constData(), std::size_t(a.size())); }
// Results go back to QByteArray because QCOMPARE can print that type when a row fails.
QByteArray Array(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
QByteArray Repeat(char c, int n) { return QByteArray(n, c); }

// C-style escapes of the bytes outside printable ASCII, so a failing line can be copied back.
QByteArray Escaped(const std::string& s)
{
    QByteArray out;
    // The byte must be unsigned: as a signed char, 0xE9 would be negative, fail the range test for
    // the wrong reason and be printed as a long sign-extended number.
    for (unsigned char c : s) {
        // The backslash is escaped too, as \x5c, so a backslash in the output always starts an
        // escape. One-digit values are padded: byte 1 gives \x01.
        if (c >= 32 && c < 127 && c != '\\')
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name,
// so renaming one means renaming the other. The class has no fields, so no state passes from one
// test to the next.
class TestText : public QObject {
    Q_OBJECT

private slots:
    void decodeHeaderValue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("Jean Dupont") << QByteArray("Jean Dupont");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Bytes up to 0x20 are cut from both ends. The next two rows guard the other side: 0xE9
        // and 0xA0 are negative as signed char and would be trimmed by a careless comparison with
        // the blank.
        QTest::newRow("blanks and controls trimmed") << QByteArray(" \t\r\x01Jean\x1f \n") << QByteArray("Jean");
        QTest::newRow("accented bytes are not controls") << QByteArray("\xE9t\xE9") << QByteArray("\xE9t\xE9");
        QTest::newRow("no-break space kept") << QByteArray("\xA0x\xA0") << QByteArray("\xA0x\xA0");
        // Blanks are trimmed first and the quotes removed afterwards. The next row fixes that
        // order: blanks uncovered by removing the quotes stay in the value.
        QTest::newRow("quotes with blanks outside") << QByteArray("  \"Jean  Dupont\"  ") << QByteArray("Jean  Dupont");
        QTest::newRow("no trim after the quotes") << QByteArray("\" a \"") << QByteArray(" a ");
        QTest::newRow("opening quote only") << QByteArray("\"Jean") << QByteArray("Jean");
        QTest::newRow("closing quote only") << QByteArray("Jean\"") << QByteArray("Jean");
        // The single byte is both the first and the last one, so it must be removed once, leaving
        // an empty value rather than a negative length.
        QTest::newRow("one quote") << QByteArray("\"") << QByteArray();
        QTest::newRow("two quotes") << QByteArray("\"\"") << QByteArray();
        QTest::newRow("inner quote kept") << QByteArray("\"a\"b\"") << QByteArray("a\"b");
        // Encoded words: every one, B and Q, in any charset, with RFC 2047's rules.
        QTest::newRow("iso Q word") << QByteArray("=?iso-8859-1?Q?Fran=E7ois?=") << QByteArray("Fran\xE7ois");
        QTest::newRow("quoted iso Q word")
            << QByteArray(" \"=?iso-8859-15?Q?Fran=E7ois?=\" ") << QByteArray("Fran\xE7ois");
        QTest::newRow("lower-case q") << QByteArray("=?iso-8859-1?q?abc?=") << QByteArray("abc");
        QTest::newRow("upper-case charset") << QByteArray("=?ISO-8859-1?Q?abc?=") << QByteArray("abc");
        QTest::newRow("utf-8 Q") << QByteArray("=?utf-8?Q?R=C3=A9union?=") << QByteArray("R\xE9union");
        QTest::newRow("lower-case hex") << QByteArray("=?utf-8?q?=c3=a9t=c3=a9?=") << QByteArray("\xE9t\xE9");
        QTest::newRow("base64") << QByteArray("=?iso-8859-1?B?QUJD?=") << QByteArray("ABC");
        QTest::newRow("utf-8 base64") << QByteArray("=?UTF-8?B?UsOpdW5pb24gw6AgMTUgaA==?=")
                                      << QByteArray("R\xE9union \xE0 15 h");
        // Three base64 characters carry 18 bits: two whole bytes, C3 A9, and two spare bits. The
        // missing = is therefore no reason to reject the word.
        QTest::newRow("base64 without padding") << QByteArray("=?utf-8?b?w6k?=") << QByteArray("\xE9");
        // The euro sign is A4 in ISO-8859-15 but 80 in Windows-1252, so the byte must be
        // converted, not copied. The underscore gives the blank.
        QTest::newRow("iso-8859-15 euro") << QByteArray("=?iso-8859-15?Q?=A4_5?=") << QByteArray("\x80 5");
        // 9A is the same letter in Windows-1250 and Windows-1252. E8 is a c with caron in
        // Windows-1250, which Windows-1252 lacks, so it becomes a question mark.
        QTest::newRow("windows-1250") << QByteArray("=?windows-1250?Q?=9A=E8?=") << QByteArray("\x9A?");
        // The eight base64 characters give six bytes, which are two UTF-8 characters of three
        // bytes. One question mark is expected per character, not per byte.
        QTest::newRow("outside the code page") << QByteArray("=?utf-8?B?5pel5pys?=") << QByteArray("??");
        QTest::newRow("language suffix") << QByteArray("=?utf-8*fr?Q?=C3=A9t=C3=A9?=") << QByteArray("\xE9t\xE9");
        QTest::newRow("word after text") << QByteArray("Re: =?iso-8859-1?Q?x?=") << QByteArray("Re: x");
        QTest::newRow("text after word") << QByteArray("=?utf-8?Q?a?= b") << QByteArray("a b");
        // Blanks between two encoded words only separate them and vanish, whereas the blank
        // between a word and plain text, as in the row before, belongs to the value.
        QTest::newRow("adjacent words lose the blanks")
            << QByteArray("=?iso-8859-1?Q?a?= \t =?iso-8859-1?Q?b?=") << QByteArray("ab");
        QTest::newRow("folded words") << QByteArray("=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=") << QByteArray("ab");
        QTest::newRow("words without blank") << QByteArray("=?utf-8?Q?a?==?utf-8?Q?b?=") << QByteArray("ab");
        // C3 ends the first word and A9 starts the second. The bytes of neighbouring words in the
        // same charset must be joined before conversion, since neither half is valid UTF-8 alone.
        QTest::newRow("character split between words")
            << QByteArray("=?utf-8?Q?R=C3?= =?utf-8?Q?=A9union?=") << QByteArray("R\xE9union");
        // Here the charset changes between the words, so each part has to be converted with its
        // own: E9 directly, C3 A0 from UTF-8.
        QTest::newRow("two charsets") << QByteArray("=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A0?=")
                                      << QByteArray("\xE9\xE0");
        QTest::newRow("underscores are blanks") << QByteArray("=?iso-8859-1?Q?a_b?=") << QByteArray("a b");
        // The literal is split because in one piece it would contain the trigraph for #, which a
        // compiler that honours trigraphs would substitute.
        QTest::newRow("empty word") << QByteArray("x=?utf-8?Q?"
                                                  "?=y")
                                    << QByteArray("xy");
        // The first = is plain text. The search for a word has to resume at the very next byte, or
        // the introducer that starts there would be missed.
        QTest::newRow("equals sign before a word") << QByteArray("==?utf-8?Q?x?=") << QByteArray("=x");
        // The codes 00, 0D and 0A each become one blank, hence two blanks before c. A decoded word
        // thus cannot bring a line break or a zero byte into the value.
        QTest::newRow("controls become blanks") << QByteArray("=?utf-8?Q?a=00b=0D=0Ac?=") << QByteArray("a b  c");

        // Malformed words stay as they are; charsets that lie are read as well as can be.
        QTest::newRow("introducer alone") << QByteArray("=?iso") << QByteArray("=?iso");
        QTest::newRow("no question mark") << QByteArray("=?isoabc") << QByteArray("=?isoabc");
        QTest::newRow("no end") << QByteArray("=?utf-8?Q?abc") << QByteArray("=?utf-8?Q?abc");
        QTest::newRow("unknown encoding") << QByteArray("=?utf-8?X?abc?=") << QByteArray("=?utf-8?X?abc?=");
        QTest::newRow("broken base64") << QByteArray("=?utf-8?B?QU*D?=") << QByteArray("=?utf-8?B?QU*D?=");
        // Four characters make three bytes, and the fifth holds six bits, less than a byte. The
        // whole word is then left as written, not decoded up to the error.
        QTest::newRow("base64 one char too many") << QByteArray("=?utf-8?B?QUJDR?=") << QByteArray("=?utf-8?B?QUJDR?=");
        QTest::newRow("equals sign at the end") << QByteArray("=?utf-8?Q?abc=?=") << QByteArray("=?utf-8?Q?abc=?=");
        QTest::newRow("blank inside") << QByteArray("=?utf-8?Q?a b?=") << QByteArray("=?utf-8?Q?a b?=");
        // The first word is malformed and so counts as plain text, which is why the blank before
        // the good word is kept here.
        QTest::newRow("malformed then good")
            << QByteArray("=?utf-8?Q?a=?= =?utf-8?Q?b?=") << QByteArray("=?utf-8?Q?a=?= b");
        // With an unknown charset the bytes decide: E9 alone is not valid UTF-8 and is kept as a
        // code page byte, while C3 A9 in the next row is valid and becomes E9. The two rows after
        // that expect the same reading for a false utf-8 label and for raw text.
        QTest::newRow("unknown charset") << QByteArray("=?x-inconnu?Q?caf=E9?=") << QByteArray("caf\xE9");
        QTest::newRow("unknown charset in utf-8") << QByteArray("=?x-inconnu?Q?caf=C3=A9?=") << QByteArray("caf\xE9");
        QTest::newRow("utf-8 that is not") << QByteArray("=?utf-8?Q?caf=E9?=") << QByteArray("caf\xE9");
        QTest::newRow("raw utf-8 outside words") << QByteArray("R\xC3\xA9union") << QByteArray("R\xE9union");
        QTest::newRow("raw code page outside words") << QByteArray("R\xE9union") << QByteArray("R\xE9union");
        // Hexadecimal codes count only inside an encoded word. In body lines it is Accents that
        // translates them.
        QTest::newRow("codes outside words stay") << QByteArray("caf=E9") << QByteArray("caf=E9");
        QTest::newRow("long malformed word")
            << (QByteArray("=?iso-8859-1?Q?") + Repeat('x', 300)) << (QByteArray("=?iso-8859-1?Q?") + Repeat('x', 300));
        QTest::newRow("long word") << (QByteArray("=?utf-8?Q?") + Repeat('x', 3000) + "?=") << Repeat('x', 3000);
        QTest::newRow("long plain value is not cut") << Repeat('y', 1000) << Repeat('y', 1000);
    }

    void decodeHeaderValue()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(Array(DecodeHeaderValue(Bytes(value))), expected);
    }

    // The true rows have a colon before the first blank and a name other than From, To, Date or
    // Subject, whatever its case. The test looks at form alone, so body text such as a time of day
    // also gives true.
    void isOtherHeaderLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("expected");
        QTest::newRow("X-Mailer") << QByteArray("X-Mailer: x") << true;
        QTest::newRow("Received") << QByteArray("Received: from a") << true;
        QTest::newRow("Cc") << QByteArray("Cc: a") << true;
        QTest::newRow("Reply-To") << QByteArray("Reply-To: a") << true;
        QTest::newRow("MIME-Version") << QByteArray("MIME-Version: 1.0") << true;
        QTest::newRow("French name") << QByteArray("Sujet: x") << true;
        QTest::newRow("time of day") << QByteArray("12:30 rendez-vous") << true;
        QTest::newRow("body label") << QByteArray("Remarque: voir plus bas") << true;
        // A tab does not end the name; only a blank before the colon does.
        QTest::newRow("tab before colon") << QByteArray("a\tb: c") << true;
        QTest::newRow("accented name") << QByteArray("R\xE9ponse: x") << true;
        QTest::newRow("colon alone") << QByteArray(":") << true;
        // The name must be compared whole, up to the colon. Matching just the start would take
        // this line for From, and the next two for To and Subject.
        QTest::newRow("starts like From") << QByteArray("Fromage: brie") << true;
        QTest::newRow("starts like To") << QByteArray("Toto: x") << true;
        QTest::newRow("starts like Subject") << QByteArray("Subjects: x") << true;
        QTest::newRow("status line") << QByteArray("XStatus:N") << true;

        QTest::newRow("From") << QByteArray("From: a") << false;
        QTest::newRow("FROM no blank") << QByteArray("FROM:a") << false;
        QTest::newRow("To") << QByteArray("To: a") << false;
        QTest::newRow("tO") << QByteArray("tO:a") << false;
        QTest::newRow("Date") << QByteArray("Date: x") << false;
        QTest::newRow("subject lower") << QByteArray("subject:x") << false;
        QTest::newRow("blank before colon") << QByteArray("Date : x") << false;
        QTest::newRow("sentence") << QByteArray("Bonjour \xE0 tous") << false;
        QTest::newRow("colon after first blank") << QByteArray("Voici la liste: a, b") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no colon") << QByteArray("Cordialement") << false;
        QTest::newRow("folded line") << QByteArray("  boundary=x:y") << false;
    }

    void isOtherHeaderLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, expected);
        QCOMPARE(IsOtherHeaderLine(Bytes(line)), expected);
    }

    // ASCII letters and digits stay, with capitals lowered, and the other bytes go. An accented
    // letter is dropped, not replaced by its plain form, so the first row yields "runion".
    void keepLettersAndDigits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("subject") << QByteArray("R\xE9union du 12/03 !") << QByteArray("runiondu1203");
        QTest::newRow("punctuation only") << QByteArray(" ?!.,;:-_/\\") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("upper case lowered") << QByteArray("ABC Xyz 09") << QByteArray("abcxyz09");
        QTest::newRow("accented capitals dropped") << QByteArray("\xC0 \xC9T\xC9") << QByteArray("t");
        QTest::newRow("controls dropped") << QByteArray("a\tb\r\nc\x01") << QByteArray("abc");
        QTest::newRow("path characters dropped") << QByteArray("../../etc/passwd") << QByteArray("etcpasswd");
    }

    void keepLettersAndDigits()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(Array(KeepLettersAndDigits(Bytes(text))), expected);
    }

    // The rows pin down separate passes over the line: =E codes, then =F, then =C, then removal of
    // =20, and last =2E into a dot. A pass that meets a code it does not know stops there, but the
    // following passes still run.
    void accents_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("two words") << QByteArray("caf=E9 cr=E8me") << QByteArray("caf\xE9 cr\xE8me");
        QTest::newRow("every code") << QByteArray("=E8=E9=E0=E7=EA=E2=EE=FB=F4=C0")
                                    << QByteArray("\xE8\xE9\xE0\xE7\xEA\xE2\xEE\xFB\xF4\xC0");
        // The =E pass translates E9 and E0, then stops at =EB, so the two =E9 codes after it stay
        // although they are known.
        QTest::newRow("unknown code stops its pass")
            << QByteArray("d=E9j=E0 =EBtre =E9t=E9") << QByteArray("d\xE9j\xE0 =EBtre =E9t=E9");
        QTest::newRow("later passes still run") << QByteArray("=EB =FB =E9") << QByteArray("=EB \xFB =E9");
        QTest::newRow("unknown =F stops pass 2 only") << QByteArray("=F0=F4=C0=20x") << QByteArray("=F0=F4\xC0x");
        QTest::newRow("unknown =C") << QByteArray("=C9=C0") << QByteArray("=C9=C0");
        QTest::newRow("lower-case hex") << QByteArray("=e9") << QByteArray("=e9");
        // The prefix is the end of the line, with no second digit to read. It counts as unknown
        // and stays.
        QTest::newRow("prefix at line end") << QByteArray("caf=E9 =E") << QByteArray("caf\xE9 =E");
        QTest::newRow("trailing blank code") << QByteArray("fin=20") << QByteArray("fin");
        QTest::newRow("inner blank code") << QByteArray("a=20b") << QByteArray("ab");
        QTest::newRow("dot code") << QByteArray("fin=2E") << QByteArray("fin.");
        QTest::newRow("soft line break stays") << QByteArray("fin de ligne=") << QByteArray("fin de ligne=");
        QTest::newRow("other codes stay") << QByteArray("a=3Db =C3=A9") << QByteArray("a=3Db =C3=A9");
        // Removing =20 leaves a=20b, where the joined pieces form a new blank code. The search
        // must therefore look again across the join, not just continue after it.
        QTest::newRow("deletion joins a new blank code") << QByteArray("a=2=200b") << QByteArray("ab");
        // Removing =20 leaves =2E, which becomes a dot only because the dot pass comes after the
        // blank pass. In the next row the =E9 formed this way stays, as its pass is already over.
        QTest::newRow("deletion forms a dot code") << QByteArray("=2=20E") << QByteArray(".");
        QTest::newRow("accent passes are over") << QByteArray("==20E9") << QByteArray("=E9");
        QTest::newRow("empty") << QByteArray() << QByteArray();

        // Only 255 bytes after a translated code survive; untranslated lines are never cut.
        QTest::newRow("long tail cut") << (QByteArray("abc=E9") + Repeat('x', 300))
                                       << (QByteArray("abc\xE9") + Repeat('x', 255));
        QTest::newRow("tail of 255 kept")
            << (QByteArray("=E9") + Repeat('x', 255)) << (QByteArray("\xE9") + Repeat('x', 255));
        // The first code keeps 255 bytes after it: 97 a, the 3 bytes of =E8 and 155 b. The second
        // code then has only 155 bytes behind it, so its own limit removes nothing more.
        QTest::newRow("each code cuts again") << (QByteArray("=E9") + Repeat('a', 97) + "=E8" + Repeat('b', 300))
                                              << (QByteArray("\xE9") + Repeat('a', 97) + "\xE8" + Repeat('b', 155));
        // Removing =20 and translating =2E do not shorten the line: the 1000 x all survive.
        QTest::newRow("long line without code") << (Repeat('x', 1000) + "=20=2E") << (Repeat('x', 1000) + ".");
    }

    void accents()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        std::string text = Bytes(line);
        Accents(text);
        QCOMPARE(Array(text), expected);
    }

    // The flag is both input and output: true means the line starts, or ends, outside a tag. The
    // caller hands it on to the next line, so both the text and the flag are checked.
    void vireBalises_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("inTextBefore");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("inTextAfter");
        QTest::newRow("paragraph") << QByteArray("<p>Bonjour</p>") << true << QByteArray("Bonjour") << true;
        QTest::newRow("tags and entities") << QByteArray("<b>a</b> &lt;b&gt;") << true << QByteArray("a <b>") << true;
        QTest::newRow("lone greater-than") << QByteArray("a > b") << true << QByteArray("a > b") << true;
        // Any < opens a tag, even between blanks. The rest of the line is dropped, the blank left
        // after a is trimmed, and the flag stays false until a > arrives on a later line.
        QTest::newRow("unclosed tag") << QByteArray("a < b") << true << QByteArray("a") << false;
        QTest::newRow("tag opened at end") << QByteArray("Bonjour <span") << true << QByteArray("Bonjour") << false;
        QTest::newRow("tag closed on this line")
            << QByteArray("class=\"x\">monde") << false << QByteArray("monde") << true;
        QTest::newRow("inside a tag all along") << QByteArray("border=1 width=2") << false << QByteArray() << false;
        // Tags go before entities are translated, so the entity in the attribute disappears with
        // its tag. The same order lets a translated &lt; stay as text further down.
        QTest::newRow("entity inside a tag goes")
            << QByteArray("<a title=\"&eacute;\">x</a>") << true << QByteArray("x") << true;
        QTest::newRow("From untouched") << QByteArray("From: <b>Jean</b>") << true << QByteArray("From: <b>Jean</b>")
                                        << true;
        // The four header names are recognised even inside an open tag. The line comes back
        // unchanged, with its tags and trailing blanks, and the flag is not touched.
        QTest::newRow("From keeps closed flag")
            << QByteArray("From: <b>Jean</b>") << false << QByteArray("From: <b>Jean</b>") << false;
        QTest::newRow("to lower case") << QByteArray("to: <x> ") << false << QByteArray("to: <x> ") << false;
        QTest::newRow("Subject") << QByteArray("SUBJECT:&eacute;") << true << QByteArray("SUBJECT:&eacute;") << true;
        QTest::newRow("Date") << QByteArray("Date: <1>") << true << QByteArray("Date: <1>") << true;
        QTest::newRow("other header converted") << QByteArray("Cc: <b>x</b>") << true << QByteArray("Cc: x") << true;
        // Translation runs from left to right and ends at the first & that starts no known entity.
        // &amp; is not among the known ones, so the later &eacute; codes stay as well.
        QTest::newRow("stops at amp") << QByteArray("Tom &amp; Jerry &eacute;t&eacute;") << true
                                      << QByteArray("Tom &amp; Jerry &eacute;t&eacute;") << true;
        QTest::newRow("before amp translated")
            << QByteArray("&lt;&amp;&gt;") << true << QByteArray("<&amp;&gt;") << true;
        QTest::newRow("double amp") << QByteArray("&&lt;") << true << QByteArray("&&lt;") << true;
        QTest::newRow("ete") << QByteArray("&eacute;t&eacute;") << true << QByteArray("\xE9t\xE9") << true;
        // The entities become ordinary blanks before the ends are trimmed, so leading ones vanish.
        // The row below shows one surviving between a quote and a dot.
        QTest::newRow("nbsp trimmed") << QByteArray("&nbsp;&nbsp;texte") << true << QByteArray("texte") << true;
        QTest::newRow("every entity") << QByteArray("&eacute;&egrave;&ecirc;&euml;&agrave;&acirc;&auml;&ugrave;&ucirc;"
                                                    "&icirc;&iuml;&ocirc;&ouml;&lt;&gt;&copy;&quot;&nbsp;.")
                                      << true
                                      << QByteArray("\xE9\xE8\xEA\xEB\xE0\xE2\xE4\xF9\xFB\xEE\xEF\xF4\xF6<>(c)\" .")
                                      << true;
        QTest::newRow("case-sensitive names")
            << QByteArray("&Eacute;t&eacute;") << true << QByteArray("&Eacute;t&eacute;") << true;
        // Names are matched without their semicolon, and the byte that follows is skipped whatever
        // it is: here the x. At the end of a line, as in the next row, there is nothing to skip.
        QTest::newRow("missing semicolon eats a byte") << QByteArray("&eacutex") << true << QByteArray("\xE9") << true;
        QTest::newRow("entity at line end") << QByteArray("a&lt") << true << QByteArray("a<") << true;
        QTest::newRow("translated lt opens no tag")
            << QByteArray("&lt;b&gt; gras") << true << QByteArray("<b> gras") << true;
        QTest::newRow("copy") << QByteArray("&copy; 2001") << true << QByteArray("(c) 2001") << true;
        QTest::newRow("controls trimmed, accents kept")
            << QByteArray("\t\xE9<br>\xE0\r") << true << QByteArray("\xE9\xE0") << true;
        QTest::newRow("empty") << QByteArray() << true << QByteArray() << true;
    }

    void vireBalises()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, inTextBefore);
        QFETCH(QByteArray, expected);
        QFETCH(bool, inTextAfter);
        std::string text = Bytes(line);
        bool inText = inTextBefore;
        VireBalises(text, inText);
        QCOMPARE(Array(text), expected);
        QCOMPARE(inText, inTextAfter);
    }

    // The lines are edited in place, with the tag flag carried from one to the next. A line that
    // cleaning empties is removed, but one that was empty from the start stays, which keeps the
    // paragraph breaks.
    void cleanHtmlLines_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("tag over two lines")
            << QByteArrayList{"Bonjour <span", "class=x>monde", "fin"} << QByteArrayList{"Bonjour", "monde", "fin"};
        QTest::newRow("markup-only lines removed")
            << QByteArrayList{"<html>", "<body>", "texte", "</body>", "</html>"} << QByteArrayList{"texte"};
        QTest::newRow("empty lines kept")
            << QByteArrayList{"a", "", "<br>", "", "b"} << QByteArrayList{"a", "", "", "b"};
        QTest::newRow("line wholly inside a tag removed")
            << QByteArrayList{"x <table", "border=1", "width=2>y"} << QByteArrayList{"x", "y"};
        // The From line passes through unchanged without closing the tag opened on the line
        // before, so b> on the third line is still part of that tag.
        QTest::newRow("header line inside an open tag")
            << QByteArrayList{"<div", "From: a", "b>c"} << QByteArrayList{"From: a", "c"};
        // The last line holds a blank, so it was not empty at the start. Trimming empties it, and
        // it is removed like the other two.
        QTest::newRow("nothing left") << QByteArrayList{"<p>", "&nbsp;", " "} << QByteArrayList{};
        QTest::newRow("no lines") << QByteArrayList{} << QByteArrayList{};
    }

    void cleanHtmlLines()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArrayList, expected);
        std::vector<std::string> text;
        for (const QByteArray& l : lines)
            text.push_back(Bytes(l));
        CleanHtmlLines(text);
        QByteArrayList result;
        for (const std::string& l : text)
            result << Array(l);
        QCOMPARE(result, expected);
    }

    // Lines built from the pieces that interact (codes, half codes, tags, entities, long runs)
    // must give what the word-for-word rules give.
    void matchesLiteralRules()
    {
        // Half codes are included so that pieces can form codes where they meet, or after a
        // deletion: "=2", "=20" and "E" in a row end up as a dot.
        static const char* const pieces[] = {"=",   "=E",  "=E9",    "=EB",     "=F",    "=FB",   "=C",  "=C0",
                                             "=2",  "=20", "=2E",    "0",       "2",     "E",     "9",   "&",
                                             "&lt", ";",   "&nbsp;", "&eacute", "&amp;", "&copy", "<",   ">",
                                             "<b>", " ",   "\t",     "x",       "\xE9",  "From:", "to:", "\x01"};
        const int pieceCount = int(sizeof pieces / sizeof *pieces);
        // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
        // Changing the pieces or adding a draw changes the lines that follow.
        QRandomGenerator random(20011231);
        for (int round = 0; round < 20000; ++round) {
            std::string line;
            // The upper bound is excluded, so a line gets 1 to 39 pieces.
            const int n = random.bounded(1, 40);
            for (int i = 0; i < n; ++i)
                line += pieces[random.bounded(pieceCount)];
            // About one line in ten gets a run of 200 to 399 y, which falls on both sides of the
            // 255-byte limit of Accents. The piece added after the run may be a code that the cut
            // removes.
            if (random.bounded(10) == 0)
                line += std::string(std::size_t(random.bounded(200, 400)), 'y') + pieces[random.bounded(pieceCount)];

            // Both versions change their argument, so each gets a copy. The original is kept for
            // the failure message and for the second comparison.
            std::string fast = line, slow = line;
            Accents(fast);
            literal::Accents(slow);
            QVERIFY2(fast == slow, Escaped(line).constData());

            // Starting inside a tag is as likely as starting outside one, and both versions start
            // from the same flag.
            bool fastIn = random.bounded(2) == 0, slowIn = fastIn;
            // The copies are reset so that VireBalises is tested on the raw line, not on what
            // Accents made of it.
            fast = slow = line;
            VireBalises(fast, fastIn);
            literal::VireBalises(slow, slowIn);
            // The flag is compared too: a wrong one would leave this line intact but spoil the
            // next one in CleanHtmlLines.
            QVERIFY2(fast == slow && fastIn == slowIn, Escaped(line).constData());
        }
    }
};

// No application object is created, as the tests need no event loop. The moc include has to follow
// the class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_APPLESS_MAIN(TestText)
#include "test_text.moc"
