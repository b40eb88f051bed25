// The sending driver's own cost: Envoyer of a message with one attachment through
// a view that keeps the log as the mail window does, while a 10 ms timer measures
// how late the event loop answers; and the CPU used by a wait on a server that
// accepts the connection and never greets.
//   bench_sending send HOST PORT FILE    -> "SECONDS MAX_TIMER_LATENCY_MS"
//   bench_sending silent SECONDS         -> "CPU_SECONDS WALL_SECONDS"
#include "mail/Sending.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <deque>

namespace {

// The log as Memo3 keeps it (emptied past 100 lines), without a widget.
class TBenchView final : public TTransferView {
public:
    void ClearLog() override { Log.clear(); }
    void AppendLog(const std::string& Line) override { Log.push_back(Line); }
    int LogLineCount() const override { return int(Log.size()); }
    void ShowLog(bool) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetProgress(std::int64_t Done, std::int64_t Total) override { LastProgress = Total > 0 ? Done : LastProgress; }
    std::deque<std::string> Log;
    std::int64_t LastProgress = 0;
};

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TBenchView view;
    TTransferSlot slot;
    TSendingDriver driver(view, slot);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "send" && argc == 5) {
        TAccount account;
        account.DisplayName = "bench.local";
        account.EmailAddress = "bench@example.test";
        account.SmtpServer = argv[2];
        account.SmtpPort = std::atoi(argv[3]);
        TComposedMessage message;
        message.To = "sink@example.test";
        message.Subject = "bench";
        message.Join = argv[4];
        message.TextLines = {"Benchmark message.", "Second line."};
        message.WireLines = message.TextLines;
        // A 10 ms timer: how late is it ever served while the text goes out?
        QElapsedTimer since;
        since.start();
        qint64 worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, since.restart() - 10); });
        tick.start(10);
        QElapsedTimer t;
        t.start();
        const TSendResult r = driver.Envoyer(message, account);
        const qint64 ms = t.elapsed();
        if (!r.Sent) {
            for (const auto& line : view.Log)
                std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
        }
        std::printf("%.3f %lld\n", double(ms) / 1000.0, static_cast<long long>(worst));
        return 0;
    }
    if (mode == "silent" && argc == 3) {
        QTcpServer server; // accepts, never greets
        server.listen(QHostAddress::LocalHost, 0);
        TAccount account;
        account.SmtpServer = "127.0.0.1";
        account.SmtpPort = server.serverPort();
        driver.Wait.WaitLimit = std::atoi(argv[2]) * 1000;
        TComposedMessage message;
        message.To = "sink@example.test";
        const double cpu = CpuSeconds();
        QElapsedTimer t;
        t.start();
        driver.Envoyer(message, account);
        std::printf("%.3f %.3f\n", CpuSeconds() - cpu, double(t.elapsed()) / 1000.0);
        return 0;
    }
    std::fprintf(stderr, "usage: %s send HOST PORT FILE | silent SECONDS\n", argv[0]);
    return 2;
}
