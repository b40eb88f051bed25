/*
 * Drives TMimeDecode with small hand-written messages and with messages generated by a Python
 * script, and checks both the order of its events and the bytes it delivers. TRecorder wraps a
 * decoder and hooks its callbacks: each event becomes a word in a trace, while part data, inline
 * blocks and misplaced chunks are collected beside it. The data-driven tests pair a _data slot
 * that fills a table with a slot that decodes one row and compares. Some tests replace one of the
 * recorder's handlers to read values at the moment of the event, which also removes that event
 * from the trace. The recorder accumulates over successive decodings, so a test that reuses one
 * must allow for what the earlier message left.
 */
#include "mime/MimeDecode.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Readable form of bytes for traces and failure messages.
std::string Escaped(std::string_view s)
{
    std::string out;
    for (char c : s) {
        // Where plain char is signed, 0xE9 is negative: it would pass the u < 32 test by accident
        // and print as FFFFFFE9. The cast makes it 233, printed as \xE9.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 32 || u >= 127) {
            // Four characters and the closing zero are needed, as in \xE9. The backslash itself is
            // doubled above, so a real carriage return and the two typed characters \r stay
            // distinct in a trace.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else
            out += c;
    }
    return out;
}

// Records every event of a decoding as one line of text, and the content of
// every part between its OnPartBegin and OnPartEnd.
struct TRecorder {
    // A copy of the decoder's part values taken when the part header ends, then completed by the
    // later begin, line and end events.
    struct TPart {
        int Number = 0;
        std::string FileName, Name, ContentType, Encoding, Disposition, Charset;
        // A part with no content gets an end but no begin, so Ended can be true while Begun is
        // false.
        bool Begun = false, Ended = false;
        std::string Data;
    };
    // Begin and End are the names passed by the two inline events. End stays empty when the block
    // is never closed, which is how a test detects that case.
    struct TBlock {
        std::string Begin, End, Data;
    };

    // The handlers set in the constructor capture this, so a recorder has to stay at one address
    // for as long as its decoder is used.
    TMimeDecode Decoder;
    // Neither this nor the collections below are reset by Decode; a second message adds to them.
    std::string Trace;
    std::vector<std::string> HeaderLines, PartHeaderLines;
    std::vector<TPart> Parts; // one per part header end
    std::vector<TBlock> Blocks;
    std::string Content; // every chunk, whatever the part
    std::vector<std::string> Errors;
    int MessageEnds = 0;
    bool InPart = false;

    void Event(const std::string& e)
    {
        // A blank goes between events and not before the first, because the expected traces are
        // compared as exact strings.
        if (!Trace.empty())
            Trace += ' ';
        Trace += e;
    }

    TRecorder()
    {
        Decoder.OnHeaderBegin = [this](TMimeDecode*) { Event("HB"); };
        // A folded header counts as one line here: it gives one event and one entry, with the
        // continuation already joined.
        Decoder.OnHeaderLine = [this](TMimeDecode* d) {
            Event("HL");
            HeaderLines.push_back(d->CurrentLine());
        };
        Decoder.OnHeaderEnd = [this](TMimeDecode*) { Event("HE"); };
        Decoder.OnPartHeaderBegin = [this](TMimeDecode* d) { Event("PHB" + std::to_string(d->PartNumber())); };
        Decoder.OnPartHeaderLine = [this](TMimeDecode* d) {
            Event("PHL");
            PartHeaderLines.push_back(d->CurrentLine());
        };
        // The values must be copied now, since the next part replaces them in the decoder.
        Decoder.OnPartHeaderEnd = [this](TMimeDecode* d) {
            Event("PHE");
            TPart p;
            p.Number = d->PartNumber();
            p.FileName = d->PartFileName();
            p.Name = d->PartName();
            p.ContentType = d->PartContentType();
            p.Encoding = d->PartEncoding();
            p.Disposition = d->PartDisposition();
            p.Charset = d->PartCharset();
            Parts.push_back(p);
        };
        Decoder.OnPartBegin = [this](TMimeDecode* d) {
            Event("PB");
            if (InPart)
                Errors.push_back("OnPartBegin inside a part");
            InPart = true;
            // The preamble begins before any part header has been seen, so Parts can be empty
            // here. The Ended test keeps a begin that follows no new header from being credited to
            // a finished part.
            if (!Parts.empty() && !Parts.back().Ended) {
                if (Parts.back().FileName != d->PartFileName())
                    Errors.push_back("PartFileName changed between header end and part begin");
                Parts.back().Begun = true;
            }
        };
        Decoder.OnPartLine = [this](TMimeDecode*, const char* Data, int DataLen) {
            // Built from pointer and length, so that zero bytes in decoded binary content are
            // kept.
            const std::string chunk(Data, std::size_t(DataLen));
            Event("L[" + Escaped(chunk) + "]");
            Content += chunk;
            // Every chunk has already gone into Content. It is added to a part's Data only between
            // that part's begin and end, so preamble text appears in Content alone.
            if (!InPart)
                Errors.push_back("OnPartLine outside OnPartBegin/OnPartEnd: " + Escaped(chunk));
            else if (!Parts.empty() && Parts.back().Begun && !Parts.back().Ended)
                Parts.back().Data += chunk;
        };
        // An end without a begin is not recorded as an error, because parts and messages without
        // content are expected to produce exactly that.
        Decoder.OnPartEnd = [this](TMimeDecode*) {
            Event("PE");
            InPart = false;
            if (!Parts.empty())
                Parts.back().Ended = true;
        };
        Decoder.OnMessageEnd = [this](TMimeDecode*) {
            Event("ME");
            ++MessageEnds;
        };
        Decoder.OnInlineDecodeBegin = [this](TMimeDecode*, const std::string& Name) {
            Event("IB(" + Name + ")");
            Blocks.push_back({Name, {}, {}});
        };
        // Line comes without a length, so the append copies up to the first zero byte.
        Decoder.OnInlineDecodeLine = [this](TMimeDecode*, const char* Line) {
            Event("IL");
            if (!Blocks.empty())
                Blocks.back().Data += Line;
        };
        Decoder.OnInlineDecodeEnd = [this](TMimeDecode*, const std::string& Name) {
            Event("IE(" + Name + ")");
            if (!Blocks.empty())
                Blocks.back().End = Name;
        };
    }

