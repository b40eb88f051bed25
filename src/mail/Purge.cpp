/*
 * Deletes the waiting messages of an account in one POP3 session. Purger takes the transfer slot,
 * gets the password, resets the state of the last run and calls Run, which connects, logs in,
 * lists, asks the user, sends the deletions and quits. The client's callbacks feed the shared Wait
 * object, the log, ServerList and QuitReply while a request is pending. Step reports whether a
 * request ended on a live connection; whether the server accepted it is read from
 * Wait.SessionState afterwards.
 */
#include "mail/Purge.h"

#include "mail/Pop3Quit.h"
#include "mail/Pop3Security.h"
#include "mail/RemoteSession.h"
#include "mail/Retrieval.h"
#include "platform/Prompts.h"

#include <charconv>

namespace {

// The session log of the purge is emptied once it holds more than this.
constexpr int PurgeLogLimit = 100;

// The literal is split after \xE9 because the "e" that follows would be read as a further hex
// digit of the escape.
const std::string CancelledText = "Purge annul\xE9"
                                  "e : aucun message effac\xE9.";

} // namespace

int PopWaitLimit(const TAccount& Account) { return PopSilenceMs(Account.PopTimeout); }

std::string PurgeQuestion(int Count)
{
    if (Count == 1)
        return "Effacer d\xE9"
               "finitivement le message en attente sur le serveur ?";
    return "Effacer d\xE9"
           "finitivement les " +
           std::to_string(Count) + " messages en attente sur le serveur ?";
}

std::string PurgeResultText(int Deleted) { return std::to_string(Deleted) + " message(s) effac\xE9(s)"; }

std::string PurgeSilenceText(int Seconds)
{
    return "Le serveur ne r\xE9pond pas depuis " + std::to_string(Seconds) +
           " secondes : purge abandonn\xE9"
           "e, aucun message effac\xE9.";
}

std::string PurgeConnectFailedText(const std::string& Host, const std::string& Detail)
{
    std::string text = "Connexion au serveur " + Host + " impossible";
    if (!Detail.empty())
        text += " (" + Detail + ")";
    return text + " : aucun message effac\xE9.";
}

std::string PurgeConnectionLostText()
{
    return "La connexion au serveur a \xE9t\xE9 coup\xE9"
           "e : purge abandonn\xE9"
           "e, aucun message effac\xE9.";
}

std::string PurgeUncommittedText()
{
    return "Le serveur n'a pas confirm\xE9 la fin de la session : les messages sont peut-\xEAtre encore sur le "
           "serveur.";
}

std::optional<int> ListingEntryNumber(const std::string& Entry)
{
    // For "3", TAB, "1200" the tab is at 1 and "3" is parsed. Without a TAB, find gives npos and
    // substr takes the whole entry.
    const std::size_t tab = Entry.find('\t');
    return ParseCount(std::string_view(Entry).substr(0, tab));
}

TPurger::TPurger(TTransferView& View, TTransferSlot& Transfers, TAskPassword AskPassword)
    : View(View),
      Transfers(Transfers),
      AskPassword(std::move(AskPassword))
{
    // The callbacks capture this, so they are valid as long as the purger stays in place; the
    // class cannot be copied.
    Pop3Cli1.OnDisplay = [this](TCustomPop3Cli*, const std::string& Msg) { Display(Msg); };
    Pop3Cli1.OnResponse = [this](TCustomPop3Cli*, const std::string& Msg) {
        // Keeps the first reply after QUIT. An empty one is stored as a blank, otherwise a later
        // line would be taken for the first.
        if (QuitSent && QuitReply.empty())
            QuitReply = Msg.empty() ? std::string(" ") : Msg;
        Wait.Shown(Msg);
    };
    Pop3Cli1.OnSessionConnected = [this](TCustomPop3Cli*, std::uint16_t Error) { Wait.SessionConnected(Error); };
    Pop3Cli1.OnRequestDone = [this](TCustomPop3Cli*, TPop3Request, std::uint16_t Error) { Wait.RequestDone(Error); };
    Pop3Cli1.OnListLine = [this](TCustomPop3Cli*) {
        ServerList.push_back(ListingEntry(Pop3Cli1.MsgNum(), Pop3Cli1.MsgSize(), Pop3Cli1.LastResponse()));
    };
}

