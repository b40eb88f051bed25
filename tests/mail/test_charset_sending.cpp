// Text outside ASCII end to end through the mail window against aiosmtpd on loopback
// (started by the test fixtures): a subject, a recipient's display name and a body
// with accents, a dash and the euro sign, composed and sent, read back from the
// Maildir by Python's email package as the same text; an acknowledgment to a sender
// whose display name has accents reaches the address alone.
#include "MailboxFixture.h"
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "SentMail.h"
#include "mail/Acknowledgment.h"
#include "mail/Sending.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

namespace {

// A message with no "text" array gives an empty list here, so the comparison in the test fails
// instead of the helper.
QStringList TextLines(const QJsonObject& Message)
{
    QStringList lines;
    for (const auto& l : Message["text"].toArray())
        lines << l.toString();
    return lines;
}

} // namespace

// The port and Maildir are read once for the whole run, while the prompts, frame and window are
// built anew for each test. Account and mailbox text is written as single code page bytes, and the
// text expected back as Unicode.
class TestCharsetSending : public QObject {
    Q_OBJECT

    QString port;
    QString maildir;
    std::unique_ptr<TScriptedPrompts> prompts;
    std::unique_ptr<TRecordingFrame> frame;
    std::unique_ptr<TMail> mail;

    // Puts the window in the state of an opened mailbox. The lines and their counts are set from
    // the same block before LitHead and Liste run, so that both work on matching data.
    void OpenAccount()
    {
        TLines head = HeadBlock();
        head[2] = "Am\xE9lie Test";
        head[3] = "amelie@example.test";
        head[8] = "127.0.0.1";
        head[13] = port.toStdString();
        mail->MailboxLines = head;
        mail->Counts = CountRecords(head);
        mail->LitHead();
        mail->Liste(InboxFolder);
        // In Windows-1252 these bytes are an accented e, an em dash (0x97) and the euro sign
        // (0x80). The last two do not exist in ISO-8859-1, so a plain Latin-1 conversion would
        // lose them.
        mail->Account.Signature = "Am\xE9lie \x97 \x80";
    }

    // Each test puts a token of its own in the subject, which tells its message from others in the
    // same Maildir.
    QJsonObject ReadBack(const QString& Token) { return ReadSentMessage(maildir, Token); }

    QString Log() const { return mail->Memo3->toPlainText(); }

private slots:
    // A failure here makes Qt Test skip the test functions, so a missing server gives one clear
    // message.
    void initTestCase()
    {
        const TSmtpdState state = ReadSmtpdState(SMTP_FIXTURE_STATE);
        port = state.Port;
        maildir = state.Maildir;
        QVERIFY2(!port.isEmpty(), "the SMTP server is not running: run this test through ctest, which starts it");
    }

    void init()
    {
        prompts = std::make_unique<TScriptedPrompts>();
        frame = std::make_unique<TRecordingFrame>();
        mail = std::make_unique<TMail>(*frame);
    }

    // The window goes first because it was built on a reference to the frame. Qt Test calls this
    // after a failed test too.
    void cleanup()
    {
        mail.reset();
        frame.reset();
        prompts.reset();
    }

