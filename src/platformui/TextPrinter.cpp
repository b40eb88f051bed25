/*
 * Splits text lines into positioned runs and paints them on a printer. LayoutTextLines does the
 * arithmetic alone, from a TTextMetrics and a page size, so it needs no printer. TQtTextMetrics
 * supplies the widths from a Qt font measured on the output device, which keeps layout and drawing
 * in the same units. PrintTextLines walks the pieces in the order the layout made them, by
 * ascending page, because a printer can only move forward to a new page.
 */
#include "platformui/TextPrinter.h"

#include "platform/CodePage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <cmath>

const char* const PrinterIoErrorText = "Erreur d'entr\xE9"
                                       "e/sortie pendant l'impression";

TTextLayout LayoutTextLines(const std::vector<std::string>& Lines, const TTextMetrics& Metrics, int PageWidth,
                            int PageHeight)
{
    TTextLayout layout;
    const int height = Metrics.Height();
    // The tab step divides by this width, so it is kept at 1 or more even if the metrics report a
    // zero average width.
    const int tabWidth = std::max(1, 8 * Metrics.AverageCharWidth());
    int page = 1;
    int y = 0;

    // Every output line, wrapped parts included, first checks whether it still
    // fits on the page and afterwards moves the position down. A page too short
    // for two lines still takes one rather than being left blank.
    auto startLine = [&] {
        // With a page height of 100 and a line height of 20 the limit is 60: lines start at 0, 22
        // and 44, and the one due at 66 opens the next page.
        if (y > 0 && y > PageHeight - 2 * height) {
            ++page;
            y = 0;
        }
    };
    auto endLine = [&](bool hasText) { y += hasText ? height + 2 : height; };

    for (const std::string& line : Lines) {
        startLine();
        if (line.empty()) {
            endLine(false);
            continue;
        }
        int x = 0;
        // Made after startLine, because the run copies the page and position that startLine may
        // just have changed.
        TPrintedText run{page, 0, y, {}};
        auto flush = [&] {
            if (!run.Text.empty())
                layout.Pieces.push_back(run);
            run.Text.clear();
        };
        for (const char ch : line) {
            if (ch == '\t') {
                flush();
                // With a tab width of 80, x = 0 goes to 80, and both 80 and 85 go to 160. A tab
                // never wraps by itself; the next character makes that check.
                x = (x / tabWidth + 1) * tabWidth;
                run.X = x;
                continue;
            }
            const int w = Metrics.CharWidth(static_cast<unsigned char>(ch));
            // A character wider than the whole page still goes on a line of its own.
            if (x > 0 && x + w > PageWidth) {
                flush();
                endLine(true);
                startLine();
                x = 0;
                run = TPrintedText{page, 0, y, {}};
            }
            if (run.Text.empty())
                run.X = x;
            run.Text += ch;
            x += w;
        }
        flush();
        endLine(true);
    }
    layout.PageCount = page;
    return layout;
}

namespace {

class TQtTextMetrics final : public TTextMetrics {
public:
    TQtTextMetrics(const QFont& font, QPaintDevice* device) : metrics_(font, device)
    {
        for (int c = 0; c < 256; ++c) {
            const char byte = static_cast<char>(c);
            const QString text = ToQt(std::string_view(&byte, 1));
            // Rounded up, so a run is never laid out narrower than the sum of its characters'
            // advances.
            widths_[c] = static_cast<int>(std::ceil(metrics_.horizontalAdvance(text)));
        }
    }
    int CharWidth(unsigned char C) const override { return widths_[C]; }
    int Height() const override { return static_cast<int>(std::ceil(metrics_.height())); }
    int AverageCharWidth() const override
    {
        return std::max(1, static_cast<int>(std::lround(metrics_.averageCharWidth())));
    }
    qreal Ascent() const { return metrics_.ascent(); }

private:
    QFontMetricsF metrics_;
    std::array<int, 256> widths_{};
};

bool Fail(std::string* error)
{
    if (error)
        *error = PrinterIoErrorText;
    return false;
}

QFont PrintingFont(const QFont& font)
{
    QFont printing = font;
    // A font sized in points reports a pixel size of -1 and is left alone. A 16 pixel font becomes
    // 12 points.
    if (printing.pixelSize() > 0) // screen pixels at 96 per inch
        printing.setPointSizeF(printing.pixelSize() * 72.0 / 96.0);
    return printing;
}

TTextLayout Layout(QPrinter& printer, const TTextMetrics& metrics, const std::vector<std::string>& lines)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    return LayoutTextLines(lines, metrics, page.width(), page.height());
}

} // namespace

TTextLayout LayoutForPrinter(QPrinter& Printer, const QFont& Font, const std::vector<std::string>& Lines)
{
    const TQtTextMetrics metrics(PrintingFont(Font), &Printer);
    return Layout(Printer, metrics, Lines);
}

bool PrintTextLines(QPrinter& Printer, const QFont& Font, const std::vector<std::string>& Lines, std::string* Error)
{
    const QFont font = PrintingFont(Font);
    QPainter painter;
    if (!painter.begin(&Printer))
        return Fail(Error);
    painter.setFont(font);
    const TQtTextMetrics metrics(font, &Printer);
    const TTextLayout layout = Layout(Printer, metrics, Lines);

    int current = 1;
    for (const TPrintedText& piece : layout.Pieces) {
        // A page holding only empty lines has no pieces, so going from page 1 to a piece on page 3
        // takes two new pages.
        while (current < piece.Page) {
            if (!Printer.newPage()) {
                painter.end();
                return Fail(Error);
            }
            ++current;
        }
        // Qt draws text from its baseline while Y is the top of the line, hence the ascent.
        painter.drawText(QPointF(piece.X, piece.Y + metrics.Ascent()), ToQt(piece.Text));
    }
    // Pages left blank at the end (only empty lines on them) are still sent.
    while (current < layout.PageCount) {
        if (!Printer.newPage()) {
            painter.end();
            return Fail(Error);
        }
        ++current;
    }
    if (!painter.end())
        return Fail(Error);
    return true;
}
