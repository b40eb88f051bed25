// Attached files of fetched messages: where the record is cut, the names the
// parts give, the bytes saved (against Python's email package), unique and safe
// names inside the attachments folder, clean-up after a failure, and the ".att" viewer.
#include "mail/Attachments.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The message's lines as the POP3 client delivers them: split at CR LF (or LF),
// every byte kept.
TMessageText MessageOf(const QByteArray& Bytes)
{
    // A last piece without a line feed still counts as a line, while a final line feed opens no
    // further one: "a\r\n\r\nb\r\n" gives the three lines "a", "" and "b". The line counts
    // expected in recordCut_data rest on this.
    TMessageText message;
    qsizetype begin = 0;
    while (begin < Bytes.size()) {
        qsizetype end = Bytes.indexOf('\n', begin);
        if (end < 0)
            end = Bytes.size();
        qsizetype stop = end;
        // One CR before the line end is dropped; a CR elsewhere stays in the line. For an empty
        // line stop equals begin, and the test keeps the look-back from leaving the line, or from
        // reaching index -1 at the start of the message.
        if (stop > begin && Bytes[stop - 1] == '\r')
            --stop;
        message.Add(std::string_view(Bytes.constData() + begin, std::size_t(stop - begin)));
        begin = end + 1;
    }
    return message;
}

