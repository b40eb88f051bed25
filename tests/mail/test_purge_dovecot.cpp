// Purge and query through the mail window against a real POP3 server (Dovecot)
// on 127.0.0.1: what the boxes say, what the log shows, and the maildir afterwards.
#include "DovecotServer.h"
#include "ScriptedPrompts.h"
#include "TestWait.h"

#include "mail/Purge.h"
#include "mail/RemoteSession.h"
#include "mailwindow/TMail.h"
#include "mailwindow/TPInput.h"
#include "mailwindow/TTelnet.h"
#include "platform/CodePage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

namespace {

// Message N is From, To and Subject, a blank line, then twenty body lines "ligne N.1" to "ligne
// N.20", each ended by CRLF as in POP3. The numbers let a check tell which message was shown and
// how far: "ligne 2.6" is the sixth body line of message 2 and its tenth line overall.
QByteArray MessageFile(int N)
{
    QByteArray out =
        "From: sender@example.org\r\nTo: bob@example.org\r\nSubject: message " + QByteArray::number(N) + "\r\n\r\n";
    for (int i = 1; i <= 20; ++i)
        out += "ligne " + QByteArray::number(N) + "." + QByteArray::number(i) + "\r\n";
    return out;
}

// Lines strictly between the first Begin at or after From and the first End that follows. With
// Begin at index 4 and End at 15 it returns mid(5, 10), ten lines. A missing mark gives an empty
// list, and so do two adjacent marks.
QStringList Between(const QStringList& Log, qsizetype From, const QString& Begin, const QString& End)
{
    const qsizetype b = Log.indexOf(Begin, From);
    // When Begin was not found, b is -1 and this search starts from the last entry; the test on b
    // below discards the result.
    const qsizetype e = Log.indexOf(End, b);
    return b < 0 || e < 0 ? QStringList() : Log.mid(b + 1, e - b - 1);
}

} // namespace

