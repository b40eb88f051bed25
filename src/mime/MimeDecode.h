#pragma once
// TMimeDecode reads one stored mail message and reports it as a sequence of
// events: the message header lines, then every body part with its header lines
// and its decoded content, one chunk per line. Nothing of the content is kept
// beyond the line being processed; the receiver of the events decides what to keep.
#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TMimeDecode;

using TMimeDecodeNotify = std::function<void(TMimeDecode* Sender)>;
// Data points at DataLen decoded bytes (DataLen may be 0), valid during the call.
using TMimeDecodePartLine = std::function<void(TMimeDecode* Sender, const char* Data, int DataLen)>;
using TInlineDecodeBegin = std::function<void(TMimeDecode* Sender, const std::string& Filename)>;
// Line: the decoded bytes of one line of an inline block, zero-terminated.
using TInlineDecodeLine = std::function<void(TMimeDecode* Sender, const char* Line)>;
using TInlineDecodeEnd = std::function<void(TMimeDecode* Sender, const std::string& Filename)>;

class TMimeDecode {
public:
    TMimeDecode() = default;
    virtual ~TMimeDecode() = default;
    TMimeDecode(const TMimeDecode&) = delete;
    TMimeDecode& operator=(const TMimeDecode&) = delete;

    // Opens the file, decodes it and closes it, also when a handler throws.
    // A file that cannot be opened raises std::ios_base::failure.
    void DecodeFile(const std::string& FileName);
    // Decodes from the stream's current position to its end. Exceptions of the
    // handlers and of the stream pass through, and a failed read raises
    // std::ios_base::failure; the buffers are released in every case.
    void DecodeStream(std::istream& Stream);

    TMimeDecodeNotify OnHeaderBegin;
    TMimeDecodeNotify OnHeaderLine;
    TMimeDecodeNotify OnHeaderEnd;
    TMimeDecodeNotify OnPartHeaderBegin;
    TMimeDecodeNotify OnPartHeaderLine;
    TMimeDecodeNotify OnPartHeaderEnd;
    TMimeDecodeNotify OnPartBegin;
    TMimeDecodePartLine OnPartLine;
    TMimeDecodeNotify OnPartEnd;
    TMimeDecodeNotify OnMessageEnd;
    TInlineDecodeBegin OnInlineDecodeBegin;
    TInlineDecodeLine OnInlineDecodeLine;
    TInlineDecodeEnd OnInlineDecodeEnd;

    // The line being processed, zero-terminated, header lines already unfolded.
    // Valid only inside a handler.
    const char* CurrentLine() const { return FCurrentLine; }
    // The decoded bytes of the inline block's line, NUL bytes included (the line
    // passed to OnInlineDecodeLine stops at the first). Valid only inside that handler.
    const std::string& InlineDecoded() const { return FInlineDecoded; }

    const std::string& HeaderFrom() const { return FHeaderFrom; }
    const std::string& HeaderTo() const { return FHeaderTo; }
    const std::string& HeaderSubject() const { return FHeaderSubject; }
    const std::string& HeaderDate() const { return FHeaderDate; }
    const std::string& HeaderReturnPath() const { return FHeaderReturnPath; }
    const std::string& MimeVersion() const { return FMimeVersion; }
    const std::string& ContentType() const { return FContentType; }
    const std::string& Encoding() const { return FEncoding; }
    const std::string& Charset() const { return FCharset; }
    // "--" and the lower-cased boundary of a multipart message; empty otherwise.
    const std::string& Boundary() const { return FBoundary; }

    const std::string& PartContentType() const { return FPartContentType; }
    const std::string& PartEncoding() const { return FPartEncoding; }
    const std::string& PartDisposition() const { return FPartDisposition; }
    const std::string& PartName() const { return FPartName; }
    const std::string& PartFileName() const { return FPartFileName; }
    const std::string& PartContentId() const { return FPartContentId; }
    const std::string& PartCharset() const { return FPartCharset; }
    int PartNumber() const { return FPartNumber; }

protected:
    // One notification per event; each fires its event when a handler is assigned.
    virtual void DoHeaderBegin();
    virtual void DoHeaderLine();
    virtual void DoHeaderEnd();
    virtual void DoPartHeaderBegin();
    virtual void DoPartHeaderLine();
    virtual void DoPartHeaderEnd();
    virtual void DoPartBegin();
    virtual void DoPartLine(const char* Data, int DataLen);
    virtual void DoPartEnd();
    virtual void DoMessageEnd();

private:
    enum class TProcessor { MessageHeader, SinglePartBody, Preamble, PartHeader, PartBody };

    void MessageBegin();
    void ReleaseBuffers();
    bool FillBuffer(std::istream& Stream);
    void ProcessLine(std::string_view Line);

    void ProcessMessageHeader(std::string_view Line);
    void ProcessSinglePartBody(std::string_view Line);
    void ProcessPreamble(std::string_view Line);
    void ProcessPartHeader(std::string_view Line);
    void ProcessPartBody(std::string_view Line);
    void EndPartHeader();
    void PartEnd();

    bool IsBoundary(std::string_view Line, bool WithClosing);
    void DecodeLine(std::string_view Line, const std::string& Encoding, bool HoldLineEnd);
    void FlushHeld(bool AtBoundary);
    void DecodeUULine(std::string_view Line);
    void DeliverChunk(const char* Data, std::size_t Len);
    bool InlineCheck(const char* Data, std::size_t Len);
    void ClearInline();

    const char* FCurrentLine = "";

    std::string FHeaderFrom, FHeaderTo, FHeaderSubject, FHeaderDate, FHeaderReturnPath;
    std::string FMimeVersion, FContentType, FEncoding, FCharset, FBoundary;
    std::string FPartContentType, FPartEncoding, FPartDisposition;
    std::string FPartName, FPartFileName, FPartContentId, FPartCharset;
    int FPartNumber = 0;

    // Line buffer: [FPos, FEnd) is data not yet split into lines; two bytes
    // always stay free after FEnd for the terminating zero.
    std::vector<char> FBuffer;
    std::size_t FPos = 0, FScan = 0, FEnd = 0;
    bool FEof = false;

    bool FHeaderMode = false;
    long long FLineNumber = 0; // wide enough for any message size
    bool FPartOpened = false;
    bool FPartHeaderStarted = false;
    std::unordered_set<std::string> FNestedBoundaries;
    TProcessor FProcessor = TProcessor::MessageHeader;

    bool FInlineBlock = false;
    std::string FInlineFileName;
    bool FUUBlock = false;
    std::string FUUFileName;

    // A part body's last line end, delivered with the next line or dropped at a boundary.
    enum class THeld { None, LineEnd, QuotedPrintable };
    THeld FHeld = THeld::None;
    bool FHeldHardBreak = false;
    std::string FHeldChunk;

    // Scratch space reused from line to line.
    std::string FDecoded, FInlineDecoded, FLowerLine;
};