    void Decode(const std::string& Message)
    {
        // Binding the stream to a name gives DecodeStream an lvalue. The message is copied into
        // it, zero bytes included.
        std::istringstream in(Message);
        Decoder.DecodeStream(in);
    }
};

std::string Bytes(const QByteArray& a) { return std::string(a.constData(), std::size_t(a.size())); }

// Turns CR LF into LF. A CR is dropped only when an LF follows directly, so a lone CR survives:
// "a\r\r\n" becomes "a\r\n".
std::string Lf(std::string s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

// A complete main header with its closing empty line, so that a test can append the body directly.
// The mixed-case boundary lets the bodies use --ab12, --AB12 and --Ab12 to show that case is
// ignored in the match.
const char* Multi = "Content-Type: multipart/mixed; boundary=\"Ab12\"\r\n\r\n";

} // namespace

// QtTest runs the private slots as tests in declaration order and takes the rows of a test from
// the slot of the same name ending in _data. A helper must therefore stay out of the slots
// section, or it would run as a test.
class TestMime : public QObject {
    Q_OBJECT

private slots:
    void eventOrder_data();
    void eventOrder();
    void lfOnlyMatchesCrLf_data();
    void lfOnlyMatchesCrLf();
    void headerValues_data();
    void headerValues();
    void partValues_data();
    void partValues();
    void singlePartDecoding_data();
    void singlePartDecoding();
    void partContent_data();
    void partContent();
    void inlineBlock();
    void longLines_data();
    void longLines();
    void foldAcrossBufferRefill();
    void stateClearedBetweenMessages();
    void handlerExceptionPassesThrough();
    void decodeFileErrors();
    void readErrorPassesThrough();
    void decodesFromCurrentPosition();
    void pythonMessages_data();
    void pythonMessages();

private:
    // Lives as long as the test object, so the files generated while the rows are built are still
    // there when each row runs.
    QTemporaryDir FPythonDir;
    QJsonArray FManifest;
    // Set after every step of the generation has succeeded, so a failed attempt is not mistaken
    // for a finished one.
    bool FPythonReady = false;
    void MakePythonMessages();
};

// ---------------------------------------------------------------------------
// Event sequences

void TestMime::eventOrder_data()
{
    // Words of a trace: HB, HL, HE for the main header; PHB with the part number, PHL, PHE for a
    // part header; PB, L[chunk], PE for content; ME for the end of the message. Chunks are written
    // in escaped form.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("trace");

    // The line end after undecoded text comes as two chunks of its own, CR and then LF. No
    // boundary follows here, so the last line keeps its line end.
    QTest::newRow("single part") << QByteArray("Subject: a\r\n\r\nhello\r\n")
                                 << QByteArray("HB HL HE PB L[hello] L[\\r] L[\\n] PE ME");
    QTest::newRow("single part, empty body") << QByteArray("Subject: a\r\n\r\n") << QByteArray("HB HL HE PE ME");
    // The missing final line end is supplied: y is followed by CR and LF although the input stops
    // after it.
    QTest::newRow("single part, last line without line end")
        << QByteArray("Subject: a\r\n\r\nx\r\ny")
        << QByteArray("HB HL HE PB L[x] L[\\r] L[\\n] L[y] L[\\r] L[\\n] PE ME");
    // PE and ME come even with nothing to read, so a consumer can rely on ME to close a decoding
    // that did not fail.
    QTest::newRow("empty input") << QByteArray("") << QByteArray("PE ME");
    // When the input stops inside the header, HE is not sent; only the end events follow.
    QTest::newRow("header only, no empty line") << QByteArray("Subject: a\r\nTo: b") << QByteArray("HB HL HL PE ME");
    // Preamble lines come without line-end chunks: "pre" and the empty line give L[pre] and L[].
    // The closing boundary is treated like any other, so the epilogue is read as the header of a
    // part 3, which ends with neither PHE nor PE.
    QTest::newRow("preamble, two parts, epilogue")
        << (QByteArray(Multi) + "pre\r\n\r\n--ab12\r\nContent-Type: text/plain\r\n\r\nun\r\n--AB12\r\n\r\ndeux\r\n"
                                "--Ab12--\r\nepi\r\n")
        << QByteArray("HB HL HE PB L[pre] L[] PE PHB1 PHL PHE PB L[un] PE PHB2 PHE PB L[deux] PE "
                      "PHB3 PHL ME");
    // The comparison takes in the trailing blank, so "--ab12 " is text and the line end held back
    // after x is released. PB PE right after HE is the empty preamble in front of the first
    // boundary.
    QTest::newRow("boundary with a trailing blank is content")
        << (QByteArray(Multi) + "--ab12\r\n\r\nx\r\n--ab12 \r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHE PB L[x] L[\\r] L[\\n] L[--ab12 ] PE ME");
    QTest::newRow("part without content gets no begin")
        << (QByteArray(Multi) + "--ab12\r\nContent-Type: text/plain\r\n\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHL PHE PE ME");
    // The empty line is delivered as L[], while its own line end belongs to the boundary that
    // follows. This is what separates it from the row before, where no PB appears.
    QTest::newRow("one empty body line is content")
        << (QByteArray(Multi) + "--ab12\r\nContent-Type: text/plain\r\n\r\n\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHL PHE PB L[] PE ME");
    // A line end is delivered once the next line has proved not to be a boundary. After a and
    // after the empty line it comes out; after b it is dropped.
    QTest::newRow("line end before the boundary is dropped")
        << (QByteArray(Multi) + "--ab12\r\n\r\na\r\n\r\nb\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHE PB L[a] L[\\r] L[\\n] L[] L[\\r] L[\\n] L[b] PE ME");
    QTest::newRow("unterminated last part keeps its line end")
        << (QByteArray(Multi) + "--ab12\r\n\r\na\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHE PB L[a] L[\\r] L[\\n] PE ME");
    QTest::newRow("missing boundary: everything is preamble")
        << (QByteArray(Multi) + "a\r\n--other\r\n") << QByteArray("HB HL HE PB L[a] L[--other] PE ME");
    // No empty line closes this part header. The leading blank does it, and the line itself
    // becomes the first content, blank included.
    QTest::newRow("part header line starting with a blank is body")
        << (QByteArray(Multi) + "--ab12\r\n x\r\ny\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHE PB L[ x] L[\\r] L[\\n] L[y] PE ME");
    // The inner boundary is recognised beside the outer one. Part 1 goes straight from PHE to PE,
    // and the empty line after --IN-- ends the header of a part 3 that has no content.
    QTest::newRow("nested boundary ends parts too")
        << (QByteArray(Multi) + "--ab12\r\nContent-Type: multipart/alternative; boundary=In\r\n\r\n"
                                "--in\r\n\r\nt\r\n--IN--\r\n\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHL PHE PE PHB2 PHE PB L[t] PE PHB3 PHE PE ME");
    QTest::newRow("base64 part: empty line before boundary is an empty chunk")
        << (QByteArray(Multi) + "--ab12\r\nContent-Transfer-Encoding: base64\r\nContent-Type: a/b\r\n\r\n"
                                "QUJD\r\n\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHL PHL PHE PB L[ABC] L[] PE ME");
    // In quoted-printable the hard line end is inside the chunk, not in chunks of its own. "ab="
    // gives ab alone, and cd loses its line end to the boundary.
    QTest::newRow("quoted-printable part: last hard line end dropped, soft break kept")
        << (QByteArray(Multi) + "--ab12\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                "caf=E9\r\nab=\r\ncd\r\n--ab12--\r\n")
        << QByteArray("HB HL HE PB PE PHB1 PHL PHE PB L[caf\\xE9\\r\\n] L[ab] L[cd] PE ME");
    // In uuencoding the first character gives the byte count: # is 35 - 32 = 3, so the line yields
    // ABC. The backquote counts zero bytes and gives the empty chunk. Lines before begin and after
    // end leave no chunk at all.
    QTest::newRow("x-uuencode part") << (QByteArray(Multi) +
                                         "--ab12\r\nContent-Type: application/octet-stream\r\n"
                                         "Content-Transfer-Encoding: x-uuencode\r\n\r\n"
                                         "dropped\r\nbegin 644 f.txt\r\n#04)#\r\n`\r\nend\r\ndropped\r\n--ab12--\r\n")
                                     << QByteArray("HB HL HE PB PE PHB1 PHL PHL PHE PB L[ABC] L[] PE ME");
}

void TestMime::eventOrder()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, trace);
    TRecorder r;
    r.Decode(Bytes(input));
    QCOMPARE(QByteArray::fromStdString(r.Trace), trace);
    // Exactly one ME is required of every row, the empty input and the cut-off header included.
    QCOMPARE(r.MessageEnds, 1);
}

