#pragma once
// The fixed receive buffer of the SMTP client and the reply code parser; no
// Qt, so that the fuzz build takes them as they are.
//
// Bytes come in through WritePosition/Commit, complete lines (ended by CR LF)
// come out through TakeLine. A line that fills the buffer without its end is
// delivered cut to its first MaxLine characters (the reply code is at the
// start), and the rest of it, up to its CR LF, is dropped: the buffer never
// grows and the next line is read in step.
#include <string>

class TSmtpReplyBuffer {
public:
    static constexpr int Size = 4096;
    // One byte always stays free for the terminating zero.
    static constexpr int MaxLine = Size - 1;

    // Room for the next read; never 0 after TakeLine has returned false.
    int FreeRoom() const { return MaxLine - FLength; }
    char* WritePosition() { return FData + FLength; }
    // Counts Count freshly written bytes (at most FreeRoom()).
    void Commit(int Count);
    // Moves the next line into Line; false when none is complete yet.
    bool TakeLine(std::string& Line);
    void Clear();
    int Length() const { return FLength; }

private:
    void Drop(int Count);

    char FData[Size] = {};
    int FLength = 0;
    bool FDiscarding = false; // dropping the rest of a line too long for the buffer
};

// Reply code at the start of Line: leading blanks, tabs, CR and LF skipped, one
// optional sign, then decimal digits (none gives 0). After receives the
// character that follows the digits ('\0' at the end of the line); "-" there
// means the reply goes on with another line.
int ParseReplyCode(const std::string& Line, char& After);
