// The whole fetch through the mail window (Relever: RETR, store, DELE, mailbox
// written before QUIT) against a private Dovecot on 127.0.0.1, beside fetchmail
// fetching the same messages; the event loop's answer to a 10 ms timer meanwhile;
// the peak memory of a fetch with a 20 MB attachment; and crash safety: the fetch
// killed (SIGKILL) at random moments, then every message counted on the server and
// in the mailbox file.
//
//   bench_retrieval                 speed, responsiveness and memory (needs root for Dovecot)
//   bench_retrieval --crash [N]     N kills (default 50) during fetches of 200 messages
//   bench_retrieval --fetch PORT USER PASSWORD MAILBOX ATTDIR
//                                   one retrieval into MAILBOX (run as a child)
#include "DovecotServer.h"
#include "RecordingFrame.h"
#include "ReferenceTools.h"
#include "ScriptedPrompts.h"

#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QTextStream Out(stdout);

// What one FetchInto run yields. Bench keeps the smallest Seconds but the largest gap of its
// rounds.
struct TFetch {
    int Inbox = 0;
    double Seconds = 0;
    qint64 LongestGapMs = 0; // between two ticks of a 10 ms timer
};

// One retrieval through the mail window into the mailbox file Mbx.
TFetch FetchInto(quint16 Port, const QString& User, const QString& Password, const QString& Mbx, const QString& Dir)
{
    TScriptedPrompts prompts;
    TRecordingFrame frame;
    TMail mail(frame);
    // The window holds a reference to the frame and the frame a pointer back, so the link is made
    // before anything is loaded or fetched.
    frame.Mail = &mail;
    frame.Path = FromQt(Mbx);
    // The benchmarks pass a new file name for each fetch, so this loads something only when
    // --fetch is given a MAILBOX that already exists.
    if (QFile::exists(Mbx))
        mail.Charge(frame.Path);
    mail.Account.PopServer = "127.0.0.1";
    mail.Account.PopPort = Port;
    mail.Account.PopUser = FromQt(User);
    mail.Account.PopPassword = FromQt(Password);
    mail.Account.KeepPassword = "Y";
    // Messages must leave the server once fetched: Bench insists on an empty maildir afterwards,
    // and Crash compares what is left there with the file.
    mail.Account.LeaveOnServer = "N";
    mail.AttachmentDir = FromQt(Dir);

    TFetch result;
    QElapsedTimer tick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // restart returns the time since the previous tick and begins the next interval. The figure is
    // thus the full gap, not the lateness: an event loop blocked for 40 ms shows at least 40, and
    // an idle one about 10.
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { result.LongestGapMs = std::max(result.LongestGapMs, tick.restart()); });
    QElapsedTimer clock;
    clock.start();
    tick.start();
    timer.start(10);
    // Nothing else here runs an event loop, so the ticks counted are those served while this call
    // is in progress.
    mail.Relever();
    timer.stop();
    result.Seconds = clock.nsecsElapsed() / 1e9;
    result.Inbox = mail.Counts.Inbox;
    return result;
}

QByteArray MakeMessage(const QByteArray& Subject, int Size)
{
    // The hex form gives each subject its own Message-ID without a space in it: "m 7" becomes
    // 6d2037. Crash later recognises a message by its subject alone.
    QByteArray text = "From: bench@example.org\r\nTo: user@example.org\r\nSubject: " + Subject + "\r\nMessage-ID: <" +
                      Subject.toHex() + "@bench>\r\n\r\n";
    int line = 0;
    while (text.size() < Size) {
        // Each line is 8 + 1 + 67 + 2 = 78 bytes, so a message passes Size by at most 77. Lines
        // begin with a digit, so none needs POP3 dot-stuffing or looks like a Subject header to
        // the scans below.
        text += QByteArray::number(line).rightJustified(8, '0') + ' ' + QByteArray(67, char('a' + line % 26)) + "\r\n";
        ++line;
    }
    return text;
}