// The marker stands for a file that cannot be opened, so that a missing file is not mistaken for
// an empty one when its bytes are compared.
QByteArray ReadAll(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and System are needed to see everything left behind: without System, QDir leaves out
// links that point nowhere. The list is sorted by name, so tests can compare it with a sorted list
// of expected names.
QStringList Entries(const QString& Dir)
{
    return QDir(Dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The files of a message, decoded into Dir; the record's lines in Record.
std::vector<std::string> Save(const QByteArray& Bytes, const QString& Dir, std::vector<std::string>* Record = nullptr)
{
    // Follows the steps of a fetch: split into lines, find the cut, then decode the files only if
    // the cut reports some. Without attachments the saver is not even created and the result is
    // empty. A TAttachmentError from the saver goes through to the caller, and Record is then left
    // as it was.
    const TMessageText message = MessageOf(Bytes);
    const TRecordCut cut = FindRecordCut(message);
    std::vector<std::string> saved;
    if (cut.HasAttachments) {
        TAttachmentSaver saver;
        saver.AttachmentDir = FromQt(Dir);
        saved = saver.SauveJoint(message, cut);
    }
    // The record is the first cut.Lines lines of the message, then one line per saved file, in the
    // order of saving. The assignment replaces what the vector held, so a test can pass the same
    // one twice.
    if (Record) {
        *Record = message.Lines(cut.Lines);
        for (const auto& p : saved)
            Record->push_back(AttachedFileLine(p));
    }
    return saved;
}

// Takes its argument by value because replace() works in place; the caller's bytes keep their CR
// LF.
QByteArray Normalized(QByteArray Text) { return Text.replace("\r\n", "\n"); }

} // namespace

// Qt Test runs each slot X once per row of X_data, or once if there is none. Tests that write
// files make their own QTemporaryDir, so they can check the whole content of a folder without
// seeing what another test wrote.
class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pythonMessages_data();
    void pythonMessages();
    void recordCut_data();
    void recordCut();
    void parameters_data();
    void parameters();
    void safeNames_data();
    void safeNames();
    void uniqueNames();
    void existingFilesAreNeverOverwritten();
    void failureLeavesNothing();
    void emptyFolderIsTheCurrentDirectory();
    void badInput_data();
    void badInput();
    void inlineUuencodedBlock();
    void attViewer_data();
    void attViewer();

private:
    // Filled once by initTestCase and only read afterwards. The folder has to live as long as the
    // test object, since the rows of pythonMessages open their files in it; it is removed with the
    // object.
    QTemporaryDir FPython;
    QJsonArray FManifest;
};

// Qt Test calls this before the first data function, which matters because pythonMessages_data
// builds its rows from FManifest. A failure here stops the whole test class.
void TestAttachments::initTestCase()
{
    QProcess python;
    python.start("python3", {QStringLiteral(MAIL_TEST_DIR "/make_fetch_messages.py"), FPython.path()});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    FManifest = QJsonDocument::fromJson(ReadAll(FPython.filePath("manifest.json"))).array();
    // A manifest that is missing or cannot be parsed gives an empty array, and pythonMessages
    // would then have no rows to check. The lower bound turns that into a failure.
    QVERIFY(FManifest.size() > 10);
}

void TestAttachments::pythonMessages_data()
{
    QTest::addColumn<int>("index");
    // The row carries only the index; the test looks up the manifest's object itself. The
    // manifest's name serves as the row's label.
    for (int i = 0; i < FManifest.size(); ++i)
        QTest::newRow(FManifest[i].toObject()["name"].toString().toUtf8().constData()) << i;
}

// Every part the record leaves out reaches a file whose bytes are what Python
// decodes, under the expected name, and nothing else is left in the folder.
void TestAttachments::pythonMessages()
{
    QFETCH(int, index);
    const QJsonObject m = FManifest[index].toObject();
    QTemporaryDir dir;
    const QString folder = dir.filePath("Recus");
    QVERIFY(QDir().mkpath(folder));
    std::vector<std::string> record;
    const std::vector<std::string> saved = Save(ReadAll(FPython.filePath(m["file"].toString())), folder, &record);

    const QJsonArray names = m["names"].toArray();
    const QJsonArray parts = m["parts"].toArray();
    // Compared before the loop, which uses k as an index into saved as well as into names and
    // parts: the three lists go in the same order.
    QCOMPARE(int(saved.size()), names.size());
    QStringList expected;
    for (int k = 0; k < names.size(); ++k) {
        const std::string name = FromQt(names[k].toString());
        QCOMPARE(QByteArray::fromStdString(saved[std::size_t(k)]),
                 QByteArray::fromStdString(JoinPath(FromQt(folder), name)));
        // Text parts are compared with CR LF and LF taken as equal, because the two decoders may
        // end lines differently. For other parts every byte must match.
        const QByteArray bytes = ReadAll(ToQt(saved[std::size_t(k)]));
        const QByteArray python = ReadAll(FPython.filePath(parts[k].toObject()["file"].toString()));
        if (parts[k].toObject()["text"].toBool())
            QCOMPARE(Normalized(bytes), Normalized(python));
        else
            QCOMPARE(bytes, python);
        expected << names[k].toString();
    }
    // The manifest gives names in the order of the parts, while Entries sorts them. An extra
    // entry, such as a temporary file left behind, makes the lists differ.
    expected.sort();
    QCOMPARE(Entries(folder), expected);

    auto holds = [&record](const std::string& Line) {
        return std::find(record.begin(), record.end(), Line) != record.end();
    };
    for (const auto& v : m["has"].toArray()) {
        std::string line = FromQt(v.toString());
        // The manifest cannot know the test's folder and writes DIR in its place. Only those three
        // letters are replaced and the slash stays: "DIR/a.pdf" becomes the folder's path followed
        // by "/a.pdf".
        if (const auto at = line.find("DIR/"); at != std::string::npos)
            line.replace(at, 3, FromQt(folder));
        QVERIFY2(holds(line), line.c_str());
    }
    for (const auto& v : m["lacks"].toArray())
        QVERIFY2(!holds(FromQt(v.toString())), FromQt(v.toString()).c_str());
}

// "lines" is the number of lines that stay in the record, which is also the zero-based index of
// the first line left out. When there are no attachments it equals the number of lines in the
// message.
void TestAttachments::recordCut_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("mainHeader");
    QTest::addColumn<bool>("attachments");
    QTest::newRow("plain") << QByteArray("Subject: a\r\n\r\nb\r\n") << 3 << false << false;
    QTest::newRow("disposition in a plain body")
        << QByteArray("Subject: a\r\n\r\nCONTENT-DISPOSITION: inline\r\nx\r\n") << 4 << false << false;
    // The header and its blank line make 3 lines and stay; the body "xx" is the file. With
    // text/plain and inline, in the next row, the body stays too and all 4 lines are kept.
    QTest::newRow("main header names a file")
        << QByteArray("Content-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\nxx\r\n") << 3 << true
        << true;
    QTest::newRow("main header inline text")
        << QByteArray("Content-Type: text/plain\r\nContent-Disposition: inline\r\n\r\nxx\r\n") << 4 << false << false;
    // With nothing after the blank line there is no content to save, so the disposition alone does
    // not make an attachment.
    QTest::newRow("main header, no body")
        << QByteArray("Content-Disposition: attachment\r\n\r\n") << 2 << false << false;
    // The cut falls just before the disposition line, not at the boundary: the part's
    // "Content-Type: x/y" is the eighth line and stays in the record. The row also covers a
    // boundary given on a folded header line and a header name in lower case.
    QTest::newRow("part header")
        << QByteArray("Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\n--b\r\n\r\ntext\r\n--B\r\n"
                      "Content-Type: x/y\r\ncontent-disposition: attachment\r\n\r\ndata\r\n--B--\r\n")
        << 8 << false << true;
    // The blank line right after "--B" ends the part's header, so the disposition below it is
    // ordinary text and all 6 lines stay.
    QTest::newRow("disposition in a part body")
        << QByteArray("Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n\r\nContent-Disposition: x\r\n"
                      "--B--\r\n")
        << 6 << false << false;
    QTest::newRow("nested boundary")
        << QByteArray("Content-Type: multipart/mixed; boundary=out\r\n\r\n--out\r\n"
                      "Content-Type: multipart/alternative; boundary=in\r\n\r\n--in\r\n\r\nt\r\n--in\r\n"
                      "Content-Disposition: inline\r\n\r\nh\r\n--in--\r\n--out--\r\n")
        << 9 << false << true;
    QTest::newRow("boundary with trailing blank is no boundary")
        << QByteArray("Content-Type: multipart/mixed; boundary=B\r\n\r\n--B \r\nContent-Disposition: x\r\n") << 4
        << false << false;
}