// Line ends in the input may be LF alone, but the chunks delivered still carry CR and LF, so both
// traces must be equal.
void TestMime::lfOnlyMatchesCrLf_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("multipart") << (QByteArray(Multi) + "pre\r\n--ab12\r\nContent-Disposition: attachment; "
                                                       "filename=x\r\n\r\nun\r\n\r\n--ab12--\r\n");
    QTest::newRow("quoted-printable") << QByteArray(
        "Content-Transfer-Encoding: quoted-printable\r\n\r\na=\r\nb\r\n\r\n");
    QTest::newRow("inline block") << QByteArray("Subject: s\r\n\r\nbegin 666 f\r\n#04)#\r\nend\r\n");
}

void TestMime::lfOnlyMatchesCrLf()
{
    QFETCH(QByteArray, input);
    TRecorder crlf, lf;
    crlf.Decode(Bytes(input));
    lf.Decode(Lf(Bytes(input)));
    // A header line appears in the trace as HL without its text, so the different number of blanks
    // that folding leaves under LF does not show here.
    QCOMPARE(QByteArray::fromStdString(lf.Trace), QByteArray::fromStdString(crlf.Trace));
    QCOMPARE(lf.Content, crlf.Content);
}

// ---------------------------------------------------------------------------
// Header values

void TestMime::headerValues_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("expected");

    // Each character of the fold becomes one blank: CR, LF and tab give three, LF and tab give two
    // in the next row. Folds add up in the same way, three blanks each.
    QTest::newRow("folded subject, CR LF") << QByteArray("Subject: a\r\n\tb\r\n") << "subject" << QByteArray("a   b");
    QTest::newRow("folded subject, LF") << QByteArray("Subject: a\n\tb\n") << "subject" << QByteArray("a  b");
    QTest::newRow("folded twice") << QByteArray("Subject: a\r\n b\r\n c\r\n") << "subject" << QByteArray("a   b   c");
    QTest::newRow("from keeps its case") << QByteArray("FROM: Jean <J@x.org>\r\n") << "from"
                                         << QByteArray("Jean <J@x.org>");
    QTest::newRow("to") << QByteArray("To:   b@x.org\r\n") << "to" << QByteArray("b@x.org");
    QTest::newRow("date") << QByteArray("Date: Tue, 1 Dec 2026\r\n") << "date" << QByteArray("Tue, 1 Dec 2026");
    QTest::newRow("mime-version") << QByteArray("MIME-Version: 1.0\r\n") << "mime" << QByteArray("1.0");
    QTest::newRow("return-path without angles")
        << QByteArray("Return-Path: <a@b>\r\n") << "return" << QByteArray("a@b");
    // The angles are removed as a pair; with one missing the value is left as it stands.
    QTest::newRow("return-path, one angle") << QByteArray("Return-Path: <a@b\r\n") << "return" << QByteArray("<a@b");
    QTest::newRow("return-path, empty angles") << QByteArray("Return-Path: <>\r\n") << "return" << QByteArray("");
    QTest::newRow("name without colon is ignored") << QByteArray("Subject a\r\n") << "subject" << QByteArray("");
    QTest::newRow("blank before colon") << QByteArray("Subject : a\r\n") << "subject" << QByteArray("a");
    QTest::newRow("content-type lower-cased")
        << QByteArray("Content-Type: Text/HTML; charset=UTF-8\r\n") << "type" << QByteArray("text/html");
    // Without quotes the value runs to the end of the line, later parameters included. With
    // quotes, as in the next row, it stops at the closing one.
    QTest::newRow("charset taken to the end")
        << QByteArray("Content-Type: text/plain; charset=UTF-8; x=y\r\n") << "charset" << QByteArray("UTF-8; x=y");
    QTest::newRow("charset quoted") << QByteArray("Content-Type: text/plain; charset=\"ISO-8859-1\"; x=y\r\n")
                                    << "charset" << QByteArray("ISO-8859-1");
    // The charset is found here only as the first parameter, unlike the boundary below, which is
    // found after others.
    QTest::newRow("charset not first parameter")
        << QByteArray("Content-Type: text/plain; format=flowed; charset=a\r\n") << "charset" << QByteArray("");
    // The stored value already has the two leading hyphens and is in lower case, ready to be
    // compared with a delimiter line.
    QTest::newRow("boundary quoted, lower-cased")
        << QByteArray("Content-Type: multipart/mixed; boundary=\"Ab12\"\r\n") << "boundary" << QByteArray("--ab12");
    // The semicolon inside the quotes must not split the parameter, or the search for boundary
    // would go wrong.
    QTest::newRow("boundary after another parameter")
        << QByteArray("Content-Type: multipart/mixed; type=\"a;b\"; boundary=XY\r\n") << "boundary"
        << QByteArray("--xy");
    QTest::newRow("boundary on a folded line")
        << QByteArray("Content-Type: multipart/mixed;\r\n boundary=\"B\"\r\n") << "boundary" << QByteArray("--b");
    // A boundary parameter counts for multipart types; text/plain leaves the value empty, so no
    // line of the body can act as a delimiter.
    QTest::newRow("no boundary for text")
        << QByteArray("Content-Type: text/plain; boundary=x\r\n") << "boundary" << QByteArray("");
    QTest::newRow("encoding token") << QByteArray("Content-Transfer-Encoding: BASE64 (comment)\r\n") << "encoding"
                                    << QByteArray("base64");
    // The parentheses are dropped but their content stays, and the blank between them does not end
    // the token as the blank in the row above does.
    QTest::newRow("encoding, comment inside the token")
        << QByteArray("Content-Transfer-Encoding: base(x y)64\r\n") << "encoding" << QByteArray("basex y64");
}

