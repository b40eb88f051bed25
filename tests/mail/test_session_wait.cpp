// The wait between two requests of a driver: it ends at the request's own
// completion, at a cancel, or after a stretch of silence, and sleeps meanwhile.
#include "mail/SessionWait.h"
#include "mail/TransferSlot.h"
#include "platform/EventWait.h"
#include "platform/QueuedCall.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <ctime>

namespace {

// CPU time of the process, in seconds.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

class TestSessionWait : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        TSessionWait wait;
        QCOMPARE(wait.WaitLimit, 15000);
        QCOMPARE(wait.SessionState, std::uint16_t(0));
        QVERIFY(wait.LastReply.empty());
    }

    // Two replies before the completion (two recipients): the wait goes on after
    // the first line and ends only at the request's own completion.
    void endsAtCompletionNotAtFirstLine()
    {
        QObject context;
        TSessionWait wait;
        wait.WaitLimit = 2000;
        const TWaitEnd end = wait.Request([&] {
            QTimer::singleShot(10, &context, [&] { wait.Shown("250 OK"); });
            QTimer::singleShot(20, &context, [&] { wait.Shown("250 OK"); });
            QTimer::singleShot(30, &context, [&] { wait.RequestDone(0); });
        });
        QCOMPARE(int(end), int(TWaitEnd::Done));
        QCOMPARE(wait.LastReply, RequestDoneReply);
        QCOMPARE(wait.SessionState, std::uint16_t(0));
    }

    void completionCarriesItsError()
    {
        QObject context;
        TSessionWait wait;
        const TWaitEnd end = wait.Request([&] { PostQueued(&context, [&] { wait.RequestDone(554); }); });
        QCOMPARE(int(end), int(TWaitEnd::Done));
        QCOMPARE(wait.SessionState, std::uint16_t(554));
    }

    // Every line shown starts the limit again: lines 150 ms apart under a 300 ms
    // limit keep the wait alive well past 300 ms.
    void linesRestartTheLimitOfSilence()
    {
        QObject context;
        TSessionWait wait;
        wait.WaitLimit = 300;
        QElapsedTimer clock;
        clock.start();
        const TWaitEnd end = wait.Request([&] {
            for (int i = 1; i <= 4; ++i)
                QTimer::singleShot(150 * i, &context, [&] { wait.Shown("+OK"); });
            QTimer::singleShot(700, &context, [&] { wait.RequestDone(0); });
        });
        QCOMPARE(int(end), int(TWaitEnd::Done));
        QVERIFY(clock.elapsed() >= 650);
    }

    void silenceEndsTheWaitWithoutSpinning()
    {
        TSessionWait wait;
        wait.WaitLimit = 400;
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(int(wait.Request([] {})), int(TWaitEnd::Silence));
        QVERIFY(clock.elapsed() >= 390);
        // A loop that polled would burn the whole 400 ms.
        QVERIFY2(CpuSeconds() - cpu < 0.1, "the wait used the CPU while nothing happened");
        QVERIFY(wait.LastReply.empty());
    }

    void cancelEndsTheWaitAndTheNextOnes()
    {
        QObject context;
        TSessionWait wait;
        QCOMPARE(int(wait.Request([&] { QTimer::singleShot(10, &context, [&] { wait.Cancel(); }); })),
                 int(TWaitEnd::Cancelled));
        QCOMPARE(wait.SessionState, SessionCancelled);
        QCOMPARE(int(wait.Request([] {}, 5000)), int(TWaitEnd::Cancelled));
        wait.Reset();
        QVERIFY(!wait.Cancelled());
    }

    void finishSignal()
    {
        QObject context;
        TSessionWait wait;
        QCOMPARE(int(wait.Request([&] { PostQueued(&context, [&] { wait.Finish(); }); })), int(TWaitEnd::Finished));
        QCOMPARE(wait.SessionState, SessionFinished);
    }

    void eventWaitUntilAndLimit()
    {
        QObject context;
        bool flag = false;
        QTimer::singleShot(20, &context, [&] { flag = true; });
        QVERIFY(WaitUntil([&] { return flag; }, 2000));
        QVERIFY(!WaitUntil([] { return false; }, 50));
    }

    void oneTransferAtATime()
    {
        TTransferSlot slot;
        {
            TTransferScope send(slot, TTransferKind::Sending);
            QVERIFY(send.Taken());
            TTransferScope fetch(slot, TTransferKind::Retrieval);
            QVERIFY(!fetch.Taken());
            QCOMPARE(int(slot.Kind()), int(TTransferKind::Sending));
            QVERIFY(!TransferBusyText(slot.Kind()).empty());
        }
        QVERIFY(!slot.Busy());
        TTransferScope fetch(slot, TTransferKind::Retrieval);
        QVERIFY(fetch.Taken());
    }
};

QTEST_GUILESS_MAIN(TestSessionWait)
#include "test_session_wait.moc"
