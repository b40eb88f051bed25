/*
 * Defers a call to the event loop of Context's thread; destroying Context first drops it.
 */
#include "platform/QueuedCall.h"

#include <QMetaObject>

void PostQueued(QObject* Context, std::function<void()> Call)
{
    QMetaObject::invokeMethod(Context, std::move(Call), Qt::QueuedConnection);
}