void TestMime::headerValues()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, field);
    QFETCH(QByteArray, expected);
    TRecorder r;
    // A value no row expects. If the handler never ran, rows that expect an empty string would
    // otherwise pass.
    std::string value = "<not seen>";
    r.Decoder.OnHeaderEnd = [&](TMimeDecode* d) {
        const std::map<QString, std::string> fields = {
            {"subject", d->HeaderSubject()}, {"from", d->HeaderFrom()},  {"to", d->HeaderTo()},
            {"date", d->HeaderDate()},       {"mime", d->MimeVersion()}, {"return", d->HeaderReturnPath()},
            {"type", d->ContentType()},      {"charset", d->Charset()},  {"boundary", d->Boundary()},
            {"encoding", d->Encoding()}};
        // A field name missing from the map makes at() throw, so a mistyped row fails instead of
        // comparing an empty value.
        value = fields.at(field);
    };
    // Each row brings its own final line end, so this adds just the empty line that closes the
    // header.
    r.Decode(Bytes(header) + "\r\n");
    QCOMPARE(QByteArray::fromStdString(value), expected);
}

// ---------------------------------------------------------------------------
// Part values, as seen by OnPartHeaderEnd

void TestMime::partValues_data()
{
    // Unlike the headerValues rows, these have no final line end; the test adds it together with
    // the empty line.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("filename quoted with blank")
        << QByteArray("Content-Disposition: attachment; filename=\"a b.txt\"") << "filename" << QByteArray("a b.txt");
    QTest::newRow("filename keeps case when quoted")
        << QByteArray("Content-Disposition: attachment; filename=\"Rapport.DOC\"") << "filename"
        << QByteArray("Rapport.DOC");
    QTest::newRow("filename unquoted to the end")
        << QByteArray("Content-Disposition: attachment; filename=A b.txt") << "filename" << QByteArray("A b.txt");
    // The search stops at size=10 because it has a value, so the file name behind it is not found.
    // In the next row x has no value and is passed over.
    QTest::newRow("only the first parameter with a value counts")
        << QByteArray("Content-Disposition: attachment; size=10; filename=a.txt") << "filename" << QByteArray("");
    QTest::newRow("parameter without value is skipped")
        << QByteArray("Content-Disposition: attachment; x; filename=a.txt") << "filename" << QByteArray("a.txt");
    QTest::newRow("filename on a folded line")
        << QByteArray("Content-Disposition: attachment;\r\n\tfilename=\"long.bin\"") << "filename"
        << QByteArray("long.bin");
    QTest::newRow("disposition token") << QByteArray("Content-Disposition: Inline") << "disposition"
                                       << QByteArray("inline");
    // The name is taken from free text, wherever "filename=" stands in it. It is a fallback: the
    // row below shows that a name from the disposition wins.
    QTest::newRow("filename from description")
        << QByteArray("Content-Description: le fichier filename=d.txt") << "filename" << QByteArray("d.txt");
    QTest::newRow("description does not replace a filename")
        << QByteArray("Content-Disposition: attachment; filename=a\r\nContent-Description: filename=b") << "filename"
        << QByteArray("a");
    QTest::newRow("name parameter, quoted")
        << QByteArray("Content-Type: image/png; name=\"Logo.PNG\"") << "name" << QByteArray("Logo.PNG");
    // Unquoted, the name is read as a token and lower-cased; in quotes, as in the row before, it
    // keeps its case. A file name from Content-Disposition keeps its case either way.
    QTest::newRow("name parameter, token lower-cased")
        << QByteArray("Content-Type: image/png; name=Logo.PNG") << "name" << QByteArray("logo.png");
    QTest::newRow("name after charset") << QByteArray("Content-Type: text/plain; charset=x; name=\"n\"") << "name"
                                        << QByteArray("n");
    QTest::newRow("part content type") << QByteArray("Content-Type: Image/PNG; name=x") << "type"
                                       << QByteArray("image/png");
    QTest::newRow("part charset") << QByteArray("Content-Type: text/plain; charset=\"ISO-8859-1\"") << "charset"
                                  << QByteArray("ISO-8859-1");
    QTest::newRow("part encoding") << QByteArray("Content-Transfer-Encoding: Quoted-Printable") << "encoding"
                                   << QByteArray("quoted-printable");
    QTest::newRow("content-id without angles") << QByteArray("Content-ID: <part1@x>") << "id" << QByteArray("part1@x");
    QTest::newRow("content-id as is") << QByteArray("Content-ID: part1@x") << "id" << QByteArray("part1@x");
}

