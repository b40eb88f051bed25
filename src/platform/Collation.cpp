/*
 * Compares code page texts through one French, case-insensitive collator, built on the first call
 * and reused by later ones.
 */
#include "platform/Collation.h"

#include "platform/CodePage.h"

#include <QCollator>
#include <QLocale>

int AnsiCompareText(std::string_view A, std::string_view B)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::French, QLocale::France));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(ToQt(A), ToQt(B));
}
