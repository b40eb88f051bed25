#pragma once
// How the protocol components run the code of others and keep their socket.
//
// An application handler runs from the event loop, where nothing may be thrown
// and where a request left without its notification would never end: its
// failure is reported and the component goes on. The socket belongs to the
// component and goes with it, also when the component is freed from inside one
// of the socket's own events.
#include "platform/AsyncSocket.h"
#include "platform/UnhandledFailure.h"

#include <memory>
#include <utility>

// Calls Handler when one is hooked; a failure escaping from it is reported.
template <class Handler, class... Args>
void RaiseEvent(const Handler& H, Args&&... A)
{
    if (H)
        ShowFailures([&] { H(std::forward<Args>(A)...); });
}

// A socket event for Body(Error); a failure escaping from it is reported.
template <class F>
TAsyncSocket::TSocketEvent GuardedSocketEvent(F Body)
{
    return [Body](TAsyncSocket*, std::uint16_t Error) { ShowFailures([&] { Body(Error); }); };
}

// Unhooks every event, drops the session without a word and frees the socket
// once the event running now (perhaps one of its own) has returned.
struct TSocketRelease {
    void operator()(TAsyncSocket* Socket) const;
};
using TOwnedSocket = std::unique_ptr<TAsyncSocket, TSocketRelease>;

inline TOwnedSocket NewOwnedSocket() { return TOwnedSocket(new TAsyncSocket(nullptr)); }