void TestMime::partValues()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, field);
    QFETCH(QByteArray, expected);
    TRecorder r;
    std::string value = "<not seen>";
    r.Decoder.OnPartHeaderEnd = [&](TMimeDecode* d) {
        // The message has a second part with an empty header. Without this test its event would
        // overwrite the values of part 1 with cleared ones.
        if (d->PartNumber() != 1)
            return;
        const std::map<QString, std::string> fields = {
            {"filename", d->PartFileName()},      {"name", d->PartName()},         {"type", d->PartContentType()},
            {"charset", d->PartCharset()},        {"encoding", d->PartEncoding()}, {"id", d->PartContentId()},
            {"disposition", d->PartDisposition()}};
        value = fields.at(field);
    };
    r.Decode(std::string(Multi) + "--ab12\r\n" + Bytes(header) + "\r\n\r\nx\r\n--ab12\r\n\r\ny\r\n--ab12--\r\n");
    QCOMPARE(QByteArray::fromStdString(value), expected);
}

// ---------------------------------------------------------------------------
// Decoding of content

void TestMime::singlePartDecoding_data()
{
    // These messages have no boundary, so all of the body is content. Text therefore ends in CR LF
    // even when the body given has none.
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("base64 three bytes") << QByteArray("base64") << QByteArray("QUJD") << QByteArray("ABC");
    QTest::newRow("base64 two bytes") << QByteArray("base64") << QByteArray("QUI=") << QByteArray("AB");
    QTest::newRow("base64 one byte") << QByteArray("base64") << QByteArray("QQ==") << QByteArray("A");
    // Leading blanks are skipped, but a blank after the data ends the line: the second QUJD is
    // ignored.
    QTest::newRow("base64 leading blanks, stops at a blank")
        << QByteArray("base64") << QByteArray("  QUJD QUJD") << QByteArray("ABC");
    // An incomplete last group of n characters gives n - 1 bytes: QUJ gives AB, QQ gives A, and a
    // lone Q gives nothing.
    QTest::newRow("base64 three characters left")
        << QByteArray("base64") << QByteArray("QUJDQUJ") << QByteArray("ABCAB");
    QTest::newRow("base64 two characters left") << QByteArray("base64") << QByteArray("QUJDQQ") << QByteArray("ABCA");
    QTest::newRow("base64 one character left") << QByteArray("base64") << QByteArray("QUJDQ") << QByteArray("ABC");
    // Padding closes its group, not the line: each QQ== gives one A. A pad in first place, as in
    // the next row, does stop the line.
    QTest::newRow("base64 padding then more groups")
        << QByteArray("base64") << QByteArray("QQ==QQ==") << QByteArray("AA");
    QTest::newRow("base64 pad in first place stops")
        << QByteArray("base64") << QByteArray("=QUJQUJD") << QByteArray("");
    // The slash has the value 63, so four of them are 24 one bits, three bytes of FF. The next row
    // expects a character outside the alphabet to count the same.
    QTest::newRow("base64 foreign character counts 63")
        << QByteArray("base64") << QByteArray("////") << QByteArray("\xFF\xFF\xFF");
    QTest::newRow("base64 foreign character is 63 too")
        << QByteArray("base64") << QByteArray("*/*/") << QByteArray("\xFF\xFF\xFF");
    QTest::newRow("base64 several lines")
        << QByteArray("Base64") << QByteArray("QUJD\r\nREVG\r\n") << QByteArray("ABCDEF");
    QTest::newRow("qp accent") << QByteArray("quoted-printable") << QByteArray("caf=E9") << QByteArray("caf\xE9\r\n");
    QTest::newRow("qp lower-case hex") << QByteArray("quoted-printable") << QByteArray("caf=e9")
                                       << QByteArray("caf\xE9\r\n");
    // The final = removes the line end that the rows above show being added.
    QTest::newRow("qp soft break") << QByteArray("quoted-printable") << QByteArray("abc=") << QByteArray("abc");
    QTest::newRow("qp empty line") << QByteArray("quoted-printable") << QByteArray("\r\n") << QByteArray("\r\n");
    // With a single digit left, that digit is the whole value: =4 gives the byte 4.
    QTest::newRow("qp one digit at the end")
        << QByteArray("quoted-printable") << QByteArray("a=4") << QByteArray("a\x04\r\n");
    // G counts as 0, so =G0 gives a zero byte. The explicit length 3 is needed because a plain C
    // string would end at that byte.
    QTest::newRow("qp non-hex digit") << QByteArray("quoted-printable") << QByteArray("=G0")
                                      << QByteArray("\x00\r\n", 3);
    QTest::newRow("qp lines joined by soft breaks")
        << QByteArray("quoted-printable") << QByteArray("a=\r\nb=3D\r\nc=\r\n") << QByteArray("ab=\r\nc");
    QTest::newRow("uuencode") << QByteArray("x-uuencode") << QByteArray("begin 644 f\r\n#04)#\r\n`\r\nend\r\n")
                              << QByteArray("ABC");
    // begin and end are recognised in any case, and data lines outside them leave nothing.
    QTest::newRow("uuencode, outside begin and end dropped")
        << QByteArray("x-uuencode") << QByteArray("#04)#\r\nBEGIN 644 f\r\n#04)#\r\nEnd\r\n#04)#\r\n")
        << QByteArray("ABC");
    QTest::newRow("uuencode, a cut line begins no block")
        << QByteArray("x-uuencode") << QByteArray("begin -- cut here --\r\nend\r\n") << QByteArray("");
    // Missing characters count as zero: 0 and 4 stand for 16 and 20, then two zeros follow, which
    // gives 41, 40 and 00 in hex. All three bytes announced by # are delivered.
    QTest::newRow("uuencode, short line padded with zeros")
        << QByteArray("x-uuencode") << QByteArray("begin 644 f\r\n#04\r\n") << QByteArray("A@\0", 3);
    // The quote character is 34 - 32 = 2, so two zero bytes come from a line without any data.
    QTest::newRow("uuencode, count only")
        << QByteArray("x-uuencode") << QByteArray("begin 644 f\r\n\"\r\n") << QByteArray("\0\0", 2);
    QTest::newRow("7bit") << QByteArray("7bit") << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("unknown encoding passes through")
        << QByteArray("x-gzip") << QByteArray("QUJD") << QByteArray("QUJD\r\n");
}

