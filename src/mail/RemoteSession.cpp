/*
 * Turns the texts typed in the remote window into decisions: a request to send or a refusal to
 * show, the lines to display, the buttons to enable. Numbers go through ParseCount, which yields
 * no value rather than a wrong one, and the request builders set Send only once a usable message
 * number is known. Nothing here keeps state or talks to the server.
 */
#include "mail/RemoteSession.h"

#include "platform/Trim.h"

#include <climits>

std::optional<int> ParseCount(std::string_view Text)
{
    const std::string_view digits = TrimView(Text);
    if (digits.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The bound is tested after each digit, so value never exceeds INT_MAX before the
        // multiplication and a long string of digits cannot overflow the long long.
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    return int(value);
}

std::optional<int> LineLimit(std::string_view Text) { return ParseCount(Text); }

bool ShowsMessageLine(int LineCount, std::string_view LinesText)
{
    const std::optional<int> limit = LineLimit(LinesText);
    return !limit || *limit >= LineCount;
}

namespace {

std::string NumberRefusal(std::string_view Edit1)
{
    return "Num\xE9ro de message non valide : \"" + std::string(Edit1) + "\"";
}

TRemoteRequest Numbered(TRemoteCommand Command, std::string_view Edit1)
{
    TRemoteRequest request;
    request.Command = Command;
    const std::optional<int> number = ParseCount(Edit1);
    if (!number || *number < 1) {
        request.Refusal = NumberRefusal(Edit1);
        return request;
    }
    request.Send = true;
    request.MsgNum = *number;
    return request;
}

} // namespace

TRemoteRequest HeaderRequest(std::string_view Edit1) { return Numbered(TRemoteCommand::Top, Edit1); }

TRemoteRequest NextHeaderRequest(std::string_view Edit1)
{
    TRemoteRequest request;
    request.Command = TRemoteCommand::Top;
    const std::optional<int> number = ParseCount(Edit1);
    // Unlike Numbered, 0 is accepted here and leads to message 1; INT_MAX is refused because
    // adding 1 would overflow.
    if (!number || *number == INT_MAX) {
        request.Refusal = NumberRefusal(Edit1);
        return request;
    }
    request.Send = true;
    request.MsgNum = *number + 1;
    request.Edit1 = std::to_string(request.MsgNum);
    return request;
}

TRemoteRequest ReadRequest(std::string_view Edit1, std::string_view Edit2)
{
    TRemoteRequest request = Numbered(TRemoteCommand::Retr, Edit1);
    if (request.Send)
        request.MsgLines = LineLimit(Edit2);
    return request;
}

TRemoteRequest DeleteRequest(std::string_view Edit1) { return Numbered(TRemoteCommand::Dele, Edit1); }

TRemoteButtons RemoteButtons(bool SessionOpen)
{
    TRemoteButtons buttons;
    buttons.List = buttons.Header = buttons.NextHeader = SessionOpen;
    buttons.Read = buttons.Delete = buttons.Disconnect = SessionOpen;
    return buttons;
}

std::string RemoteConnectFailedText(std::string_view Detail)
{
    std::string text = "*** Connexion au serveur impossible";
    if (!Detail.empty())
        text += " : " + std::string(Detail);
    return text + " ***";
}

std::string RemoteSilenceText(int Seconds)
{
    // The literal is split after \xE9 because a hex escape swallows the hex digits that follow it,
    // and "e" is one.
    return "*** Le serveur ne r\xE9pond pas depuis " + std::to_string(Seconds) +
           " secondes : connexion ferm\xE9"
           "e ***";
}

std::string RemoteConnectionLostText()
{
    return "*** La connexion au serveur a \xE9t\xE9 coup\xE9"
           "e ***";
}
