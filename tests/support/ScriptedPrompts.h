#pragma once
// Prompts for tests: records every box and dialog shown and answers from scripts.
// An unscripted question is answered Cancel / not chosen and recorded, so a test
// that forgets one sees it in Log.
#include "platform/Prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TScriptedPrompts final : public TPrompts {
public:
    struct Shown {
        std::string Kind; // "message", "show", "error", "open", "save", "dir", "dialog"
        std::string Text; // message text, dialog title or object name
        TMsgDlgType Type = TMsgDlgType::Custom;
        unsigned Buttons = 0;
    };

    TScriptedPrompts(); // installs itself
    ~TScriptedPrompts() override; // puts the widget prompts back

    std::vector<Shown> Log;
    std::deque<TModalResult> Answers; // for MessageDlg
    std::deque<std::optional<std::string>> Paths; // for file and folder dialogs; nullopt = cancelled
    std::deque<std::function<int(QDialog&)>> Dialogs; // fill the dialog, return its result

    // Texts of every box shown (MessageDlg, ShowMessage, ShowError), in order.
    std::vector<std::string> Messages() const;
    void Clear();

    TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons) override;
    void ShowMessage(const std::string& Text) override;
    void ShowError(const std::string& Text) override;
    bool OpenFileDialog(const TFileDialogOptions& Options, std::string& Path) override;
    bool SaveFileDialog(const TFileDialogOptions& Options, std::string& Path) override;
    bool SelectDirectory(const std::string& Caption, std::string& Dir) override;
    int ExecDialog(QDialog& Dialog) override;
    // Answered from Choices (the index); the default when none is scripted. Logged as "choose".
    int Choose(const std::string& Text, TMsgDlgType Type, const std::vector<std::string>& Options,
               int Default) override;
    std::deque<int> ChoiceAnswers;

    // Options passed to the last file dialog.
    TFileDialogOptions LastFileOptions;

private:
    bool NextPath(std::string& Path);
};