// Works on the cut alone and writes no file, so a wrong line count shows up here apart from any
// decoding error.
void TestAttachments::recordCut()
{
    QFETCH(QByteArray, message);
    QFETCH(int, lines);
    QFETCH(bool, mainHeader);
    QFETCH(bool, attachments);
    const TRecordCut cut = FindRecordCut(MessageOf(message));
    QCOMPARE(int(cut.Lines), lines);
    QCOMPARE(cut.MainHeaderFile, mainHeader);
    QCOMPARE(cut.HasAttachments, attachments);
}

// Expected names are in a single-byte code page, where an accented e is the byte E9, whatever
// charset the header used. An absent parameter gives an empty string.
void TestAttachments::parameters_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("quoted then size") << QByteArray(" attachment; filename=\"devis.pdf\"; size=51234")
                                      << QByteArray("filename") << QByteArray("devis.pdf");
    QTest::newRow("unquoted ends at ;") << QByteArray(" attachment; filename=a.txt;size=3") << QByteArray("filename")
                                        << QByteArray("a.txt");
    QTest::newRow("unquoted ends at blank")
        << QByteArray(" attachment; filename=a.txt (x)") << QByteArray("filename") << QByteArray("a.txt");
    // Inside quotes a backslash makes the next quote part of the name, and neither the blank nor
    // the semicolon ends the value.
    QTest::newRow("quote inside") << QByteArray(" attachment; filename=\"a\\\"b; c.txt\"") << QByteArray("filename")
                                  << QByteArray("a\"b; c.txt");
    QTest::newRow("case of the name") << QByteArray(" inline; FileName=\"Photo.JPG\"") << QByteArray("filename")
                                      << QByteArray("Photo.JPG");
    // The charset stands before the two apostrophes and the rest is percent-encoded: the UTF-8
    // pair C3 A9 comes out as the one byte E9.
    QTest::newRow("rfc 2231") << QByteArray(" attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf")
                              << QByteArray("filename") << QByteArray("R\xE9sum\xE9.pdf");
    QTest::newRow("rfc 2231 wins") << QByteArray(" attachment; filename=\"plain\"; filename*=iso-8859-1'fr'%E9t%E9")
                                   << QByteArray("filename") << QByteArray("\xE9t\xE9");
    // Pieces are joined by their number, not by their place: piece 0 comes second in the header
    // yet first in the name. Only the piece whose name ends in "*" is percent-encoded. The
    // expected literal is split because a hex escape takes every hex digit that follows, so the
    // "b" would be read as part of it.
    QTest::newRow("continuations") << QByteArray(" a; filename*1=\"b.txt\"; filename*0*=utf-8''%C3%A0")
                                   << QByteArray("filename")
                                   << QByteArray("\xE0"
                                                 "b.txt");
    QTest::newRow("encoded word") << QByteArray(" a; filename=\"=?utf-8?B?w6l0w6kudHh0?=\"") << QByteArray("filename")
                                  << QByteArray("\xE9t\xE9.txt");
    // The blank between two encoded words belongs to the encoding and disappears; the blank in the
    // result comes from the underscore, which stands for one in the Q encoding.
    QTest::newRow("two encoded words") << QByteArray(" a; name=\"=?iso-8859-1?Q?a=E9?= =?iso-8859-1?Q?_b?=\"")
                                       << QByteArray("name") << QByteArray("a\xE9 b");
    QTest::newRow("absent") << QByteArray(" attachment; size=3") << QByteArray("filename") << QByteArray();
    // The parameter's name has to match as a whole: "name" is not accepted for "filename".
    QTest::newRow("name is not filename") << QByteArray(" a; name=x") << QByteArray("filename") << QByteArray();
}

