// The POP3 client's receive buffer and reply parsers on arbitrary server bytes.
// The first byte chooses the size of the reads, so lines arrive cut anywhere.
#include "pop3/Pop3LineBuffer.h"
#include "pop3/Pop3Parse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const int ReadSize = 1 + Data[0] * 37;
    ++Data;
    --Size;
    TPop3LineBuffer Buffer;
    std::size_t Pos = 0;
    std::size_t Delivered = 0;
    std::size_t Cuts = 0;
    bool Piece = false; // the next line is a piece cut off a long line
    std::string Line;
    for (;;) {
        if (Buffer.FreeRoom() <= 0) {
            Buffer.CutLongLine();
            ++Cuts;
            Piece = true;
        } else {
            const int Count =
                std::min<std::size_t>({std::size_t(ReadSize), std::size_t(Buffer.FreeRoom()), Size - Pos});
            if (Count <= 0)
                break;
            std::memcpy(Buffer.WritePosition(), Data + Pos, std::size_t(Count));
            Buffer.Commit(Count);
            Pos += std::size_t(Count);
        }
        while (Buffer.TakeLine(Line)) {
            if (Line.size() > std::size_t(TPop3LineBuffer::MaxLine))
                std::abort();
            // A piece's line end is the cut's own, not received.
            Delivered += Line.size() + (Piece ? 0 : 2);
            Piece = false;
            int A = 0, B = 0;
            ParseNumberAndNumber(Line, A, B);
            std::string Uidl;
            ParseNumberAndUidl(Line, A, Uidl);
            if (Uidl.size() > Line.size() || A < 0 || B < 0)
                std::abort();
            (void)ParseFirstNumber(Line);
            const std::string Stamp = ExtractTimeStamp(Line);
            if (!Stamp.empty() && (Stamp.front() != '<' || Stamp.back() != '>'))
                std::abort();
            (void)TrimArgument(Line);
        }
        if (Buffer.Length() > TPop3LineBuffer::MaxLine + 2)
            std::abort();
    }
    // Every byte is in a delivered line, still waiting in the buffer, or part of
    // a CR LF dropped right behind a piece (that piece's own line end).
    const std::size_t Kept = Delivered + std::size_t(Buffer.Length());
    if (Kept > Pos || (Pos - Kept) % 2 != 0 || Pos - Kept > 2 * Cuts)
        std::abort();
    return 0;
}
