#pragma once
// A failure that nothing handles, where no caller can take it back (an event
// coming from the event loop), is reported and the program goes on. Reporting
// needs no widgets: the program routes reports to its prompts' error box at
// start-up; until then (or in a program without prompts) they go to standard error.
#include <exception>
#include <string>

using TFailureReporter = void (*)(const std::string& Text);
void SetFailureReporter(TFailureReporter Reporter);
void ReportUnhandledFailure(const std::string& Text);

// Shown for a failure that carries no text of its own.
inline const std::string UnknownFailureText = "Erreur inconnue";

// Runs Body; a failure escaping from it is reported.
template <class F>
void ShowFailures(F&& Body)
{
    try {
        Body();
    } catch (const std::exception& X) {
        ReportUnhandledFailure(X.what());
    } catch (...) {
        ReportUnhandledFailure(UnknownFailureText);
    }
}
