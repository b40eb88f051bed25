/*
 * Finds the sender line among a message's lines and builds a two-field book line from it. The
 * first match decides: if its value is blank, later lines are not tried.
 */
#include "addressbook/SenderCapture.h"

#include "addressbook/BookLine.h"
#include "platform/AsciiCase.h"
#include "platform/Trim.h"
#include "text/HeaderDecoding.h"

namespace {
constexpr std::size_t kMaxPart = 255;
}

bool CaptureSender(const std::vector<std::string>& Lines, std::string& Entry)
{
    for (const std::string& line : Lines) {
        if (!AsciiStartsWithNoCase(line, "FROM:"))
            continue;
        // 5 is the length of "FROM:", so a line that ends there gives an empty value.
        const std::string_view value = TrimView(std::string_view(line).substr(5, kMaxPart));
        if (value.empty())
            return false;
        const std::size_t open = value.find('<');
        std::string name;
        std::string address;
        if (open != std::string_view::npos) {
            // Only the part before '<' is decoded; a value that begins with '<' gives an empty
            // name.
            name = DecodeHeaderValue(TrimView(value.substr(0, open)));
            address = value.substr(open + 1, kMaxPart);
            const std::size_t close = address.find('>');
            // Without a closing '>' the rest of the value is kept as the address.
            if (close != std::string::npos)
                address.erase(close);
        } else {
            name = value;
            // With no blank in the value, name and address are the same text.
            address = value.substr(0, value.find_first_of(" \t"));
        }
        // Cleaned after decoding, so a TAB that came out of it cannot add a field.
        Entry = CleanField(name) + BookSeparator + CleanField(address);
        return true;
    }
    return false;
}
