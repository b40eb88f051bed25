/*
 * Runs the open dialog and accepts only an existing file; Path is to be used only after true.
 */
#include "mailwindow/ExistingFile.h"

#include "mail/MessageFiles.h"
#include "platform/TextFile.h"

bool ChooseExistingFile(const TFileDialogOptions& Options, std::string& Path)
{
    if (!Prompts().OpenFileDialog(Options, Path))
        return false;
    if (!FileExists(Path)) {
        ShowMessage(MissingFileText(Path));
        return false;
    }
    return true;
}