QByteArray BigAttachment(int Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    auto* rnd = QRandomGenerator::global();
    // The array starts uninitialised, so this loop has to set every byte. Random content covers
    // all values from 0 to 255.
    for (int i = 0; i < Size; ++i)
        data[i] = char(rnd->bounded(256));
    // The short boundary cannot be met inside the attachment, because base64 has no hyphen. Bench
    // looks for the saved file under this same name, gros.bin.
    QByteArray text = "From: bench@example.org\r\nSubject: gros\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                      "Un gros fichier.\r\n--B\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=gros.bin\r\n\r\n";
    const QByteArray b64 = data.toBase64();
    // MIME allows at most 76 characters in a base64 line; mid returns the shorter rest at the end.
    // For 20 MB the 20971520 bytes become 27962028 characters, plus two for each line end.
    for (int i = 0; i < b64.size(); i += 76)
        text += b64.mid(i, 76) + "\r\n";
    return text + "--B--\r\n";
}

void Fill(TDovecotServer& Server, const QString& User, int Count, int Size, const QByteArray& Prefix)
{
    // The subject is the prefix, a space and the number, as in "c 17". Crash rebuilds exactly this
    // text to look a message up, so the two must change together.
    for (int i = 0; i < Count; ++i)
        Server.AddMessage(User, QString("%1.bench.host").arg(100000 + i),
                          MakeMessage(Prefix + ' ' + QByteArray::number(i), Size));
}

// Subjects of the messages in a maildir (new and cur) and in a mailbox file.
QSet<QByteArray> ServerSubjects(const QString& Maildir)
{
    QSet<QByteArray> out;
    // A maildir holds fresh mail in new and moves it to cur once a client has seen it. A session
    // cut short can leave messages in either, and both still count as on the server.
    for (const char* sub : {"/new", "/cur"}) {
        QDir dir(Maildir + sub);
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            // The first Subject line ends the scan, so a file adds at most one entry. Splitting at
            // the line feed leaves a carriage return, which trimmed removes.
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("Subject: ")) {
                    out.insert(line.mid(9).trimmed());
                    break;
                }
        }
    }
    return out;
}

QSet<QByteArray> MailboxSubjects(const QString& Mbx, int& Records)
{
    QSet<QByteArray> out;
    TLines lines;
    // Set before the read, so a mailbox file that cannot be read, as when the kill came before it
    // was written, gives no records and an empty set.
    Records = 0;
    if (!ReadTextFile(FromQt(Mbx), lines))
        return out;
    Records = CountRecords(lines).Inbox;
    // The file holds many messages, so the scan goes on to its end. The set merges equal subjects,
    // whereas Records comes from CountRecords and does not depend on them.
    for (const auto& line : lines)
        if (line.rfind("Subject: ", 0) == 0)
            out.insert(QByteArray::fromStdString(line.substr(9)).trimmed());
    return out;
}

bool StartServer(TDovecotServer& Server, const QString& Dir, const QList<QPair<QString, QString>>& Users)
{
    if (::geteuid() != 0) {
        Out << "bench_retrieval: needs root to run Dovecot" << Qt::endl;
        return false;
    }
    QString error;
    if (!Server.Start(Dir, Users, error)) {
        Out << "bench_retrieval: " << error << Qt::endl;
        return false;
    }
    return true;
}