void TestAttachments::parameters()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, decoded);
    QCOMPARE(QByteArray::fromStdString(DecodedParameter(HeaderParameters(value.toStdString()), name.toStdString())),
             decoded);
}

// A safe name keeps what follows the last slash or backslash, without control characters, without
// dots or blanks at its ends, and with runs of dots made one. The result may be empty, as for
// ".."; an attachment with such a name still becomes a file, as the "name of dots" row of badInput
// expects.
void TestAttachments::safeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("safe");
    QTest::newRow("plain") << QByteArray("rapport.doc") << QByteArray("rapport.doc");
    QTest::newRow("parent folders") << QByteArray("../../etc/passwd") << QByteArray("passwd");
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << QByteArray("passwd");
    QTest::newRow("backslashes") << QByteArray("C:\\Temp\\a.txt") << QByteArray("a.txt");
    QTest::newRow("only dots") << QByteArray("....") << QByteArray();
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray();
    QTest::newRow("ends in a folder") << QByteArray("a/") << QByteArray();
    QTest::newRow("hidden") << QByteArray(".profile") << QByteArray("profile");
    QTest::newRow("dots inside") << QByteArray("a..b...txt") << QByteArray("a.b.txt");
    QTest::newRow("control characters") << QByteArray("a\tb\x01\x7F"
                                                      "c.txt\r\n")
                                        << QByteArray("abc.txt");
    QTest::newRow("blanks around") << QByteArray("  . a b.txt  ") << QByteArray("a b.txt");
    QTest::newRow("accents stay") << QByteArray("\xE9t\xE9.txt") << QByteArray("\xE9t\xE9.txt");
    // The stem is shortened and the extension kept: 242 letters and the 4 bytes of ".pdf" make 246
    // bytes. In the next row 123 accented letters of two bytes each also make 246.
    QTest::newRow("long keeps its extension") << QByteArray(10000, 'n') + ".pdf" << QByteArray(242, 'n') + ".pdf";
    // Accented letters take two bytes on disk.
    QTest::newRow("long accented") << QByteArray(300, '\xE9') << QByteArray(123, '\xE9');
    // The cut at 246 bytes would leave 245 letters and the blank. Trimming has to happen after the
    // cut as well, or the name would end in a blank.
    QTest::newRow("cut just after a blank") << QByteArray(245, 'a') + " bbbbbbbbbb" << QByteArray(245, 'a');
    // Of 246 bytes, 4 go to ".pdf" and 242 to the stem, which would then be 241 letters and a dot.
    // That dot is dropped, so the result has one dot and 245 bytes, not "..pdf".
    QTest::newRow("cut just after a dot")
        << QByteArray(241, 'a') + "." + QByteArray(20, 'b') + ".pdf" << QByteArray(241, 'a') + ".pdf";
}

void TestAttachments::safeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, safe);
    const std::string result = SafeFileName(name.toStdString());
    QCOMPARE(QByteArray::fromStdString(result), safe);
    // Measured in UTF-8 because the limit is one of bytes on disk, not of letters. Nine bytes
    // below the maximum stay free, which matters because UniqueFilePath makes a name longer by the
    // digits it adds.
    QVERIFY(ToQt(result).toUtf8().size() <= int(MaxAttachmentNameBytes) - 9);
}

