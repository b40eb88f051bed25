#pragma once
// Plain text sent to a printer line by line. The layout: from the top-left corner
// of the printable area with no further margin; each output line advances the
// position by the text's height plus 2 device units (an empty line by the font's
// height); a new page begins when the position passes the page height less twice
// the line's height; text wider than the page continues on the next line, broken
// after the last character that fits; a tab advances to the next multiple of
// eight average character widths.
#include <string>
#include <vector>

class QFont;
class QPrinter;

// Measures Windows-1252 text in device units.
class TTextMetrics {
public:
    virtual ~TTextMetrics() = default;
    virtual int CharWidth(unsigned char C) const = 0;
    virtual int Height() const = 0;
    virtual int AverageCharWidth() const = 0;
};

// One run of text drawn at (X, Y), the top-left corner of its line, on Page (from 1).
struct TPrintedText {
    int Page = 1;
    int X = 0;
    int Y = 0;
    std::string Text;

    bool operator==(const TPrintedText&) const = default;
};

struct TTextLayout {
    int PageCount = 1;
    std::vector<TPrintedText> Pieces;
};

TTextLayout LayoutTextLines(const std::vector<std::string>& Lines, const TTextMetrics& Metrics, int PageWidth,
                            int PageHeight);

// The layout PrintTextLines draws for these lines on this printer.
TTextLayout LayoutForPrinter(QPrinter& Printer, const QFont& Font, const std::vector<std::string>& Lines);

// The message shown when the printer fails.
extern const char* const PrinterIoErrorText;

// Prints the lines on Printer in Font (a font sized in pixels keeps its size in
// points, as on screen). False when printing failed; Error then holds the message.
bool PrintTextLines(QPrinter& Printer, const QFont& Font, const std::vector<std::string>& Lines,
                    std::string* Error = nullptr);
