/*
 * Passes failure texts to one process-wide reporter, or to Qt's warning log while none is set.
 */
#include "platform/UnhandledFailure.h"

#include <QtGlobal>

namespace {

TFailureReporter CurrentReporter = nullptr;

} // namespace

void SetFailureReporter(TFailureReporter Reporter) { CurrentReporter = Reporter; }

void ReportUnhandledFailure(const std::string& Text)
{
    if (CurrentReporter)
        CurrentReporter(Text);
    else
        qWarning("%s", Text.c_str());
}
