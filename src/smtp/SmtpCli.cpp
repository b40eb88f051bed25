#include "smtp/SmtpCli.h"

#include "platform/Trim.h"
#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

#include <QDateTime>

std::string MultipartBoundary(const QDateTime& Local)
{
    return "= Multipart Boundary " + Local.toString("MMddyyHHmm").toStdString();
}

TSmtpCli::TSmtpCli(QObject* Owner) : TCustomSmtpClient(Owner) {}

TSmtpCli::~TSmtpCli() = default;

void TSmtpCli::SetEmailFiles(const std::vector<std::string>& Value)
{
    FEmailFiles.clear();
    for (const std::string& entry : Value) {
        const std::string name = Trim(entry);
        if (name.empty())
            continue;
        if (!FileExists(name))
            throw SmtpException("File not found '" + name + "'");
        FEmailFiles.push_back(name);
    }
}

void TSmtpCli::Data()
{
    // Refused before anything of a transfer in progress is touched.
    RequireConnectedIdle();
    PrepareMessage();
    TCustomSmtpClient::Data();
}

void TSmtpCli::PrepareMessage()
{
    FBodyFlag = true;
    FCurrentFile = 0;
    FBodyLine = 0;
    FEncoding = false;
    FFile.Close();
    FMailMsgText.clear();
    if (!FEmailFiles.empty()) {
        FBoundary = MultipartBoundary(QDateTime::currentDateTime());
        FMailMsgText.push_back("This is a multipart MIME message.");
        FMailMsgText.push_back("");
        FMailMsgText.push_back("--" + FBoundary);
        FMailMsgText.push_back("Content-Type: " + ContentTypeText() + "; charset=\"" + CharSet() + "\"");
        FMailMsgText.push_back("Content-Transfer-Encoding: 7bit");
        FMailMsgText.push_back("");
    } else {
        FBoundary.clear();
    }
    for (const std::string& line : MailMessage())
        FMailMsgText.push_back(line);
}

void TSmtpCli::NotifyHeaderLine(std::string& Msg, int Size)
{
    if (!FBoundary.empty() && AsciiStartsWithNoCase(Msg, "CONTENT-TYPE:"))
        Msg = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + FBoundary + "\"";
    TCustomSmtpClient::NotifyHeaderLine(Msg, Size);
}

void TSmtpCli::NotifyAttachContentType(int FileNumber, std::string& FileName, std::string& ContentType)
{
    if (OnAttachContentType)
        OnAttachContentType(this, FileNumber, FileName, ContentType);
}

void TSmtpCli::NotifyAttachHeader(int FileNumber, const std::string& FileName, std::deque<std::string>& HdrLines)
{
    if (OnAttachHeader)
        OnAttachHeader(this, FileNumber, FileName, HdrLines);
}

void TSmtpCli::GetDataLine(int LineNum, std::string& MsgLine, int MaxLen, bool& More)
{
    if (!FMailMsgText.empty()) {
        const std::size_t limit = std::size_t(std::clamp(MaxLen, 0, LineBufferSize - 1));
        MsgLine = FMailMsgText.front().substr(0, limit);
        FMailMsgText.pop_front();
        More = true;
        return;
    }
    if (FBodyFlag) {
        ++FBodyLine;
        TCustomSmtpClient::GetDataLine(FBodyLine, MsgLine, MaxLen, More);
        if (More)
            return;
        FBodyFlag = false;
    }
    MsgLine.clear();
    if (!FEncoding) {
        if (FEmailFiles.empty() || FCurrentFile >= int(FEmailFiles.size())) {
            More = false;
            return;
        }
        const std::string& path = FEmailFiles[std::size_t(FCurrentFile)];
        OpenAttachmentFile(FFile, path);
        std::string name = ExtractFileName(path);
        std::string type = "application/octet-stream";
        NotifyAttachContentType(FCurrentFile, name, type);
        FMailMsgText.push_back("--" + FBoundary);
        FMailMsgText.push_back("Content-Type: " + type + ";");
        FMailMsgText.push_back("\tname=\"" + name + "\"");
        FMailMsgText.push_back("Content-Transfer-Encoding: base64");
        FMailMsgText.push_back("Content-Disposition: attachment;");
        FMailMsgText.push_back("\tfilename=\"" + ExtractFileName(path) + "\"");
        NotifyAttachHeader(FCurrentFile, name, FMailMsgText);
        FMailMsgText.push_back("");
        FEncoding = true;
        More = true;
        return;
    }
    bool more = false;
    try {
        EncodeAttachmentLine(FFile, MsgLine, more);
    } catch (...) {
        // The text ends here; the file is not left open.
        CloseAttachmentFile(FFile);
        FEncoding = false;
        throw;
    }
    More = true;
    if (more)
        return;
    CloseAttachmentFile(FFile);
    FEncoding = false;
    ++FCurrentFile;
    if (FCurrentFile >= int(FEmailFiles.size())) {
        FMailMsgText.push_back("");
        FMailMsgText.push_back("--" + FBoundary + "--");
    }
}
