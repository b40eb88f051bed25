/*
 * Converts a control's text to 8-bit lines; empty text returns early because splitting it would
 * yield one empty line.
 */
#include "mailwindow/MemoLines.h"

#include "platform/CodePage.h"

#include <QPlainTextEdit>

std::vector<std::string> MemoLines(const QPlainTextEdit& Memo)
{
    std::vector<std::string> lines;
    const QString text = Memo.toPlainText();
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(FromQt(line));
    return lines;
}
