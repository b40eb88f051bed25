// Sending end to end through the mail window and its composer, against aiosmtpd on
// loopback (started by the test fixtures): the message read back from the Maildir
// with Python's email package, the sent record, refusals, a server that is down or
// never greets, and an acknowledgment of receipt.
#include "MailboxFixture.h"
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "SentMail.h"
#include "SmtpPeer.h"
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
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Drives a real mail window against two SMTP servers and checks each outcome from several sides.
// The servers' ports and Maildir are read once for the whole run, while prompts, frame and window
// are rebuilt around each test, so nothing in memory carries over. A test loads a mailbox head
// aimed at one server, fills the composer or selects a received record, then calls Envoyer or
// Accuser. It then compares the mailbox lines, the session log and the frame's status. For
// accepted messages it also compares the copy in the Maildir, which is shared between tests and
// therefore searched by a token placed in the subject.
class TestSendingAiosmtpd : public QObject {
    Q_OBJECT

    TSmtpdState mailbox; // stores every message
    TSmtpdState refusing; // refuses "refuse*" recipients and texts to "nodata*"
    // Held by pointer so that init can rebuild them; the declaration order matches the order of
    // creation, because the window takes a reference to the frame.
    std::unique_ptr<TScriptedPrompts> prompts;
    std::unique_ptr<TRecordingFrame> frame;
    std::unique_ptr<TMail> mail;

    // Loads a mailbox made of a head block only, so every folder starts empty. Tests that change
    // Account directly do so after this call, once LitHead has run on the new head.
    void OpenAccount(const QString& Port)
    {
        TLines head = HeadBlock();
        // The slots used here are 2 for the display name, 3 for the address, 6 for the reply
        // address, 8 for the server and 13 for its port. The name and both addresses reappear in
        // the assertions of sendsAndStores.
        head[2] = "Anne Test";
        head[3] = "anne@example.test";
        head[6] = "reponse@example.test";
        head[8] = "127.0.0.1";
        head[13] = Port.toStdString();
        mail->MailboxLines = head;
        // Counts is kept beside the lines, not derived on demand, so it has to be recomputed
        // whenever MailboxLines is replaced.
        mail->Counts = CountRecords(head);
        mail->LitHead();
        mail->Liste(InboxFolder);
    }

    // NouveauMsg comes first, then the fields are filled as a user would. Join takes file paths
    // separated by semicolons, or an empty string for no attachment.
    void Compose(const QString& To, const QString& Cc, const QString& Subject, const QString& Join, const QString& Text)
    {
        mail->NouveauMsg();
        mail->Edit1->setText(To);
        mail->Edit2->setText(Cc);
        mail->Edit3->setText(Subject);
        mail->Edit4->setText(Join);
        mail->Memo1->setPlainText(Text);
    }

    // Searches the accepting server's Maildir only. An empty object means that no message with
    // this token was found, so callers check for that before comparing headers.
    QJsonObject ReadBack(const QString& Token) { return ReadSentMessage(mailbox.Maildir, Token); }

    QString Log() const { return mail->Memo3->toPlainText(); }

private slots:
    void initTestCase()
    {
        mailbox = ReadSmtpdState(SMTP_FIXTURE_STATE);
        refusing = ReadSmtpdState(REFUSING_FIXTURE_STATE);
        // A failure here makes Qt Test skip the test functions, so a missing server gives this one
        // message instead of a series of connection failures.
        QVERIFY2(!mailbox.Port.isEmpty() && !refusing.Port.isEmpty(),
                 "the SMTP servers are not running: run this test through ctest, which starts them");
    }

    void init()
    {
        prompts = std::make_unique<TScriptedPrompts>();
        frame = std::make_unique<TRecordingFrame>();
        mail = std::make_unique<TMail>(*frame);
    }

    void cleanup()
    {
        // The window goes first because it refers to the frame, which must outlive it.
        mail.reset();
        frame.reset();
        prompts.reset();
    }

