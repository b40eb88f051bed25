/*
 * Ends a session with QUIT; a Pop3Exception counts as Silence, and any end but Done aborts.
 */
#include "mail/Pop3Quit.h"

TWaitEnd QuitOrAbort(TPop3Cli& Client, TSessionWait& Wait)
{
    TWaitEnd end = TWaitEnd::Silence;
    try {
        end = Wait.Request([&] { Client.Quit(); });
    } catch (const Pop3Exception&) {
    }
    if (end != TWaitEnd::Done)
        Client.Abort();
    return end;
}
