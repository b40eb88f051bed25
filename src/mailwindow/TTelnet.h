#pragma once
// "Consultation à distance": the user works on the account's POP3 server by hand
// (connect, list, headers, read, delete, disconnect) with the window's own client;
// the mailbox is never touched. The log shows the commands and what the server says,
// never the password. Every wait ends after the account's time-out of silence, and
// a QUIT is answered before the window closes or connects again, so deletions the
// server accepted are made final.
#include "mail/RemoteSession.h"
#include "mail/SessionWait.h"
#include "pop3/Pop3Cli.h"

#include <QDialog>
#include <QTimer>

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TTelnet : public QDialog {
    Q_OBJECT
public:
    explicit TTelnet(QWidget* Owner = nullptr);
    ~TTelnet() override;

    void Init(const std::string& Host, const std::string& UserName, const std::string& Password, int Port);
    // Seconds of silence that end a wait (the account's POP3 time-out).
    void SetTimeout(int Seconds);

    // --- Buttons -----------------------------------------------------------------------
    void SpeedButton1Click(); // connect and log in
    void SpeedButton6Click(); // list
    void SpeedButton2Click(); // header of message N
    void SpeedButton7Click(); // next header
    void SpeedButton3Click(); // read message N
    void SpeedButton4Click(); // delete message N
    void SpeedButton5Click(); // disconnect
    void Button1Click(); // "Fermer"
    void FormResize();

    // --- Controls -------------------------------------------------------------------------
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr; // "Message N°"
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr; // "Nbr lignes"
    QPushButton* Button1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    TPop3Cli Pop3Cli1;
    // The last text shown by the client, and lines shown of the current message.
    std::string LastText;
    int LineCount = 0;
    // Whether the session buttons are usable (logged in as far as the window knows).
    bool SessionOpen() const { return FSessionOpen; }

public slots:
    void done(int Result) override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildControls();
    QToolButton* AddButton(const char* Name, const QString& Hint, int Icon, QWidget* Parent);

    void Pop3Cli1Display(const std::string& Msg);
    void Pop3Cli1MessageBegin();
    void Pop3Cli1MessageLine();
    void Pop3Cli1MessageEnd();
    void Pop3Cli1ListLine();
    void Pop3Cli1SessionClosed();

    void Append(const std::string& Line);
    int LogLines() const;
    void SetSession(bool Open);
    // One step of the connect button; false when the connection is given up.
    template <class F>
    bool ConnectStep(F&& Make, bool First);
    void SendRequest(const TRemoteRequest& Request);
    // Starts watching a request nobody waits for: silence ends the session.
    void Watch();
    void WatchdogFired();
    // Waits (bounded) for a request under way, then QUIT and its answer.
    void EndSession();

    TSessionWait Wait;
    QTimer Watchdog;
    bool FSessionOpen = false;
    bool Connecting = false;
    bool Closing = false;
    bool Quitting = false;
};
