#include "text/HeaderDecoding.h"

#include "platform/AsciiCase.h"
#include "platform/Trim.h"

std::string DecodeHeaderValue(std::string_view Value)
{
    std::string_view v = TrimView(Value);
    // Each quote goes on its own: a value cut in the middle keeps its other half clean.
    if (!v.empty() && v.front() == '"')
        v.remove_prefix(1);
    if (!v.empty() && v.back() == '"')
        v.remove_suffix(1);

    // Only a lower-case ISO introducer at the very start is recognised; every cut keeps at
    // most 255 bytes, as the stored cells always have.
    if (v.starts_with("=?iso")) {
        v = v.substr(5, 255);
        const std::size_t q = v.find('?');
        if (q != std::string_view::npos)
            v = v.substr(q + 1, 255);
        if (v.starts_with("Q?"))
            v = v.substr(2, 255);
    }
    return std::string(v);
}

bool IsOtherHeaderLine(std::string_view Line)
{
    if (AsciiStartsWithNoCase(Line, "from:") || AsciiStartsWithNoCase(Line, "to:")
        || AsciiStartsWithNoCase(Line, "date:") || AsciiStartsWithNoCase(Line, "subject:"))
        return false;
    // Whatever the characters, a colon before the first blank makes a field name.
    for (char c : Line) {
        if (c == ' ')
            return false;
        if (c == ':')
            return true;
    }
    return false;
}

std::string KeepLettersAndDigits(std::string_view Text)
{
    std::string kept;
    kept.reserve(Text.size());
    for (char c : Text) {
        c = AsciiLowerChar(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            kept += c;
    }
    return kept;
}
