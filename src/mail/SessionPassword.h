#pragma once
// The POP3 password of a session, for every command that opens one (retrieval,
// purge, remote window).
#include "mailbox/MailboxFormat.h"

#include <functional>
#include <string>

// Asks the user for the POP3 password; empty when cancelled.
using TAskPassword = std::function<std::string()>;

// The password of a session: the kept one when the account keeps it and one is
// kept, else the one the user types.
std::string SessionPassword(const TAccount& Account, const TAskPassword& Ask);
