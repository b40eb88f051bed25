#pragma once
// What a driver shows while it runs, as the mail window gives it: one session log
// pane (SMTP or POP3) and the frame's status bar. Tests record it.
#include <cstdint>
#include <string>

class TTransferView {
public:
    virtual ~TTransferView() = default;
    virtual void ClearLog() = 0;
    virtual void AppendLog(const std::string& Line) = 0;
    virtual int LogLineCount() const = 0;
    virtual void ShowLog(bool Visible) = 0;
    // Panel 0 (progress) or 1 of the status bar.
    virtual void SetStatusText(int Panel, const std::string& Text) = 0;
    // A progress bar beside the status texts: Done of Total bytes; Total 0 removes it.
    virtual void SetProgress(std::int64_t /*Done*/, std::int64_t /*Total*/) {}
};

// The status text of every driver while its session opens.
inline const std::string ConnectingText = "Connexion au serveur";
// ... and once it is secured (TLS), whatever the protocol.
inline const std::string SecuredSessionText = "Connexion s\xE9"
                                              "curis\xE9"
                                              "e";