void TestMime::singlePartDecoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    TRecorder r;
    r.Decode("Content-Transfer-Encoding: " + Bytes(encoding) + "\r\n\r\n" + Bytes(body));
    // Compared in escaped form, so a failure message shows zero and control bytes instead of being
    // cut or garbled by them.
    QCOMPARE(QByteArray::fromStdString(Escaped(r.Content)), QByteArray::fromStdString(Escaped(Bytes(expected))));
    // The message argument can be evaluated even when the check passes, and front() on an empty
    // vector is undefined, hence the second test.
    QVERIFY2(r.Errors.empty(), r.Errors.empty() ? "" : r.Errors.front().c_str());
}

// Chunks of a part with a content type and a file name: what an attachment saver writes.
void TestMime::partContent_data()
{
    QTest::addColumn<QByteArray>("partHeader");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("base64, 57 bytes a line") << QByteArray("Content-Type: a/b\r\nContent-Transfer-Encoding: base64")
                                             << QByteArray("QUJD\r\nQUJD\r\n") << QByteArray("ABCABC");
    QTest::newRow("qp without final line end")
        << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable")
        << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb");
    // The soft break has already removed the line end, so the boundary takes nothing more, and the
    // hard break after the first line stays.
    QTest::newRow("qp soft break before the boundary")
        << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable")
        << QByteArray("a\r\nab=\r\n") << QByteArray("a\r\nab");
    // The last line is empty and loses its line end to the boundary; the one after a is kept.
    QTest::newRow("qp with empty last line")
        << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable")
        << QByteArray("a\r\n\r\n") << QByteArray("a\r\n");
    QTest::newRow("7bit, long line whole") << QByteArray("Content-Type: text/plain")
                                           << (QByteArray(1000, 'x') + "\r\n\r\n") << (QByteArray(1000, 'x') + "\r\n");
    // The part names a content type, so the block stays ordinary text and goes to OnPartLine
    // unchanged.
    QTest::newRow("inline check only without content type")
        << QByteArray("Content-Type: text/plain") << QByteArray("begin 666 f\r\n#04)#\r\nend\r\n")
        << QByteArray("begin 666 f\r\n#04)#\r\nend");
}

void TestMime::partContent()
{
    QFETCH(QByteArray, partHeader);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    TRecorder r;
    // The body rows end with a line end so that the boundary stands at the start of a line.
    r.Decode(std::string(Multi) + "--ab12\r\n" + Bytes(partHeader) + "\r\n\r\n" + Bytes(body) + "--ab12--\r\n");
    // The closing boundary with nothing after it must not count as a part. A failed QCOMPARE also
    // leaves the function, which protects the access to Parts[0] below.
    QCOMPARE(r.Parts.size(), std::size_t(1));
    QCOMPARE(QByteArray::fromStdString(Escaped(r.Parts[0].Data)), QByteArray::fromStdString(Escaped(Bytes(expected))));
    QVERIFY2(r.Errors.empty(), r.Errors.empty() ? "" : r.Errors.front().c_str());
}

void TestMime::inlineBlock()
{
    // In a part without content type, a "begin 666" block goes to the inline
    // events; "begin 644" is ordinary text.
    TRecorder r;
    // The begin line with "-- cut here --" opens no block, and "end -- cut here" neither closes
    // the open one nor adds data. Blanks around a data line are ignored, so the second one still
    // gives DEF.
    r.Decode(std::string(Multi) +
             "--ab12\r\n\r\navant\r\nbegin 666 -- cut here --\r\nbegin 666 f.txt\r\n#04)#\r\n  #1$5&  \r\n"
             "end -- cut here\r\nend\r\napres\r\nbegin 644 g.txt\r\n#04)#\r\nend\r\n--ab12--\r\n");
    QCOMPARE(r.Blocks.size(), std::size_t(1));
    QCOMPARE(r.Blocks[0].Begin, std::string("f.txt"));
    QCOMPARE(r.Blocks[0].End, std::string("f.txt"));
    QCOMPARE(r.Blocks[0].Data, std::string("ABCDEF"));
    // The block's lines go with their line ends; the cut "begin" line and the
    // "end" line, read outside the block, leave theirs.
    QCOMPARE(r.Content, std::string("avant\r\n\r\n\r\napres\r\nbegin 644 g.txt\r\n#04)#\r\nend"));
    QVERIFY(r.Errors.empty());

    // The block is delimited per part: a new part starts outside any block.
    TRecorder s;
    s.Decode(std::string(Multi) + "--ab12\r\n\r\nbegin 666 f\r\n--ab12\r\n\r\nend\r\n--ab12--\r\n");
    QCOMPARE(s.Blocks.size(), std::size_t(1));
    // The boundary arrived before any end line, so no OnInlineDecodeEnd came. The "end" in part 2
    // is therefore plain text.
    QCOMPARE(s.Blocks[0].End, std::string());
    QCOMPARE(s.Content, std::string("end"));

    // A file name is cut at 255 bytes.
    TRecorder t;
    const std::string name(300, 'n');
    // The message header has no Content-Type, so the inline check applies to a single-part message
    // as well. Both events must give the same shortened name.
    t.Decode("Subject: a\r\n\r\nbegin 666 " + name + "\r\nend\r\n");
    QCOMPARE(t.Blocks.size(), std::size_t(1));
    QCOMPARE(t.Blocks[0].Begin, name.substr(0, 255));
    QCOMPARE(t.Blocks[0].End, name.substr(0, 255));
}

// ---------------------------------------------------------------------------
// The line buffer