void TPurger::Display(const std::string& Msg)
{
    // Tested before the new line is added: a log of 100 lines still grows, one of 101 is emptied
    // first.
    if (View.LogLineCount() > PurgeLogLimit)
        View.ClearLog();
    const std::string shown = LoggedText(Msg);
    View.AppendLog(shown);
    Wait.Shown(shown);
}

void TPurger::Cancel()
{
    Wait.Cancel();
    Pop3Cli1.Abort();
}

template <class F>
TPurger::TStep TPurger::Step(F&& Make)
{
    // Ok means that the request ended and the connection stands, not that the server agreed, so
    // callers check Wait.SessionState where it matters. The failing cases have told the user by
    // the time Abort runs. A Pop3Exception raised by the request passes through to the caller.
    switch (Wait.Request(std::forward<F>(Make))) {
    case TWaitEnd::Done:
    case TWaitEnd::Finished:
        if (Pop3Cli1.Connected())
            return TStep::Ok;
        ShowMessage(PurgeConnectionLostText());
        break;
    case TWaitEnd::Silence: ShowMessage(PurgeSilenceText(Wait.WaitLimit / 1000)); break;
    case TWaitEnd::Cancelled: View.SetStatusText(0, CancelledText); break;
    }
    Pop3Cli1.Abort();
    return TStep::Failed;
}

bool TPurger::QuitAndWait()
{
    // Both are set before QUIT goes out, because OnResponse records the reply while QuitOrAbort
    // waits.
    QuitSent = true;
    QuitReply.clear();
    QuitOrAbort(Pop3Cli1, Wait);
    // The reply decides, not how the wait ended: a POP3 server accepts with a line that begins
    // with "+".
    return !QuitReply.empty() && QuitReply[0] == '+';
}

void TPurger::Purger(const TAccount& Account)
{
    // The slot is claimed before the password is asked for, so a busy program does not prompt the
    // user.
    TTransferScope scope(Transfers, TTransferKind::Purge);
    if (!scope.Taken()) {
        View.SetStatusText(0, TransferBusyText(Transfers.Kind()));
        return;
    }
    const std::string password = SessionPassword(Account, AskPassword);
    if (password.empty())
        return;

    Wait = TSessionWait(); // forgets a cancel of an earlier run
    // Must follow the reset above, which replaces the whole object and its limit with it.
    Wait.WaitLimit = PopWaitLimit(Account);
    // OnListLine just appends, so entries left here would be deleted as message numbers of the new
    // session.
    ServerList.clear();
    Deleted = 0;
    QuitSent = false;
    // A session left over by an earlier run that could not end cleanly.
    if (Pop3Cli1.Connected() || Pop3Cli1.State() != csReady)
        Pop3Cli1.Abort();
    Host = Account.PopServer;
    Pop3Cli1.SetHost(Account.PopServer);
    Pop3Cli1.SetPort(std::to_string(Account.PopPort));
    Pop3Cli1.SetUserName(Account.PopUser);
    Pop3Cli1.SetPassWord(password);
    Pop3Cli1.SetSecurity(Pop3PortSecurity(Account.PopPort));
    try {
        Run();
    } catch (const Pop3Exception& E) {
        // An exception during Run may leave the session open. It is ended by QUIT unless one was
        // already sent, which keeps a failing QUIT from being repeated.
        Prompts().ShowError(E.what());
        if (Pop3Cli1.Connected() && !QuitSent)
            QuitAndWait();
    }
    if (Pop3Cli1.Connected() || Pop3Cli1.State() != csReady)
        Pop3Cli1.Abort();
    ServerList.clear();
}

