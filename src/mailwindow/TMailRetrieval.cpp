// The mail window's retrieval, mail options and attached-data viewer: thin over the
// retrieval driver, the options dialog and TMsg.
#include "mailwindow/TMail.h"

#include "mail/MessageFiles.h"
#include "mail/Retrieval.h"
#include "mail/SessionPassword.h"
#include "mailwindow/ExistingFile.h"
#include "mailwindow/TransferLogView.h"
#include "mailwindow/TMsg.h"
#include "mailwindow/TOptions.h"
#include "mailwindow/TPInput.h"
#include "platform/TextFile.h"

// Memo4 and the status bar as the retrieval shows them, the inbox as it stores.
class TMailRetrieval final : public TRetrievalHost {
public:
    // Members are built in the order of their declaration, not of this list. View must stay
    // declared before Driver, which receives a reference to it.
    explicit TMailRetrieval(TMail& Mail) : Mail(Mail), View(*Mail.Memo4, Mail.Frame), Driver(View, *this) {}

    // The inbox is the current folder only for the time of the store: the user may
    // switch folders or delete elsewhere while the fetch runs.
    bool StoreMessage(const std::vector<std::string>& Lines) override
    {
        const int shown = Mail.CurrentFolder;
        Mail.CurrentFolder = InboxFolder;
        Mail.RecordStatus = "N";
        // The result is held in a variable so that the shown folder is put back whether or not the
        // store succeeded.
        const bool stored = Mail.EcritFiche(Lines);
        Mail.CurrentFolder = shown;
        return stored;
    }
    bool SaveMailbox() override { return Mail.Frame.SaveOpenMailbox(); }

    TMail& Mail;
    TMemoLogView View;
    TRetrieval Driver;
};

void TMail::Relever()
{
    // The slot is taken before the password is asked for, so no other transfer can claim it while
    // that dialog is open.
    TTransferScope slot(Transfers, TTransferKind::Retrieval);
    if (!slot.Taken()) {
        Frame.SetStatusText(TransferBusyText(Transfers.Kind()));
        return;
    }
    const std::string password = SessionPassword(Account, [this] { return AskPassword(this); });
    if (password.empty())
        return;

    // Built on the first retrieval and reused by later ones. The deleter closes the driver before
    // freeing the object, and is set here because TMailRetrieval is a complete type in this file.
    if (!Retrieval)
        Retrieval = {new TMailRetrieval(*this), [](TMailRetrieval* R) {
                         R->Driver.FormClose();
                         delete R;
                     }};
    TRetrievalAccount account;
    account.PopServer = Account.PopServer;
    account.PopPort = Account.PopPort;
    account.PopUser = Account.PopUser;
    account.Password = password;
    account.LeaveOnServer = Account.LeaveOnServer == "Y";
    account.PopTimeout = Account.PopTimeout;
    TRetrievalOptions options;
    options.SizeLimit = Settings.SizeLimit;
    options.Filters = {Settings.FiltersEnabled, Settings.FilterThreshold, Settings.FromKeywords,
                       Settings.SubjectKeywords, Settings.BodyKeywords};
    options.AttachmentDir = AttachmentDir;

    // The old count is also the number of the first record added: with 12 messages before, the new
    // one is record 12, on row 13.
    const int before = Counts.Inbox;
    TRetrieval& driver = Retrieval->Driver;
    TransferCancels[TTransferKind::Retrieval] = [&driver] { driver.Cancel(); };
    ShowTransferRunning(true);
    const TRetrievalResult result = driver.Relever(account, options);
    // Once erased, the entry can no longer be reached by Annuler, although the driver itself lives
    // on for the next retrieval.
    TransferCancels.erase(TTransferKind::Retrieval);
    ShowTransferRunning(false);

    Remplit();
    if (Counts.Inbox > before) {
        JustFetched = true;
        if (CurrentFolder == InboxFolder)
            SetGridRow(before + 1);
    }
    const std::string summary = RetrievalSummary(result, Counts.Inbox - before);
    if (!summary.empty())
        MessageDlg(summary, TMsgDlgType::Information, mbOK);
}

void TMail::Opt()
{
    // The values are matched to the fields of TMailOptions by position, so this order must follow
    // the struct's declaration.
    TMailOptions values{AttachmentDir,      Settings.FromKeywords,    Settings.SubjectKeywords, Settings.BodyKeywords,
                        Settings.SizeLimit, Settings.FilterThreshold, Settings.FiltersEnabled};
    {
        TOption option(this);
        option.Init(values);
        Prompts().ExecDialog(option);
        option.Result(values);
    }
    // Copied back however the dialog was closed; the values depend on what Result left in the
    // struct.
    AttachmentDir = WithoutTrailingSlash(values.AttachmentDir);
    Settings.FromKeywords = values.FromKeywords;
    Settings.SubjectKeywords = values.SubjectKeywords;
    Settings.BodyKeywords = values.BodyKeywords;
    Settings.SizeLimit = values.SizeLimit;
    Settings.FilterThreshold = values.FilterThreshold;
    Settings.FiltersEnabled = values.FiltersEnabled;
}

void TMail::LireAtt()
{
    // Works on a copy, so the filter and the cleared extension do not stay in OpenDialog1, which
    // the import commands share.
    TFileDialogOptions options = OpenDialog1;
    options.Filter = "Fichiers Attach\xE9s (*.att)|*.att";
    options.DefaultExt.clear();
    std::string path;
    if (!ChooseExistingFile(options, path))
        return;
    TMsg msg(this);
    // On failure the dialog is destroyed without having been shown.
    if (!msg.Init(path)) {
        Prompts().ShowError(UnreadableFileText(path));
        return;
    }
    Prompts().ExecDialog(msg);
}
