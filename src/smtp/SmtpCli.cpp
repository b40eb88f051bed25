/*
 * Feeds the base SMTP session with a message that can carry attached files and that declares the
 * encoding its text needs. Data resets the transfer state and queues the multipart preamble; the
 * first header line then triggers ScanText, which collects the text and picks the transfer
 * encoding. After the headers, the base class pulls lines through GetDataLine, which empties the
 * prepared queue, then the text, then streams each file as base64. FMailMsgText is refilled for
 * each part, and FEncoding tells whether the open file is being read or the next part is due.
 */
#include "smtp/SmtpCli.h"
#include "smtp/MailEncoding.h"

#include "platform/Trim.h"
#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

#include <QDateTime>

// 4 February 2030 at 09:05 gives "= Multipart Boundary 0204300905". Because of its blanks the
// value has to be quoted in the header, as NotifyHeaderLine does.
std::string MultipartBoundary(const QDateTime& Local)
{
    return "= Multipart Boundary " + Local.toString("MMddyyHHmm").toStdString();
}

TSmtpCli::TSmtpCli(QObject* Owner) : TCustomSmtpClient(Owner) {}

TSmtpCli::~TSmtpCli() = default;

void TSmtpCli::SetEmailFiles(const std::vector<std::string>& Value)
{
    // The former list goes first, so it is lost even when an entry of Value is refused.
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
    // The queues have to be ready before the base class starts: its header lines pass through
    // NotifyHeaderLine and its text lines come from GetDataLine, and both read this state.
    PrepareMessage();
    TCustomSmtpClient::Data();
}

void TSmtpCli::PrepareMessage()
{
    // Stays true while OnGetData may still have lines; ScanText and GetDataLine clear it when the
    // source reports its end.
    FBodyFlag = true;
    FCurrentFile = 0;
    FBodyLine = 0;
    FEncoding = false;
    // A transfer broken off in the middle of an attachment may have left its file open.
    FFile.Close();
    FMailMsgText.clear();
    FTextLines.clear();
    FTextScanned = false;
    FQuotedPrintable = false;
    FTextFailure = nullptr;
    if (!FEmailFiles.empty()) {
        FBoundary = MultipartBoundary(QDateTime::currentDateTime());
        FMailMsgText.push_back("This is a multipart MIME message.");
        FMailMsgText.push_back("");
        FMailMsgText.push_back("--" + FBoundary);
        // This line and the next are provisional: ScanText rewrites both when the text turns out
        // to need quoted-printable.
        FMailMsgText.push_back("Content-Type: " + ContentTypeText() + "; charset=\"" + CharSet() + "\"");
        FMailMsgText.push_back("Content-Transfer-Encoding: 7bit");
        FMailMsgText.push_back("");
    } else {
        FBoundary.clear();
    }
    for (const std::string& line : MailMessage())
        FTextLines.push_back(line);
}

namespace {

// Beyond this much text the rest is not awaited: it streams as quoted-printable in the
// code page's full charset, which names whatever bytes come.
constexpr std::size_t TextScanLimit = 1 << 20;

void AppendEncodedLine(std::string Line, std::vector<std::string>& Out)
{
    // A break inside a line would otherwise be encoded as =0D or =0A, pass the base class's own
    // replacement unseen and come back as a break on decoding.
    for (char& c : Line)
        if (c == '\r' || c == '\n')
            c = ' ';
    AppendQuotedPrintable(Line, Out);
}

} // namespace

void TSmtpCli::ScanText()
{
    // Set first, so that neither the header side nor the text side starts a second scan.
    FTextScanned = true;
    std::size_t scanned = 0;
    for (const std::string& line : FTextLines)
        scanned += line.size();
    while (FBodyFlag && scanned <= TextScanLimit) {
        ++FBodyLine;
        std::string line;
        bool more = true;
        try {
            // The base version is named explicitly: the override would hand back the queued lines
            // instead of asking OnGetData.
            TCustomSmtpClient::GetDataLine(FBodyLine, line, LineBufferSize - 1, more);
        } catch (...) {
            // Kept for GetDataLine, which throws it after the lines read so far have been handed
            // out.
            FTextFailure = std::current_exception();
            more = false;
        }
        if (!more) {
            FBodyFlag = false;
        } else {
            scanned += line.size();
            FTextLines.push_back(std::move(line));
        }
    }
    // If FBodyFlag is still set, the limit was reached with more text to come. The unread bytes
    // are unknown, so the text is treated as eight-bit.
    bool eightBit = FBodyFlag;
    bool windowsOnly = false;
    for (const std::string& line : FTextLines) {
        eightBit = eightBit || HasEightBit(line);
        windowsOnly = windowsOnly || HasWindowsOnlyBytes(line);
    }
    if (!eightBit)
        return;
    FQuotedPrintable = true;
    FTextCharset = CodePageCharset(windowsOnly || FBodyFlag);
    std::vector<std::string> encoded;
    for (std::string& line : FTextLines)
        AppendEncodedLine(std::move(line), encoded);
    // One source line can become several, so the queue is replaced as a whole.
    FTextLines.assign(std::make_move_iterator(encoded.begin()), std::make_move_iterator(encoded.end()));
    if (!FBoundary.empty()) {
        // The text part's own header, queued by PrepareMessage.
        for (std::string& pending : FMailMsgText) {
            if (AsciiStartsWithNoCase(pending, "Content-Type: "))
                pending = "Content-Type: " + ContentTypeText() + "; charset=\"" + FTextCharset + "\"";
            else if (AsciiStartsWithNoCase(pending, "Content-Transfer-Encoding: "))
                pending = "Content-Transfer-Encoding: quoted-printable";
        }
    }
}

