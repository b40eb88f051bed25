#pragma once
// Small mailboxes written out line by line for the mailbox tests.
#include "mailbox/MailboxFormat.h"

#include <initializer_list>
#include <string>

// One record: its markers around a status line and the body.
inline TLines Record(const std::string& tag, const std::string& number, const TLines& body,
                     const std::string& status = "N")
{
    TLines l = {"<" + tag + number + ">", "XStatus:" + status};
    l.insert(l.end(), body.begin(), body.end());
    l.push_back("</" + tag + number + ">");
    return l;
}

inline TLines Join(std::initializer_list<TLines> parts)
{
    TLines all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
