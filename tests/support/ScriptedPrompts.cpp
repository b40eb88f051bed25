/*
 * Takes the place of the program's prompts for the life of the object. Each call first appends an
 * entry to Log, then takes its answer from the front of the queue for its kind, or falls back to a
 * fixed default once that queue is empty. The three file and folder dialogs share Paths, so a test
 * must queue their answers in the order in which the dialogs open.
 */
#include "ScriptedPrompts.h"

#include <QDialog>

TScriptedPrompts::TScriptedPrompts()
{
    SetPrompts(this);
    RouteUnhandledFailuresToPrompts();
}

TScriptedPrompts::~TScriptedPrompts() { SetPrompts(nullptr); }

std::vector<std::string> TScriptedPrompts::Messages() const
{
    std::vector<std::string> texts;
    for (const auto& s : Log)
        if (s.Kind == "message" || s.Kind == "show" || s.Kind == "error")
            texts.push_back(s.Text);
    return texts;
}

// LastFileOptions is kept; only the record and the queued answers go.
void TScriptedPrompts::Clear()
{
    Log.clear();
    Answers.clear();
    Paths.clear();
    Dialogs.clear();
    ChoiceAnswers.clear();
}

TModalResult TScriptedPrompts::MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons)
{
    Log.push_back({"message", Text, Type, Buttons});
    // With both mbNo and mbCancel the default is Cancel, with mbNo alone No, and with neither of
    // them Ok.
    if (Answers.empty())
        return (Buttons & mbCancel) ? TModalResult::Cancel : (Buttons & mbNo) ? TModalResult::No : TModalResult::Ok;
    const TModalResult answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TScriptedPrompts::ShowMessage(const std::string& Text) { Log.push_back({"show", Text}); }

void TScriptedPrompts::ShowError(const std::string& Text) { Log.push_back({"error", Text}); }

bool TScriptedPrompts::NextPath(std::string& Path)
{
    if (Paths.empty())
        return false;
    // Copied before pop_front destroys the entry. A nullopt is used up like a path, and the
    // caller's Path stays as it was.
    const auto next = Paths.front();
    Paths.pop_front();
    if (!next)
        return false;
    Path = *next;
    return true;
}

bool TScriptedPrompts::OpenFileDialog(const TFileDialogOptions& Options, std::string& Path)
{
    Log.push_back({"open", Options.Title});
    LastFileOptions = Options;
    return NextPath(Path);
}

bool TScriptedPrompts::SaveFileDialog(const TFileDialogOptions& Options, std::string& Path)
{
    Log.push_back({"save", Options.Title});
    LastFileOptions = Options;
    return NextPath(Path);
}

bool TScriptedPrompts::SelectDirectory(const std::string& Caption, std::string& Dir)
{
    Log.push_back({"dir", Caption});
    return NextPath(Dir);
}

int TScriptedPrompts::ExecDialog(QDialog& Dialog)
{
    Log.push_back({"dialog", Dialog.objectName().toStdString()});
    if (Dialogs.empty())
        return QDialog::Rejected;
    // Taken off the queue before it runs, so that a script whose dialog opens another one finds
    // the next script in front.
    auto script = std::move(Dialogs.front());
    Dialogs.pop_front();
    return script(Dialog);
}

int TScriptedPrompts::Choose(const std::string& Text, TMsgDlgType Type, const std::vector<std::string>&, int Default)
{
    Log.push_back({"choose", Text, Type, 0});
    if (ChoiceAnswers.empty())
        return Default;
    const int answer = ChoiceAnswers.front();
    ChoiceAnswers.pop_front();
    return answer;
}
