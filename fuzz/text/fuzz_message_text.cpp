// libFuzzer target for the display decoding of stored messages: encoded words, the
// body decoded by its own header (quoted-printable, base64, charsets, multipart), and
// the outgoing encoders read back by the decoder. The first byte chooses how many
// trailing lines are the program's own.
#include "smtp/MailEncoding.h"
#include "text/HeaderDecoding.h"
#include "text/MessageText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const std::size_t trailer = Data[0] % 4;
    const std::string input(reinterpret_cast<const char*>(Data) + 1, Size - 1);

    // Decoding never makes a header value longer.
    if (DecodeEncodedWords(input).size() > input.size() || DecodeHeaderValue(input, true).size() > input.size())
        std::abort();

    // Stored lines, as the text file reader makes them: CR and LF end a line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\n' || input[i] == '\r') {
            lines.push_back(std::string_view(input).substr(start, i - start));
            start = i + 1;
        }
    std::vector<std::string> shown;
    AppendMessageText(lines, trailer, shown);
    for (const std::string& l : shown)
        for (char c : l)
            if (c == '\n' || c == '\r')
                std::abort();
    (void)DecodeQuotedPrintable(lines);
    (void)DecodeBase64(lines);

    // What is sent reads back as it was written: a subject without control characters
    // comes back whole from its encoded words, and a text line from quoted-printable.
    bool controls = false;
    for (char c : input)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            controls = true;
    if (!controls) {
        std::string folded;
        for (const std::string& l : EncodedHeaderLines("", input)) {
            if (l.size() > 76 && HasEightBit(input))
                std::abort();
            folded += l;
        }
        if (HasEightBit(input) && DecodeEncodedWords(folded) != input)
            std::abort();
    }
    std::vector<std::string> qp;
    AppendQuotedPrintable(input, qp);
    std::vector<std::string_view> qpViews(qp.begin(), qp.end());
    for (std::string_view l : qpViews)
        if (l.size() > 76)
            std::abort();
    if (DecodeQuotedPrintable(qpViews) != input)
        std::abort();
    return 0;
}
