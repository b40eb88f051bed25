#pragma once
// What the drivers show in the mail window: their steps in the frame's status bar,
// and the session log of a POP3 driver (retrieval, purge) line by line in Memo4.
#include "mail/TransferView.h"
#include "mailwindow/MailFrame.h"

class QPlainTextEdit;

// A driver's status panel (0 or 1) shown in the frame's status bar.
void ShowTransferStatus(TMailFrame& Frame, int Panel, const std::string& Text);

class TMemoLogView final : public TTransferView {
public:
    TMemoLogView(QPlainTextEdit& Log, TMailFrame& Frame) : Log(Log), Frame(Frame) {}
    void ClearLog() override;
    void AppendLog(const std::string& Line) override;
    int LogLineCount() const override;
    void ShowLog(bool Visible) override;
    void SetStatusText(int Panel, const std::string& Text) override { ShowTransferStatus(Frame, Panel, Text); }

private:
    QPlainTextEdit& Log;
    TMailFrame& Frame;
};
