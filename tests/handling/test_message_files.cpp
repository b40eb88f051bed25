// Message files without widgets: proposed export names, the exported file's lines
// and what the viewer makes of them again, the checks on imported files.
#include "MailboxFixture.h"

#include "mail/MessageFiles.h"
#include "mailbox/MailboxStore.h"
#include "mailbox/Viewer.h"
#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Checks the message file functions by calling them directly on lists of lines and on raw bytes,
// without any window. Slots whose name ends in _data fill a table, and Qt Test then runs the slot
// of the same name once for each row. One group follows an export: the proposed name, the lines
// written, and how the mailbox viewer and Python's email package read them back. The other follows
// an import: refusing bad files, telling encoded Internet messages and UTF-8 apart from plain
// text, and turning a fetched message into a record plus attachment files. The slots share no
// state; those that need files make their own temporary folder.
class TestMessageFiles : public QObject {
    Q_OBJECT

private slots:
    void proposedName_data()
    {
        // Letters and digits are kept in lower case and the rest is dropped, accented letters
        // included: "Réunion du 12/03" loses é, spaces and the slash and becomes "runiondu1203".
        QTest::addColumn<QByteArrayList>("rendered");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("subject on the second line")
            << QByteArrayList{"From: a@b.fr", "Subject: R\xE9union du 12/03", "", "Texte"}
            << QByteArray("runiondu1203.eml");
        // A subject on the very first line is not used, so the name comes from the last line. The
        // literal is split after \xE9 because a hex escape takes in as many hex digits as follow,
        // and the "e" is one.
        QTest::newRow("subject on the first line: the last line names it")
            << QByteArrayList{"Subject: Ignor\xE9", "From: a@b.fr", "",
                              "Bonne journ\xE9"
                              "e"}
            << QByteArray("bonnejourne.eml");
        // The field name matches in any letter case and needs no space after its colon.
        QTest::newRow("any letter case") << QByteArrayList{"From: a", "sUbJeCt:Devis 7", "x"}
                                         << QByteArray("devis7.eml");
        // The 32 characters are counted from just after the colon, before filtering. The leading
        // space uses one of them, so 26 letters and the digits 0 to 4 remain: 31 characters in the
        // name.
        QTest::newRow("only the first 32 characters of the subject")
            << QByteArrayList{"From: a", "Subject: abcdefghijklmnopqrstuvwxyz0123456789XYZ"}
            << QByteArray("abcdefghijklmnopqrstuvwxyz01234.eml");
        // The encoded word is decoded before the filter runs. Otherwise the charset name and the
        // "Q" would end up in the file name.
        QTest::newRow("encoded word as rendered")
            << QByteArrayList{"From: a", "Subject: =?iso-8859-1?Q?R\xE9union?=", "", "x"} << QByteArray("runion.eml");
        QTest::newRow("the first matching line counts")
            << QByteArrayList{"From: a", "Subject: un", "Subject: deux"} << QByteArray("un.eml");
        QTest::newRow("nothing rendered") << QByteArrayList{} << QByteArray("message.eml");
        // The single line is the first one, so it is no subject, and it does not serve as the last
        // line either. The fixed name is used.
        QTest::newRow("one line") << QByteArrayList{"Subject: seul"} << QByteArray("message.eml");
        QTest::newRow("no letter or digit")
            << QByteArrayList{"From: a", "Subject: \xE9\xE9 ?!"} << QByteArray("message.eml");
        // The fallback to the last line has its own limit: 100000 letters give a name of 64 before
        // the extension.
        QTest::newRow("a long last line is cut")
            << QByteArrayList{"From: a", "", QByteArray(100000, 'a')} << QByteArray(QByteArray(64, 'a') + ".eml");
    }

    void proposedName()
    {
        QFETCH(QByteArrayList, rendered);
        QFETCH(QByteArray, name);
        QCOMPARE(Q(ProposedExportName(FromQL(rendered))), name);
    }

