/*
 * Picks who answers the program's questions: the prompts set explicitly, else the defaults, else a
 * silent set that writes to standard error. Both pointers are only borrowed, so an installed
 * object must outlive its use here.
 */
#include "platform/Prompts.h"

#include "platform/UnhandledFailure.h"

#include <cstdio>

namespace {

// Until a program installs real prompts, questions are refused and messages go to
// standard error: a program without windows never blocks on a question.
class TSilentPrompts final : public TPrompts {
public:
    TModalResult MessageDlg(const std::string& Text, TMsgDlgType, unsigned Buttons) override
    {
        Report(Text);
        // Picks the least committing button offered: Yes, No and Cancel together give Cancel, Yes
        // and No give No, and a lone OK gives None.
        if (Buttons & mbCancel)
            return TModalResult::Cancel;
        if (Buttons & mbNo)
            return TModalResult::No;
        return TModalResult::None;
    }
    void ShowMessage(const std::string& Text) override { Report(Text); }
    void ShowError(const std::string& Text) override { Report(Text); }
    bool OpenFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SaveFileDialog(const TFileDialogOptions&, std::string&) override { return false; }
    bool SelectDirectory(const std::string&, std::string&) override { return false; }
    int ExecDialog(QDialog&) override { return 0; }

private:
    static void Report(const std::string& Text) { std::fprintf(stderr, "%s\n", Text.c_str()); }
};

TPrompts& SilentPrompts()
{
    static TSilentPrompts prompts;
    return prompts;
}

TPrompts* defaults = nullptr;
TPrompts* current = nullptr;

} // namespace

TPrompts& Prompts()
{
    if (current)
        return *current;
    return defaults ? *defaults : SilentPrompts();
}

// Null removes the override, and the defaults answer again.
void SetPrompts(TPrompts* NewPrompts) { current = NewPrompts; }

void SetDefaultPrompts(TPrompts* Defaults) { defaults = Defaults; }

void RouteUnhandledFailuresToPrompts()
{
    // Prompts() is looked up when a failure occurs, so prompts installed after this call are used
    // too.
    SetFailureReporter([](const std::string& Text) { Prompts().ShowError(Text); });
}