void TPurger::Run()
{
    View.SetStatusText(0, ConnectingText);
    // Connecting does not go through Step, because a failure here names the host and the reason.
    // An ended request is a success when the session state is 0 and the client is connected.
    const TWaitEnd connected = Wait.Request([&] { Pop3Cli1.Connect(); });
    if ((connected == TWaitEnd::Done || connected == TWaitEnd::Finished) &&
        !(Wait.SessionState == 0 && Pop3Cli1.Connected())) {
        // The client's own error text comes first, the server's last line stands in when there is
        // none.
        const std::string& detail = Pop3Cli1.ErrorMessage().empty() ? Pop3Cli1.LastResponse() : Pop3Cli1.ErrorMessage();
        ShowMessage(PurgeConnectFailedText(Host, detail));
        Pop3Cli1.Abort();
        return;
    }
    if (connected == TWaitEnd::Silence) {
        ShowMessage(PurgeSilenceText(Wait.WaitLimit / 1000));
        Pop3Cli1.Abort();
        return;
    }
    if (connected == TWaitEnd::Cancelled) {
        View.SetStatusText(0, CancelledText);
        Pop3Cli1.Abort();
        return;
    }
    if (Pop3Cli1.Secured())
        View.SetStatusText(0, SecuredSessionText);

    // A refused USER is not judged here; the login is judged once, after PASS.
    if (Step([&] { Pop3Cli1.User(); }) == TStep::Failed)
        return;
    if (Step([&] { Pop3Cli1.Pass(); }) == TStep::Failed)
        return;
    if (Wait.SessionState != 0 || Pop3Cli1.ProtocolState() != pop3Transaction) {
        ShowMessage(LoginRefusedText);
        QuitAndWait();
        return;
    }

    // Number 0 asks for the whole listing instead of one message; OnListLine fills ServerList
    // during the wait.
    Pop3Cli1.SetMsgNum(0);
    if (Step([&] { Pop3Cli1.List(); }) == TStep::Failed)
        return;
    if (Wait.SessionState != 0) {
        ShowMessage("Le serveur a refus\xE9 la liste des messages (" + Pop3Cli1.LastResponse() +
                    ") : aucun message effac\xE9.");
        QuitAndWait();
        return;
    }

    // An empty list does not return: the loop below has nothing to do and the session still ends
    // by QUIT. Declining quits as well, before any DELE was sent.
    if (ServerList.empty()) {
        ShowMessage("Aucun message en attente");
    } else if (MessageDlg(PurgeQuestion(int(ServerList.size())), TMsgDlgType::Confirmation,
                          mbYes | mbNo | mbDefaultNo) != TModalResult::Yes) {
        QuitAndWait();
        View.SetStatusText(0, CancelledText);
        return;
    }

    // POP3 message numbers stay fixed during a session, so deleting in listing order does not
    // shift the entries still to come.
    for (const std::string& entry : ServerList) {
        const std::optional<int> number = ListingEntryNumber(entry);
        if (!number || *number < 1)
            continue;
        View.SetStatusText(0, "Efface message N\xB0 " + std::to_string(*number));
        Pop3Cli1.SetMsgNum(*number);
        try {
            // A failed step returns without QUIT, and a POP3 server then drops the deletions
            // marked so far. An exception costs just this message: it stays uncounted and the loop
            // goes on.
            if (Step([&] { Pop3Cli1.Dele(); }) == TStep::Failed)
                return;
        } catch (const Pop3Exception&) {
            continue;
        }
        if (Wait.SessionState == 0)
            ++Deleted;
    }

    // QuitAndWait stands first so that QUIT is sent even when Deleted is 0. With 3 deletions and
    // no "+" reply the unconfirmed text is shown; with 0 there is nothing to confirm, so the count
    // is shown either way.
    if (QuitAndWait() || Deleted == 0)
        ShowMessage(PurgeResultText(Deleted));
    else
        ShowMessage(PurgeUncommittedText());
}
