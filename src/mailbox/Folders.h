#pragma once
// The three folders of a mailbox and everything that names them: the one place
// where a folder number is mapped to its tag, its status codes and its French texts.
#include <string>
#include <string_view>

struct TFolder {
    int Number; // 1 inbox, 2 sent, 3 trash
    std::string_view Tag; // the four letters of its markers, "INMB"
    std::string_view DeletedStatus; // status of its records once in the trash, "IN"
    std::string_view RestoredStatus; // status of a record restored into it, "L"
    std::string_view Name; // in messages, "Messages re\xE7us"
    std::string_view Caption; // the heading of its list
};

inline constexpr TFolder FolderTable[3] = {
    {1, "INMB", "IN", "L", "Messages re\xE7us", "  Messages Re\xE7us"},
    {2, "OUMB", "OU", "E", "Messages envoy\xE9s", "  Messages Envoy\xE9s"},
    {3, "TRMB", "TR", "TR", "Messages supprim\xE9s", "  Messages Supprimes"},
};

// The folder of a number; any number outside 1 to 3 stands for the trash.
inline const TFolder& FolderOf(int Folder)
{
    return Folder == 1 ? FolderTable[0] : Folder == 2 ? FolderTable[1] : FolderTable[2];
}

// The folder whose tag stands in Line at At (exact letters), or 0. Called for
// every line of large mailboxes.
inline int FolderAtTag(std::string_view Line, std::size_t At)
{
    if (Line.size() < At + 4)
        return 0;
    for (const TFolder& f : FolderTable)
        if (Line.compare(At, 4, f.Tag) == 0)
            return f.Number;
    return 0;
}

// "Le dossier « Messages reçus » contient déjà 10 000 messages : " + Consequence.
std::string FolderFullText(int Folder, std::string_view Consequence);