    void composedTextReadBackTheSame()
    {
        OpenAccount();
        const QString token = Token();
        const QString subject = QString::fromUtf8("R\u00e9union \u00e0 15 h \u2014 salle \u20ac ") + token;
        const QString name = QString::fromUtf8("Z\u00e9lie R\u00e9union \u2014 \u20ac");
        // The empty string in the middle checks that a blank line inside the text survives the
        // trip.
        const QStringList body{QString::fromUtf8("R\u00e9union \u00e0 15 h \u2014 salle \u20ac"), "",
                               QString::fromUtf8("\u00c0 bient\u00f4t, \u00e7a co\u00fbte 5 \u20ac.")};
        mail->NouveauMsg();
        mail->Edit1->setText(name + " <zelie@example.test>");
        mail->Edit3->setText(subject);
        mail->Memo1->setPlainText(body.join('\n'));
        mail->Envoyer();
        // Any prompt means that sending did not go straight through, and its text becomes the
        // failure message. The message may be evaluated even when the check passes, hence the test
        // before front().
        QVERIFY2(prompts->Log.empty(), prompts->Log.empty() ? "" : prompts->Log.front().Text.c_str());
        QVERIFY2(StatusOf(mail->MailboxLines, SentFolder, 0) == "XStatus:E", qPrintable(Log()));

        const QJsonObject msg = ReadBack(token);
        QVERIFY(!msg.isEmpty());
        const QJsonObject headers = msg["headers"].toObject();
        QCOMPARE(headers["Subject"].toString(), subject);
        QCOMPARE(headers["To"].toString(), name + " <zelie@example.test>");
        // The envelope carries the bare address, while the To header above keeps the display name.
        QCOMPARE(headers["X-RcptTo"].toString(), QStringLiteral("zelie@example.test"));
        // The signature follows the text after one empty line, so three typed lines come back as
        // five.
        const QStringList signed_ = body + QStringList{"", QString::fromUtf8("Am\u00e9lie \u2014 \u20ac")};
        QCOMPARE(TextLines(msg), signed_);
        QVERIFY(msg["defects"].toArray().isEmpty());
        // The sent record keeps the text in the code page.
        const TLines record = RecordBody(mail->MailboxLines, SentFolder, 0);
        QVERIFY(std::find(record.begin(), record.end(), FromQt("Subject: " + subject)) != record.end());
        QVERIFY(std::find(record.begin(), record.end(), FromQt("To: " + name + " <zelie@example.test>")) !=
                record.end());
    }

    void acknowledgmentToAccentedSender()
    {
        OpenAccount();
        mail->Account.AckText = "Bien re\xE7u, merci \x96 Am\xE9lie";
        const std::string token = Token().toStdString();
        // The record is added to a copy, then the lines, counts and list are renewed in that
        // order, so the grid shows the new message before a row is chosen.
        TLines box = mail->MailboxLines;
        int count = 0;
        QVERIFY(AppendRecord(box, InboxFolder, count, "N",
                             {"From: =?iso-8859-1?Q?Ren=E9_Dupr=E9?= <rene" + token + "@example.test>",
                              "To: amelie@example.test", "Subject: R\xE9union " + token, "", "A demain."}));
        mail->MailboxLines = box;
        mail->Counts = CountRecords(box);
        mail->Liste(InboxFolder);
        // Grid row 1 stands for record 0, the one whose status is checked at the end.
        mail->SetGridRow(1);
        mail->Accuser();
        QVERIFY2(prompts->Log.empty(), prompts->Log.empty() ? "" : prompts->Log.front().Text.c_str());
        const QJsonObject msg = ReadBack(QString::fromStdString(token));
        QVERIFY2(!msg.isEmpty(), qPrintable(Log()));
        const QJsonObject headers = msg["headers"].toObject();
        QCOMPARE(headers["X-RcptTo"].toString(), QString::fromStdString("rene" + token + "@example.test"));
        QCOMPARE(headers["Subject"].toString(),
                 QString::fromUtf8("Accus\u00e9 de r\u00e9ception: R\u00e9union ") + QString::fromStdString(token));
        // The text of the acknowledgment comes back alone, without the signature that OpenAccount
        // set. Byte 0x96 must return as the en dash U+2013.
        QCOMPARE(TextLines(msg), QStringList{QString::fromUtf8("Bien re\u00e7u, merci \u2013 Am\u00e9lie")});
        QVERIFY(msg["defects"].toArray().isEmpty());
        // Acknowledging moves the received record from status N to L.
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, InboxFolder, 0)), QStringLiteral("XStatus:L"));
    }
};

QTEST_MAIN(TestCharsetSending)
#include "test_charset_sending.moc"
