// Retrieval speed and memory of the POP3 client against a private Dovecot on
// 127.0.0.1, beside fetchmail fetching the same messages from the same server.
//
//   bench_pop3                      the whole benchmark (needs root for Dovecot)
//   bench_pop3 --fetch PORT USER PASSWORD
//                                   one session that retrieves every message of
//                                   USER and counts its bytes (run under time -v)
#include "DovecotServer.h"
#include "Pop3Fetch.h"
#include "ReferenceTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

namespace {

QTextStream Out(stdout);

// Puts FetchAll and fetchmail through the same mailbox in turn, then measures memory by starting
// this executable (Self) again for each message size. The first failure returns 1, so a printed
// ratio rests on complete fetches.
int Bench(const QString& Self)
{
    if (::geteuid() != 0) {
        Out << "bench_pop3: needs root to run Dovecot" << Qt::endl;
        return 1;
    }
    QTemporaryDir Dir;
    // Declared after Dir, so destroyed before it: the directory given to Start is removed only
    // once the server object is gone.
    TDovecotServer Server;
    QString Error;
    if (!Server.Start(Dir.path(), {{"many", "pw"}, {"tiny", "pw"}, {"mb1", "pw"}, {"mb20", "pw"}}, Error)) {
        Out << "bench_pop3: " << Error << Qt::endl;
        return 1;
    }
    const int Count = 1000;
    // Starting at 100000 keeps the names equally wide (100000 to 100999), so sorting by name gives
    // the numeric order.
    for (int I = 0; I < Count; ++I)
        Server.AddMessage("many", QString("%1.bench.host").arg(100000 + I), BenchMessage(I, 10 * 1024));
    Server.AddMessage("tiny", "1.bench.host", BenchMessage(0, 1024));
    Server.AddMessage("mb1", "1.bench.host", BenchMessage(0, 1024 * 1024));
    Server.AddMessage("mb20", "1.bench.host", BenchMessage(0, 20 * 1024 * 1024));

    Out << "POP3 retrieval, " << Count << " messages of 10 KB, one RETR after the other, Dovecot on 127.0.0.1"
        << Qt::endl;
    // A first pass of each warms Dovecot's index and the page cache for both.
    FetchAll("127.0.0.1", Server.Port(), "many", "pw");
    int FetchmailCount = 0;
    RunFetchmail(Dir.path(), Server.Port(), "many", "pw", PlainPop3, FetchmailCount);

    const int Rounds = 3;
    double Ours = 1e9, Theirs = 1e9;
    qint64 Bytes = 0;
    // The rounds can share one filling of the mailbox: FetchAll only reads and quits, and
    // RunFetchmail passes keep, so the thousand messages stay on the server.
    for (int R = 0; R < Rounds; ++R) {
        const TFetchResult Result = FetchAll("127.0.0.1", Server.Port(), "many", "pw");
        // Checked before the minimum is taken, or a session that broke off early would count as
        // the best time.
        if (!Result.Ok) {
            Out << "bench_pop3: retrieval failed" << Qt::endl;
            return 1;
        }
        Bytes = Result.Bytes;
        Ours = std::min(Ours, Result.Seconds);
        Theirs = std::min(Theirs, RunFetchmail(Dir.path(), Server.Port(), "many", "pw", PlainPop3, FetchmailCount));
        // RunFetchmail reports 0 for a run that failed, so this stops on a failed run as well as
        // on a short one.
        if (FetchmailCount != Count) {
            Out << "bench_pop3: fetchmail fetched " << FetchmailCount << " messages" << Qt::endl;
            return 1;
        }
    }
    Out << QString("  TPop3Cli : %1 s  (%2 messages, %3 bytes, best of %4)")
               .arg(Ours, 0, 'f', 3)
               .arg(Count)
               .arg(Bytes)
               .arg(Rounds)
        << Qt::endl;
    Out << QString("  fetchmail: %1 s  (%2 messages, best of %3)")
               .arg(Theirs, 0, 'f', 3)
               .arg(FetchmailCount)
               .arg(Rounds)
        << Qt::endl;
    // Above 1 the component is the faster: 3.0 s against 1.5 s prints 2.00.
    Out << QString("  ratio    : %1x faster than fetchmail").arg(Theirs / Ours, 0, 'f', 2) << Qt::endl;

    Out << "Peak memory (maximum resident set, /usr/bin/time -v) of one session retrieving one message" << Qt::endl;
    const QString Port = QString::number(Server.Port());
    // The maximum resident set of a process never falls, and this one has already built the 20 MB
    // message. Each size therefore gets a child process of its own.
    long Sizes[3] = {0, 0, 0};
    const char* Users[3] = {"tiny", "mb1", "mb20"};
    const char* Labels[3] = {"1 KB ", "1 MB ", "20 MB"};
    for (int I = 0; I < 3; ++I) {
        QString Output;
        Sizes[I] = PeakKb({Self, "--fetch", Port, Users[I], "pw"}, Output);
        // PeakKb gives -1 when it finds no figure. The text is the one main prints for --fetch, so
        // a child that retrieved nothing is not taken for a small one.
        if (Sizes[I] < 0 || !Output.contains("fetched 1 messages")) {
            Out << "bench_pop3: memory run failed:\n" << Output << Qt::endl;
            return 1;
        }
        Out << QString("  %1 message: %2 kB").arg(Labels[I]).arg(Sizes[I]) << Qt::endl;
    }
    Out << QString("  growth from 1 MB to 20 MB: %1 kB").arg(Sizes[2] - Sizes[1]) << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    // Five arguments are the program name, --fetch and its three values; anything else runs the
    // whole benchmark.
    if (Args.size() == 5 && Args[1] == "--fetch") {
        const TFetchResult Result =
            FetchAll("127.0.0.1", quint16(Args[2].toUInt()), Args[3].toStdString(), Args[4].toStdString());
        Out << "fetched " << Result.Messages << " messages, " << Result.Bytes << " bytes in " << Result.Seconds << " s"
            << Qt::endl;
        return Result.Ok ? 0 : 1;
    }
    return Bench(QCoreApplication::applicationFilePath());
}
