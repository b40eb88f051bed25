#pragma once
// Posting a private message to oneself: the call runs later from the event loop,
// never from inside the handler that posts it.
#include <QObject>
#include <functional>

void PostQueued(QObject* Context, std::function<void()> Call);
