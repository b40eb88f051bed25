// Sends one message with the given attachment through TSmtpCli and prints the
// time from Open to the end of QUIT.
//   bench_smtp_send HOST PORT FILE
#include "smtp/SmtpCli.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

// Runs the session as three requests, each waited for. The result is 2 for wrong arguments or a
// refused attachment, 1 for a failed session, and 0 with the seconds on standard output.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST PORT FILE\n", argv[0]);
        return 2;
    }
    TSmtpCli c;
    c.SetHost(argv[1]);
    c.SetPort(argv[2]);
    c.SetSignOn("bench.local");
    c.SetFromName("bench@example.test");
    c.SetRcptName({"sink@example.test"});
    c.SetHdrFrom("bench@example.test");
    c.SetHdrTo("sink@example.test");
    c.SetHdrSubject("bench");
    try {
        c.SetEmailFiles({argv[3]});
    } catch (const SmtpException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const std::vector<std::string> body{"Benchmark message.", "Second line."};
    // Lines are asked for by number from 1: n = 1 gives body[0], and n = 3 passes the two lines
    // and clears more, which ends the text.
    c.OnGetData = [&](TCustomSmtpClient*, int n, std::string& line, int, bool& more) {
        if (n > int(body.size()))
            more = false;
        else
            line = body[std::size_t(n - 1)];
    };
    // The application's log handler sees every line; a cheap one here.
    std::size_t displayed = 0;
    c.OnDisplay = [&](TCustomSmtpClient*, const std::string& msg) { displayed += msg.size(); };

    int failed = -1;
    QEventLoop loop;
    // Turns a request that reports through a callback into a call that waits. The done flag covers
    // a request that finishes inside request(): quitting a loop not yet running has no effect, so
    // exec would then never return.
    auto step = [&](const std::function<void()>& request) {
        bool done = false;
        c.OnRequestDone = [&](TCustomSmtpClient*, TSmtpRequest, std::uint16_t e) {
            failed = e;
            done = true;
            loop.quit();
        };
        request();
        if (!done)
            loop.exec();
        return failed == 0;
    };
    QElapsedTimer t;
    t.start();
    // The && stops at the first failure, so failed keeps the code of that request for the message
    // below.
    const bool ok = step([&] { c.Open(); }) && step([&] { c.Mail(); }) && step([&] { c.Quit(); });
    const qint64 ms = t.elapsed();
    if (!ok) {
        std::fprintf(stderr, "failed: %d %s\n", failed, c.LastResponse().c_str());
        return 1;
    }
    std::printf("%.3f\n", double(ms) / 1000.0);
    return 0;
}
