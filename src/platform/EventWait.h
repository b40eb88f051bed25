#pragma once
// The one wait of the program: runs the event loop until a condition holds or a
// limit passes. Between events the thread sleeps (the limit is a timer event), so
// a wait on a silent peer uses no CPU. Conditions change only in event handlers,
// so testing them after each event is enough.
#include <functional>
#include <memory>

class QTimer;

class TEventWait {
public:
    // LimitMs < 0: no limit.
    explicit TEventWait(int LimitMs);
    ~TEventWait();
    TEventWait(const TEventWait&) = delete;
    TEventWait& operator=(const TEventWait&) = delete;

    // Starts the limit again from now (activity that counts as "not silent").
    void Restart();
    // Runs the loop until Done() holds (true) or the limit passes (false).
    bool Until(const std::function<bool()>& Done);
    bool Expired() const { return FExpired; }

private:
    int FLimitMs;
    bool FExpired = false;
    std::unique_ptr<QTimer> FTimer;
};

// Short form: one wait with a fixed limit. Returns whether Done() held.
bool WaitUntil(const std::function<bool()>& Done, int LimitMs);
