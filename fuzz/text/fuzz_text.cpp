// libFuzzer target for the header and body text functions. Besides crashes and sanitizer
// reports it checks the results against the word-for-word versions and a few invariants.
// script/fuzz builds and runs it; tests/fuzz replays the kept findings through it.
#include "LiteralRules.h"
#include "text/BodyText.h"
#include "text/HeaderDecoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string input(reinterpret_cast<const char*>(Data), Size);

    const std::string decoded = DecodeHeaderValue(input);
    if (decoded.size() > input.size())
        std::abort();
    (void)IsOtherHeaderLine(input);
    for (char c : KeepLettersAndDigits(input))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            std::abort();

    std::string fast = input, slow = input;
    Accents(fast);
    literal::Accents(slow);
    if (fast != slow)
        std::abort();

    // The input as the lines of one message, through the viewer's loop and line by line.
    std::vector<std::string> lines;
    std::string current;
    for (char c : input) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    lines.push_back(current);
    bool fastIn = true, slowIn = true;
    for (const std::string& line : lines) {
        fast = slow = line;
        VireBalises(fast, fastIn);
        literal::VireBalises(slow, slowIn);
        if (fast != slow || fastIn != slowIn)
            std::abort();
    }
    CleanHtmlLines(lines);
    return 0;
}