// Each touch takes the name just returned, so the next call has to move on by one number.
// UniqueFilePath itself creates nothing: the expected path stays free until touch writes it.
void TestAttachments::uniqueNames()
{
    QTemporaryDir dir;
    // The dot in "Mes.docs" checks that the number goes into the file's name and not before a dot
    // of the folder: docs + "/a1.txt", not "Mes1.docs/a.txt".
    for (const QString& sub : {QStringLiteral("Recus"), QStringLiteral("Mes.docs")})
        QVERIFY(QDir(dir.path()).mkdir(sub));
    const std::string recus = FromQt(dir.filePath("Recus"));
    const std::string docs = FromQt(dir.filePath("Mes.docs"));
    auto touch = [](const std::string& Path) { QVERIFY(WriteBinaryFile(Path, "x")); };
    QCOMPARE(UniqueFilePath(recus, "rapport.doc"), recus + "/rapport.doc");
    touch(recus + "/rapport.doc");
    QCOMPARE(UniqueFilePath(recus, "rapport.doc"), recus + "/rapport1.doc");
    touch(recus + "/rapport1.doc");
    QCOMPARE(UniqueFilePath(recus, "rapport.doc"), recus + "/rapport2.doc");
    touch(docs + "/a.txt");
    QCOMPARE(UniqueFilePath(docs, "a.txt"), docs + "/a1.txt");
    touch(recus + "/notes");
    QCOMPARE(UniqueFilePath(recus, "notes"), recus + "/notes1");
    // Before the first dot of the name, not of the extension.
    touch(recus + "/a.tar.gz");
    QCOMPARE(UniqueFilePath(recus, "a.tar.gz"), recus + "/a1.tar.gz");
    // A link that points nowhere still takes the name.
    QVERIFY(QFile::link(dir.filePath("nowhere"), ToQt(recus + "/lien.txt")));
    // A test that follows links would report the name as free, and writing there would create the
    // link's target, outside the folder.
    QCOMPARE(UniqueFilePath(recus, "lien.txt"), recus + "/lien1.txt");
}

// A file of the attachment's name, or a link of that name pointing outside the
// folder, is left alone: the part goes to the next free name.
void TestAttachments::existingFilesAreNeverOverwritten()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Recus");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteBinaryFile(FromQt(folder + "/x.txt"), "ancien"));
    const QString outside = dir.filePath("dehors.txt");
    QVERIFY(WriteBinaryFile(FromQt(outside), "dehors"));
    // The second part is called Y.TXT and the link y.txt: names are saved in lower case, so the
    // collision has to be looked for after that change. If the link were followed, "pirate" would
    // replace the content of dehors.txt.
    QVERIFY(QFile::link(outside, folder + "/y.txt"));
    const QByteArray message = "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                               "Content-Disposition: attachment; filename=x.txt\r\n\r\nnouveau\r\n--B\r\n"
                               "Content-Disposition: attachment; filename=Y.TXT\r\n\r\npirate\r\n--B--\r\n";
    const std::vector<std::string> saved = Save(message, folder);
    QCOMPARE(saved, (std::vector<std::string>{FromQt(folder + "/x1.txt"), FromQt(folder + "/y1.txt")}));
    QCOMPARE(ReadAll(folder + "/x.txt"), QByteArray("ancien"));
    QCOMPARE(ReadAll(outside), QByteArray("dehors"));
    QCOMPARE(ReadAll(folder + "/x1.txt"), QByteArray("nouveau"));
}

