#pragma once
// The decisions of the remote consultation window, without widgets: what a button
// sends with the numbers typed, which lines the log shows. Client lines reach the
// log through LoggedText and listing lines through ListingEntry (mail/Retrieval.h).
#include <optional>
#include <string>
#include <string_view>

// --- Log -----------------------------------------------------------------------------
// The log is emptied before a line is added once it holds more than this.
constexpr int RemoteLogLimit = 400;
inline bool RemoteLogFull(int Lines) { return Lines > RemoteLogLimit; }

inline const std::string MessageBeginLine = "*** D\xE9"
                                            "but du message ***";
inline const std::string MessageEndLine = "*** Fin du message ***";

// --- Numbers typed ---------------------------------------------------------------------
// A decimal number between 0 and the largest int, blanks around it allowed.
std::optional<int> ParseCount(std::string_view Text);
// "Nbr lignes": a count of lines, or no limit when the text is not a count.
std::optional<int> LineLimit(std::string_view Text);
// Whether the LineCount-th line of a message is shown under that "Nbr lignes".
bool ShowsMessageLine(int LineCount, std::string_view LinesText);

// --- Requests ----------------------------------------------------------------------------
enum class TRemoteCommand { Top, Retr, Dele };

// What a button sends. Nothing is sent (Send false) when "Message N°" is no
// message number (POP3 numbers start at 1); Refusal then says why.
struct TRemoteRequest {
    bool Send = false;
    TRemoteCommand Command = TRemoteCommand::Top;
    int MsgNum = 0;
    std::optional<int> MsgLines; // the client's MsgLines to set first, if any
    std::optional<std::string> Edit1; // new text of "Message N°", if it changes
    std::string Refusal;
};

TRemoteRequest HeaderRequest(std::string_view Edit1);
TRemoteRequest NextHeaderRequest(std::string_view Edit1);
// The whole message is sent for; "Nbr lignes", when it is a count, becomes the
// client's MsgLines (the lines of later headers) and limits the lines shown.
TRemoteRequest ReadRequest(std::string_view Edit1, std::string_view Edit2);
TRemoteRequest DeleteRequest(std::string_view Edit1);

// --- Buttons --------------------------------------------------------------------------------
// Enabled states of the seven buttons; the connect button is always usable.
struct TRemoteButtons {
    bool Connect = true;
    bool List = false;
    bool Header = false;
    bool NextHeader = false;
    bool Read = false;
    bool Delete = false;
    bool Disconnect = false;
    bool operator==(const TRemoteButtons&) const = default;
};
TRemoteButtons RemoteButtons(bool SessionOpen);

// --- Texts of the window's own results ----------------------------------------------------
std::string RemoteConnectFailedText(std::string_view Detail);
std::string RemoteSilenceText(int Seconds);
std::string RemoteConnectionLostText();
