// Messages with text outside ASCII sent through TSmtpCli to a real server (aiosmtpd on
// loopback, started by the test fixture) and read back by Python's email package.
#include "TestWait.h"
#include "platform/CodePage.h"
#include "smtp/SmtpCli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Sends mail in single-byte encodings through the client and checks what a separate Python reader
// makes of the stored message: headers, charset, text and attachment names. The first slot reads
// the server's port and mail directory from the fixture; the other tests depend on both. Each test
// then goes through sendAndRead, which opens, sends, quits and runs the reader, and returns a JSON
// object that has an "error" key if a step failed. Tests look for that key first, so a failed send
// is reported as such and not as a wrong field.
class TestSmtpCharsets : public QObject {
    Q_OBJECT

    QString port;
    // The directory where the server stores mail. It is shared by all sends of the run, so a
    // message has to be found by its token.
    QString maildir;

    // Starts one request and waits for its completion, up to 15 seconds. True means that it
    // completed with error 0; a timeout gives false.
    bool run(TSmtpCli& C, const std::function<void()>& Request)
    {
        bool got = false;
        int error = -1;
        // Set before the request starts, so an early completion is not missed. It holds references
        // to local variables and is therefore removed again before the method returns.
        C.OnRequestDone = [&](TCustomSmtpClient*, TSmtpRequest, std::uint16_t E) {
            got = true;
            error = E;
        };
        Request();
        WaitUntil([&] { return got; }, 15000);
        C.OnRequestDone = nullptr;
        return got && error == 0;
    }

    // Sends one message and returns what Python reads of it.
    QJsonObject sendAndRead(const std::string& Subject, const std::string& From, const std::vector<std::string>& Body,
                            const std::vector<std::string>& Files)
    {
        // A random token in a header of its own identifies the message, even when several tests
        // send the same subject.
        const QString token = QString::number(QRandomGenerator::global()->generate64());
        TSmtpCli c;
        c.SetHost("127.0.0.1");
        c.SetPort(port.toStdString());
        c.SetSignOn("tobrelo.test");
        // These two addresses are for the SMTP envelope; the header lines below are set separately
        // and may carry display names.
        c.SetFromName("anne@example.test");
        c.SetRcptName({"bob@example.test"});
        c.SetHdrFrom(From);
        c.SetHdrTo("Bob <bob@example.test>");
        c.SetHdrSubject(Subject);
        c.SetEmailFiles(Files);
        c.OnProcessHeader = [&](TCustomSmtpClient*, std::vector<std::string>& lines) {
            lines.push_back("X-Tobrelo-Test: " + token.toStdString());
        };
        // Line numbers start at 1. With a body of six lines, n from 1 to 6 gives Body[0] to
        // Body[5], and n = 7 ends the text. An empty body ends at the first call.
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n > int(Body.size()))
                more = false;
            else
                line = Body[std::size_t(n - 1)];
        };
        // The message is sent only if opening succeeded. On failure the server's last reply
        // becomes the error text.
        if (!run(c, [&] { c.Open(); }) || !run(c, [&] { c.Mail(); }))
            return {{"error", QString::fromStdString(c.LastResponse())}};
        // The result is not checked: by now the server has accepted the message, and that is what
        // the reader looks at.
        run(c, [&] { c.Quit(); });
        QProcess reader;
        // The script's path comes from an environment variable, which must be set for the reader
        // to be found.
        reader.start(
            "/usr/bin/python3",
            {QString::fromLocal8Bit(qgetenv("TOBRELO_SOURCE_DIR")) + "/tests/smtp/read_decoded.py", maildir, token});
        if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
            return {{"error", QString::fromUtf8(reader.readAllStandardError())}};
        // Output that is not JSON gives an empty object without an "error" key; the comparisons of
        // single fields then fail.
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