// No attachments folder: the temporary file and the saved files go to the current
// directory; a temporary file left there earlier is neither used nor removed.
void TestAttachments::emptyFolderIsTheCurrentDirectory()
{
    QTemporaryDir dir;
    // Remembers the current directory before setCurrent below and restores it in the destructor,
    // so also when a failing check returns early. Declared after dir, it is destroyed first, and
    // the process has left the temporary folder by the time that folder is removed.
    struct TBack {
        QString Path = QDir::currentPath();
        ~TBack() { QDir::setCurrent(Path); }
    } back;
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(WriteBinaryFile("Joint1.mme", "ancien"));
    const TMessageText text =
        MessageOf("Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n\r\ntexte\r\n--B\r\n"
                  "Content-Disposition: attachment; filename=\"Note.TXT\"\r\n\r\ncontenu\r\n--B--\r\n");
    TAttachmentSaver saver;
    QStringList during;
    // The saver's own handler is kept and called first, so the part is still written; the wrapper
    // only adds a look at the folder. It lists the entries at the first line decoded, while the
    // temporary file still exists.
    const auto write = saver.MimeDecode1.OnPartLine;
    saver.MimeDecode1.OnPartLine = [&](TMimeDecode* S, const char* Data, int Len) {
        write(S, Data, Len);
        if (during.isEmpty())
            during = Entries(QDir::currentPath());
    };
    const std::vector<std::string> saved = saver.SauveJoint(text, FindRecordCut(text));
    // With an empty AttachmentDir the returned path is the bare name, with no folder and no slash
    // before it. It is relative to the current directory.
    QCOMPARE(saved, std::vector<std::string>{"note.txt"});
    // Joint1.mme is taken, so the temporary file gets the next number. The listing further down
    // shows that Joint2.mme is gone at the end and Joint1.mme is not.
    QVERIFY2(during.contains("Joint2.mme"), qPrintable(during.join(' ')));
    QCOMPARE(Entries(dir.path()), (QStringList{"Joint1.mme", "note.txt"}));
    QCOMPARE(ReadAll(dir.filePath("Joint1.mme")), QByteArray("ancien"));
    QCOMPARE(ReadAll(dir.filePath("note.txt")), QByteArray("contenu"));
}

// A part that fails half-way removes the temporary file and every file of the
// message, the half-written one included.
void TestAttachments::failureLeavesNothing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Recus");
    QVERIFY(QDir().mkpath(folder));
    QByteArray message = "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                         "Content-Disposition: attachment; filename=petit.txt\r\n\r\npetit\r\n--B\r\n"
                         "Content-Disposition: attachment; filename=gros.txt\r\n\r\n";
    // 2000 lines of 99 letters and CR LF make 202,000 bytes, enough for both failures below: the
    // 1500th call of the handler falls inside gros.txt, and the text is well over the 64 KB file
    // limit.
    for (int i = 0; i < 2000; ++i)
        message += QByteArray(99, 'g') + "\r\n";
    message += "--B--\r\n";
    const TMessageText text = MessageOf(message);
    const TRecordCut cut = FindRecordCut(text);
    {
        // The inner block ends the saver's life before the folder is listed. By the time of the
        // exception petit.txt is complete and gros.txt half written, and both have to be gone.
        TAttachmentSaver saver;
        saver.AttachmentDir = FromQt(folder);
        const auto write = saver.MimeDecode1.OnPartLine;
        int lines = 0;
        saver.MimeDecode1.OnPartLine = [&](TMimeDecode* S, const char* Data, int Len) {
            write(S, Data, Len);
            if (++lines == 1500)
                throw TAttachmentError("disque plein");
        };
        QVERIFY_THROWS_EXCEPTION(TAttachmentError, saver.SauveJoint(text, cut));
    }
    QCOMPARE(Entries(folder), QStringList());

    // The temporary file itself cannot be written whole (the file size limit binds
    // root too).
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 64 * 1024;
    // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored, the
    // write fails with an error, which the saver can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    bool failed = false;
    std::string said;
    try {
        Save(message, folder);
    } catch (const TAttachmentError& e) {
        failed = true;
        said = e.what();
    }
    // Limit and handler are put back before any check, because a failing QVERIFY or QCOMPARE
    // returns at once and later tests would run under the small limit. That is also why the
    // exception is caught by hand and only noted in failed and said.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(failed);
    QCOMPARE(said, "Impossible d'\xE9"
                   "crire le fichier temporaire " +
                       JoinPath(FromQt(folder), "Joint1.mme"));
    QCOMPARE(Entries(folder), QStringList());

    // A folder that does not exist: refused before anything is written.
    QVERIFY_THROWS_EXCEPTION(TAttachmentError, Save(message.left(200) + "\r\n--B--\r\n", dir.filePath("absent")));
    try {
        // The same call again, now for the text of the message: the check above has already shown
        // that it throws, and this one names the path that could not be created.
        Save(message.left(200) + "\r\n--B--\r\n", dir.filePath("absent"));
    } catch (const TAttachmentError& e) {
        QCOMPARE(std::string(e.what()), "Impossible de cr\xE9"
                                        "er le fichier temporaire " +
                                            JoinPath(FromQt(dir.filePath("absent")), "Joint1.mme"));
    }
    // The missing folder is not created by the attempt either.
    QCOMPARE(Entries(dir.path()), QStringList{"Recus"});
}