void TestMime::longLines_data()
{
    QTest::addColumn<int>("length");
    // Lengths just below, at and above 2048, others near its double, and some many times larger,
    // so that a line can end on either side of a refill or need several.
    for (int n : {2040, 2045, 2046, 2047, 2048, 2049, 2050, 4095, 4096, 10000, 100000})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestMime::longLines()
{
    QFETCH(int, length);
    // The letters cycle, so a lost or repeated stretch of 2048 bytes shows even inside the line:
    // 2048 = 78 * 26 + 20, which shifts the letters by 20.
    std::string line;
    for (int i = 0; i < length; ++i)
        line += char('a' + i % 26);
    // Lines around the buffer size, in the header, in the body, several in a row.
    TRecorder r;
    // The short line between two long ones checks that nothing of a long line remains for the
    // next. The last line has no line end, and one is expected in Content.
    r.Decode("Subject: " + line + "\r\nX: y\r\n\r\n" + line + "\r\n" + line.substr(0, 7) + "\r\n" + line);
    QCOMPARE(r.HeaderLines.size(), std::size_t(2));
    QCOMPARE(r.HeaderLines[0], "Subject: " + line);
    QCOMPARE(r.Decoder.HeaderSubject(), line);
    QCOMPARE(r.Content, line + "\r\n" + line.substr(0, 7) + "\r\n" + line + "\r\n");
}

void TestMime::foldAcrossBufferRefill()
{
    // The folding check needs the first byte of the next line; whatever the
    // position of the line end in the buffer, the result is the same.
    for (int filler = 2000; filler <= 2060; ++filler) {
        // A new recorder for each length, because HeaderLines and Content would add up over the
        // rounds.
        TRecorder r;
        std::string subject;
        r.Decoder.OnHeaderEnd = [&](TMimeDecode* d) { subject = d->HeaderSubject(); };
        const std::string pad(std::size_t(filler), 'p');
        // The X-Pad line takes filler + 9 bytes and "Subject: a" takes 10, so the CR lies at
        // offset filler + 19 and the tab at filler + 21. The loop moves the CR from 2019 to 2079;
        // at filler 2027 the tab is at offset 2048.
        r.Decode("X-Pad: " + pad + "\r\nSubject: a\r\n\tb\r\n\r\nbody\r\n");
        QCOMPARE(subject, std::string("a   b"));
        QCOMPARE(r.HeaderLines.size(), std::size_t(2));
        QCOMPARE(r.Content, std::string("body\r\n"));
    }
}

void TestMime::stateClearedBetweenMessages()
{
    TRecorder r;
    r.Decode(std::string(Multi) +
             "--ab12\r\nContent-Type: text/plain; charset=latin1; name=\"n\"\r\n"
             "Content-Disposition: attachment; filename=\"f\"\r\n\r\nx\r\n--ab12\r\n\r\ny\r\n--ab12--\r\n");
    QCOMPARE(r.Parts.size(), std::size_t(2));
    QCOMPARE(r.Parts[0].FileName, std::string("f"));
    // Part 2 has an empty header, so any file name or name seen here could only have come from
    // part 1.
    QCOMPARE(r.Parts[1].FileName, std::string());
    QCOMPARE(r.Parts[1].Name, std::string());
    QCOMPARE(r.Parts[1].Number, 2);
    // The charset stays from the part before until a part names its own.
    QCOMPARE(r.Parts[1].Charset, std::string("latin1"));

    // Starting values that differ from the expected empty string and 0, so the test fails if the
    // handler is not called.
    std::string charsetSeen = "<none>";
    int numberSeen = -1;
    // This handler no longer sets InPart, so the recorder logs the second body in Errors, which
    // this test does not read.
    r.Decoder.OnPartBegin = [&](TMimeDecode* d) {
        charsetSeen = d->PartCharset();
        numberSeen = d->PartNumber();
    };
    r.Decode("Subject: second\r\n\r\nbody\r\n");
    QCOMPARE(charsetSeen, std::string());
    // Content that belongs to no part has the number 0; the numbering starts at 1 with the first
    // part header.
    QCOMPARE(numberSeen, 0);
    QCOMPARE(r.Decoder.Boundary(), std::string());
    QCOMPARE(r.Decoder.HeaderSubject(), std::string("second"));
}

void TestMime::handlerExceptionPassesThrough()
{
    TRecorder r;
    int lines = 0;
    r.Decoder.OnPartLine = [&](TMimeDecode*, const char*, int) {
        // The handler runs per chunk, not per line: "un" is the first call and its CR the second,
        // so the exception leaves in the middle of a line end.
        if (++lines == 2)
            throw std::runtime_error("disque plein");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, r.Decode("Subject: a\r\n\r\nun\r\ndeux\r\n"));
    // The same decoder decodes the next message from scratch.
    lines = -100;
    // The events of the aborted message are still in the recorder and would precede the new ones.
    r.Trace.clear();
    r.Decode("Subject: b\r\n\r\nx\r\n");
    // No L appears, because the replaced handler does not write to the trace.
    QCOMPARE(QByteArray::fromStdString(r.Trace), QByteArray("HB HL HE PB PE ME"));
    QCOMPARE(r.Decoder.HeaderSubject(), std::string("b"));
}

void TestMime::decodeFileErrors()
{
    QTemporaryDir dir;
    TRecorder r;
    QVERIFY_THROWS_EXCEPTION(std::ios_base::failure, r.Decoder.DecodeFile((dir.path() + "/absent.eml").toStdString()));
    // The failure to open comes before the first event, so a consumer has nothing to undo.
    QVERIFY(r.Trace.empty());

    // A path that opens but cannot be read is an error, not an empty message.
    QVERIFY_THROWS_EXCEPTION(std::ios_base::failure, r.Decoder.DecodeFile(dir.path().toStdString()));
    QVERIFY(r.MessageEnds == 0);

    const QString path = dir.path() + "/m.eml";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Subject: fichier\r\n\r\nQUJD\r\n");
    // Closing writes out what QFile still buffers; the decoder opens the file by itself
    // afterwards. The decoder used here is the one that failed twice above.
    f.close();
    r.Decoder.DecodeFile(path.toStdString());
    QCOMPARE(r.Decoder.HeaderSubject(), std::string("fichier"));
    QCOMPARE(r.Content, std::string("QUJD\r\n"));
}

// Gives its text, then fails as a disk or a network share can.
class TFailingBuffer : public std::streambuf {
public:
    explicit TFailingBuffer(std::string Text) : FText(std::move(Text)) {}

protected:
    // The first call offers the whole text as the read area. The stream calls again once that is
    // used up, and this second call throws where a normal buffer would report the end.
    int_type underflow() override
    {
        if (FGiven)
            throw std::runtime_error("read error");
        FGiven = true;
        // The pointers refer to the storage of FText, so the string must not change while the
        // stream reads.
        setg(FText.data(), FText.data(), FText.data() + FText.size());
        // to_int_type keeps a byte FF from looking like the end of the stream. The text must not
        // be empty, as a character is announced here.
        return traits_type::to_int_type(FText[0]);
    }

private:
    std::string FText;
    bool FGiven = false;
};

void TestMime::readErrorPassesThrough()
{
    // A read that fails in the middle of an attachment must not end the part
    // as if it were complete.
    TRecorder r;
    // 1000 lines of 6 characters make 6000 bytes, enough for decoded chunks to be delivered before
    // the failure, as checked below.
    std::string body;
    for (int i = 0; i < 1000; ++i)
        body += "QUJD\r\n";
    TFailingBuffer buffer(std::string(Multi) +
                          "--ab12\r\nContent-Disposition: attachment; filename=f\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n" +
                          body);
    // The stream keeps a pointer to the buffer, which is declared first and so outlives it.
    std::istream in(&buffer);
    // An istream catches what its buffer throws and sets badbit, so the expected type is
    // ios_base::failure and not the runtime_error of the buffer.
    QVERIFY_THROWS_EXCEPTION(std::ios_base::failure, r.Decoder.DecodeStream(in));
    QVERIFY(!r.Content.empty());
    QCOMPARE(r.MessageEnds, 0);
    // The first and last positions agree only if PE occurs at most once. The decoded chunks are
    // pieces of ABC and cannot hold the letters PE themselves.
    QVERIFY(r.Trace.find("PE") == r.Trace.rfind("PE")); // the preamble's end only
}

void TestMime::decodesFromCurrentPosition()
{
    TRecorder r;
    std::istringstream in("ignored\r\nSubject: ici\r\n\r\ncorps");
    // "ignored" and its CR LF are 9 characters, so reading starts at Subject. The decoder must not
    // rewind the stream.
    in.seekg(9);
    r.Decoder.DecodeStream(in);
    QCOMPARE(r.HeaderLines, std::vector<std::string>{"Subject: ici"});
    QCOMPARE(r.Content, std::string("corps\r\n"));
}

// ---------------------------------------------------------------------------
// Messages built by Python's email package

void TestMime::MakePythonMessages()
{
    // The messages are generated once; a later call finds them in the directory and the manifest
    // in memory.
    if (FPythonReady)
        return;
    // A failed QVERIFY leaves this function but not its caller, which goes on with an empty
    // FManifest and so adds no row.
    QVERIFY(FPythonDir.isValid());
    QProcess python;
    // MIME_TEST_DIR must be a string literal, since it is joined to the script name at compile
    // time. The script gets the output directory as its argument.
    python.start("python3", {QStringLiteral(MIME_TEST_DIR "/make_messages.py"), FPythonDir.path()});
    // The wait is limited to 60 seconds. It also returns false when python3 could not be started.
    QVERIFY2(python.waitForFinished(60000), "python3 did not finish");
    // The exit code means something only after a normal exit, so that is tested first. The
    // script's error output becomes the failure message.
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    QFile manifest(FPythonDir.path() + "/manifest.json");
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // Invalid JSON gives a null document and so an empty array; the next check catches this as
    // well as an empty manifest.
    FManifest = QJsonDocument::fromJson(manifest.readAll()).array();
    QVERIFY(!FManifest.isEmpty());
    FPythonReady = true;
}

void TestMime::pythonMessages_data()
{
    QTest::addColumn<int>("index");
    // Must come before the loop, because the number of rows is known only once the manifest has
    // been read.
    MakePythonMessages();
    for (int i = 0; i < FManifest.size(); ++i)
        QTest::newRow(qPrintable(FManifest[i].toObject()["file"].toString())) << i;
}

static std::string ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable " + path.toStdString() + ">";
    return Bytes(f.readAll());
}

