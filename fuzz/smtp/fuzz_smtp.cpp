// The SMTP client's receive buffer and reply code parser on arbitrary server
// bytes. The first byte chooses the size of the reads, so lines arrive cut
// anywhere. Every line handed out must be the server's line as sent, or its
// first characters when it was too long for the buffer.
#include "smtp/SmtpReplyBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the reader must deliver for one server line (without its CR LF).
std::string Expected(std::string_view Line)
{
    constexpr std::size_t Max = TSmtpReplyBuffer::MaxLine;
    if (Line.size() < Max)
        return std::string(Line);
    // Cut to what fits; a CR at the last place may be the start of a line end
    // and is not part of the cut line.
    return std::string(Line.substr(0, Line[Max - 1] == '\r' ? Max - 1 : Max));
}

// The lines of Wire as a plain split at CR LF, plus a long unfinished last
// line, which the reader delivers cut as well.
std::vector<std::string> Reference(std::string_view Wire)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = Wire.find("\r\n", start);
        if (end == std::string_view::npos)
            break;
        lines.push_back(Expected(Wire.substr(start, end - start)));
        start = end + 2;
    }
    if (Wire.size() - start >= std::size_t(TSmtpReplyBuffer::MaxLine))
        lines.push_back(Expected(Wire.substr(start)));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const int ReadSize = 1 + Data[0] * 29;
    const std::string_view Wire(reinterpret_cast<const char*>(Data + 1), Size - 1);

    TSmtpReplyBuffer Buffer;
    std::vector<std::string> Got;
    std::string Line;
    std::size_t Pos = 0;
    for (;;) {
        while (Buffer.TakeLine(Line)) {
            if (Line.size() > std::size_t(TSmtpReplyBuffer::MaxLine))
                std::abort();
            char After = 0;
            const int Code = ParseReplyCode(Line, After);
            // A line that starts with three digits and a blank or hyphen reads as that code.
            if (Line.size() >= 4 &&
                std::all_of(Line.begin(), Line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
                (Line[3] == ' ' || Line[3] == '-')) {
                if (Code != std::stoi(Line.substr(0, 3)) || After != Line[3])
                    std::abort();
            }
            Got.push_back(Line);
        }
        const int Room = Buffer.FreeRoom();
        if (Room <= 0 || Buffer.Length() > TSmtpReplyBuffer::MaxLine)
            std::abort(); // the reader would stall or has overflowed
        const std::size_t Count = std::min<std::size_t>({std::size_t(ReadSize), std::size_t(Room), Wire.size() - Pos});
        if (Count == 0)
            break;
        std::memcpy(Buffer.WritePosition(), Wire.data() + Pos, Count);
        Buffer.Commit(int(Count));
        Pos += Count;
    }
    if (Got != Reference(Wire))
        std::abort();
    return 0;
}
