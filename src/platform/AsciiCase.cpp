/*
 * Folds, compares and searches byte strings with only the letters A to Z changing case, so other
 * bytes, accented letters included, match only themselves.
 */
#include "platform/AsciiCase.h"

std::string AsciiUpper(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        c = AsciiUpperChar(c);
    return out;
}

std::string AsciiLower(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        c = AsciiLowerChar(c);
    return out;
}

bool AsciiEqualsNoCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiUpperChar(A[i]) != AsciiUpperChar(B[i]))
            return false;
    return true;
}

bool AsciiStartsWithNoCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && AsciiEqualsNoCase(Text.substr(0, Prefix.size()), Prefix);
}

std::size_t AsciiFindNoCase(std::string_view Text, std::string_view Needle, std::size_t From)
{
    // An empty needle is found at From itself, the end included: in a text of 3 bytes, From 3
    // gives 3 and From 4 gives npos.
    if (Needle.empty())
        return From <= Text.size() ? From : std::string_view::npos;
    if (Needle.size() > Text.size())
        return std::string_view::npos;
    // Comparing one folded byte first spares the full comparison wherever the needle cannot start.
    const char first = AsciiUpperChar(Needle[0]);
    for (std::size_t i = From; i + Needle.size() <= Text.size(); ++i) {
        if (AsciiUpperChar(Text[i]) == first && AsciiEqualsNoCase(Text.substr(i, Needle.size()), Needle))
            return i;
    }
    return std::string_view::npos;
}
