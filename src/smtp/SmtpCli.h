#pragma once
// The SMTP client as the mail window carries it: the session of TCustomSmtpClient
// plus MIME multipart messages whose further parts are attached files in base64.
// Lines reach the wire in this order: the lines it prepares itself (multipart
// preamble, MailMessage), then those of OnGetData, then the attachment parts.
#include "smtp/SmtpClient.h"

#include <deque>
#include <exception>
#include <string>
#include <vector>

class TSmtpCli;

using TSmtpAttachmentContentType =
    std::function<void(TSmtpCli* Sender, int FileNumber, std::string& FileName, std::string& ContentType)>;
using TSmtpAttachHeader = std::function<void(TSmtpCli* Sender, int FileNumber, const std::string& FileName,
                                             std::deque<std::string>& HdrLines)>;

class TSmtpCli : public TCustomSmtpClient {
    Q_OBJECT
public:
    explicit TSmtpCli(QObject* Owner = nullptr);
    ~TSmtpCli() override;

    void Data() override;

    const std::vector<std::string>& EmailFiles() const { return FEmailFiles; }
    // Trimmed entries; empty ones are skipped. A missing file raises
    // SmtpException "File not found '...'"; the entries before it stay.
    void SetEmailFiles(const std::vector<std::string>& Value);

    // Empty when the message has no attachment.
    const std::string& Boundary() const { return FBoundary; }

    TSmtpAttachmentContentType OnAttachContentType;
    TSmtpAttachHeader OnAttachHeader;

protected:
    void GetDataLine(int LineNum, std::string& MsgLine, int MaxLen, bool& More) override;
    void NotifyHeaderLine(std::string& Msg, int Size) override;
    virtual void NotifyAttachContentType(int FileNumber, std::string& FileName, std::string& ContentType);
    virtual void NotifyAttachHeader(int FileNumber, const std::string& FileName, std::deque<std::string>& HdrLines);

private:
    void PrepareMessage();
    // Takes the whole text (MailMessage and OnGetData lines) before the first header
    // line goes out, so that the header can declare it: text outside ASCII goes as
    // quoted-printable in the charset of its bytes.
    void ScanText();

    std::deque<std::string> FMailMsgText; // pending lines, oldest first
    std::vector<std::string> FEmailFiles;
    int FCurrentFile = 0;
    std::string FBoundary;
    TAttachmentFile FFile;
    bool FEncoding = false;
    bool FBodyFlag = false;
    int FBodyLine = 0;
    // The message text, taken by ScanText; a failure of the application's source comes
    // out where its line would have.
    std::deque<std::string> FTextLines;
    bool FTextScanned = false;
    bool FQuotedPrintable = false;
    std::string FTextCharset;
    std::exception_ptr FTextFailure;
};

// The multipart boundary for a message started at Local ("mmddyyhhnn").
std::string MultipartBoundary(const QDateTime& Local);
