#include "text/HeaderDecoding.h"

#include "platform/Trim.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Prefix is given in lower case.
bool StartsWithNoCase(std::string_view Text, std::string_view Prefix)
{
    if (Text.size() < Prefix.size())
        return false;
    for (std::size_t i = 0; i < Prefix.size(); ++i)
        if (LowerAscii(Text[i]) != Prefix[i])
            return false;
    return true;
}

} // namespace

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
    if (StartsWithNoCase(Line, "from:") || StartsWithNoCase(Line, "to:")
        || StartsWithNoCase(Line, "date:") || StartsWithNoCase(Line, "subject:"))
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
        c = LowerAscii(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            kept += c;
    }
    return kept;
}
