// The readable text of one stored message: header fields decoded, the body decoded by
// its own header, and whatever the decoding does not cover shown as before.
#include "text/MessageText.h"

#include "TestText.h"

#include <QStringEncoder>
#include <QtTest>

namespace {

// Runs one message through AppendMessageText and returns the lines in the form QCOMPARE prints.
// Trailer is the number of closing lines that do not belong to the message's own text.
QByteArrayList Shown(const QByteArrayList& Message, std::size_t Trailer = 0)
{
    const std::vector<std::string> lines = FromQL(Message);
    // The views point into lines, which must therefore live until the call is over.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    std::vector<std::string> shown;
    AppendMessageText(views, Trailer, shown);
    return QL(shown);
}

} // namespace

class TestMessageText : public QObject {
    Q_OBJECT

private slots:
    // Each row is a whole stored message, with header, empty line and body, beside the lines
    // expected from it in Windows-1252. The Content- fields steer the decoding but are not shown,
    // so a message with no other field begins with the empty line.
    void bodies_data()
    {
        QTest::addColumn<QByteArrayList>("message");
        QTest::addColumn<QByteArrayList>("shown");

        const QByteArrayList qp{"Subject: s", "Content-Type: text/plain; charset=utf-8",
                                "Content-Transfer-Encoding: quoted-printable", ""};
        // The soft break splits the two bytes of one letter, C3 and A0, so lines must be joined
        // before the charset is applied. "=3D" gives an equals sign, and the "=E9" it forms must
        // not be decoded a second time.
        QTest::newRow("quoted-printable utf-8, soft breaks joined")
            << qp + QByteArrayList{"R=C3=A9union =C3=", "=A0 15 h", "fin=20", "=3DE9 reste tel quel"}
            << QByteArrayList{"Subject: s", "", "R\xE9union \xE0 15 h", "fin ", "=E9 reste tel quel"};
        // "=Z" and the lone "=4" are no hex codes and stay, while the "=" closing "x=" is a soft
        // break: "x" and "=4" join as "x=4".
        QTest::newRow("equals signs that start no code stay")
            << qp + QByteArrayList{"a = b =Z", "x=", "=4"} << QByteArrayList{"Subject: s", "", "a = b =Z", "x=4"};
        // A single E9 at the end is not valid UTF-8, so the byte is kept as Windows-1252 instead
        // of being lost.
        QTest::newRow("a charset that lies")
            << QByteArrayList{"Content-Type: text/plain; charset=\"UTF-8\"",
                              "Content-Transfer-Encoding: quoted-printable", "", "caf=E9"}
            << QByteArrayList{"", "caf\xE9"};
        // The "*" is skipped, and the padding does not end the data: "QUJD" on the next line still
        // adds "ABC". The first byte, A4, is the euro sign in ISO-8859-15 and 80 in Windows-1252.
        QTest::newRow("base64 with broken characters")
            << QByteArrayList{"Content-Type: text/plain; charset=iso-8859-15",
                              "Content-Transfer-Encoding: BASE64",
                              "",
                              "pCA1I*CA=",
                              "QUJD",
                              "!!"}
            << QByteArrayList{"", "\x80 5  ABC"};
        QTest::newRow("NUL bytes become blanks")
            << qp + QByteArrayList{"a=00b"} << QByteArrayList{"Subject: s", "", "a b"};
        // "R" is stored as 52 00 here, so NULs may be replaced only after the charset is decoded.
        // The line break inside the decoded text starts a new shown line.
        QTest::newRow("utf-16 in base64, its zero bytes are no NULs")
            << QByteArrayList{"Content-Type: text/plain; charset=utf-16le", "Content-Transfer-Encoding: base64", "",
                              QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(
                                             QString::fromUtf8("R\xC3\xA9union \xC3\xA0\n15 h")))
                                  .toBase64()}
            << QByteArrayList{"", "R\xE9union \xE0", "15 h"};
        // The "Remarque:" line is left out although its text came from quoted-printable; only
        // "vue" remains.
        QTest::newRow("decoded lines keep the hiding rules")
            << qp + QByteArrayList{"Remarque: cach=C3=A9e", "vue"} << QByteArrayList{"Subject: s", "", "vue"};
        // C3 A9 is read as one letter without any charset, and "=E9" is replaced although no
        // transfer encoding was declared.
        QTest::newRow("no declaration, valid utf-8")
            << QByteArrayList{"Subject: s", "", "D\xC3\xA9j\xC3\xA0 vu", "caf=E9"}
            << QByteArrayList{"Subject: s", "", "D\xE9j\xE0 vu", "caf\xE9"};
        // E9 followed by "j" cannot be UTF-8, so the bytes are taken as Windows-1252 already.
        QTest::newRow("no declaration, code page") << QByteArrayList{"Subject: s", "", "D\xE9j\xE0 vu caf=E9"}
                                                   << QByteArrayList{"Subject: s", "", "D\xE9j\xE0 vu caf\xE9"};
        // 9A is the same letter in both code pages, so the byte comes out unchanged, while "=E9"
        // is replaced even though the part does not claim to be quoted-printable.
        QTest::newRow("8-bit with a charset still gets accent codes")
            << QByteArrayList{"Content-Type: text/plain; charset=windows-1250", "", "\x9A =E9"}
            << QByteArrayList{"", "\x9A \xE9"};
        // Decoded, the line would read "%PDF-1"; the type is not text, so the base64 stays.
        QTest::newRow("a file as the whole message is shown as stored")
            << QByteArrayList{"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", "JVBERi0x"}
            << QByteArrayList{"", "JVBERi0x"};
        // Without a boundary the parts cannot be told apart, so "--x" is an ordinary line. The
        // Content-Type line in the body is still left out.
        QTest::newRow("multipart without its boundary is shown as stored")
            << QByteArrayList{"Content-Type: multipart/mixed", "", "--x", "Content-Type: text/plain", "", "t=C3=A9"}
            << QByteArrayList{"", "--x", "", "t=C3=A9"};
        // No "--x" line follows, and the body is shown rather than nothing.
        QTest::newRow("boundary never met")
            << QByteArrayList{"Content-Type: multipart/mixed; boundary=x", "", "texte"} << QByteArrayList{"", "texte"};
        // The outer boundary stands on a folded header line. Of the two alternatives the plain
        // text wins although the html comes first; the preamble, the attached file and the
        // epilogue do not appear.
        QTest::newRow("nested alternative in mixed, then a file")
            << QByteArrayList{"Content-Type: multipart/mixed;",
                              " boundary=\"out\"",
                              "",
                              "preambule",
                              "--out",
                              "Content-Type: multipart/alternative; boundary=in",
                              "",
                              "--in",
                              "Content-Type: text/html; charset=utf-8",
                              "",
                              "<p>h=C3=A9</p>",
                              "--in",
                              "Content-Type: text/plain; charset=utf-8",
                              "Content-Transfer-Encoding: quoted-printable",
                              "",
                              "t=C3=A9",
                              "--in--",
                              "--out",
                              "Content-Type: application/octet-stream; name=a.bin",
                              "",
                              "AAAA",
                              "--out--",
                              "epilogue"}
            << QByteArrayList{"", "t\xE9"};
        // The html is decoded by its own header, but its tags stay in the shown text.
        QTest::newRow("alternative without plain text shows the html")
            << QByteArrayList{"Content-Type: multipart/alternative; boundary=b",
                              "",
                              "--b",
                              "Content-Type: text/html; charset=iso-8859-1",
                              "Content-Transfer-Encoding: quoted-printable",
                              "",
                              "<b>=E9t=E9</b>",
                              "--b--"}
            << QByteArrayList{"", "<b>\xE9t\xE9</b>"};
        // "--B" has to match the boundary "b" in spite of its case, or "un" would be lost as
        // preamble. That part has no header at all and counts as plain text. "trois" comes after
        // the image and is not shown, and the closing "--b--" may be missing.
        QTest::newRow("text parts before the first file, none after")
            << QByteArrayList{"Content-Type: multipart/mixed; boundary=b",
                              "",
                              "--B",
                              "",
                              "un",
                              "--b",
                              "Content-Type: text/plain; charset=utf-8",
                              "",
                              "deux \xC3\xA9",
                              "--b",
                              "Content-Type: image/png",
                              "",
                              "iVBO",
                              "--b",
                              "Content-Type: text/plain",
                              "",
                              "trois"}
            << QByteArrayList{"", "un", "deux \xE9"};
        // The last part ends before the empty line that closes its header, and must not spoil the
        // first one: "w6l0w6k=" decodes to C3 A9 74 C3 A9. The empty line after the base64 adds no
        // shown line.
        QTest::newRow("record cut inside a part header")
            << QByteArrayList{"Content-Type: multipart/mixed; boundary=b",
                              "",
                              "--b",
                              "Content-Type: text/plain; charset=utf-8",
                              "Content-Transfer-Encoding: base64",
                              "",
                              "w6l0w6k=",
                              "",
                              "--b",
                              "Content-Type: application/pdf; name=\"a.pdf\""}
            << QByteArrayList{"", "\xE9t\xE9"};
    }

    void bodies()
    {
        QFETCH(QByteArrayList, message);
        QFETCH(QByteArrayList, shown);
        QCOMPARE(Shown(message), shown);
    }

    void headerFields()
    {
        // Folded lines go with their field; shown fields are read whole and decoded.
        const QByteArrayList message{"Received: from a",
                                     "\tby b",
                                     "Subject: =?utf-8?Q?R=C3=A9union?=",
                                     " =?utf-8?Q?_=C3=A0_15_h?= et =E9",
                                     "DKIM-Signature: a=1;",
                                     " b=2",
                                     "From: =?iso-8859-1?B?Suly9G1l?= <j@x.fr>",
                                     "Date: Tue, 5 Mar 2002",
                                     "",
                                     "x"};
        // The fold between the two encoded words disappears, and the "_" that opens the second
        // gives the one blank before "\xE0". The plain "=E9" after them is replaced as well.
        // Received and DKIM-Signature go together with their continuation lines.
        QCOMPARE(Shown(message), (QByteArrayList{"Subject: R\xE9union \xE0 15 h et \xE9", "From: J\xE9r\xF4me <j@x.fr>",
                                                 "Date: Tue, 5 Mar 2002", "", "x"}));
    }

    // The two closing lines follow a part header with no empty line between, so only the count of
    // 2 keeps them from being read as part of it. Their E9 bytes come out as they went in, while
    // the body above is decoded from UTF-8.
    void trailerLinesAsStored()
    {
        const QByteArrayList message{"Content-Type: multipart/mixed; boundary=b",
                                     "",
                                     "--b",
                                     "Content-Type: text/plain; charset=utf-8",
                                     "",
                                     "t\xC3\xA9",
                                     "--b",
                                     "Content-Type: application/pdf; name=\"a.pdf\"",
                                     "Fichier joint : r\xE9sum\xE9.pdf",
                                     "Fichier joint : b.pdf"};
        QCOMPARE(Shown(message, 2),
                 (QByteArrayList{"", "t\xE9", "Fichier joint : r\xE9sum\xE9.pdf", "Fichier joint : b.pdf"}));
    }

    void largeEncodedWordAndLines()
    {
        // A 1 MB encoded word and a 1 MB quoted-printable line decode whole.
        const QByteArray word = "Subject: =?utf-8?B?" + QByteArray(1 << 20, 'x').toBase64() + "?=";
        // 1 << 20 is 1048576 characters before base64, far longer than an encoded word normally
        // gets, so any fixed limit on the way would show as a shorter line.
        const QByteArrayList message{word, "Content-Type: text/plain; charset=utf-8",
                                     "Content-Transfer-Encoding: quoted-printable", "", QByteArray(1 << 20, 'y')};
        const QByteArrayList shown = Shown(message);
        // Subject, empty line and body. The size comes first because a failed QCOMPARE leaves the
        // function before the indexes below are used.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0], "Subject: " + QByteArray(1 << 20, 'x'));
        QCOMPARE(shown[2], QByteArray(1 << 20, 'y'));
    }

    void mimeParameter_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("quoted") << QByteArray("text/plain; charset=\"utf-8\"") << QByteArray("charset")
                                << QByteArray("utf-8");
        // The name matches in any case and the blanks around it and its value are dropped, but the
        // value keeps its own case.
        QTest::newRow("token, any case") << QByteArray("text/plain; CharSet = ISO-8859-1 ; format=flowed")
                                         << QByteArray("charset") << QByteArray("ISO-8859-1");
        // The escaped quote does not close the string, so the ";" after it separates nothing and
        // charset is still found behind it.
        QTest::newRow("escaped quote") << QByteArray("x; name=\"a\\\"b;c\"; charset=u") << QByteArray("charset")
                                       << QByteArray("u");
        // A null QByteArray equals an empty one, so an empty result passes here.
        QTest::newRow("absent") << QByteArray("text/plain") << QByteArray("charset") << QByteArray();
        // "format" has no "=", and must not swallow the parameter that follows.
        QTest::newRow("after one without value")
            << QByteArray("text/plain; format; charset=utf-8") << QByteArray("charset") << QByteArray("utf-8");
        // With no closing quote the value runs to the end of the field.
        QTest::newRow("unclosed quote") << QByteArray("x; boundary=\"abc") << QByteArray("boundary")
                                        << QByteArray("abc");
    }

    void mimeParameter()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);
        QCOMPARE(Q(MimeParameter(value.toStdString(), name.toStdString())), expected);
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// below, where the class is complete.
QTEST_MAIN(TestMessageText)
#include "test_message_text.moc"
