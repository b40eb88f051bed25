/*
 * Turns received bytes into lines. A read lands at WritePosition, Commit counts its bytes, and
 * TakeLine hands out whole lines by moving Begin forward. For an overlong line, CutLongLine sets
 * CutPending, TakeLine turns it into AfterCut, and the bytes that follow decide between a late
 * line end to drop and a continued line to mark.
 */
#include "pop3/Pop3LineBuffer.h"

#include <cstring>

void TPop3LineBuffer::Compact()
{
    if (Begin == 0)
        return;
    const int Count = Length();
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(ReceiveBuffer, ReceiveBuffer + Begin, static_cast<std::size_t>(Count));
    Begin = 0;
    End = Count;
    ReceiveBuffer[End] = '\0';
}

char* TPop3LineBuffer::WritePosition()
{
    Compact();
    return ReceiveBuffer + End;
}

void TPop3LineBuffer::Commit(int Count)
{
    // No line may be taken between WritePosition and Commit: this shift would then part the old
    // data from the fresh bytes.
    Compact();
    if (Count <= 0)
        return;
    if (Count > FreeRoom())
        Count = FreeRoom();
    End += Count;
    ReceiveBuffer[End] = '\0';
}

void TPop3LineBuffer::CutLongLine()
{
    Compact();
    if (End == 0 || End + 2 >= Size)
        return;
    // Cutting after a trailing CR would leave it in the piece and glue its LF
    // to the next line (a final "." would go unseen).
    const bool HoldCr = ReceiveBuffer[End - 1] == '\r';
    if (HoldCr)
        --End;
    // A full buffer has End at 4093: CR LF goes to 4093 and 4094, the zero byte to 4095, the last
    // place.
    ReceiveBuffer[End] = '\r';
    ReceiveBuffer[End + 1] = '\n';
    End += 2;
    if (HoldCr)
        ReceiveBuffer[End++] = '\r';
    ReceiveBuffer[End] = '\0';
    CutPending = true;
}

bool TPop3LineBuffer::TakeLine(std::string& Line)
{
    if (AfterCut) {
        const char* Head = ReceiveBuffer + Begin;
        if (Length() == 0 || (Length() == 1 && Head[0] == '\r'))
            return false; // too early to tell
        AfterCut = false;
        if (Head[0] == '\r' && Head[1] == '\n') {
            Begin += 2;
            if (Begin == End)
                Begin = End = 0;
            ReceiveBuffer[End] = '\0';
        } else {
            NextContinues = true;
        }
    }
    const char* Data = ReceiveBuffer + Begin;
    const int Count = Length();
    int From = 0;
    while (From + 1 < Count) {
        // The last byte is left out of the search, so At + 1 stays inside the unread data.
        const void* Cr = std::memchr(Data + From, '\r', static_cast<std::size_t>(Count - 1 - From));
        if (!Cr)
            return false;
        const int At = static_cast<int>(static_cast<const char*>(Cr) - Data);
        if (Data[At + 1] == '\n') {
            Line.assign(Data, static_cast<std::size_t>(At));
            Begin += At + 2;
            if (Begin == End)
                Begin = End = 0;
            ReceiveBuffer[End] = '\0';
            AfterCut = CutPending;
            CutPending = false;
            Continues = NextContinues;
            NextContinues = false;
            return true;
        }
        From = At + 1;
    }
    return false;
}

void TPop3LineBuffer::Clear()
{
    CutPending = AfterCut = NextContinues = Continues = false;
    Begin = End = 0;
    ReceiveBuffer[0] = '\0';
}
