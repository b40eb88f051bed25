// The mail window's server purge and server query: thin over the purge driver
// and the remote consultation window.
#include "mailwindow/TMail.h"

#include "mail/Purge.h"
#include "mailwindow/TransferLogView.h"
#include "mailwindow/TPInput.h"
#include "mailwindow/TTelnet.h"

void TMail::Purger()
{
    if (Transfers.Busy()) {
        Frame.SetStatusText(TransferBusyText(Transfers.Kind()));
        return;
    }
    TMemoLogView view(*Memo4, Frame);
    TPurger purger(view, Transfers, [this] { return AskPassword(this); });
    // The callback holds a reference to a local object. Annuler looks it up by transfer kind while
    // the purge runs, so it has to be erased before this function returns and purger is destroyed.
    TransferCancels[TTransferKind::Purge] = [&purger] { purger.Cancel(); };
    ShowTransferRunning(true);
    purger.Purger(Account);
    ShowTransferRunning(false);
    TransferCancels.erase(TTransferKind::Purge);
}

void TMail::Interroger()
{
    const std::string password = SessionPassword(Account, [this] { return AskPassword(this); });
    if (password.empty())
        return;
    TTelnet telnet(this);
    telnet.Init(Account.PopServer, Account.PopUser, password, Account.PopPort);
    // Integer division drops the remainder: a limit of 2500 gives 2.
    telnet.SetTimeout(PopWaitLimit(Account) / 1000);
    Prompts().ExecDialog(telnet);
}