    void exportedLines_data()
    {
        QTest::addColumn<QByteArrayList>("rendered");
        QTest::addColumn<QByteArrayList>("file");
        // The three fields are expected as one block in this order, and the rows with a character
        // beyond ASCII reuse it.
        const QByteArrayList mime = {"MIME-Version: 1.0", "Content-Type: text/plain; charset=windows-1252",
                                     "Content-Transfer-Encoding: 8bit"};
        QTest::newRow("ASCII stays as it is") << QByteArrayList{"From: a@b.fr", "Subject: x", "", "Texte"}
                                              << QByteArrayList{"From: a@b.fr", "Subject: x", "", "Texte"};
        // The block goes after the folded line "  suite" and before the empty line. Put right
        // after the Subject line, it would cut the continuation off from its field.
        QTest::newRow("accents declared at the end of the header")
            << QByteArrayList{"From: a@b.fr", "Subject: R\xE9union", "  suite", "", "Texte \xE0 lire", ""}
            << QByteArrayList{"From: a@b.fr", "Subject: R\xE9union", "  suite"} + mime +
                   QByteArrayList{"", "Texte \xE0 lire", ""};
        // The first line is not a header field, so the declaration becomes the whole header and
        // needs an empty line after it. Without that line the text would be read as part of the
        // header.
        QTest::newRow("no header: an empty line of its own") << QByteArrayList{"\xC7"
                                                                               "a commence ici",
                                                                               "Fin"}
                                                             << mime + QByteArrayList{"",
                                                                                      "\xC7"
                                                                                      "a commence ici",
                                                                                      "Fin"};
        // The accent sits in the header itself. The empty line is still added, so the header is
        // closed even though no body follows.
        QTest::newRow("header without body")
            << QByteArrayList{"Subject: \xE9t\xE9"} << QByteArrayList{"Subject: \xE9t\xE9"} + mime + QByteArrayList{""};
        // "Voilà" is not a field, so the header ends before it although no empty line was there.
        // The export puts one in, after the three declared fields.
        QTest::newRow("body right after the header")
            << QByteArrayList{"Subject: a", "Voil\xE0"}
            << QByteArrayList{"Subject: a"} + mime + QByteArrayList{"", "Voil\xE0"};
    }

    void exportedLines()
    {
        QFETCH(QByteArrayList, rendered);
        QFETCH(QByteArrayList, file);
        QCOMPARE(QL(ExportFileLines(FromQL(rendered))), file);
    }

    // The exported file, stored as a record, shows the lines that were exported.
    void exportedFileShowsTheSameLines_data()
    {
        QTest::addColumn<QByteArrayList>("stored");
        QTest::newRow("plain") << QByteArrayList{"From: a@b.fr", "Subject: x", "", "Texte"};
        // "Note:" looks like a header field but stands below the empty line, so it is body text.
        // The row mixes encoded words, =E9 codes and a raw accented byte, and has a folded field.
        QTest::newRow("accent codes and hidden fields") << QByteArrayList{"Received: from x",
                                                                          "  by y",
                                                                          "From: =?iso-8859-1?Q?Andr=E9?= <a@b.fr>",
                                                                          "Message-Id: <1@b>",
                                                                          "Subject: =E9t=E9",
                                                                          "Date: Tue, 5 Mar 2002 10:00:00 +0100",
                                                                          "",
                                                                          "Caf=E9 cr=E8me",
                                                                          "Note: cach\xE9"
                                                                          "e",
                                                                          "fin"};
    }

    void exportedFileShowsTheSameLines()
    {
        // The record is stored and rendered, then the export of that rendering is stored as a
        // second record, number 1, and rendered again. The export of accented text adds three MIME
        // fields, so both renderings can be equal only if reading a record leaves these fields
        // out.
        QFETCH(QByteArrayList, stored);
        TLines mailbox;
        int count = 0;
        QVERIFY(AppendRecord(mailbox, InboxFolder, count, "L", FromQL(stored)));
        TLines rendered;
        ReadRecord(mailbox, InboxFolder, 0, false, rendered);

        QVERIFY(AppendRecord(mailbox, InboxFolder, count, "N", ExportFileLines(rendered)));
        TLines again;
        ReadRecord(mailbox, InboxFolder, 1, false, again);
        QCOMPARE(QL(again), QL(rendered));
    }