// Times whole fetches against fetchmail, then takes the memory from child processes. Each fetch
// through the window empties the server, so the maildir is filled again for each round, outside
// the timed part.
int Bench(const QString& Self)
{
    QTemporaryDir dir;
    TDovecotServer server;
    if (!StartServer(server, dir.path(), {{"many", "pw"}, {"tiny", "pw"}, {"mb20", "pw"}}))
        return 1;
    const int count = 1000;
    const QString att = dir.filePath("att");
    QDir().mkpath(att);

    Out << "Relever of " << count << " messages of 10 KB (stored, deleted, mailbox written before QUIT), "
        << "Dovecot on 127.0.0.1, beside fetchmail (keep, mda cat > /dev/null)" << Qt::endl;
    // A first pass of each warms Dovecot's index and the page cache.
    Fill(server, "many", count, 10 * 1024, "m");
    int fetched = 0;
    RunFetchmail(dir.path(), server.Port(), "many", "pw", PlainPop3, fetched);
    FetchInto(server.Port(), "many", "pw", dir.filePath("warm.mbx"), att);

    const int rounds = 3;
    double ours = 1e9, theirs = 1e9;
    qint64 gap = 0;
    for (int r = 0; r < rounds; ++r) {
        // Clearing first leaves exactly the thousand messages of this round, under the same names
        // and with the same content each time.
        server.ClearMaildir("many");
        Fill(server, "many", count, 10 * 1024, "m");
        // fetchmail has to go first: it keeps the messages, while FetchInto deletes them. The
        // other way round it would find an empty mailbox.
        theirs = std::min(theirs, RunFetchmail(dir.path(), server.Port(), "many", "pw", PlainPop3, fetched));
        if (fetched != count) {
            Out << "bench_retrieval: fetchmail fetched " << fetched << " messages" << Qt::endl;
            return 1;
        }
        // A new file for each round, so the record count below is that of this fetch alone.
        const QString mbx = dir.filePath(QString("round%1.mbx").arg(r));
        const TFetch f = FetchInto(server.Port(), "many", "pw", mbx, att);
        int records = 0;
        MailboxSubjects(mbx, records);
        // Three separate counts must agree before the time is used: the window's, the file's and
        // the server's. A fetch that skipped storing or deleting would otherwise look fast.
        if (f.Inbox != count || records != count || !server.Messages("many").isEmpty()) {
            Out << "bench_retrieval: fetched " << f.Inbox << ", file " << records << ", left on server "
                << server.Messages("many").size() << Qt::endl;
            return 1;
        }
        ours = std::min(ours, f.Seconds);
        // The worst gap of all rounds is kept, even when it comes from a round whose time is not
        // the best.
        gap = std::max(gap, f.LongestGapMs);
    }
    Out << QString("  Relever  : %1 s  (best of %2)").arg(ours, 0, 'f', 3).arg(rounds) << Qt::endl;
    Out << QString("  fetchmail: %1 s  (best of %2)").arg(theirs, 0, 'f', 3).arg(rounds) << Qt::endl;
    Out << QString("  ratio    : %1x faster than fetchmail").arg(theirs / ours, 0, 'f', 2) << Qt::endl;
    Out << QString("  longest gap between ticks of a 10 ms timer during the fetches: %1 ms").arg(gap) << Qt::endl;

    Out << "Peak memory (maximum resident set, /usr/bin/time -v) of one retrieval in a child process" << Qt::endl;
    const int big = 20 * 1024 * 1024;
    server.AddMessage("tiny", "1.bench.host", MakeMessage("petit", 1024));
    server.AddMessage("mb20", "1.bench.host", BigAttachment(big));
    const QString port = QString::number(server.Port());
    long kb[2] = {0, 0};
    const char* users[2] = {"tiny", "mb20"};
    for (int i = 0; i < 2; ++i) {
        QString output;
        // A child is measured because this process has itself built the 20 MB attachment, which
        // would hide the cost of the fetch. The "inbox 1" tested below is what main prints for
        // --fetch.
        kb[i] = PeakKb({Self, "--fetch", port, users[i], "pw", dir.filePath(QString("mem%1.mbx").arg(i)), att}, output);
        if (kb[i] < 0 || !output.contains("inbox 1")) {
            Out << "bench_retrieval: memory run failed:\n" << output << Qt::endl;
            return 1;
        }
    }
    // Its size is printed as evidence that the attachment reached the disk: 20971520 when
    // complete, 0 when there is no such file.
    const QFileInfo saved(att + "/gros.bin");
    Out << QString("  1 KB message                 : %1 kB").arg(kb[0]) << Qt::endl;
    Out << QString("  20 MB attachment (%1 bytes saved): %2 kB").arg(saved.size()).arg(kb[1]) << Qt::endl;
    // The figures are in units of 1024 bytes, hence the factor: a growth of 40960 kB over 20971520
    // bytes prints 2.00.
    Out << QString("  growth: %1 kB = %2 x the attachment's size")
               .arg(kb[1] - kb[0])
               .arg(double(kb[1] - kb[0]) * 1024 / big, 0, 'f', 2)
        << Qt::endl;
    return 0;
}

