// The demo as a newcomer uses it: script/demo sets up its servers and files, the
// frame opens the demo mailbox, fetches the 20 sample messages, replies to one
// and quits; then the demo stops and leaves no process behind.
#include "ScriptedPrompts.h"
#include "app/MainForm.h"
#include "mailwindow/TMail.h"
#include "platform/EventWait.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

// Processes whose command line names Dir.
int ProcessesNaming(const QString& Dir)
{
    int n = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(Dir.toLocal8Bit()))
            ++n;
    }
    return n;
}

QStringList MaildirMessages(const QString& Maildir)
{
    QStringList files;
    for (const char* sub : {"/new", "/cur"})
        for (const QString& name : QDir(Maildir + sub).entryList(QDir::Files))
            files << Maildir + sub + "/" + name;
    return files;
}

} // namespace

class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void fetchReplyAndStopClean()
    {
        const QString source = qEnvironmentVariable("TOBRELO_SOURCE_DIR");
        QProcess demo;
        demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DEMO_NO_GUI", "1");
        env.insert("DEMO_SKIP_BUILD", "1");
        env.insert("BUILD_DIR", DEMO_BUILD_DIR);
        demo.setProcessEnvironment(env);
        demo.start(source + "/script/demo", {});
        QVERIFY(demo.waitForStarted());

        // The set-up's last line: "DEMO DIR POP_PORT SMTP_PORT".
        QString dir;
        QByteArray out;
        QVERIFY(WaitUntil(
            [&] {
                out += demo.readAllStandardOutput();
                for (const QByteArray& line : out.split('\n'))
                    if (line.startsWith("DEMO "))
                        dir = QString::fromLocal8Bit(line.split(' ').value(1));
                return !dir.isEmpty() || demo.state() == QProcess::NotRunning;
            },
            120000));
        QVERIFY2(!dir.isEmpty(), out.constData());
        QVERIFY(ProcessesNaming(dir) > 0);

        const std::string oldDir = GetCurrentDir();
        SetCurrentDir((dir + "/data").toStdString());
        {
            TScriptedPrompts prompts;
            auto frame = std::make_unique<TMainForm>();
            frame->show();
            QTRY_VERIFY(!frame->Mail->MailboxLines.empty()); // the demo mailbox reopens at start-up
            TMail& mail = *frame->Mail;

            frame->Run("Transfrermessages1");
            QCOMPARE(mail.Counts.Inbox, 20);
            QVERIFY(MaildirMessages(dir + "/pop/camille").isEmpty());

            // Reply to the first message, from the list.
            mail.SetGridRow(1);
            frame->Run("Rpondre1");
            QVERIFY(mail.Edit3->text().startsWith("Re: "));
            frame->Run("Envoyer1");
            QCOMPARE(mail.Counts.Sent, 1);

            prompts.Answers.push_back(TModalResult::No); // do not save the fetched mailbox
            frame->close();
        }
        SetCurrentDir(oldDir);

        const QStringList sent = MaildirMessages(dir + "/sent");
        QCOMPARE(sent.size(), 1);
        QFile reply(sent.first());
        QVERIFY(reply.open(QIODevice::ReadOnly));
        const QByteArray text = reply.readAll();
        QVERIFY2(text.contains("Subject: Re: "), text.constData());
        QVERIFY(text.contains("From: camille@demo.test"));

        ::kill(pid_t(demo.processId()), SIGTERM);
        QVERIFY(demo.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(ProcessesNaming(dir), 0, 15000);
        QVERIFY(!QDir(dir).exists());
    }
};

QTEST_MAIN(TestDemo)
#include "test_demo.moc"
