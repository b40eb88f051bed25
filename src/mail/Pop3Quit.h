#pragma once
// The end of a POP3 session that must not hang: QUIT, a bounded wait for its
// answer, and the connection dropped when none came.
#include "mail/SessionWait.h"
#include "pop3/Pop3Cli.h"

TWaitEnd QuitOrAbort(TPop3Cli& Client, TSessionWait& Wait);
