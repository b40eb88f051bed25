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
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

// Start time of process Pid (field 22 of its stat line), 0 when it is gone; with its pid it
// tells a process apart from a later one that reuses the number.
qulonglong StartTime(const QString& Pid)
{
    QFile stat("/proc/" + Pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // A zombie has ended: only its parent has not read its status yet.
    if (fields.value(0) == "Z")
        return 0;
    return fields.value(19).toULongLong();
}

QString ParentPid(const QString& Pid)
{
    QFile stat("/proc/" + Pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return QString::fromLatin1(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1));
}

// The processes whose command line names Dir, with every process they started (Dovecot's
// own processes do not name it), each with its start time.
QMap<QString, qulonglong> DemoProcesses(const QString& Dir)
{
    QMap<QString, qulonglong> found;
    const QStringList all = QDir("/proc").entryList(QDir::Dirs);
    for (const QString& pid : all) {
        if (pid.toInt() <= 0)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(Dir.toLocal8Bit()))
            found.insert(pid, StartTime(pid));
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& pid : all)
            if (pid.toInt() > 0 && !found.contains(pid) && found.contains(ParentPid(pid))) {
                found.insert(pid, StartTime(pid));
                grew = true;
            }
    }
    found.removeIf([](const auto& p) { return p.value() == 0; });
    return found;
}

// Those of Started that still run.
QStringList StillRunning(const QMap<QString, qulonglong>& Started)
{
    QStringList running;
    for (auto p = Started.begin(); p != Started.end(); ++p)
        if (StartTime(p.key()) == p.value())
            running << p.key();
    return running;
}

QStringList MaildirMessages(const QString& Maildir)
{
    QStringList files;
    for (const char* sub : {"/new", "/cur"})
        for (const QString& name : QDir(Maildir + sub).entryList(QDir::Files))
            files << Maildir + sub + "/" + name;
    return files;
}

// Starts script/demo without its window (through Runner when given, e.g. to change the user)
// and waits for its last line, "DEMO DIR POP_PORT SMTP_PORT"; returns its fields.
QStringList StartDemo(QProcess& Demo, const QStringList& Runner = {})
{
    Demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DEMO_NO_GUI", "1");
    env.insert("DEMO_SKIP_BUILD", "1");
    env.insert("BUILD_DIR", DEMO_BUILD_DIR);
    Demo.setProcessEnvironment(env);
    const QString script = qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/script/demo";
    if (Runner.isEmpty())
        Demo.start(script, {});
    else
        Demo.start(Runner.first(), Runner.mid(1) + QStringList{script});
    if (!Demo.waitForStarted())
        return {};
    QStringList fields;
    QByteArray out;
    WaitUntil(
        [&] {
            out += Demo.readAllStandardOutput();
            for (const QByteArray& line : out.split('\n'))
                if (line.startsWith("DEMO "))
                    fields = QString::fromLocal8Bit(line).split(' ').mid(1);
            return fields.size() == 3 || Demo.state() == QProcess::NotRunning;
        },
        120000);
    if (fields.size() != 3) {
        qWarning("%s", out.constData());
        // Its traps stop what it started; a killed script would leave its servers running.
        ::kill(pid_t(Demo.processId()), SIGTERM);
        Demo.waitForFinished(30000);
    }
    return fields;
}

// Stops the demo with Signal, as Ctrl-C (SIGINT) or a closed terminal would, and checks
// that it leaves nothing.
void StopDemo(QProcess& Demo, const QString& Dir, const QMap<QString, qulonglong>& Started, int Signal)
{
    ::kill(pid_t(Demo.processId()), Signal);
    QVERIFY(Demo.waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(StillRunning(Started), QStringList(), 15000);
    QVERIFY(!QDir(Dir).exists());
}

// One request of a line protocol: sends Request (unless empty), returns the reply line.
QByteArray Exchange(QTcpSocket& Socket, const QByteArray& Request)
{
    if (!Request.isEmpty())
        Socket.write(Request + "\r\n");
    QByteArray reply;
    WaitUntil(
        [&] {
            reply += Socket.readAll();
            return reply.contains('\n') || Socket.state() != QAbstractSocket::ConnectedState;
        },
        10000);
    return reply.trimmed();
}

// script/demo, stopped through its traps however the test ends: a failed check must not
// leave its servers running, as the plain kill of a destroyed QProcess would.
class TDemo : public QProcess {
public:
    ~TDemo() override
    {
        if (state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(processId()), SIGTERM);
        waitForFinished(30000);
    }
};

} // namespace

