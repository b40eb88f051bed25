/*
 * Converts text between Windows-1252 and Qt's UTF-16, one byte per character.
 */
#include "platform/CodePage.h"

QString ToQt(std::string_view Text)
{
    QString out(static_cast<qsizetype>(Text.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : Text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table.
        const auto b = static_cast<unsigned char>(ch);
        *dst++ = QChar(b >= 0x80 && b < 0xA0 ? CodePageHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

std::string FromQt(const QString& Text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(Text.size()));
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // A surrogate pair is one character, so it yields one '?', not two.
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            ++i;
            out += '?';
            continue;
        }
        out += CodePageChar(c.unicode());
    }
    return out;
}