    // Two recipients and a copy, an accented subject, an empty and a binary file.
    void sendsAndStores()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath("vide.txt");
        const QString binary = dir.filePath("photo.bin");
        // Opening for writing is enough to create the file; the temporary QFile closes it at the
        // end of the statement, leaving zero bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        // 307211 bytes leaves a remainder of 2 when divided by 3, so the last base64 group is
        // incomplete. Random values bring in zeros, carriage returns and line feeds, which a text
        // conversion would damage.
        QByteArray bytes(300 * 1024 + 11, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(QRandomGenerator::global()->bounded(256));
        {
            // The enclosing block closes the file before the send, so the buffered bytes are on
            // disk when the attachment is read.
            QFile f(binary);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        OpenAccount(mailbox.Port);
        mail->Account.Signature = "Anne\r\n01 02 03";
        const QString token = Token();
        const QString subject = QString::fromUtf8("Caf\u00e9 d\u00e9j\u00e0 ") + token;
        // The text contains a line with a single dot, which in SMTP would end the message if it
        // were sent unescaped.
        Compose("bob@example.test; Carl <carl@example.test>", "dora@example.test", subject, empty + ";" + binary,
                QString::fromUtf8("Bonjour,\n\n.\nA bient\u00f4t."));
        mail->Envoyer();
        // The conditional keeps front() from being called on an empty log.
        QVERIFY2(prompts->Log.empty(), prompts->Log.empty() ? "" : prompts->Log.front().Text.c_str());
        QCOMPARE(mail->Counts.Sent, 1);
        // E marks a record as sent and A as pending; index 0 is the first record of the folder.
        QVERIFY2(StatusOf(mail->MailboxLines, SentFolder, 0) == "XStatus:E", qPrintable(Log()));

        const QJsonObject msg = ReadBack(token);
        QVERIFY(!msg.isEmpty());
        const QJsonObject headers = msg["headers"].toObject();
        QCOMPARE(headers["Subject"].toString(), subject);
        // The server writes the envelope recipients in this header. Carl is reduced to the bare
        // address and the copy recipient comes last, after both direct ones.
        QCOMPARE(headers["X-RcptTo"].toString(),
                 QStringLiteral("bob@example.test, carl@example.test, dora@example.test"));
        // The header sent carries the bare address, whereas the stored record checked below also
        // has the display name.
        QCOMPARE(headers["From"].toString(), QStringLiteral("anne@example.test"));
        QCOMPARE(headers["Reply-To"].toString(), QStringLiteral("reponse@example.test"));
        // Dora receives the message through the envelope alone; her address as a copy appears only
        // in the stored record.
        QVERIFY(!headers.contains("Cc"));
        const QJsonArray text = msg["text"].toArray();
        QStringList lines;
        for (const auto& l : text)
            lines << l.toString();
        // The lone dot comes back as one dot, neither doubled nor taken as the end. The signature
        // follows a blank line and is split at its CRLF into two lines.
        QCOMPARE(lines,
                 (QStringList{"Bonjour,", "", ".", QString::fromUtf8("A bient\u00f4t."), "", "Anne", "01 02 03"}));
        const QJsonArray files = msg["files"].toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].toObject()["name"].toString(), QStringLiteral("vide.txt"));
        QCOMPARE(QByteArray::fromBase64(files[0].toObject()["data"].toString().toLatin1()), QByteArray());
        QCOMPARE(files[1].toObject()["name"].toString(), QStringLiteral("photo.bin"));
        QCOMPARE(QByteArray::fromBase64(files[1].toObject()["data"].toString().toLatin1()), bytes);
        QVERIFY(msg["defects"].toArray().isEmpty());