class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void fetchReplyAndStopClean()
    {
        TDemo demo;
        const QStringList fields = StartDemo(demo);
        QCOMPARE(fields.size(), 3);
        const QString dir = fields[0];
        const auto started = DemoProcesses(dir);
        QVERIFY(started.size() >= 3); // the script, Dovecot and aiosmtpd at least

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
        // The first row is the first sample message: the reply goes back to its sender.
        QVERIFY2(text.contains("Subject: Re: Rendez-vous samedi\n"), text.constData());
        QVERIFY(text.contains("From: camille@demo.test"));
        QVERIFY(text.contains("To: alain.bernard@demo.test"));
        QVERIFY(text.contains(">Bonjour Camille,"));

        StopDemo(demo, dir, started, SIGTERM);
    }

    // Without DEMO_NO_GUI the demo starts the program in its directory and stops everything
    // when the program ends. A stand-in program in a build directory named by its absolute
    // path records where it was started and what it found there.
    void startsTheProgramAndStopsWithIt()
    {
        QTemporaryDir build;
        QVERIFY(build.isValid());
        const QString record = build.filePath("record");
        QVERIFY(QDir(build.path()).mkpath("demo") && QDir(build.path()).mkpath("src/app"));
        QVERIFY(QFile::link(DEMO_BUILD_DIR "/demo/make_demo", build.filePath("demo/make_demo")));
        QFile program(build.filePath("src/app/tobrelo"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(
            "#!/bin/sh\n"
            "{ pwd; ls; echo \"$XDG_CONFIG_HOME\"; echo \"$XDG_CACHE_HOME\"; echo \"$XDG_RUNTIME_DIR\"; } >\"" +
            record.toLocal8Bit() + "\"\n");
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        TDemo demo;
        demo.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DEMO_SKIP_BUILD", "1");
        env.insert("BUILD_DIR", build.path());
        env.remove("XDG_RUNTIME_DIR");
        demo.setProcessEnvironment(env);
        demo.start(qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/script/demo", {});
        QVERIFY(demo.waitForFinished(120000));
        QCOMPARE(demo.exitCode(), 0);

        QFile recorded(record);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(recorded.readAll()).split('\n');
        const QString data = lines.value(0);
        QVERIFY2(data.endsWith("/data"), qPrintable(data));
        const QString dir = data.chopped(5);
        for (const char* file : {"demo.mbx", "Tobrelo.ini", "Tobrelo.rpt"})
            QVERIFY2(lines.contains(file), file);
        for (int i = lines.size() - 4; i < lines.size() - 1; ++i)
            QVERIFY2(lines.value(i).startsWith(dir + "/"), qPrintable(lines.value(i)));

        QTRY_COMPARE_WITH_TIMEOUT(DemoProcesses(dir).keys(), QStringList(), 15000);
        QVERIFY(!QDir(dir).exists());
    }

    // A normal user can run no chroot and serves mail as itself: the servers must still
    // answer. Run as root, the demo is tried here under an ordinary account.
    void serversAsNormalUser()
    {
        if (::geteuid() != 0)
            QSKIP("run by a normal user, the first test already covers it");
        TDemo demo;
        const QStringList fields =
            StartDemo(demo, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
        QCOMPARE(fields.size(), 3);
        const QString dir = fields[0];
        const auto started = DemoProcesses(dir);

        QTcpSocket pop;
        pop.connectToHost("127.0.0.1", quint16(fields[1].toUInt()));
        QVERIFY(pop.waitForConnected(5000));
        QVERIFY(Exchange(pop, {}).startsWith("+OK"));
        QVERIFY(Exchange(pop, "USER camille").startsWith("+OK"));
        QVERIFY(Exchange(pop, "PASS demo").startsWith("+OK"));
        QCOMPARE(Exchange(pop, "STAT").split(' ').value(1), QByteArray("20"));
        Exchange(pop, "QUIT");

        QTcpSocket smtp;
        smtp.connectToHost("127.0.0.1", quint16(fields[2].toUInt()));
        QVERIFY(smtp.waitForConnected(5000));
        QVERIFY(Exchange(smtp, {}).startsWith("220"));
        Exchange(smtp, "QUIT");

        StopDemo(demo, dir, started, SIGINT);
    }
};

QTEST_MAIN(TestDemo)
#include "test_demo.moc"
