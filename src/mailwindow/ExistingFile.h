#pragma once
// The open dialog of the commands that read a file the user names.
#include "platform/Prompts.h"

#include <string>

// Asks for a file through the open dialog: true when the user chose one that exists.
// A chosen file that does not exist is told to the user.
bool ChooseExistingFile(const TFileDialogOptions& Options, std::string& Path);
