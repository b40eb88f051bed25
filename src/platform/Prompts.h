#pragma once
// Every message box, question, file dialog and modal dialog goes through the
// installed prompts, so that tests can answer them. Texts are Windows-1252.
#include <string>
#include <vector>

class QDialog;

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons offered by a message box; combine with |.
enum TMsgDlgButtons : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    // Not a button: "Non" is the default and the Escape answer (for what cannot be undone).
    mbDefaultNo = 1u << 7,
};

enum class TModalResult { None, Ok, Cancel, Abort, Retry, Ignore, Yes, No };

struct TFileDialogOptions {
    std::string Title;
    std::string Filter; // "Description|pattern|Description|pattern"
    std::string DefaultExt; // without the dot, added when the chosen name has none
    std::string FileName;
    std::string InitialDir;
};

class TPrompts {
public:
    virtual ~TPrompts() = default;
    virtual TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons) = 0;
    // A plain box with the application's title and an OK button.
    virtual void ShowMessage(const std::string& Text) = 0;
    // The box for a failure that nothing handles (the command stops, the program goes on).
    virtual void ShowError(const std::string& Text) = 0;
    virtual bool OpenFileDialog(const TFileDialogOptions& Options, std::string& Path) = 0;
    virtual bool SaveFileDialog(const TFileDialogOptions& Options, std::string& Path) = 0;
    virtual bool SelectDirectory(const std::string& Caption, std::string& Dir) = 0;
    // Shows a dialog modally; returns its QDialog result code.
    virtual int ExecDialog(QDialog& Dialog) = 0;
    // A question whose buttons carry the given texts; returns the index of the one
    // chosen, or Default when the box is closed. Prompts that cannot ask answer Default.
    virtual int Choose(const std::string& /*Text*/, TMsgDlgType /*Type*/, const std::vector<std::string>& /*Choices*/,
                       int Default)
    {
        return Default;
    }
};

TPrompts& Prompts();
// Installs other prompts (tests); nullptr puts the default prompts back.
void SetPrompts(TPrompts* NewPrompts);
// The prompts used when none are installed (the widget prompts of a program with
// windows); without them questions are refused and messages go to standard error.
void SetDefaultPrompts(TPrompts* Defaults);

// Short forms used all over the program.
inline void ShowMessage(const std::string& Text) { Prompts().ShowMessage(Text); }
inline TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons)
{
    return Prompts().MessageDlg(Text, Type, Buttons);
}

// Unhandled failures (see UnhandledFailure.h) are shown in the error box of
// whatever prompts are installed.
void RouteUnhandledFailuresToPrompts();