        // The sent record, as the data model has it.
        const TLines record = RecordBody(mail->MailboxLines, SentFolder, 0);
        // The record's order is fixed: From, To, Carbon-Copy, Subject, X-join, Date, a blank line
        // at index 6, then the text. To keeps what was typed, including the semicolon and Carl's
        // name.
        QCOMPARE(record[0], std::string("From: Anne Test <anne@example.test>"));
        QCOMPARE(record[1], std::string("To: bob@example.test; Carl <carl@example.test>"));
        QCOMPARE(record[2], std::string("Carbon-Copy: dora@example.test"));
        QCOMPARE(ToQt(record[3]), "Subject: " + subject);
        QCOMPARE(ToQt(record[4]), "X-join: " + empty + ";" + binary);
        QVERIFY(QRegularExpression("^Date: \\d\\d/\\d\\d/\\d{4}$").match(ToQt(record[5])).hasMatch());
        QCOMPARE(record[6], std::string());
        QCOMPARE(ToQt(record[7]), QStringLiteral("Bonjour,"));
        QCOMPARE(record.back(), std::string("01 02 03"));
    }

    // A refused recipient, and a text refused at its end: pending, the refusal in the log.
    void refusalsArePending_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("refusal");
        // The first recipient is accepted, so this row shows that a single refusal is enough to
        // leave the whole message pending.
        QTest::newRow("one recipient refused") << "bob@example.test;refuse@example.test"
                                               << "< 550";
        QTest::newRow("text refused") << "nodata@example.test"
                                      << "< 554";
    }

    void refusalsArePending()
    {
        QFETCH(QString, to);
        QFETCH(QString, refusal);
        OpenAccount(refusing.Port);
        Compose(to, "", "Refus " + Token(), "", "Texte");
        mail->Envoyer();
        QVERIFY(prompts->Log.empty());
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, SentFolder, 0)), QStringLiteral("XStatus:A"));
        QVERIFY2(Log().contains(refusal), qPrintable(Log()));
        QVERIFY(Log().contains(ToQt(NotSentText())));
        QCOMPARE(frame->Status.back(), NotSentText());
        // The window was new and sent one message, so exactly one record is pending.
        QCOMPARE(mail->TestSnd(), 1);
    }

    // Nothing listening, and a server that accepts and never greets: pending after the
    // wait, the composer as it was.
    void serverDownOrSilent_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("never greets") << true;
    }

    void serverDownOrSilent()
    {
        QFETCH(bool, listening);
        TSmtpPeer silent;
        silent.SilentAt = "GREETING";
        // The port is read while the peer still listens; stopping it afterwards leaves a port
        // number that was just released.
        QString port = QString::fromStdString(silent.PortText());
        if (!listening)
            silent.StopListening();
        OpenAccount(port);
        // Shortens the wait for the row that never greets, and has to be set before Envoyer starts
        // waiting.
        mail->Sending->Wait.WaitLimit = 500;
        Compose("bob@example.test", "carl@example.test", "En panne", "", "Texte\nsuite");
        mail->Envoyer();
        QVERIFY(prompts->Log.empty());
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, SentFolder, 0)), QStringLiteral("XStatus:A"));
        QCOMPARE(mail->Edit1->text(), QStringLiteral("bob@example.test"));
        QCOMPARE(mail->Edit2->text(), QStringLiteral("carl@example.test"));
        QCOMPARE(mail->Edit3->text(), QStringLiteral("En panne"));
        QCOMPARE(mail->Memo1->toPlainText(), QStringLiteral("Texte\nsuite"));
        // The fragment "ne r" stops just before the accented letter of "ne répond pas", so the
        // check does not depend on how that letter is encoded.
        QVERIFY(Log().contains(listening ? QStringLiteral("ne r") : QStringLiteral("Pas de session")));
    }

    // The list comes back on the message answered, not on the one above it.
    void replyKeepsListCursor()
    {
        OpenAccount(mailbox.Port);
        const std::string token = Token().toStdString();
        // The records are appended to a copy, which then replaces the window's lines; the counts
        // and the displayed list are refreshed after that.
        TLines box = mail->MailboxLines;
        int count = 0;
        QVERIFY(AppendRecord(box, InboxFolder, count, "L", {"From: Paul <paul@example.test>", "Subject: Autre", "", "."}));
        QVERIFY(AppendRecord(box, InboxFolder, count, "L",
                             {"From: Le club <club" + token + "@example.test>", "Subject: Sortie " + token, "", "."}));
        mail->MailboxLines = box;
        mail->Counts = CountRecords(box);
        mail->Liste(InboxFolder);
        // Grid rows count records from 1 while StatusOf counts from 0, so row 2 is the second
        // record, at index 1.
        mail->SetGridRow(2);
        mail->Repondre();
        // Checked before sending: the reply takes the address between the angle brackets, and the
        // token proves that it came from the second record.
        QCOMPARE(mail->Edit1->text(), QString::fromStdString("club" + token + "@example.test"));
        mail->Envoyer();
        QVERIFY2(StatusOf(mail->MailboxLines, SentFolder, 0) == "XStatus:E", qPrintable(Log()));
        QCOMPARE(mail->PageControl1->currentWidget(), mail->TabSheet1);
        QCOMPARE(mail->GridRow(), 2);
    }

    // Accuser works straight from the selected record without the composer: the recipient comes
    // from its From line, the subject from its Subject line and the text from Account.AckText.
    void acknowledgment()
    {
        OpenAccount(mailbox.Port);
        mail->Account.AckText = "Bien recu, merci.\r\nAnne";
        const std::string token = Token().toStdString();
        TLines box = mail->MailboxLines;
        int count = 0;
        // A first unread record that must stay untouched; answering the wrong row would show in
        // both the recipient and the statuses.
        QVERIFY(AppendRecord(box, InboxFolder, count, "N",
                             {"From: Paul <paul@example.test>", "Subject: Autre", "", "Pas celui-ci."}));
        QVERIFY(AppendRecord(box, InboxFolder, count, "N",
                             {"From: Le club <club" + token + "@example.test>", "To: anne@example.test",
                              "Subject: Rendez-vous " + token, "", "A demain."}));
        mail->MailboxLines = box;
        mail->Counts = CountRecords(box);
        mail->Liste(InboxFolder);
        mail->SetGridRow(2);
        mail->Accuser();
        // The cursor stays on the acknowledged message: a second press answers it again.
        QCOMPARE(mail->GridRow(), 2);
        QVERIFY(prompts->Log.empty());
        const QJsonObject msg = ReadBack(QString::fromStdString(token));
        QVERIFY(!msg.isEmpty());
        const QJsonObject headers = msg["headers"].toObject();
        QCOMPARE(headers["X-RcptTo"].toString(), QString::fromStdString("club" + token + "@example.test"));
        // The original subject is kept whole behind the prefix, which is also why ReadBack can
        // find the acknowledgment by the token of the received message.
        QCOMPARE(headers["Subject"].toString(),
                 QString::fromUtf8("Accus\u00e9 de r\u00e9ception: Rendez-vous ") + QString::fromStdString(token));
        QStringList lines;
        for (const auto& l : msg["text"].toArray())
            lines << l.toString();
        QCOMPARE(lines, (QStringList{"Bien recu, merci.", "Anne"}));
        // With an empty argument AckSentText gives the fixed beginning of the status, so what
        // follows it is left unchecked.
        QVERIFY(frame->Status.back().starts_with(AckSentText("")));
        // Nothing stored, the record now read.
        QCOMPARE(mail->Counts.Sent, 0);
        // Only the acknowledged record, at index 1, goes from N to L; the one at index 0 keeps its
        // N.
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, InboxFolder, 1)), QStringLiteral("XStatus:L"));
        QCOMPARE(QString::fromStdString(StatusOf(mail->MailboxLines, InboxFolder, 0)), QStringLiteral("XStatus:N"));
    }
};

// The window is made of widgets, so the test needs the application object that QTEST_MAIN creates.
QTEST_MAIN(TestSendingAiosmtpd)
#include "test_sending_aiosmtpd.moc"
