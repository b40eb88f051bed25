/*
 * Retires a socket: handlers are cleared first because Abort raises OnSessionClosed before it
 * returns, then deletion is deferred.
 */
#include "platform/ComponentEvents.h"

void TSocketRelease::operator()(TAsyncSocket* Socket) const
{
    Socket->OnDnsLookupDone = nullptr;
    Socket->OnSessionConnected = nullptr;
    Socket->OnDataAvailable = nullptr;
    Socket->OnDataSent = nullptr;
    Socket->OnSessionClosed = nullptr;
    Socket->CancelDnsLookup();
    Socket->Abort();
    Socket->deleteLater();
}
