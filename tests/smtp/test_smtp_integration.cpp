// A whole send against a real SMTP server (aiosmtpd on loopback, started by the
// test fixture), read back with Python's standard email package.
#include "TestWait.h"
#include "smtp/SmtpCli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Drives the SMTP client through complete sessions with a live server and checks both sides: the
// completion of each request, and the stored message as Python reads it. One test sends text and
// two files to two recipients and compares everything down to the bytes; the other lets the server
// refuse a recipient and goes on in the same session. Requests are run one at a time, because each
// must complete before the next may start. The port and mail directory come from the fixture, read
// once before the tests.
class TestSmtpIntegration : public QObject {
    Q_OBJECT

    QString port;
    QString maildir;

    // The outcome of one request. The starting values mean that no completion came: got is false,
    // and -1 is an error number that the 16-bit code of the handler cannot produce.
    struct Done {
        bool got = false;
        TSmtpRequest request = smtpConnect;
        int error = -1;
    };

    // Runs one request and waits for its completion, as the application does.
    static Done run(TSmtpCli& C, const std::function<void()>& Request)
    {
        Done d;
        // The handler writes into the local d, so it is removed before the return; a late
        // completion would otherwise write to a variable that no longer exists.
        C.OnRequestDone = [&d](TCustomSmtpClient*, TSmtpRequest R, std::uint16_t E) {
            d.got = true;
            d.request = R;
            d.error = E;
        };
        Request();
        // After 15 seconds the wait gives up and d keeps its starting values, which is why callers
        // check got as well as error.
        WaitUntil([&] { return d.got; }, 15000);
        C.OnRequestDone = nullptr;
        return d;
    }

private slots:
    void initTestCase()
    {
        // The path is fixed when the test is built. The file is expected to be there already,
        // since the fixture starts the server before the test.
        QFile state(QStringLiteral(SMTP_FIXTURE_STATE));
        QVERIFY2(state.open(QIODevice::ReadOnly),
                 "aiosmtpd is not running: run this test through ctest, which starts it");
        const QStringList fields = QString::fromUtf8(state.readAll()).split(' ', Qt::SkipEmptyParts);
        QCOMPARE(fields.size(), 3);
        port = fields[0];
        maildir = fields[1] + "/maildir";
    }

    void sendWithTwoAttachmentsAndTwoRecipients()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString emptyPath = dir.filePath("empty.bin");
        const QString dataPath = dir.filePath("data.bin");
        // Opening for writing creates the file, and the temporary object closes it at once, which
        // leaves a file of zero bytes.
        QFile(emptyPath).open(QIODevice::WriteOnly);
        // 307207 bytes, one more than a multiple of 3, so base64 would end in a padded group. The
        // memory starts uninitialized and the loop below fills it with random values, so that all
        // byte values are likely to occur.
        QByteArray data(300 * 1024 + 7, Qt::Uninitialized);
        for (char& ch : data)
            ch = char(QRandomGenerator::global()->bounded(256));
        {
            // Closed at the end of this block, so all the data is on disk before the client opens
            // the file.
            QFile f(dataPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }

        // The random number makes the subject unique in the shared mail directory; the reader
        // finds the message by it.
        const std::string subject = "Integration " + std::to_string(QRandomGenerator::global()->generate());
        // The lines that begin with a dot must arrive unchanged although SMTP doubles such dots on
        // the way. The accented line makes the text need a charset beyond ASCII.
        const std::vector<std::string> body{"Bonjour,", "", ".", "..deux points", "Caf\xe9 cr\xe8me", "Fin."};

        TSmtpCli c;
        c.SetHost("127.0.0.1");
        c.SetPort(port.toStdString());
        c.SetSignOn("tobrelo.test");
        c.SetFromName("anne@example.test");
        // The second address has blanks and angle brackets around it; the server must still see
        // the bare address, as the check of X-RcptTo shows.
        c.SetRcptName({"bob@example.test", " <carl@example.test> "});
        c.SetHdrFrom("anne@example.test");
        c.SetHdrTo("bob@example.test, carl@example.test");
        c.SetHdrSubject(subject);
        c.SetHdrReplyTo("reply@example.test");
        c.SetEmailFiles({emptyPath.toStdString(), dataPath.toStdString()});
        // Called with n counting from 1; the call after the last line clears more, which ends the
        // text.
        c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
            if (n > int(body.size()))
                more = false;
            else
                line = body[std::size_t(n - 1)];
        };

        Done d = run(c, [&] { c.Open(); });
        QVERIFY2(d.got && d.error == 0, c.LastResponse().c_str());
        // The completion must name the request that was made, not one of the smaller steps that
        // opening consists of.
        QCOMPARE(d.request, smtpOpen);
        d = run(c, [&] { c.Mail(); });
        QVERIFY2(d.got && d.error == 0, c.LastResponse().c_str());
        QCOMPARE(d.request, smtpMail);
        d = run(c, [&] { c.Quit(); });
        QVERIFY(d.got);
        QCOMPARE(d.request, smtpQuit);
        QCOMPARE(d.error, 0);
        // The end of the connection is awaited separately, since the reply to QUIT can arrive
        // before the server closes.
        QVERIFY(WaitUntil([&] { return !c.Connected(); }, PeerLimitMs));