// The base class calls this for each header line just before queuing it, so a scan on the first
// call still precedes Content-Type. With a boundary that line becomes multipart/mixed; without
// one, quoted-printable text gets its charset and a second header line joined by CRLF.
// OnHeaderLine runs last and sees the result.
void TSmtpCli::NotifyHeaderLine(std::string& Msg, int Size)
{
    if (!FTextScanned)
        ScanText();
    if (!FBoundary.empty() && AsciiStartsWithNoCase(Msg, "CONTENT-TYPE:"))
        Msg = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + FBoundary + "\"";
    else if (FQuotedPrintable && AsciiStartsWithNoCase(Msg, "CONTENT-TYPE:"))
        Msg = "Content-Type: " + ContentTypeText() + "; charset=\"" + FTextCharset +
              "\"\r\nContent-Transfer-Encoding: quoted-printable";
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

void TSmtpCli::GetDataLine(int /*LineNum*/, std::string& MsgLine, int MaxLen, bool& More)
{
    if (!FMailMsgText.empty()) {
        // MaxLen is brought into range before the conversion, so a negative value gives an empty
        // line and not a huge unsigned length.
        const std::size_t limit = std::size_t(std::clamp(MaxLen, 0, LineBufferSize - 1));
        MsgLine = FMailMsgText.front().substr(0, limit);
        FMailMsgText.pop_front();
        More = true;
        return;
    }
    if (!FTextScanned)
        ScanText();
    if (!FTextLines.empty()) {
        const std::size_t limit = std::size_t(std::clamp(MaxLen, 0, LineBufferSize - 1));
        MsgLine = FTextLines.front().substr(0, limit);
        FTextLines.pop_front();
        More = true;
        return;
    }
    // exchange empties the pointer before the throw, so the failure comes out once.
    if (FTextFailure)
        std::rethrow_exception(std::exchange(FTextFailure, nullptr));
    if (FBodyFlag) {
        // A text too long to be awaited whole: each further line encoded as it comes.
        ++FBodyLine;
        TCustomSmtpClient::GetDataLine(FBodyLine, MsgLine, MaxLen, More);
        if (More) {
            std::vector<std::string> encoded;
            AppendEncodedLine(MsgLine, encoded);
            // At least one encoded line exists, so front is valid. Its continuation lines wait in
            // FTextLines and go out before the source is asked again.
            MsgLine = std::move(encoded.front());
            FTextLines.insert(FTextLines.end(), std::make_move_iterator(encoded.begin() + 1),
                              std::make_move_iterator(encoded.end()));
            return;
        }
        FBodyFlag = false;
    }
    MsgLine.clear();
    // Between files this call returns an empty line, which separates the next delimiter from what
    // came before, while the part's header lines wait in FMailMsgText for the following calls.
    if (!FEncoding) {
        if (FEmailFiles.empty() || FCurrentFile >= int(FEmailFiles.size())) {
            More = false;
            return;
        }
        const std::string& path = FEmailFiles[std::size_t(FCurrentFile)];
        OpenAttachmentFile(FFile, path);
        std::string name = ExtractFileName(path);
        std::string type = "application/octet-stream";
        // The hook runs before the lines are built, so that the type and the name parameter take
        // its changes.
        NotifyAttachContentType(FCurrentFile, name, type);
        FMailMsgText.push_back("--" + FBoundary);
        FMailMsgText.push_back("Content-Type: " + type + ";");
        FMailMsgText.push_back("\t" + FileNameParameter("name", name));
        FMailMsgText.push_back("Content-Transfer-Encoding: base64");
        FMailMsgText.push_back("Content-Disposition: attachment;");
        FMailMsgText.push_back("\t" + FileNameParameter("filename", ExtractFileName(path)));
        // A hook can still add header lines here, because the blank line that ends the part's
        // header is queued after it.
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
    // The line counts even when the file has just ended: EncodeAttachmentLine returns the last
    // bytes together with more = false.
    More = true;
    if (more)
        return;
    CloseAttachmentFile(FFile);
    FEncoding = false;
    ++FCurrentFile;
    // After the last file the closing delimiter is queued. Further calls empty the queue, find
    // FCurrentFile past the list and report the end.
    if (FCurrentFile >= int(FEmailFiles.size())) {
        FMailMsgText.push_back("");
        FMailMsgText.push_back("--" + FBoundary + "--");
    }
}