    // Another mail program reads the exported file as a plain text message.
    void exportedFileReadByPythonEmail()
    {
        // The script asks the parser for the declared type and charset, then undoes the transfer
        // encoding, decodes the body as cp1252 and writes it as UTF-8, which is what fromUtf8
        // expects below. The expected text ends in a line end after "Fin" because the written file
        // closes its last line too. The parser reads through a text layer that turns CR LF into
        // LF.
        QTemporaryDir dir;
        const std::string path = JoinPath(dir.path().toStdString(), "m.eml");
        const TLines rendered = {"From: Andr\xE9 <a@b.fr>", "Subject: R\xE9union", "", "Caf\xE9 cr\xE8me", "Fin"};
        QVERIFY(WriteTextFile(path, ExportFileLines(rendered)));
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import email,sys\n"
                                     "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                     "print(m.get_content_type(), m.get_content_charset())\n"
                                     "sys.stdout.buffer.write(m.get_payload(decode=True).decode('cp1252')"
                                     ".encode('utf-8'))\n"),
                      QString::fromStdString(path)});
        // This also returns false when python3 cannot be started, so the test needs that program
        // on the machine.
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QString out = QString::fromUtf8(python.readAllStandardOutput());
        QCOMPARE(out, QStringLiteral("text/plain windows-1252\nCaf\u00E9 cr\u00E8me\nFin\n"));
    }

    void binary_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("binary");
        // Tab, form feed, escape and the accented byte are all accepted as text, besides CR and
        // LF.
        QTest::newRow("text") << QByteArray("From: a\r\n\r\nTexte\t\xE9\f\x1B[0m\r\n") << false;
        // The length is given because the constructor would otherwise stop at the NUL: 5 letters,
        // the NUL and 5 letters make 11 bytes.
        QTest::newRow("NUL") << QByteArray("Texte\0suite", 11) << true;
        // 7 control characters out of 16 bytes count as binary, while the next row has 1 out of 31
        // and still passes as text. The limit lies somewhere between these two shares.
        QTest::newRow("control characters") << QByteArray("\x01\x02\x03\x04 abcdefgh\x05\x06\x07") << true;
        QTest::newRow("few control characters") << QByteArray("\x01" + QByteArray(30, 'a')) << false;
    }

    void binary()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, binary);
        QCOMPARE(LooksBinary(std::string_view(data.constData(), std::size_t(data.size()))), binary);
    }

    void encodedInternetMessage_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<bool>("encoded");
        // The export format declares MIME fields as well, but 8bit plain text needs no decoding.
        // If this row gave true, a file written by the export would be treated as an encoded
        // message on its way back in.
        QTest::newRow("own export format") << QByteArrayList{"From: a",
                                                             "MIME-Version: 1.0",
                                                             "Content-Type: text/plain; charset=windows-1252",
                                                             "Content-Transfer-Encoding: 8bit",
                                                             "",
                                                             "x"}
                                           << false;
        // The value stands on a folded line and in mixed case, so the field has to be unfolded and
        // compared without regard to case.
        QTest::newRow("multipart folded")
            << QByteArrayList{"From: a", "Content-Type:", "\tMultipart/Mixed; boundary=b", "", "--b"} << true;
        QTest::newRow("quoted-printable")
            << QByteArrayList{"Content-Transfer-Encoding: Quoted-Printable", "", "x"} << true;
        QTest::newRow("base64") << QByteArrayList{"From: a", "content-transfer-encoding:  base64 ", ""} << true;
        QTest::newRow("a file in its header")
            << QByteArrayList{"Content-Disposition: attachment; filename=a.pdf", ""} << true;
        QTest::newRow("only the header counts")
            << QByteArrayList{"From: a", "", "Content-Type: multipart/mixed; boundary=b"} << false;
        // "Bonjour" is not a field, so there is no header at all, and the field-like line after it
        // is plain text.
        QTest::newRow("no header") << QByteArrayList{"Bonjour", "Content-Transfer-Encoding: base64"} << false;
    }

    void encodedInternetMessage()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(bool, encoded);
        QCOMPARE(IsEncodedInternetMessage(FromQL(lines)), encoded);
    }

    void utf8_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("utf8");
        // Pure ASCII is valid UTF-8 too, but gives false: the function asks whether there is
        // something beyond ASCII to convert.
        QTest::newRow("ASCII") << QByteArray("abc\r\n") << false;
        // The row has sequences of two, three and four bytes: é, the euro sign and a character
        // beyond U+FFFF.
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80") << true;
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9") << false;
        QTest::newRow("cut sequence") << QByteArray("caf\xC3") << false;
        // C0 AF spells "/" (U+002F) in two bytes where one is enough, and UTF-8 allows only the
        // shortest form. The next row is the three-byte form of U+D800, a surrogate, which UTF-8
        // excludes as well.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    }

    void utf8()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, utf8);
        QCOMPARE(IsUtf8WithNonAscii(std::string_view(data.constData(), std::size_t(data.size()))), utf8);
    }

    // A message saved by another mail program: its record as a fetch stores it, its
    // attached files decoded as Python's email package decodes them.
    void internetMessageWithTwoAttachments()
    {
        QTemporaryDir dir;
        const QString eml = dir.filePath(QStringLiteral("m.eml"));
        const QString expected = dir.filePath(QStringLiteral("expected"));
        QProcess python;
        // The script gets two paths: the message file to write and a folder for the decoded
        // attachments, which are read below as "1" and "2". It is found through an environment
        // variable that must hold the source folder.
        python.start(QStringLiteral("python3"), {qEnvironmentVariable("TOBRELO_SOURCE_DIR") +
                                                     QStringLiteral("/tests/handling/internet_message.py"),
                                                 eml, expected});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        // The attachments folder is made before the saver is pointed at it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("att")));

        TLines lines;
        QVERIFY(ReadTextFile(eml.toStdString(), lines));
        QVERIFY(IsEncodedInternetMessage(lines));
        TAttachmentSaver saver;
        saver.AttachmentDir = dir.filePath(QStringLiteral("att")).toStdString();
        std::vector<std::string> saved;
        const TLines record = FetchedRecordLines(lines, saver, saved);

        // This check comes first because QCOMPARE leaves the test when it fails, so the loop below
        // never indexes past the saved paths.
        QCOMPARE(int(saved.size()), 2);
        for (int n = 0; n < 2; ++n) {
            QFile want(expected + QLatin1Char('/') + QString::number(n + 1));
            QFile got(QString::fromStdString(saved[std::size_t(n)]));
            QVERIFY(want.open(QIODevice::ReadOnly));
            QVERIFY2(got.open(QIODevice::ReadOnly), saved[std::size_t(n)].c_str());
            QVERIFY(got.fileName().startsWith(dir.filePath(QStringLiteral("att/"))));
            QCOMPARE(got.readAll(), want.readAll());
        }
        // The header and the text up to the first attached part, then the files.
        QVERIFY(record.size() > 4);
        QCOMPARE(Q(record.front()), Q(lines.front()));
        // The record keeps the text in its quoted-printable form, =E0 and =E9 included. Decoding
        // is left to whoever renders the record.
        QVERIFY(std::find(record.begin(), record.end(), "Voici le rapport =E0 lire avant la r=E9union.") !=
                record.end());
        QVERIFY(std::none_of(record.begin(), record.end(),
                             [](const std::string& l) { return AsciiStartsWithNoCase(l, "Content-Disposition:"); }));
        // The last two lines name the saved files in the order they were saved. The size check
        // above keeps the index size - 2 in range.
        QCOMPARE(Q(record[record.size() - 2]), Q(AttachedFileLine(saved[0])));
        QCOMPARE(Q(record.back()), Q(AttachedFileLine(saved[1])));
        // Only the two files remain: the temporary message file is gone.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("att"))).entryList(QDir::Files).size(), 2);
    }

    void insertedText()
    {
        // A line end closes the last line too, so text inserted after it starts on a fresh line.
        // An empty list gives no bytes at all, not a lone line end.
        QCOMPARE(Q(InsertedText({"un", "", "trois"})), QByteArray("un\r\n\r\ntrois\r\n"));
        QCOMPARE(Q(InsertedText({})), QByteArray());
    }

    void readImportedFile_data()
    {
        QTest::addColumn<QString>("name"); // file made in the folder ("" = none)
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("chosen"); // path chosen, relative to the folder
        QTest::addColumn<QByteArray>("error"); // "" = read; the folder's path stands for "@"
        QTest::newRow("text") << "a.eml" << QByteArray("x\r\n") << "a.eml" << QByteArray();
        QTest::newRow("missing") << "" << QByteArray() << "b.eml" << QByteArray("Le ficher @/b.emln'existe pas");
        // The path is reported as it was joined, with "/." at its end, and is not simplified
        // first.
        QTest::newRow("folder") << "" << QByteArray() << "." << QByteArray("@/. est un dossier et non un fichier.");
        // A name with question marks is refused with a fixed text that does not depend on the
        // path.
        QTest::newRow("lost characters") << "" << QByteArray() << "??.eml" << QByteArray(UnsupportedNameText().c_str());
        // The file is one byte over the limit of 1 << 20 passed below, which the message gives as
        // 1 Mo.
        QTest::newRow("too large") << "big.eml" << QByteArray((1 << 20) + 1, 'a') << "big.eml"
                                   << QByteArray("Le fichier @/big.eml est trop volumineux (plus de 1 Mo) : il n'a pas "
                                                 "\xE9t\xE9 import\xE9.");
        QTest::newRow("empty") << "e.eml" << QByteArray() << "e.eml"
                               << QByteArray("Le fichier @/e.eml est vide : il n'a pas \xE9t\xE9 import\xE9.");
        QTest::newRow("NUL") << "n.eml" << QByteArray("a\0b", 3) << "n.eml"
                             << QByteArray(
                                    "Le fichier @/n.eml n'est pas un fichier texte : il n'a pas \xE9t\xE9 import\xE9.");
    }

    void readImportedFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, error);
        QTemporaryDir dir;
        // The file object lives only in this block, so the data is flushed and the file closed
        // before it is read.
        if (!name.isEmpty()) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
        std::string read;
        std::string message;
        const bool ok =
            ReadImportedFile(JoinPath(dir.path().toStdString(), chosen.toStdString()), 1 << 20, read, message);
        QCOMPARE(ok, error.isEmpty());
        // The bytes read must equal the file's, line ends included. On failure the message is
        // compared instead, on a copy of the expected text, since replace() changes the array it
        // is called on.
        if (ok)
            QCOMPARE(Q(read), data);
        else
            QCOMPARE(Q(message), QByteArray(error).replace('@', dir.path().toUtf8()));
    }
};

// This main creates a QCoreApplication without a GUI, so nothing in the class may create a widget.
// The .moc file is included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestMessageFiles)
#include "test_message_files.moc"
