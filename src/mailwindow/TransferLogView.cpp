/*
 * Forwards status text to the mail frame and log calls to the text widget, converting each log
 * line to Qt text.
 */
#include "mailwindow/TransferLogView.h"

#include "platform/CodePage.h"

#include <QPlainTextEdit>
#include <QTextDocument>

void ShowTransferStatus(TMailFrame& Frame, int Panel, const std::string& Text)
{
    if (Panel == 0)
        Frame.SetStatusText(Text);
    else
        Frame.SetStatusPanel1Text(Text);
}

void TMemoLogView::ClearLog() { Log.clear(); }

void TMemoLogView::AppendLog(const std::string& Line) { Log.appendPlainText(ToQt(Line)); }

// An empty document still has one block, so without this test a cleared log would count 1 line.
int TMemoLogView::LogLineCount() const { return Log.document()->isEmpty() ? 0 : Log.document()->blockCount(); }

void TMemoLogView::ShowLog(bool Visible) { Log.setVisible(Visible); }
