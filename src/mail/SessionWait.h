#pragma once
// The wait of one side of the mail loop (sending, or retrieval and purge): the
// fields its client's event handlers set, and Delay, which waits for the end of
// the request just made. Each side owns its own, so a late event of one client
// can never end the other's wait.
#include <chrono>
#include <cstdint>
#include <string>

// Values of SessionState besides a request's error code.
constexpr std::uint16_t SessionWaiting = 0;
constexpr std::uint16_t SessionCancelled = 600;
constexpr std::uint16_t SessionFinished = 601;

// What LastReply holds once the client has reported the end of a request.
inline const std::string RequestDoneReply = "Done";

enum class TWaitEnd {
    Done, // the client reported the end of the request
    Cancelled, // "Annuler" (SessionState 600)
    Finished, // the retrieval side signalled its end (601)
    Silence, // nothing shown for WaitLimit milliseconds
};

class TSessionWait {
public:
    std::string LastReply;
    std::uint16_t SessionState = SessionWaiting;
    int WaitLimit = 15000;

    // --- From the client's event handlers ------------------------------------------
    // A line shown by the client: it is alive, the limit of silence starts again.
    void Shown(const std::string& Line);
    void RequestDone(std::uint16_t Error);
    void SessionConnected(std::uint16_t Error) { SessionState = Error; }
    void Finish();
    // "Annuler": ends the wait now and every later one of this transfer.
    void Cancel();

    // --- From the driver --------------------------------------------------------------
    // Call at the start of a transfer: forgets an earlier cancel too.
    void Reset();
    // Call before making a request: forgets what the previous one left.
    void Begin();
    // Waits for the end of the request begun with Begin. A line shown restarts the
    // limit of silence; LimitMs < 0 uses WaitLimit.
    TWaitEnd Delay(int LimitMs = -1);
    // Begin, make the request, Delay.
    template <class F>
    TWaitEnd Request(F&& Make, int LimitMs = -1)
    {
        Begin();
        Make();
        return Delay(LimitMs);
    }
    bool Cancelled() const { return FCancelled; }
    bool RequestEnded() const { return FRequestEnded; }

private:
    bool FRequestEnded = false;
    bool FCancelled = false;
    // When the client last showed a line (or the wait began): the limit of silence
    // counts from there. Reading the clock is cheaper than restarting a timer at
    // each of the many lines of a long text.
    std::chrono::steady_clock::time_point FQuietSince;
};
