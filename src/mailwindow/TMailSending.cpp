// Sending from the mail window: the send, the acknowledgment, the cancel and the
// re-opening of a stored message, each calling the sending driver (mail/Sending) and
// the store. The log pane Memo3 and the status bar are the driver's view.
#include "mailwindow/TMail.h"

#include "mail/Acknowledgment.h"
#include "mail/Composer.h"
#include "mail/Sending.h"
#include "mail/TransferView.h"
#include "mailwindow/TPInput.h"
#include "mailwindow/TransferLogView.h"
#include "platform/CodePage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

namespace {

// Memo3 and the status bar. The log keeps its lines here and shows them at most
// every tenth of a second: a long text logs one line per line sent, far more than a
// text field could take one by one.
class TSmtpLogView final : public TTransferView {
public:
    explicit TSmtpLogView(TMail& Mail) : Mail(Mail) {}

    void ClearLog() override
    {
        Lines.clear();
        Schedule();
    }
    void AppendLog(const std::string& Line) override
    {
        Lines.push_back(Line);
        Schedule();
    }
    int LogLineCount() const override { return int(Lines.size()); }
    void ShowLog(bool Visible) override
    {
        Flush();
        Mail.Memo3->setVisible(Visible);
    }
    void SetStatusText(int Panel, const std::string& Text) override { ShowTransferStatus(Mail.Frame, Panel, Text); }
    void SetProgress(std::int64_t Done, std::int64_t Total) override { Mail.Frame.SetStatusProgress(Done, Total); }

    void Flush()
    {
        if (!Dirty)
            return;
        Dirty = false;
        QStringList shown;
        shown.reserve(qsizetype(Lines.size()));
        for (const auto& line : Lines)
            shown << ToQt(line);
        Mail.Memo3->setPlainText(shown.join(QLatin1Char('\n')));
        Mail.Memo3->verticalScrollBar()->setValue(Mail.Memo3->verticalScrollBar()->maximum());
    }

private:
    void Schedule()
    {
        if (Dirty)
            return;
        Dirty = true;
        QTimer::singleShot(100, Mail.Memo3, [this] { Flush(); });
    }

    TMail& Mail;
    std::vector<std::string> Lines;
    bool Dirty = false;
};

} // namespace

void TMail::BuildSending()
{
    SmtpView = std::make_unique<TSmtpLogView>(*this);
    Sending = std::make_unique<TSendingDriver>(*SmtpView, Transfers);
    // A secured session that authenticates asks for the password as the retrieval does.
    Sending->AskPassword = [this] { return AskPassword(this); };
    Button4->setToolTip(QStringLiteral("Envoyer"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    for (QPushButton* button : {Button1, Button2, Button3})
        button->setFocusPolicy(Qt::ClickFocus);
}

void TMail::ShowTransferRunning(bool Running) { Frame.TransferRunning(Running); }

void TMail::Envoyer()
{
    if (PageControl1->currentWidget() != TabSheet2)
        return;
    if (Transfers.Busy()) {
        Frame.SetStatusText(TransferBusyText(Transfers.Kind()));
        return;
    }
    // What was shown when "Envoyer" was pressed is what goes out and what is kept.
    const TComposedMessage message = ComposedMessage();
    const TLines reopened = ReopenedRecord;
    const int generation = ComposerGeneration;
    ShowTransferRunning(true);
    const TSendResult result = Sending->Envoyer(message, Account);
    ShowTransferRunning(false);
    static_cast<TSmtpLogView&>(*SmtpView).Flush();
    if (!result.Store)
        return; // refused before it began: the composer and its log stay as they are

    if (result.Sent && !reopened.empty()) {
        const int pending = FindPendingRecord(MailboxLines, Counts.Sent, reopened);
        if (pending >= 0 && SetRecordStatus(MailboxLines, SentFolder, pending, "E"))
            Modified = true;
        if (ReopenedRecord == reopened)
            ReopenedRecord.clear();
    }
    const int folder = CurrentFolder;
    CurrentFolder = SentFolder;
    RecordStatus = result.Status();
    EcritFiche(result.Record);
    CurrentFolder = folder;
    // A reply leaves the remembered position on the record's number, one less than
    // its row: the list comes back on the row it was left on instead.
    const int listRow = GridRow();
    Remplit();
    SetGridRow(listRow);
    SmtpView->ShowLog(false);
    // The composer keeps its fields; the list comes back unless the user has begun
    // another message meanwhile.
    if (generation == ComposerGeneration && PageControl1->currentWidget() == TabSheet2) {
        PageControl1->setCurrentWidget(TabSheet1);
        // The list's commands, as any return to the list gives them: a message
        // read before this one left the viewer's on.
        Frame.Invalide2();
    }
}

void TMail::Button4Click()
{
    Envoyer();
    Frame.Invalide3();
}

void TMail::Annuler()
{
    switch (Transfers.Kind()) {
    case TTransferKind::None:
    case TTransferKind::Sending:
    case TTransferKind::Acknowledgment: Sending->Annuler(); break;
    case TTransferKind::Retrieval:
    case TTransferKind::Purge: {
        const auto cancel = TransferCancels.find(Transfers.Kind());
        if (cancel != TransferCancels.end() && cancel->second)
            cancel->second();
        break;
    }
    }
}

void TMail::Accuser()
{
    if (CurrentFolder != InboxFolder)
        return;
    if (Transfers.Busy()) {
        Frame.SetStatusText(TransferBusyText(Transfers.Kind()));
        return;
    }
    const bool listShown = PageControl1->currentWidget() == TabSheet1;
    if (listShown)
        Rows.Inbox = GridRow() - 1;
    std::vector<std::string> lines;
    LitFiche(lines);
    ShowTransferRunning(true);
    Sending->Accuser(lines, Account);
    ShowTransferRunning(false);
    static_cast<TSmtpLogView&>(*SmtpView).Flush();
    // The record just read shows as read; the remembered position is the record's
    // number, one less than its row, and the cursor goes back onto it.
    if (listShown && CurrentFolder == InboxFolder) {
        Remplit();
        SetGridRow(Rows.Inbox + 1);
    }
}

void TMail::SendAgain()
{
    if (CurrentFolder != SentFolder)
        return;
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->clear();
    Memo1->clear();
    if (PageControl1->currentWidget() == TabSheet1)
        Rows.Sent = GridRow() - 1;
    const TLines record = RecordBody(MailboxLines, SentFolder, Rows.Sent);
    const TRestoredMessage restored = RestoreSentRecord(record, Account.Signature);
    Edit1->setText(ToQt(restored.To));
    Edit2->setText(ToQt(restored.Cc));
    Edit3->setText(ToQt(restored.Subject));
    Edit4->setText(ToQt(restored.Join));
    QStringList text;
    for (const auto& line : restored.TextLines)
        text << ToQt(line);
    Memo1->setPlainText(text.join(QLatin1Char('\n')));
    ReopenedRecord = record;
    ++ComposerGeneration;
    PageControl1->setCurrentWidget(TabSheet2);
    Edit3->setFocus();
}
