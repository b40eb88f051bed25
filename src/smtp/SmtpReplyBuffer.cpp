#include "smtp/SmtpReplyBuffer.h"

#include <cstring>

namespace {

// Position of the first CR LF in [Data, Data + Length), or nullptr.
const char* FindLineEnd(const char* Data, int Length)
{
    for (int i = 0; i + 1 < Length; ++i) {
        const char* cr = static_cast<const char*>(std::memchr(Data + i, '\r', std::size_t(Length - 1 - i)));
        if (!cr)
            return nullptr;
        if (cr[1] == '\n')
            return cr;
        i = int(cr - Data);
    }
    return nullptr;
}

} // namespace

void TSmtpReplyBuffer::Commit(int Count)
{
    if (Count <= 0)
        return;
    if (Count > FreeRoom())
        Count = FreeRoom();
    FLength += Count;
    FData[FLength] = '\0';
}

void TSmtpReplyBuffer::Clear()
{
    FLength = 0;
    FDiscarding = false;
    FData[0] = '\0';
}

void TSmtpReplyBuffer::Drop(int Count)
{
    std::memmove(FData, FData + Count, std::size_t(FLength - Count));
    FLength -= Count;
    FData[FLength] = '\0';
}

bool TSmtpReplyBuffer::TakeLine(std::string& Line)
{
    while (FLength > 0) {
        const char* end = FindLineEnd(FData, FLength);
        if (FDiscarding) {
            if (!end) {
                // A CR at the end may begin the line end: it stays.
                const bool pendingCr = FData[FLength - 1] == '\r';
                Drop(pendingCr ? FLength - 1 : FLength);
                return false;
            }
            Drop(int(end - FData) + 2);
            FDiscarding = false;
            continue;
        }
        if (end) {
            Line.assign(FData, std::size_t(end - FData));
            Drop(int(end - FData) + 2);
            return true;
        }
        if (FLength < MaxLine)
            return false; // wait for the rest of the line
        // A line that does not fit: its start counts as the line, the rest is
        // dropped. A CR that may begin the line end stays in the buffer.
        const int take = FData[FLength - 1] == '\r' ? FLength - 1 : FLength;
        Line.assign(FData, std::size_t(take));
        Drop(take);
        FDiscarding = true;
        return true;
    }
    return false;
}

int ParseReplyCode(const std::string& Line, char& After)
{
    std::size_t i = 0;
    while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r' || Line[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < Line.size() && (Line[i] == '+' || Line[i] == '-')) {
        negative = Line[i] == '-';
        ++i;
    }
    long code = 0;
    while (i < Line.size() && Line[i] >= '0' && Line[i] <= '9') {
        if (code < 100000000)
            code = code * 10 + (Line[i] - '0');
        ++i;
    }
    After = i < Line.size() ? Line[i] : '\0';
    return int(negative ? -code : code);
}
