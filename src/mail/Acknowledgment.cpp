/*
 * Builds a short receipt from a message's header lines and sends it in one SMTP transaction.
 * AckFields picks the recipient and subject, and Accuser passes them with the account's text
 * through the recipient and data steps on SmtpCli2. The outcome goes back in a TAckResult and into
 * the status bar.
 */
#include "mail/Acknowledgment.h"

#include "mail/Composer.h"
#include "mail/Sending.h"
#include "platform/AsciiCase.h"
#include "platform/Prompts.h"
#include "platform/Trim.h"

TAckFields AckFields(const std::vector<std::string>& RecordLines)
{
    TAckFields fields;
    bool senderFound = false;
    for (const auto& line : RecordLines) {
        // From lines are tried until one yields an address, so an empty one does not block a later
        // one.
        if (!senderFound && AsciiStartsWithNoCase(line, "FROM:")) {
            fields.Sender = SenderAddress(std::string_view(line).substr(5));
            senderFound = !fields.Sender.empty();
        }
        if (AsciiStartsWithNoCase(line, "SUBJECT:")) {
            // The literal is split after \xE9 because the hex escape would otherwise take in the c
            // and e that follow as digits.
            fields.Subject = "Accus\xE9 de r\xE9"
                             "ception: " +
                             Trim(std::string_view(line).substr(8));
            // The limit of 255 bytes includes the French prefix.
            if (fields.Subject.size() > 255)
                fields.Subject.resize(255);
        }
    }
    return fields;
}

std::string AckSentText(const std::string& Sender)
{
    return "Accus\xE9 de r\xE9"
           "ception envoy\xE9 \xE0 " +
           Sender;
}

std::string AckNotSentText()
{
    return "Accus\xE9 de r\xE9"
           "ception non envoy\xE9.";
}

std::string AckNoSenderText()
{
    return "Accus\xE9 de r\xE9"
           "ception non envoy\xE9 : le message n'a pas d'adresse d'exp\xE9"
           "diteur.";
}

TAckResult TSendingDriver::Accuser(const std::vector<std::string>& RecordLines, const TAccount& Account)
{
    TAckResult result;
    TTransferScope scope(Transfers, TTransferKind::Acknowledgment);
    if (!Begin(scope))
        return result;
    const TAckFields fields = AckFields(RecordLines);
    if (fields.Sender.empty()) {
        View.SetStatusText(0, AckNoSenderText());
        return result;
    }
    // Attempted stays false when Begin refuses or there is no sender, which tells an untried
    // receipt from a failed one.
    result.Attempted = true;
    try {
        result.Sent = [&] {
            if (!OpenTransaction(SmtpCli2, Account))
                return false;
            SmtpCli2.SetRcptName({fields.Sender});
            if (Step(&TCustomSmtpClient::RcptTo) != TStep::Ok) {
                CloseSession();
                return false;
            }
            SmtpCli2.SetHdrFrom(Account.EmailAddress);
            SmtpCli2.SetHdrSender(Account.ReplyAddress);
            SmtpCli2.SetHdrTo(fields.Sender);
            SmtpCli2.SetHdrSubject(fields.Subject);
            SmtpCli2.SetMailMessage(Account.AckText.empty() ? std::vector<std::string>() : SplitLines(Account.AckText));
            SmtpCli2.SetEmailFiles({});
            const TStep data = Step(&TCustomSmtpClient::Data, TextLimitMs(Account));
            // A Failed result leaves without CloseSession; other results close the session first,
            // and Ok alone counts as sent.
            if (data == TStep::Failed)
                return false;
            CloseSession();
            return data == TStep::Ok;
        }();
    } catch (const std::exception& e) {
        SmtpCli2.Abort();
        Fail(e.what());
        Prompts().ShowError(e.what());
        result.Sent = false;
    }
    FActive = nullptr;
    SmtpCli2.SetSecurity(smtpSecAuto);
    // The password is dropped after success, refusal and exception alike.
    FPassword.clear();
    FPasswordAsked = false;
    View.SetStatusText(0, result.Sent ? AckSentText(fields.Sender) : AckNotSentText());
    return result;
}
