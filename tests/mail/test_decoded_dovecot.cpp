// Mail as it is written today, built by Python's email package, fetched from the tests'
// own Dovecot by the mail window and shown in its list and viewer as that package
// decodes it; the stored records keep the lines as received.
#include "DecodedCases.h"
#include "DovecotServer.h"
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "TestText.h"

#include "mailbox/MessageList.h"
#include "mailbox/Viewer.h"
#include "mailwindow/TMail.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestDecodedDovecot : public QObject {
    Q_OBJECT

private slots:
    void fetchedAndShownAsPythonDecodes()
    {
        if (::geteuid() != 0)
            QSKIP("Dovecot needs root");
        QByteArray scriptError;
        const QJsonArray cases = LoadDecodedCases(scriptError);
        QVERIFY2(scriptError.isEmpty(), scriptError.constData());
        QVERIFY(cases.size() >= 8);

        QTemporaryDir dir;
        QTemporaryDir work;
        TDovecotServer server;
        QString error;
        QVERIFY2(server.Start(dir.path(), {{"moi", "pw"}}, error), qPrintable(error));
        for (int i = 0; i < cases.size(); ++i) {
            QByteArray file;
            for (const QJsonValue& l : cases[i].toObject()["lines"].toArray())
                file += QByteArray::fromBase64(l.toString().toLatin1()) + "\r\n";
            QVERIFY(server.AddMessage("moi", QString("%1.decoded.host").arg(100 + i), file));
        }

        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        mail.Account.PopServer = "127.0.0.1";
        mail.Account.PopPort = server.Port();
        mail.Account.PopUser = "moi";
        mail.Account.PopPassword = "pw";
        mail.Account.KeepPassword = "Y";
        mail.Account.LeaveOnServer = "N";
        mail.Account.PopTimeout = 10;
        const QString att = work.filePath("Recus");
        QVERIFY(QDir().mkpath(att));
        mail.AttachmentDir = FromQt(att);
        mail.Relever();
        const std::vector<std::string> said = prompts.Messages();
        QVERIFY2(mail.Counts.Inbox == int(cases.size()), said.empty() ? "nothing said" : said.front().c_str());

        for (int i = 0; i < cases.size(); ++i) {
            const QJsonObject c = cases[i].toObject();
            QCOMPARE(Q(mail.GridCell(1, i + 1)), Q(B64(c["fromName"])));
            QCOMPARE(Q(mail.GridCell(4, i + 1)), Q(B64(c["subject"])));

            // The stored record: the received lines up to the first that announces an
            // attached file, then the lines naming the saved files.
            TLines record;
            const std::size_t start = FindLineNoCase(mail.MailboxLines, OpeningMarker(InboxFolder, i));
            QVERIFY(start != std::string::npos);
            for (std::size_t k = start + 2; mail.MailboxLines[k] != ClosingMarker(InboxFolder, i); ++k)
                record.push_back(mail.MailboxLines[k]);
            std::size_t n = 0;
            for (const QJsonValue& l : c["lines"].toArray()) {
                const std::string line = B64(l);
                if (AsciiStartsWithNoCase(line, "content-disposition:"))
                    break;
                QVERIFY(n < record.size());
                QCOMPARE(Q(record[n++]), Q(line));
            }
            for (; n < record.size(); ++n)
                QVERIFY(StartsWith(record[n], "Fichier joint : "));

            TLines expected = ShownHeadAndText(record, c);
            for (const std::string& line : record)
                if (StartsWith(line, "Fichier joint : "))
                    expected.push_back(line);
            TLines shown;
            ReadRecord(mail.MailboxLines, InboxFolder, i, false, shown);
            QCOMPARE(QL(shown), QL(expected));
        }
    }

private:
    static QByteArrayList QL(const TLines& Lines)
    {
        QByteArrayList out;
        for (const auto& l : Lines)
            out << Q(l);
        return out;
    }
};

QTEST_MAIN(TestDecodedDovecot)
#include "test_decoded_dovecot.moc"