        QProcess reader;
        reader.start("/usr/bin/python3",
                     {QString::fromLocal8Bit(qgetenv("TOBRELO_SOURCE_DIR")) + "/tests/smtp/read_maildir.py", maildir,
                      QString::fromStdString(subject)});
        QVERIFY(reader.waitForFinished(30000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject msg = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        const QJsonObject headers = msg["headers"].toObject();

        QCOMPARE(headers["From"].toString(), QString("anne@example.test"));
        QCOMPARE(headers["To"].toString(), QString("bob@example.test, carl@example.test"));
        QCOMPARE(headers["Subject"].toString(), QString::fromStdString(subject));
        QCOMPARE(headers["Reply-To"].toString(), QString("reply@example.test"));
        QCOMPARE(headers["Sender"].toString(), QString("anne@example.test"));
        QCOMPARE(headers["Mime-Version"].toString(), QString("1.0"));
        // Only the form can be checked, as the value depends on the clock: a day of one or two
        // digits, a four-digit year, and a zone such as +0100.
        QVERIFY(QRegularExpression("^\\w{3}, \\d{1,2} \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$")
                    .match(headers["Date"].toString())
                    .hasMatch());
        // The server's mail handler adds these two headers from the envelope, so they show what
        // MAIL FROM and RCPT TO carried, apart from the From and To headers.
        QCOMPARE(headers["X-MailFrom"].toString(), QString("anne@example.test"));
        QCOMPARE(headers["X-RcptTo"].toString(), QString("bob@example.test, carl@example.test"));
        QCOMPARE(msg["content_type"].toString(), QString("multipart/mixed"));
        // The boundary can still be asked for after the session has ended.
        QCOMPARE(msg["boundary"].toString(), QString::fromStdString(c.Boundary()));
        QCOMPARE(msg["defects"].toArray().size(), 0);

        const QJsonArray parts = msg["parts"].toArray();
        // The text comes first, then the files in the order in which they were given.
        QCOMPARE(parts.size(), 3);
        const QJsonObject text = parts[0].toObject();
        QCOMPARE(text["content_type"].toString(), QString("text/plain"));
        QCOMPARE(text["charset"].toString(), QString("iso-8859-1"));
        QByteArray expectedText;
        for (const std::string& l : body)
            expectedText += QByteArray::fromStdString(l) + "\n";
        // The reader passes contents as base64 because JSON cannot carry arbitrary bytes. Line
        // ends are then reduced to a bare newline, to match the expected text.
        QByteArray gotText = QByteArray::fromBase64(text["data"].toString().toLatin1());
        gotText.replace("\r\n", "\n");
        QCOMPARE(gotText, expectedText);

        const QJsonObject empty = parts[1].toObject();
        QCOMPARE(empty["content_type"].toString(), QString("application/octet-stream"));
        QCOMPARE(empty["filename"].toString(), QString("empty.bin"));
        QCOMPARE(empty["name"].toString(), QString("empty.bin"));
        QCOMPARE(empty["disposition"].toString(), QString("attachment"));
        // An empty file still gets a part of its own, with a name and no content.
        QCOMPARE(QByteArray::fromBase64(empty["data"].toString().toLatin1()), QByteArray());

        const QJsonObject binary = parts[2].toObject();
        QCOMPARE(binary["filename"].toString(), QString("data.bin"));
        QCOMPARE(binary["content_type"].toString(), QString("application/octet-stream"));
        const QByteArray got = QByteArray::fromBase64(binary["data"].toString().toLatin1());
        QCOMPARE(got.size(), data.size());
        // Compared with QVERIFY after the sizes, so a difference does not print the contents of a
        // large binary array.
        QVERIFY(got == data);
    }

    // Uses the single commands MailFrom and RcptTo instead of Mail, so that the refusal falls on
    // one known request.
    void refusedRecipientKeepsTheSessionUsable()
    {
        // A display name before the address goes out as given, and this server
        // refuses that syntax.
        TSmtpCli c;
        c.SetHost("localhost");
        c.SetPort(port.toStdString());
        c.SetSignOn("tobrelo.test");
        Done d = run(c, [&] { c.Open(); });
        QVERIFY2(d.got && d.error == 0, c.LastResponse().c_str());
        c.SetFromName("anne@example.test");
        d = run(c, [&] { c.MailFrom(); });
        QCOMPARE(d.error, 0);
        c.SetRcptName({"Carl <carl@example.test>"});
        d = run(c, [&] { c.RcptTo(); });
        QCOMPARE(d.request, smtpRcptTo);
        // A refusal by the server arrives as its own reply code in the error value, here one from
        // 500 to 599, and the error text begins with the same three digits.
        QVERIFY2(d.error >= 500 && d.error < 600, c.LastResponse().c_str());
        QCOMPARE(QString::fromStdString(c.ErrorMessage()).left(3), QString::number(d.error));
        // RSET drops the half-built transaction. Its success, and that of QUIT after it, shows
        // that the refusal did not close the connection.
        d = run(c, [&] { c.Rset(); });
        QCOMPARE(d.error, 0);
        d = run(c, [&] { c.Quit(); });
        QCOMPARE(d.error, 0);
    }
};

// The generated moc code is included after this, as it needs the full class definition above.
QTEST_MAIN(TestSmtpIntegration)
#include "test_smtp_integration.moc"
