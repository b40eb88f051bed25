// The mail window's server purge and server query: thin over the purge driver
// and the remote consultation window.
#include "mailwindow/TMail.h"

#include "mail/Purge.h"
#include "mailwindow/TPInput.h"
#include "mailwindow/TTelnet.h"
#include "platform/CodePage.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

// The purge writes its session log into Memo4, which stays hidden, and its progress
// into the frame's status bar.
class TPurgeView final : public TTransferView {
public:
    TPurgeView(QPlainTextEdit& Log, TMailFrame& Frame) : Log(Log), Frame(Frame) {}
    void ClearLog() override { Log.clear(); }
    void AppendLog(const std::string& Line) override { Log.appendPlainText(ToQt(Line)); }
    int LogLineCount() const override { return Log.document()->isEmpty() ? 0 : Log.document()->blockCount(); }
    void ShowLog(bool Visible) override { Log.setVisible(Visible); }
    void SetStatusText(int Panel, const std::string& Text) override
    {
        if (Panel == 0)
            Frame.SetStatusText(Text);
        else
            Frame.SetStatusPanel1Text(Text);
    }

private:
    QPlainTextEdit& Log;
    TMailFrame& Frame;
};

} // namespace

void TMail::Purger()
{
    if (Transfers.Busy()) {
        Frame.SetStatusText(TransferBusyText(Transfers.Kind()));
        return;
    }
    TPurgeView view(*Memo4, Frame);
    TPurger purger(view, Transfers, [this] { return AskPassword(this); });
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
    telnet.SetTimeout(PopWaitLimit(Account) / 1000);
    Prompts().ExecDialog(telnet);
}