// A uuencoded block written in a part without a content type, after the cut: a
// file of its own under its "begin" line's name, every byte (NUL included), and its
// lines kept out of the part's own file.
void TestAttachments::inlineUuencodedBlock()
{
    QTemporaryDir dir;
    // The cut comes before the second part's disposition line, so "Bonjour" stays in the record.
    // The "+" that opens the data line means 43 - 32 = 11 bytes, and the 16 characters after it
    // would decode to 12; the last one is padding. The blanks at the end of that line are data.
    const QByteArray message = "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                               "Content-Type: text/plain\r\n\r\nBonjour\r\n--B\r\n"
                               "Content-Disposition: inline\r\n\r\nVoici le fichier :\r\n"
                               "begin 666 Essai.BIN\r\n+  $\"_X -\"F9I;@  \r\n`\r\nend\r\nFin.\r\n--B--\r\n";
    std::vector<std::string> record;
    const std::vector<std::string> saved = Save(message, dir.path(), &record);
    QCOMPARE(Entries(dir.path()), (QStringList{"essai.bin", "fichier1"}));
    QCOMPARE(saved.size(), std::size_t(2));
    // The length is given because the expected bytes begin with a NUL, at which a plain C string
    // would stop.
    QCOMPARE(ReadAll(dir.filePath("essai.bin")), QByteArray("\0\1\2\xFF\x80\r\nfin\0", 11));
    // Of the block, only the line end of its "end" line stays in the part's text.
    const QByteArray text = ReadAll(dir.filePath("fichier1"));
    // The line break before the closing boundary belongs to the boundary, so the text ends at
    // "Fin." without CR LF. The part gives no name, hence "fichier1".
    QCOMPARE(text, QByteArray("Voici le fichier :\r\n\r\nFin."));
    QVERIFY(std::find(record.begin(), record.end(), AttachedFileLine(FromQt(dir.filePath("essai.bin")))) !=
            record.end());

    // Before the cut the block is text of the record, and no file.
    QTemporaryDir plain;
    // The same kind of block, but no disposition line anywhere: HasAttachments is false and Save
    // does not start the decoder.
    const QByteArray before = "Subject: x\r\n\r\nbegin 666 a.bin\r\n+  $\"_X -\"F9I;@  \r\nend\r\n";
    QVERIFY(Save(before, plain.path(), &record).empty());
    QCOMPARE(Entries(plain.path()), QStringList());
}