void TestMime::pythonMessages()
{
    QFETCH(int, index);
    const QJsonObject entry = FManifest[index].toObject();
    TRecorder r;
    r.Decoder.DecodeFile((FPythonDir.path() + "/" + entry["file"].toString()).toStdString());
    QVERIFY2(r.Errors.empty(), r.Errors.empty() ? "" : r.Errors.front().c_str());
    QCOMPARE(r.MessageEnds, 1);
    QCOMPARE(QString::fromStdString(r.Decoder.HeaderSubject()), entry["subject"].toString());

    // Every part that names a file, in order, with exactly the bytes put in.
    std::vector<const TRecorder::TPart*> named;
    // Part numbers must rise strictly from 1 on, but gaps are accepted.
    int previous = 0;
    for (const auto& p : r.Parts) {
        QVERIFY(p.Number > previous);
        previous = p.Number;
        if (!p.FileName.empty())
            named.push_back(&p);
    }
    const QJsonArray parts = entry["parts"].toArray();
    // Checked before the loop, so that named[i] exists for every part of the manifest.
    QCOMPARE(named.size(), std::size_t(parts.size()));
    for (int i = 0; i < parts.size(); ++i) {
        const QJsonObject part = parts[i].toObject();
        QCOMPARE(QString::fromStdString(named[i]->FileName), part["filename"].toString());
        // A part whose data is right but whose end never came would leave a consumer with an open
        // file.
        QVERIFY(named[i]->Ended);
        const std::string expected = ReadAll(FPythonDir.path() + "/" + part["expected"].toString());
        QVERIFY2(named[i]->Data == expected, qPrintable(QStringLiteral("%1: %2 bytes delivered, %3 expected")
                                                            .arg(part["filename"].toString())
                                                            .arg(named[i]->Data.size())
                                                            .arg(expected.size())));
    }

    // An entry without an "inline" key gives an empty array, so the check below then requires that
    // no block was found.
    const QJsonArray blocks = entry["inline"].toArray();
    QCOMPARE(r.Blocks.size(), std::size_t(blocks.size()));
    for (int i = 0; i < blocks.size(); ++i) {
        const QJsonObject block = blocks[i].toObject();
        QCOMPARE(QString::fromStdString(r.Blocks[i].Begin), block["filename"].toString());
        QCOMPARE(QString::fromStdString(r.Blocks[i].End), block["filename"].toString());
        QVERIFY(r.Blocks[i].Data == ReadAll(FPythonDir.path() + "/" + block["expected"].toString()));
        // None of the block's lines reaches OnPartLine.
        QVERIFY(r.Content.find("begin 666") == std::string::npos);
        QVERIFY(r.Content.find("\r\nend\r\n") == std::string::npos);
        // Text outside the block must still arrive, so losing the rest of the part with the block
        // would fail here.
        QVERIFY(r.Content.find("Cordialement.") != std::string::npos);
    }
}

// Creates a QCoreApplication without any GUI and runs the slots. The moc output included after it
// is needed because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestMime)
#include "test_mime.moc"
