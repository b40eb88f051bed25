#pragma once
// Small mailboxes for the tests: records written the way the program writes
// them, so that each test shows only what it is about, and the raw form for
// markers the program would never write.
#include "mailbox/MailboxFormat.h"
#include "TestText.h"

#include <QByteArray>
#include <QByteArrayList>

#include <initializer_list>
#include <string>
#include <vector>

// One record with any tag and number text: its markers around a status line and the body.
inline TLines Record(const std::string& Tag, const std::string& Number, const TLines& Body,
                     const std::string& Status = "N")
{
    TLines l = {"<" + Tag + Number + ">", "XStatus:" + Status};
    l.insert(l.end(), Body.begin(), Body.end());
    l.push_back("</" + Tag + Number + ">");
    return l;
}

// One record of a folder as the program writes it.
inline TLines Rec(int Folder, int Number, const std::string& Status, const TLines& Message)
{
    TLines l = {OpeningMarker(Folder, Number), "XStatus:" + Status};
    l.insert(l.end(), Message.begin(), Message.end());
    l.push_back(ClosingMarker(Folder, Number));
    return l;
}

// A plain message whose subject names it.
inline TLines Msg(const std::string& Subject, const std::string& From = "Paul <paul@x.fr>")
{
    return {"From: " + From, "Subject: " + Subject, "Date: Tue, 5 Mar 2002 10:00:00 +0100", "", "Texte " + Subject};
}

inline TLines Cat(std::initializer_list<TLines> Parts)
{
    TLines all;
    for (const auto& p : Parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A HEAD block with a one-line signature and an empty acknowledgment text.
inline TLines HeadBlock()
{
    return {"<HEAD>", "Maison", "Bureau", "b@x.fr", "bureau", "",        "r@x.fr",  "pop.x.fr", "smtp.x.fr", "N",
            "Y",      "110",    "120",    "25",     "120",    "Amities", "</SIGN>", "",         "</HEAD>"};
}

// The subjects of a folder's records in record-number order ("" for a record that has
// no Subject line, "?" for a number with no record).
inline QByteArrayList Subjects(const TLines& Lines, int Folder, int Count)
{
    QByteArrayList out;
    for (int n = 0; n < Count; ++n) {
        const std::size_t start = FindLineNoCase(Lines, OpeningMarker(Folder, n));
        if (start == std::string::npos) {
            out << QByteArray("?");
            continue;
        }
        QByteArray subject;
        for (std::size_t i = start + 1; i < Lines.size() && Lines[i] != ClosingMarker(Folder, n); ++i)
            if (StartsWith(Lines[i], "Subject: "))
                subject = QByteArray::fromStdString(Lines[i].substr(9));
        out << subject;
    }
    return out;
}

// The status line of a record ("" when the record is missing).
inline std::string StatusOf(const TLines& Lines, int Folder, int Number)
{
    const std::size_t start = FindLineNoCase(Lines, OpeningMarker(Folder, Number));
    return start == std::string::npos || start + 1 >= Lines.size() ? std::string() : Lines[start + 1];
}

// The records of the inbox, each as its lines.
inline std::vector<TLines> InboxRecords(const TLines& Lines)
{
    std::vector<TLines> out;
    bool in = false;
    for (const auto& line : Lines) {
        if (line.rfind("<INMB", 0) == 0) {
            out.emplace_back();
            in = true;
        } else if (line.rfind("</INMB", 0) == 0) {
            in = false;
        } else if (in && line.rfind("XStatus:", 0) != 0) {
            out.back().push_back(line);
        }
    }
    return out;
}

// The subject of a record, empty when it has none.
inline std::string SubjectOf(const TLines& Record)
{
    for (const auto& line : Record)
        if (line.rfind("Subject: ", 0) == 0)
            return line.substr(9);
    return {};
}