private slots:
    // Runs before the other tests, and a failure here skips them all.
    void initTestCase()
    {
        QFile state(QStringLiteral(SMTP_FIXTURE_STATE));
        QVERIFY2(state.open(QIODevice::ReadOnly),
                 "aiosmtpd is not running: run this test through ctest, which starts it");
        // The state file holds three fields separated by blanks; the port is the first and the
        // server's directory the second.
        const QStringList fields = QString::fromUtf8(state.readAll()).split(' ', Qt::SkipEmptyParts);
        QCOMPARE(fields.size(), 3);
        port = fields[0];
        maildir = fields[1] + "/maildir";
    }

    void readBackAsWritten_data()
    {
        QTest::addColumn<bool>("attachment");
        QTest::newRow("single part") << false;
        QTest::newRow("with an attached file") << true;
    }

    void readBackAsWritten()
    {
        QFETCH(bool, attachment);
        // Must live until the message is sent, because the directory and the attachment in it are
        // deleted when it goes out of scope.
        QTemporaryDir dir;
        std::vector<std::string> files;
        if (attachment) {
            // The file closes at the end of this block, so its content is on disk before the
            // client reads it.
            QFile f(dir.filePath("notes.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("abc");
            files.push_back(dir.filePath("notes.txt").toStdString());
        }
        // Windows-1252: the em dash and the euro sign are 0x97 and 0x80.
        const std::string text = "R\xE9union \xE0 15 h \x97 salle \x80";
        const QString unicode = QString::fromUtf8("Réunion à 15 h — salle €");
        // Each line covers a case: non-ASCII text, an empty line, a lone dot that must not end the
        // message, an equals sign, and a long line that needs soft breaks and ends in a blank.
        const std::vector<std::string> body{text, "", ".", "a=b", std::string(100, '\xE9') + " fin ", "Fin."};
        const QJsonObject msg = sendAndRead(text, "Andr\xE9 Dupont <anne@example.test>", body, files);
        QVERIFY2(!msg.contains("error"), qPrintable(msg["error"].toString()));
        QCOMPARE(msg["subject"].toString(), unicode);
        QCOMPARE(msg["from"].toString(), QString::fromUtf8("André Dupont <anne@example.test>"));
        // The test sets no sender, so the client has to fill this header itself, from the From
        // value.
        QCOMPARE(msg["sender"].toString(), QString::fromUtf8("André Dupont <anne@example.test>"));
        QCOMPARE(msg["to"].toString(), QString("Bob <bob@example.test>"));
        QCOMPARE(msg["defects"].toArray().size(), 0);
        const QJsonArray texts = msg["texts"].toArray();
        QCOMPARE(texts.size(), 1); // the attached file goes as application/octet-stream
        const QJsonObject first = texts[0].toObject();
        QCOMPARE(first["charset"].toString(), QString("windows-1252"));
        QCOMPARE(first["encoding"].toString(), QString("quoted-printable"));
        // Each body line comes back with one newline, and the soft breaks in the long line leave
        // no trace.
        QCOMPARE(first["text"].toString(), unicode + "\n\n.\na=b\n" + QString(100, QChar(0xE9)) + " fin \nFin.\n");
    }

    // Attached files keep their names, whatever bytes the names hold; a plain name
    // goes as it always did.
    void attachedFileNames_data()
    {
        QTest::addColumn<QByteArray>("name"); // in the code page
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("notes.txt") << QString("notes.txt");
        // The literal is cut after \xE9 because the c and a that follow are hex digits and would
        // be read as part of the escape.
        QTest::newRow("accented") << QByteArray("R\xE9"
                                                "cap \xE9t\xE9.txt")
                                  << QString::fromUtf8("Récap été.txt");
        QTest::newRow("euro sign") << QByteArray("prix \x80.txt") << QString::fromUtf8("prix €.txt");
        // Quotes and semicolons delimit header parameters, so a name that holds them must be
        // quoted or encoded to arrive whole.
        QTest::newRow("quotes and semicolon") << QByteArray("dit \"oui\"; x=1.txt") << QString("dit \"oui\"; x=1.txt");
    }

    void attachedFileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The name is in the code page, so it is converted for Qt to create the file, and the path
        // is converted back when it goes to the client.
        const QString path = dir.path() + "/" + ToQt(name.toStdString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("contenu");
        // The file object is still in scope during the send, so it is closed here to get the
        // content onto disk.
        f.close();
        const QJsonObject msg = sendAndRead("Fichier", "anne@example.test", {"Voici."}, {FromQt(path)});
        QVERIFY2(!msg.contains("error"), qPrintable(msg["error"].toString()));
        QCOMPARE(msg["defects"].toArray().size(), 0);
        const QJsonArray files = msg["files"].toArray();
        QCOMPARE(files.size(), 1);
        // The reader reports the name under two keys, and both must agree: a mail program may use
        // either.
        QCOMPARE(files[0].toObject()["filename"].toString(), expected);
        QCOMPARE(files[0].toObject()["name"].toString(), expected);
        QCOMPARE(files[0].toObject()["data"].toString(), QString("contenu"));
    }

    // The counterpart of the Windows-1252 case: 0xE9 and 0xE8 both lie above 0x9F, so the narrower
    // iso-8859-1 must be declared.
    void latinOneWhenNoWindowsByte()
    {
        const QJsonObject msg = sendAndRead("Caf\xE9", "anne@example.test", {"cr\xE8me"}, {});
        QVERIFY2(!msg.contains("error"), qPrintable(msg["error"].toString()));
        QCOMPARE(msg["subject"].toString(), QString::fromUtf8("Café"));
        const QJsonObject first = msg["texts"].toArray()[0].toObject();
        QCOMPARE(first["charset"].toString(), QString("iso-8859-1"));
        QCOMPARE(first["text"].toString(), QString::fromUtf8("crème\n"));
    }
};

// Supplies the main function with a Qt application object, which the signals and timers of the
// client and the reader process rely on.
QTEST_MAIN(TestSmtpCharsets)
#include "test_smtp_charsets.moc"
