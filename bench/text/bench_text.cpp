// Display conversion of one message: every line through Accents, then the HTML clean-up, on
// ordinary quoted-printable lines and on single long lines full of codes and entities (HTML
// mail often comes as one line). Beside it: a plain copy of the same lines, and the slow
// word-for-word versions of the same conversions.
#include "LiteralRules.h"
#include "text/BodyText.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<std::string> QuotedPrintableMessage(std::size_t lines)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines; ++i)
        out.push_back(i % 3 == 0 ? "<p>Caf=E9 cr=E8me &eacute;t&eacute; =E0 la plage&nbsp;!</p>=20"
                                 : "Le texte d'une ligne ordinaire, sans rien =C0 convertir ou presque.");
    return out;
}

std::string LongLine(std::size_t bytes)
{
    static const std::string piece = "<td>&nbsp;caf&eacute;=20</td>&lt;b&gt;=2E";
    std::string line;
    while (line.size() < bytes)
        line += piece;
    return line;
}

double Fast(std::vector<std::string> lines)
{
    const auto start = Clock::now();
    for (std::string& l : lines)
        Accents(l);
    CleanHtmlLines(lines);
    return Seconds(start);
}

double Literal(std::vector<std::string> lines)
{
    const auto start = Clock::now();
    bool inText = true;
    for (std::string& l : lines) {
        literal::Accents(l);
        if (!l.empty())
            literal::VireBalises(l, inText);
    }
    return Seconds(start);
}

double Copy(const std::vector<std::string>& lines)
{
    const auto start = Clock::now();
    std::vector<std::string> copy = lines;
    std::size_t total = 0;
    for (const std::string& l : copy)
        total += l.size();
    const double s = Seconds(start);
    if (total == 0)
        std::puts("");
    return s;
}

void Report(const char* what, const std::vector<std::string>& lines, bool literalToo)
{
    std::size_t bytes = 0;
    for (const std::string& l : lines)
        bytes += l.size();
    std::printf("%-34s %9zu bytes  convert %9.4f s  copy %9.4f s", what, bytes, Fast(lines), Copy(lines));
    if (literalToo)
        std::printf("  word-for-word %9.4f s", Literal(lines));
    std::printf("\n");
}

} // namespace

int main()
{
    Report("10,000 quoted-printable lines", QuotedPrintableMessage(10000), true);
    Report("100,000 quoted-printable lines", QuotedPrintableMessage(100000), true);
    Report("one 100 KB HTML line", {LongLine(100 * 1024)}, true);
    Report("one 300 KB HTML line", {LongLine(300 * 1024)}, true);
    Report("one 1 MB HTML line", {LongLine(1024 * 1024)}, false);
    Report("one 10 MB HTML line", {LongLine(10 * 1024 * 1024)}, false);
    return 0;
}