// Drives TMail and its dialogs against one Dovecot server kept for the whole class. init() puts
// the same three messages back before each test, so the tests may empty the maildir in any order.
// Dir is declared before Server and is therefore destroyed after it.
class TestPurgeDovecot : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TDovecotServer Server;

    // Reads the port at the time of the call, so it must follow Server.Start(). Each test changes
    // only the fields it is about on its own copy.
    TAccount Account() const
    {
        TAccount account;
        account.PopServer = "127.0.0.1";
        account.PopPort = Server.Port();
        account.PopUser = "bob";
        account.PopPassword = "secret";
        // "Y" lets the session use PopPassword without asking; the tests of the password prompt
        // set "N".
        account.KeepPassword = "Y";
        account.PopTimeout = 10;
        return account;
    }

    // Connect, list, header of message 2, next header, read message 3 in 5 lines,
    // delete message 1, disconnect, close.
    static void Consult(TTelnet& telnet, QStringList& log)
    {
        telnet.show();
        // The count covers the whole log and keeps growing, so waiting for 1, 2 and then 3 makes
        // sure one message has been shown to its end before the next click.
        const auto ends = [&] { return telnet.Memo1->toPlainText().count(ToQt(MessageEndLine)); };
        telnet.SpeedButton1->click();
        telnet.SpeedButton6->click();
        // The listing's last entry. The leading newline ties the match to the start of a line,
        // where a number such as 13 would not match.
        WAIT_VERIFY(telnet.Memo1->toPlainText().contains(QStringLiteral("\n3\t")));
        telnet.Edit1->setText(QStringLiteral("2"));
        telnet.SpeedButton2->click();
        WAIT_COMPARE(ends(), 1);
        // Edit1 still holds 2, so this asks for message 3 and leaves 3 in Edit1. The read below
        // relies on that, as it sets only the number of lines.
        telnet.SpeedButton7->click();
        WAIT_COMPARE(ends(), 2);
        telnet.Edit2->setText(QStringLiteral("5"));
        telnet.SpeedButton3->click();
        WAIT_COMPARE(ends(), 3);
        telnet.Edit1->setText(QStringLiteral("1"));
        telnet.SpeedButton4->click();
        WAIT_VERIFY(telnet.Memo1->toPlainText().contains(QStringLiteral("> DELE 1\n< +OK")));
        telnet.SpeedButton5->click();
        // Read with no wait after the disconnect click: the test expects the reply to QUIT to be
        // the last line already.
        log = telnet.Memo1->toPlainText().split(QLatin1Char('\n'));
        telnet.Button1->click();
    }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase() makes QtTest skip every test of the class.
        if (::geteuid() != 0)
            QSKIP("Dovecot needs root to run its own users");
        QVERIFY(Dir.isValid());
        QString error;
        QVERIFY2(Server.Start(Dir.path(), {{"bob", "secret"}}, error), qPrintable(error));
    }

    // QtTest calls this even after a skipped or failed initTestCase(), so Stop() can be reached
    // without a successful Start().
    void cleanupTestCase() { Server.Stop(); }

    void init()
    {
        Server.ClearMaildir("bob");
        // The files are named 1001.a.host to 1003.a.host; remoteWindowSession() recognises message
        // 1 by the first of these names.
        for (int n = 1; n <= 3; ++n)
            QVERIFY(Server.AddMessage("bob", QStringLiteral("100%1.a.host").arg(n), MessageFile(n)));
        QCOMPARE(Server.Messages("bob").size(), 3);
    }

    void purgeOfThreeMessages()
    {
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        // What keeps messages on the server in a fetch does not hold back a purge.
        mail.Account.LeaveOnServer = "Y";
        mail.Settings.SizeLimit = 10;
        mail.Settings.FiltersEnabled = 1;
        mail.Settings.FromKeywords = "sender";
        mail.Purger();
        // Both texts carry the count: the question shows how many messages were listed, the result
        // how many were deleted.
        QCOMPARE(prompts.Messages(), (std::vector<std::string>{PurgeQuestion(3), PurgeResultText(3)}));
        // POP3 applies deletions at QUIT and another process removes the files, so the maildir is
        // polled for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(Server.Messages("bob").size(), 0, 10000);
        QVERIFY(!mail.Transfers.Busy());
        const QString log = mail.Memo4->toPlainText();
        for (const char* line : {"> DELE 1", "> DELE 2", "> DELE 3", "> QUIT", "> PASS "})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        // Together with "> PASS " found above, this shows that the command is logged with its
        // argument cut off.
        QVERIFY(!log.contains(QStringLiteral("secret")));
        QVERIFY(mail.Memo4->isHidden());
    }

    void purgeAnsweredNo()
    {
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::No};
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        mail.Purger();
        // The question holds the number of messages, so login and listing come before it. After a
        // No there is no result box, only QUIT.
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PurgeQuestion(3)});
        QVERIFY(mail.Memo4->toPlainText().contains(QStringLiteral("> QUIT")));
        // No change is expected, so there is nothing to wait for; the fixed pause gives a wrong
        // deletion time to reach the maildir.
        Pump(300);
        QCOMPARE(Server.Messages("bob").size(), 3);
    }

    void wrongPassword()
    {
        TScriptedPrompts prompts;
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        mail.Account.PopPassword = "wrong";
        mail.Purger();
        // The failed login is the only box: the purge question is not reached.
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Erreur, login incorrect"});
        QCOMPARE(Server.Messages("bob").size(), 3);
    }

    // Without a kept password the prompt asks for it; cancelled, nothing happens.
    void typedPassword()
    {
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([](QDialog& Dialog) {
            // The cast to a reference throws if some other dialog is shown here.
            auto& prompt = dynamic_cast<TPInput&>(Dialog);
            prompt.Edit1->setText(QStringLiteral("secret"));
            prompt.Button2->click();
            return int(QDialog::Accepted);
        });
        prompts.Answers = {TModalResult::Yes};
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        mail.Account.KeepPassword = "N";
        mail.Purger();
        QCOMPARE(prompts.Log[0].Text, std::string("TPInput"));
        QCOMPARE(prompts.Messages().back(), PurgeResultText(3));
        QTRY_COMPARE_WITH_TIMEOUT(Server.Messages("bob").size(), 0, 10000);
    }

    void promptCancelledOpensNoWindow()
    {
        TScriptedPrompts prompts;
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        mail.Account.KeepPassword = "N";
        mail.Interroger();
        mail.Purger();
        // One password prompt for each command and nothing else: neither the remote window nor the
        // purge question follows a cancelled prompt.
        QCOMPARE(prompts.Log.size(), std::size_t(2));
        QCOMPARE(prompts.Log[0].Text, std::string("TPInput"));
        QCOMPARE(prompts.Log[1].Text, std::string("TPInput"));
        QCOMPARE(Server.Messages("bob").size(), 3);
    }

    // The remote window, opened by the query command and driven by clicks.
    void remoteWindowSession()
    {
        TScriptedPrompts prompts;
        QStringList log;
        prompts.Dialogs.push_back([&](QDialog& Dialog) {
            Consult(dynamic_cast<TTelnet&>(Dialog), log);
            return int(QDialog::Rejected);
        });
        TNullMailFrame frame;
        TMail mail(frame);
        mail.Account = Account();
        mail.Interroger();
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QCOMPARE(prompts.Log[0].Kind, std::string("dialog"));

        QStringList commands;
        for (const QString& line : log)
            if (line.startsWith(QLatin1String("> ")))
                commands << line;
        // Only sent lines start with "> ". Next header turns 2 into TOP 3, and reading uses RETR,
        // whatever number of lines is to be shown.
        QCOMPARE(commands, (QStringList{"> USER bob", "> PASS ", "> LIST", "> TOP 2 10", "> TOP 3 10", "> RETR 3",
                                        "> DELE 1", "> QUIT"}));
        const QString begin = ToQt(MessageBeginLine);
        const QString end = ToQt(MessageEndLine);
        const QStringList header2 = Between(log, 0, begin, end);
        // TOP 2 10 returns the headers, the blank line and ten body lines, fourteen in all. The
        // window stops at ten lines counted from the first header, so the last one shown is 4 + 6,
        // "ligne 2.6".
        QCOMPARE(header2.size(), 10);
        QCOMPARE(header2.first(), QStringLiteral("From: sender@example.org"));
        QCOMPARE(header2[2], QStringLiteral("Subject: message 2"));
        QCOMPARE(header2.last(), QStringLiteral("ligne 2.6"));
        // Starting one past the previous mark finds the next block; searching from the mark itself
        // would return the same one.
        const qsizetype second = log.indexOf(begin, log.indexOf(begin) + 1);
        QCOMPARE(Between(log, second, begin, end)[2], QStringLiteral("Subject: message 3"));
        const qsizetype third = log.indexOf(begin, second + 1);
        // The limit of 5 also counts the headers: three of them, the blank line and a single body
        // line.
        QCOMPARE(Between(log, third, begin, end), (QStringList{"From: sender@example.org", "To: bob@example.org",
                                                               "Subject: message 3", "", "ligne 3.1"}));
        // The reply to LIST follows the command, so the first entry is two lines further on.
        const qsizetype listed = log.indexOf(QStringLiteral("> LIST"));
        QVERIFY(log[listed + 2].startsWith(QStringLiteral("1\t")));
        QVERIFY(log.last().startsWith(QStringLiteral("< +OK")));
        QTRY_COMPARE_WITH_TIMEOUT(Server.Messages("bob").size(), 2, 10000);
        // Searched as part of the joined names, because a mail server may add flags to a maildir
        // file name.
        QVERIFY(!Server.Messages("bob").join(' ').contains(QStringLiteral("1001.a.host")));
    }
};

QTEST_MAIN(TestPurgeDovecot)
#include "test_purge_dovecot.moc"