void TestAttachments::badInput_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("files");
    const QByteArray head = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
    QByteArray many = head;
    // Every part asks for p.txt, so each one after the first has to find a free number: p.txt,
    // p1.txt and so on up to p9999.txt.
    for (int i = 0; i < 10000; ++i)
        many += "--B\r\nContent-Disposition: attachment; filename=p.txt\r\n\r\n" + QByteArray::number(i) + "\r\n";
    many += "--B--\r\n";
    QTest::newRow("10,000 parts") << many << 10000;
    QTest::newRow("1 MB header line") << "Subject: " + QByteArray(1 << 20, 'x') +
                                             "\r\nContent-Disposition: attachment; filename=a\r\n\r\nz\r\n"
                                      << 1;
    // Each level opens the next and none is closed, so 100 boundaries are open at the end. Some
    // are the beginning of others, such as b1 and b10.
    QByteArray nested;
    for (int i = 0; i < 100; ++i)
        nested += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b" +
                  QByteArray::number(i) + "\r\n";
    nested += "Content-Disposition: attachment; filename=deep.bin\r\n\r\nfond\r\n";
    QTest::newRow("100 deep") << "Subject: deep\r\n" + nested << 1;
    // The header announces B and the body uses C, so no part begins and the disposition line is
    // plain text: 0 files.
    QTest::newRow("missing boundary") << head + "--C\r\nContent-Disposition: attachment; filename=a\r\n\r\nz\r\n" << 0;
    QByteArray binary = head + "--B\r\nContent-Disposition: attachment; filename=\"a";
    // The NULs are added as single characters, since appending a string literal would stop at the
    // first one.
    binary += '\0';
    binary += "b.bin\"\r\n\r\n";
    binary += '\0';
    binary += "\x01\xFF\r\n--B--\r\n";
    QTest::newRow("NUL and binary") << binary << 1;
    // All the slashes are dropped with the folders they end, and the 10,240 letters left are far
    // over the length limit, so the name has to be cut before a file can be made.
    QTest::newRow("10 KB name") << head + "--B\r\nContent-Disposition: attachment; filename=\"" +
                                       QByteArray(10240, '/') + QByteArray(10240, 'a') + "\"\r\n\r\nz\r\n--B--\r\n"
                                << 1;
    QTest::newRow("name of dots")
        << head + "--B\r\nContent-Disposition: attachment; filename=\"../../..\"\r\n\r\nz\r\n--B--\r\n"
        << 1;
}

// Nothing crashes, every file lands in the folder, and each part with content is
// a file.
void TestAttachments::badInput()
{
    QFETCH(QByteArray, message);
    QFETCH(int, files);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Recus");
    QVERIFY(QDir().mkpath(folder));
    // With the witness beside it, the folder has a parent whose full content is known: a name that
    // climbed out with "../" would show up as a third entry.
    QVERIFY(QDir().mkpath(dir.filePath("witness")));
    std::vector<std::string> saved;
    try {
        saved = Save(message, folder);
    } catch (const TAttachmentError&) {
        // A clear refusal is a result too; it leaves nothing behind.
        saved.clear();
    }
    // After a refusal saved is empty, so a refusal passes only in a row that expects 0 files.
    QCOMPARE(int(saved.size()), files);
    QCOMPARE(Entries(folder).size(), files);
    QCOMPARE(Entries(dir.path()), (QStringList{"Recus", "witness"}));
    for (const auto& path : saved)
        QCOMPARE(QFileInfo(ToQt(path)).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

// In the file "&" separates fields, "+" stands for a blank and "=3D" for an equals sign. Each line
// of the file starts a field of its own.
void TestAttachments::attViewer_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("memo");
    QTest::newRow("two fields") << QStringList{"nom=3DDupont&ville=3DLe+Mans"}
                                << QStringList{"nom=Dupont", "ville=Le Mans"};
    QTest::newRow("no ampersand, no equals") << QStringList{"a+b"} << QStringList{"a b"};
    // An equals sign at the end of a line does not join it to the next, as it would in
    // quoted-printable text. In "y=1" the sign is kept and the character after it is lost.
    QTest::newRow("equals at the end") << QStringList{"x=", "y=1"} << QStringList{"x=", "y="};
    // Two separators give three fields: the empty ones at both ends are kept, so a field's
    // position is not shifted.
    QTest::newRow("empty pieces") << QStringList{"&a=3Db&"} << QStringList{"", "a=b", ""};
    // The limit of 255 counts the value alone; "k=" comes on top of it.
    QTest::newRow("long value") << QStringList{"k=3D" + QString(300, 'v')} << QStringList{"k=" + QString(255, 'v')};
}

void TestAttachments::attViewer()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, memo);
    std::vector<std::string> lines;
    for (const auto& l : file)
        lines.push_back(l.toStdString());
    QStringList shown;
    for (const auto& l : AttFieldLines(lines))
        shown << QString::fromStdString(l);
    QCOMPARE(shown, memo);
    std::vector<std::string> memoLines;
    for (const auto& l : memo)
        memoLines.push_back(l.toStdString());
    // The export is the memo's lines joined by tabs, empty ones included: "", "a=b" and "" give a
    // tab, "a=b" and a tab.
    QCOMPARE(QString::fromStdString(AttExportLine(memoLines)), memo.join('\t'));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// has to be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestAttachments)
#include "test_attachments.moc"