// Kills a fetching child at a random moment, again and again, and checks where each message is
// afterwards. Only a message found on neither side makes the result 1; one found on both is
// counted but is no loss.
int Crash(const QString& Self, int Kills)
{
    QTemporaryDir dir;
    TDovecotServer server;
    if (!StartServer(server, dir.path(), {{"crash", "pw"}}))
        return 1;
    const int count = 200;
    // ServerSubjects reads the files directly, so this must be the directory where the server
    // keeps the maildir of this user.
    const QString maildir = dir.filePath("crash");
    const QString att = dir.filePath("att");
    QDir().mkpath(att);
    const QString port = QString::number(server.Port());

    // How long a whole fetch takes: the kills fall anywhere inside it.
    Fill(server, "crash", count, 10 * 1024, "c");
    QElapsedTimer clock;
    clock.start();
    QProcess whole;
    whole.start(Self, {"--fetch", port, "crash", "pw", dir.filePath("whole.mbx"), att});
    whole.waitForFinished(120000);
    // Includes the start of the child, as the delays below do, so a kill may also fall before the
    // first message.
    const int span = int(clock.elapsed());
    Out << "Crash safety: " << Kills << " SIGKILLs at random moments of a fetch of " << count
        << " messages (a whole fetch takes " << span << " ms)" << Qt::endl;

    int lost = 0, both = 0, serverOnly = 0, mailboxOnly = 0, killedEarly = 0;
    for (int k = 0; k < Kills; ++k) {
        server.ClearMaildir("crash");
        Fill(server, "crash", count, 10 * 1024, "c");
        const QString mbx = dir.filePath(QString("kill%1.mbx").arg(k));
        // The bound is exclusive, so the added 1 makes the full span possible: a span of 800 gives
        // 0 to 800 ms.
        const int delay = int(QRandomGenerator::global()->bounded(span + 1));
        QProcess child;
        child.start(Self, {"--fetch", port, "crash", "pw", mbx, att});
        child.waitForStarted();
        // The wait serves as the timer too: true means the child ended within the delay, false
        // that the delay ran out with the child still to be killed.
        if (child.waitForFinished(delay))
            ++killedEarly; // ended before the kill
        else
            ::kill(pid_t(child.processId()), SIGKILL);
        // Collects the killed child, so that it has ended before its mailbox file is read.
        child.waitForFinished(10000);
        // Dovecot finishes what the session had started (a QUIT already sent).
        QThread::msleep(200);
        const QSet<QByteArray> onServer = ServerSubjects(maildir);
        int records = 0;
        const QSet<QByteArray> inMailbox = MailboxSubjects(mbx, records);
        int l = 0, b = 0, s = 0, m = 0;
        // Each message adds one to exactly one of the four counters, so they sum to 200. One
        // already in the file but not yet removed from the server has a and c true and goes to b.
        for (int i = 0; i < count; ++i) {
            const QByteArray subject = "c " + QByteArray::number(i);
            const bool a = onServer.contains(subject), c = inMailbox.contains(subject);
            l += !a && !c;
            b += a && c;
            s += a && !c;
            m += !a && c;
        }
        Out << QString("  kill %1 at %2 ms: server only %3, mailbox only %4, both %5, neither %6")
                   .arg(k + 1, 2)
                   .arg(delay, 5)
                   .arg(s, 3)
                   .arg(m, 3)
                   .arg(b, 3)
                   .arg(l)
            << Qt::endl;
        lost += l;
        both += b;
        serverOnly += s;
        mailboxOnly += m;
    }
    Out << QString("  total over %1 kills (%2 fetches ended before their kill): server only %3, mailbox only %4, "
                   "both %5, neither %6")
               .arg(Kills)
               .arg(killedEarly)
               .arg(serverOnly)
               .arg(mailboxOnly)
               .arg(both)
               .arg(lost)
        << Qt::endl;
    return lost == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which chooses its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Seven arguments: the program name, --fetch and five values. Bench searches the output for
    // this "inbox" text, so its wording matters.
    if (args.size() == 7 && args[1] == "--fetch") {
        const TFetch f = FetchInto(quint16(args[2].toUInt()), args[3], args[4], args[5], args[6]);
        Out << "inbox " << f.Inbox << " in " << f.Seconds << " s" << Qt::endl;
        return 0;
    }
    if (args.size() >= 2 && args[1] == "--crash")
        return Crash(QCoreApplication::applicationFilePath(), args.size() >= 3 ? args[2].toInt() : 50);
    return Bench(QCoreApplication::applicationFilePath());
}
