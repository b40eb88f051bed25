#pragma once
// The fixed receive buffer of the POP3 client. Bytes come in through
// WritePosition/Commit; complete lines (ended by CR LF) come out through
// TakeLine. A line that fills the buffer without an end is cut into pieces
// of MaxLine characters, so the buffer never grows and never overflows.
#include <string>

class TPop3LineBuffer {
public:
    static constexpr int Size = 4096;
    static constexpr int MaxLine = Size - 3;

    // Room left for the next read; when it is 0 or less the caller calls
    // CutLongLine instead of reading.
    int FreeRoom() const { return Size - 3 - Length(); }
    // Where the next read goes; moves the unread rest to the front first.
    char* WritePosition();
    // Counts Count freshly written bytes (at most FreeRoom()).
    void Commit(int Count);
    // Ends the full buffer with CR LF so that its content leaves as one line
    // (a CR at the very end stays behind: it may begin the line's own end).
    void CutLongLine();
    // Moves the first CR LF-ended line into Line; false when none is complete.
    bool TakeLine(std::string& Line);
    // True when the line last taken is the rest of a long line cut before it:
    // it does not begin a line, so a "." in it neither ends a reply nor is stuffing.
    bool TakenContinues() const { return Continues; }
    void Clear();
    int Length() const { return End - Begin; }

private:
    void Compact();

    // Unread data lies in [Begin, End); a zero byte always follows it.
    char ReceiveBuffer[Size] = {};
    int Begin = 0;
    int End = 0;
    // A CR LF right behind a piece cut off a long line is that line's own end,
    // not an empty line: CutPending until the piece is taken, then AfterCut
    // until the next bytes show whether that CR LF is there.
    bool CutPending = false;
    bool AfterCut = false;
    bool NextContinues = false;
    bool Continues = false;
};
