/*
 * Lets the user consult a POP3 mailbox by hand, with the session logged in Memo1. Connecting and
 * disconnecting wait for the server through Wait, while the list, header, read and delete buttons
 * send their command and return at once, the Watchdog timer guarding the answer. The client's
 * callbacks fill the log and feed both Wait and the timer. The flags Connecting, Quitting and
 * Closing say who is ending or opening the session, because events, a click on "Fermer" included,
 * can arrive during a wait. Init must supply the server and the account before the first
 * connection.
 */
#include "mailwindow/TTelnet.h"

#include "mail/Pop3Quit.h"
#include "mail/Pop3Security.h"
#include "mail/Retrieval.h"
#include "mailwindow/ScreenCentre.h"
#include "platform/CodePage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int PanelHeight = 33;
// Distance from the window's right edge to the left side of "Fermer"; the row of buttons reserves
// the same width through its right margin.
constexpr int CloseFromRight = 120;

} // namespace

TTelnet::TTelnet(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TTelnet"));
    setWindowTitle(QStringLiteral("Consultation à distance"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The controls come first: the callbacks set below write to Memo1, and FormResize moves
    // Button1.
    BuildControls();
    resize(544, 375);

    Pop3Cli1.SetPort("pop3");
    Pop3Cli1.SetMsgLines(10);
    Pop3Cli1.SetMsgNum(0);
    Pop3Cli1.OnDisplay = [this](TCustomPop3Cli*, const std::string& Msg) { Pop3Cli1Display(Msg); };
    Pop3Cli1.OnResponse = [this](TCustomPop3Cli*, const std::string& Msg) {
        Wait.Shown(Msg); // every line received, data too, shows the server alive
        // Restarting the timer makes the limit run from the last line received, not from the
        // request. With a limit of 15 seconds and a last line at 20 seconds, it fires at 35. An
        // idle timer is left stopped, so lines received during a connection do not start it.
        if (Watchdog.isActive())
            Watchdog.start();
    };
    Pop3Cli1.OnSessionConnected = [this](TCustomPop3Cli*, std::uint16_t Error) { Wait.SessionConnected(Error); };
    Pop3Cli1.OnRequestDone = [this](TCustomPop3Cli* Sender, TPop3Request Rq, std::uint16_t Error) {
        // The end of a button's request may still be on its way when QUIT goes out:
        // it must not end QUIT's wait, or the window closes before the deletions are final.
        if (Rq != Sender->RequestType())
            return;
        Watchdog.stop();
        Wait.RequestDone(Error);
    };
    Pop3Cli1.OnSessionClosed = [this](TCustomPop3Cli*, std::uint16_t) { Pop3Cli1SessionClosed(); };
    Pop3Cli1.OnMessageBegin = [this](TCustomPop3Cli*) { Pop3Cli1MessageBegin(); };
    Pop3Cli1.OnMessageLine = [this](TCustomPop3Cli*) { Pop3Cli1MessageLine(); };
    Pop3Cli1.OnMessageEnd = [this](TCustomPop3Cli*) { Pop3Cli1MessageEnd(); };
    Pop3Cli1.OnListLine = [this](TCustomPop3Cli*) { Pop3Cli1ListLine(); };

    // Single shot: each request arms the timer anew through Watch().
    Watchdog.setSingleShot(true);
    Watchdog.setInterval(Wait.WaitLimit);
    connect(&Watchdog, &QTimer::timeout, this, &TTelnet::WatchdogFired);
}

TTelnet::~TTelnet()
{
    // Normally closed through done(); a window destroyed otherwise drops its session.
    Pop3Cli1.OnSessionClosed = nullptr;
    // A connection attempt in progress is not yet connected but its state is no longer csReady,
    // hence the two tests. The close callback has been removed first, so that dropping the session
    // here is not logged as a lost connection.
    if (Pop3Cli1.Connected() || Pop3Cli1.State() != csReady)
        Pop3Cli1.Abort();
}

// The buttons show an icon only, so the hint also serves as the accessible name. Icon is a
// QStyle::StandardPixmap value passed as an int. The side is 33 - 6 = 27 pixels, which fits
// between the row's 2-pixel margins.
QToolButton* TTelnet::AddButton(const char* Name, const QString& Hint, int Icon, QWidget* Parent)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setAutoRaise(true);
    button->setIcon(style()->standardIcon(QStyle::StandardPixmap(Icon)));
    button->setToolTip(Hint);
    button->setAccessibleName(Hint);
    button->setFixedSize(PanelHeight - 6, PanelHeight - 6);
    return button;
}

void TTelnet::BuildControls()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(PanelHeight);
    auto* row = new QHBoxLayout(Panel1);
    // The right margin keeps the row clear of "Fermer".
    row->setContentsMargins(2, 2, CloseFromRight + 2, 2);
    row->setSpacing(2);

    SpeedButton1 = AddButton("SpeedButton1", QStringLiteral("Connexion au serveur"), QStyle::SP_DriveNetIcon, Panel1);
    SpeedButton6 = AddButton("SpeedButton6", QStringLiteral("Relever courrier"), QStyle::SP_FileDialogListView, Panel1);
    SpeedButton2 = AddButton("SpeedButton2", QStringLiteral("Lire l'en tête"), QStyle::SP_FileDialogInfoView, Panel1);
    SpeedButton7 = AddButton("SpeedButton7", QStringLiteral("En tête suivant"), QStyle::SP_ArrowRight, Panel1);
    SpeedButton3 = AddButton("SpeedButton3", QStringLiteral("Lire mail N°"), QStyle::SP_FileDialogContentsView, Panel1);
    SpeedButton4 = AddButton("SpeedButton4", QStringLiteral("Supprimer courrier N°"), QStyle::SP_TrashIcon, Panel1);
    SpeedButton5 = AddButton("SpeedButton5", QStringLiteral("Déconnexion"), QStyle::SP_BrowserStop, Panel1);
    for (QToolButton* button :
         {SpeedButton1, SpeedButton6, SpeedButton2, SpeedButton7, SpeedButton3, SpeedButton4, SpeedButton5})
        row->addWidget(button);

    Label1 = new QLabel(QStringLiteral("Message N°"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The starting texts "0" and "10" agree with the message number and line count given to the
    // client in the constructor.
    Edit1 = new QLineEdit(QStringLiteral("0"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(38);
    Label1->setBuddy(Edit1);
    Label2 = new QLabel(QStringLiteral("Nbr lignes"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(QStringLiteral("10"), Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(30);
    Label2->setBuddy(Edit2);
    row->addSpacing(2);
    row->addWidget(Label1);
    row->addWidget(Edit1);
    row->addSpacing(2);
    row->addWidget(Label2);
    row->addWidget(Edit2);
    row->addStretch();

    // "Fermer" keeps its place from the right edge, outside the row's layout.
    Button1 = new QPushButton(QStringLiteral("Fermer"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setAccessibleName(QStringLiteral("Journal de la session"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Memo1, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TTelnet::SpeedButton1Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TTelnet::SpeedButton6Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TTelnet::SpeedButton2Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TTelnet::SpeedButton7Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TTelnet::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TTelnet::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TTelnet::SpeedButton5Click);
    connect(Button1, &QPushButton::clicked, this, &TTelnet::Button1Click);
    // Has to stay after the creation of all seven tool buttons, since SetSession enables or
    // disables each of them.
    SetSession(false);
}

// Replaces the "pop3" port name set by the constructor with the numeric port, and derives the
// security mode from that same port.
void TTelnet::Init(const std::string& Host, const std::string& UserName, const std::string& Password, int Port)
{
    Pop3Cli1.SetHost(Host);
    Pop3Cli1.SetUserName(UserName);
    Pop3Cli1.SetPassWord(Password);
    Pop3Cli1.SetPort(std::to_string(Port));
    Pop3Cli1.SetSecurity(Pop3PortSecurity(Port));
}

// Seconds become milliseconds: 30 gives 30000, while zero or a negative value gives 15000. Wait
// and the timer must hold the same limit, so both are set here.
void TTelnet::SetTimeout(int Seconds)
{
    Wait.WaitLimit = Seconds > 0 ? Seconds * 1000 : 15000;
    Watchdog.setInterval(Wait.WaitLimit);
}

// --- Log ------------------------------------------------------------------------------------

int TTelnet::LogLines() const
{
    // An empty QTextDocument still counts one block; without the test an empty log would report
    // one line.
    const QTextDocument* document = Memo1->document();
    return document->isEmpty() ? 0 : document->blockCount();
}

void TTelnet::Append(const std::string& Line) { Memo1->appendPlainText(ToQt(Line)); }

void TTelnet::Pop3Cli1Display(const std::string& Msg)
{
    // The test precedes the append, so the new line is always present after a clearing. Message
    // and listing lines go straight to Append and skip this test, so a long message does not wipe
    // the log while it is coming in.
    if (RemoteLogFull(LogLines()))
        Memo1->clear();
    const std::string shown = LoggedText(Msg);
    Append(shown);
    LastText = shown;
    Wait.Shown(shown);
}

void TTelnet::Pop3Cli1MessageBegin() { Append(MessageBeginLine); }

void TTelnet::Pop3Cli1MessageLine()
{
    // Every line is counted, shown or not. Edit2 is read again for each one, so a change made
    // while a message arrives applies to its remaining lines.
    ++LineCount;
    if (ShowsMessageLine(LineCount, FromQt(Edit2->text())))
        Append(Pop3Cli1.LastResponse());
}

void TTelnet::Pop3Cli1MessageEnd() { Append(MessageEndLine); }

void TTelnet::Pop3Cli1ListLine()
{
    Append(ListingEntry(Pop3Cli1.MsgNum(), Pop3Cli1.MsgSize(), Pop3Cli1.LastResponse()));
}

void TTelnet::Pop3Cli1SessionClosed()
{
    // The timer stops whatever the cause of the closing. Only an end that this window did not ask
    // for is reported: during EndSession, a watchdog abort or the closing of the window, one of
    // the flags is set and the code concerned updates the buttons itself.
    Watchdog.stop();
    if (FSessionOpen && !Quitting && !Closing) {
        Append(RemoteConnectionLostText());
        SetSession(false);
    }
}

// Keeps FSessionOpen and the buttons in step; change the state through here and not by setting the
// flag alone.
void TTelnet::SetSession(bool Open)
{
    FSessionOpen = Open;
    const TRemoteButtons state = RemoteButtons(Open);
    SpeedButton1->setEnabled(state.Connect);
    SpeedButton6->setEnabled(state.List);
    SpeedButton2->setEnabled(state.Header);
    SpeedButton7->setEnabled(state.NextHeader);
    SpeedButton3->setEnabled(state.Read);
    SpeedButton4->setEnabled(state.Delete);
    SpeedButton5->setEnabled(state.Disconnect);
}

// --- Session ------------------------------------------------------------------------------------

template <class F>
bool TTelnet::ConnectStep(F&& Make, bool First)
{
    TWaitEnd end = TWaitEnd::Done;
    try {
        // Starts the command given by Make and waits for its end. An exception from the client
        // means that the step failed, and its text goes to the log.
        end = Wait.Request(std::forward<F>(Make));
    } catch (const Pop3Exception& E) {
        Append(RemoteConnectFailedText(E.what()));
        return false;
    }
    // The window may have been closed during the wait: done() has then already cancelled and
    // aborted, so nothing more is logged.
    if (Closing || end == TWaitEnd::Cancelled)
        return false;
    // The limit is kept in milliseconds and shown in seconds: 15000 is reported as 15. The session
    // is dropped because its answer could still arrive and be taken for that of a later command.
    if (end == TWaitEnd::Silence) {
        Append(RemoteSilenceText(Wait.WaitLimit / 1000));
        Pop3Cli1.Abort();
        return false;
    }
    // A request can end without a connection. For the first step this is a failed connection,
    // explained by the client's error or, if that is empty, by the last response; for the later
    // steps it is a connection lost on the way.
    if (!Pop3Cli1.Connected()) {
        if (First) {
            const std::string& detail =
                Pop3Cli1.ErrorMessage().empty() ? Pop3Cli1.LastResponse() : Pop3Cli1.ErrorMessage();
            Append(RemoteConnectFailedText(detail));
        } else {
            Append(RemoteConnectionLostText());
        }
        Pop3Cli1.Abort();
        return false;
    }
    return true;
}

void TTelnet::SpeedButton1Click()
{
    // Events are handled during the waits below, so a second click could otherwise start a
    // connection inside this one.
    if (Connecting || Closing)
        return;
    Connecting = true;
    // Clears Connecting on every way out, the early returns included; left set, it would block
    // both connection buttons and the watchdog.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Connecting};

    // A session still open is ended properly before the new one. This can wait for the server, and
    // the window may be closed meanwhile, hence the test that follows.
    EndSession();
    if (Closing)
        return;
    // Connection, user name and password go strictly in this order, each step waiting for the
    // answer to the one before. Only the first passes true, which selects the "connection failed"
    // text.
    if (!ConnectStep([&] { Pop3Cli1.Connect(); }, true))
        return;
    if (!ConnectStep([&] { Pop3Cli1.User(); }, false))
        return;
    if (!ConnectStep([&] { Pop3Cli1.Pass(); }, false))
        return;
    // A refused login is shown by the server's reply; the buttons open all the same,
    // and the client refuses what needs a session with its own texts.
    SetSession(true);
    LineCount = 0;
}

// Ends the session in order: finish the pending reply, quit, then reset the buttons. It is
// harmless without a session, as both tests then fail and only the flags and buttons are set.
void TTelnet::EndSession()
{
    Watchdog.stop();
    // Tells Pop3Cli1SessionClosed and WatchdogFired that this end is wanted; it has to be set
    // before anything that can close the connection.
    Quitting = true;
    // A reply still being read (a long message) is taken to its end first.
    if (Pop3Cli1.State() != csReady) {
        // Waits for a request that a button started without waiting. If it does not finish
        // normally the session is aborted, so the QUIT below is tried only if the connection has
        // survived.
        Wait.Begin();
        if (Wait.Delay() != TWaitEnd::Done)
            Pop3Cli1.Abort();
    }
    // In POP3, messages marked by DELE are removed only after a QUIT; an aborted session leaves
    // them on the server.
    if (Pop3Cli1.Connected())
        QuitOrAbort(Pop3Cli1, Wait);
    Quitting = false;
    SetSession(false);
}

// Starting a timer that is already running gives it the full interval again.
void TTelnet::Watch() { Watchdog.start(); }

void TTelnet::WatchdogFired()
{
    // With the client ready no answer is due, and during a connection or an EndSession the silence
    // is handled by Wait.
    if (Pop3Cli1.State() == csReady || Connecting || Quitting)
        return;
    Append(RemoteSilenceText(Wait.WaitLimit / 1000));
    Quitting = true; // the end is ours, not the server's
    Pop3Cli1.Abort();
    Quitting = false;
    SetSession(false);
}

// Carries out a request prepared by the remote-request functions. A refused one only puts its
// reason in the log and leaves the client's number and line count as they were.
void TTelnet::SendRequest(const TRemoteRequest& Request)
{
    if (!Request.Send) {
        Append(Request.Refusal);
        return;
    }
    Pop3Cli1.SetMsgNum(Request.MsgNum);
    // MsgLines is optional; without it the client keeps the count set earlier.
    if (Request.MsgLines)
        Pop3Cli1.SetMsgLines(*Request.MsgLines);
    // A refusal by the client has been shown by it when it has a text; nothing is sent.
    try {
        switch (Request.Command) {
        case TRemoteCommand::Top: Pop3Cli1.Top(); break;
        case TRemoteCommand::Retr: Pop3Cli1.Retr(); break;
        case TRemoteCommand::Dele: Pop3Cli1.Dele(); break;
        }
        // Reached only if the command did not throw, so the timer is not armed for a request that
        // was never sent.
        Watch();
    } catch (const Pop3Exception&) {
    }
}

// --- Buttons ------------------------------------------------------------------------------------

void TTelnet::SpeedButton6Click()
{
    // Drops the number left by an earlier header, read or delete request, so that the listing is
    // not made with it.
    Pop3Cli1.SetMsgNum(0);
    try {
        Pop3Cli1.List();
        Watch();
    } catch (const Pop3Exception&) {
    }
}

void TTelnet::SpeedButton2Click()
{
    // Pop3Cli1MessageLine counts from here, so the reset has to come before the first line of the
    // answer.
    LineCount = 0;
    SendRequest(HeaderRequest(FromQt(Edit1->text())));
}

void TTelnet::SpeedButton7Click()
{
    LineCount = 0;
    const TRemoteRequest request = NextHeaderRequest(FromQt(Edit1->text()));
    // The field takes the new number before sending, and even if the request is refused; the next
    // click therefore starts from it.
    if (request.Edit1)
        Edit1->setText(ToQt(*request.Edit1));
    SendRequest(request);
}

void TTelnet::SpeedButton3Click()
{
    LineCount = 0;
    // Edit2 is used twice: here to prepare the request, and again by Pop3Cli1MessageLine to decide
    // which lines are shown.
    SendRequest(ReadRequest(FromQt(Edit1->text()), FromQt(Edit2->text())));
    LineCount = 0;
}

// Only marks the message: the removal becomes final when the session ends with QUIT.
void TTelnet::SpeedButton4Click() { SendRequest(DeleteRequest(FromQt(Edit1->text()))); }

void TTelnet::SpeedButton5Click()
{
    if (Connecting || Closing)
        return;
    EndSession();
}

// reject() ends in done(), as do Escape and the window's close button, so every closing goes
// through the same session handling.
void TTelnet::Button1Click() { reject(); }

void TTelnet::done(int Result)
{
    if (Closing)
        return; // already closing: waiting for the server's answer to QUIT
    // Set before EndSession, whose wait lets events through: a second click on "Fermer" then
    // returns at once instead of starting another QUIT.
    Closing = true;
    if (Connecting) {
        // Not logged in yet, nothing to make final: the connect wait ends now.
        Wait.Cancel();
        Pop3Cli1.Abort();
    } else {
        EndSession();
    }
    // The base method hides the window, so it comes last: the window stays visible until the
    // session has ended.
    QDialog::done(Result);
}

// --- Geometry ------------------------------------------------------------------------------------

void TTelnet::FormResize()
{
    // In a window 544 pixels wide the button starts at 424 and may be at most 112 wide, which
    // leaves 8 pixels at the right edge. Its height is centred in the panel: 25 pixels high gives
    // a top of 4.
    const QSize size = Button1->sizeHint();
    Button1->setGeometry(width() - CloseFromRight, (PanelHeight - size.height()) / 2,
                         std::min(size.width(), CloseFromRight - 8), size.height());
}

void TTelnet::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    FormResize();
}

void TTelnet::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    CentreOnScreen(*this);
    // Places "Fermer" at showing too, so its position does not depend on a resize event having
    // come first.
    FormResize();
}
