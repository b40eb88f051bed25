/*
 * Builds the notice for a full folder, naming it through FolderOf's table.
 */
#include "mailbox/Folders.h"

std::string FolderFullText(int Folder, std::string_view Consequence)
{
    return "Le dossier \xAB " + std::string(FolderOf(Folder).Name) +
           " \xBB contient d\xE9j\xE0 10 000 messages : " + std::string(Consequence);
}
