// Decoding throughput and peak memory of TMimeDecode on a message carrying a
// large base64 attachment (76-character lines), beside `base64 -d` of the same
// payload in the same run. Generates its data in a temporary directory.
//
//   bench_mime [MEGABYTES]          run the benchmark (100 MB by default)
//   bench_mime decode FILE [OUT]    decode FILE, attachment bytes to OUT (/dev/null)
#include "mime/MimeDecode.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Main runs this in a separate process for each measurement, so the peak memory found there
// belongs to decoding and not to generating the data. Attachment bytes go to the file as the
// decoder hands them over.
int Decode(const std::string& In, const std::string& Out)
{
    std::FILE* out = std::fopen(Out.c_str(), "wb");
    if (!out) {
        std::perror(Out.c_str());
        return 1;
    }
    TMimeDecode decoder;
    bool saving = false;
    // Only parts with a file name are written. The short text part has none; its bytes in the
    // output would make the comparison with the payload fail.
    decoder.OnPartBegin = [&](TMimeDecode* d) { saving = !d->PartFileName().empty(); };
    decoder.OnPartEnd = [&](TMimeDecode*) { saving = false; };
    decoder.OnPartLine = [&](TMimeDecode*, const char* Data, int Len) {
        if (saving)
            std::fwrite(Data, 1, std::size_t(Len), out);
    };
    const auto start = std::chrono::steady_clock::now();
    decoder.DecodeFile(In);
    // Closing inside the timed stretch counts the last buffered bytes. The timing goes to stderr,
    // which main discards when it runs this mode.
    std::fclose(out);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "decode: %.3f s\n", s);
    return 0;
}

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes Size pseudo-random bytes to Raw and their base64 form, 76 characters
// a line, to Message (CR LF line ends) and to Text (LF, as base64 -d reads it).
void MakePayload(std::uint64_t Size, std::ofstream& Raw, std::ofstream& Message, std::ofstream& Text)
{
    // The generator below needs a nonzero start, since shifts and exclusive ors of zero stay zero.
    // The fixed value gives the same payload on every run.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::string raw, text, crlf;
    // 57 bytes are 19 groups of three, which become 19 × 4 = 76 characters.
    const std::uint64_t perLine = 57;
    for (std::uint64_t done = 0; done < Size;) {
        raw.clear();
        text.clear();
        crlf.clear();
        // Output is gathered in batches of up to 1,000 lines, or 57,000 raw bytes, so memory use
        // doesn't grow with Size.
        for (int line = 0; line < 1000 && done < Size; ++line) {
            const std::uint64_t n = std::min(perLine, Size - done);
            unsigned char b[57];
            for (std::uint64_t i = 0; i < n; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                b[i] = static_cast<unsigned char>(x >> 24);
            }
            raw.append(reinterpret_cast<const char*>(b), n);
            for (std::uint64_t i = 0; i < n; i += 3) {
                // Three bytes are packed into 24 bits and cut into four indexes of six bits;
                // missing bytes count as zero and their characters become '='. Bytes 4D 61 6E give
                // 19, 22, 5, 46, or "TWFu"; 4D alone gives "TQ==".
                const unsigned v = unsigned(b[i]) << 16 | (i + 1 < n ? unsigned(b[i + 1]) << 8 : 0u) |
                                   (i + 2 < n ? unsigned(b[i + 2]) : 0u);
                text += Alphabet[v >> 18 & 63];
                text += Alphabet[v >> 12 & 63];
                text += i + 1 < n ? Alphabet[v >> 6 & 63] : '=';
                text += i + 2 < n ? Alphabet[v & 63] : '=';
            }
            // text holds the whole batch, so only its last line is copied: 76 characters for n =
            // 57, 16 for n = 10. This must come before the LF is added, or the count from the end
            // would be off by one.
            crlf.append(text, text.size() - (n + 2) / 3 * 4, std::string::npos);
            crlf += "\r\n";
            text += '\n';
            done += n;
        }
        Raw << raw;
        Message << crlf;
        Text << text;
    }
}

struct TRun {
    double Seconds = 0;
    long MaxRssKb = 0;
};

// Runs Command under /usr/bin/time -v and reads its wall-clock time and peak memory.
TRun Timed(const std::string& Command, const fs::path& Stats)
{
    // The report goes to a file of its own because the redirections in Command also apply to time
    // itself: with 2>/dev/null its report would be lost.
    const std::string full = "/usr/bin/time -v -o '" + Stats.string() + "' " + Command;
    // time passes on the command's exit status, so a failing command ends the benchmark instead of
    // yielding a figure.
    if (std::system(full.c_str()) != 0) {
        std::cerr << "failed: " << full << "\n";
        std::exit(1);
    }
    TRun run;
    std::ifstream in(Stats);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("Maximum resident set size") != std::string::npos)
            run.MaxRssKb = std::atol(line.substr(line.rfind(':') + 1).c_str());
        if (line.find("Elapsed (wall clock) time") != std::string::npos) {
            // h:mm:ss or m:ss.cc
            std::string t = line.substr(line.find("): ") + 3);
            double total = 0;
            std::stringstream parts(t);
            std::string piece;
            // Each piece multiplies what came before by 60, which suits both forms: 1:02:03 gives
            // 1, 62, then 3723 seconds, and 0:01.50 gives 1.5.
            while (std::getline(parts, piece, ':'))
                total = total * 60 + std::atof(piece.c_str());
            run.Seconds = total;
        }
    }
    return run;
}

// The three files are written side by side from the same bytes. Their streams close on return, so
// main can then rely on the sizes and contents on disk.
fs::path MakeMessage(const fs::path& Dir, const std::string& Name, std::uint64_t Bytes, const fs::path& Payload,
                     const fs::path& Raw)
{
    const fs::path message = Dir / Name;
    std::ofstream msg(message, std::ios::binary), b64(Payload, std::ios::binary), raw(Raw, std::ios::binary);
    msg << "From: bench@example.org\r\nSubject: gros fichier\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"bench-boundary\"\r\n\r\n"
           "--bench-boundary\r\nContent-Type: text/plain\r\n\r\nLe fichier suit.\r\n\r\n"
           "--bench-boundary\r\nContent-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"gros.bin\"\r\n\r\n";
    MakePayload(Bytes, raw, msg, b64);
    // The payload's last line already has its CR LF; the one written here belongs to the boundary,
    // not to the attachment.
    msg << "\r\n--bench-boundary--\r\n";
    return message;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "decode")
        return Decode(argv[2], argc >= 4 ? argv[3] : "/dev/null");

    const std::uint64_t megabytes = argc >= 2 ? std::strtoull(argv[1], nullptr, 10) : 100;
    // Decimal megabytes of decoded data. The default 100 makes 100,000,000 bytes, or about 135.1
    // MB of base64 text with its line feeds.
    const std::uint64_t size = megabytes * 1000 * 1000;
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so the string must be writable, and dir is taken from it
    // only afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mime.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    // The path of the running program, used to start it again in decode mode whatever the current
    // directory is.
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    std::cout << "Generating a message with a " << megabytes << " MB base64 attachment in " << dir << "\n";
    const fs::path payload = dir / "payload.b64", raw = dir / "payload.bin";
    const fs::path message = MakeMessage(dir, "big.eml", size, payload, raw);
    // Its peak, set beside the large message's, shows whether memory grows with the size of the
    // attachment.
    const fs::path smallMessage = MakeMessage(dir, "small.eml", 1000 * 1000, dir / "small.b64", dir / "small.bin");
    const std::uint64_t textBytes = fs::file_size(payload);

    // Correctness first (untimed): the decoded attachment equals the payload.
    const fs::path decoded = dir / "decoded.bin";
    if (std::system(
            ("'" + self + "' decode '" + message.string() + "' '" + decoded.string() + "' 2>/dev/null").c_str()) != 0 ||
        std::system(("cmp -s '" + decoded.string() + "' '" + raw.string() + "'").c_str()) != 0) {
        std::cerr << "decoded attachment differs from the payload\n";
        return 1;
    }
    // The timed runs write to /dev/null and don't need this copy.
    fs::remove(decoded);

    const fs::path stats = dir / "stats.txt";
    // Warm the page cache, then alternate the two tools.
    Timed("cat '" + message.string() + "' '" + payload.string() + "' > /dev/null", stats);
    // The starting time is larger than any real run, so the first one replaces it. The whole TRun
    // is kept, so the peak printed comes from the same run as the time.
    TRun ref{1e9, 0}, ours{1e9, 0};
    for (int i = 0; i < 3; ++i) {
        TRun r = Timed("base64 -d '" + payload.string() + "' > /dev/null", stats);
        if (r.Seconds < ref.Seconds)
            ref = r;
        TRun o = Timed("'" + self + "' decode '" + message.string() + "' 2>/dev/null", stats);
        if (o.Seconds < ours.Seconds)
            ours = o;
    }
    const TRun small = Timed("'" + self + "' decode '" + smallMessage.string() + "' 2>/dev/null", stats);

    // Both speeds are based on the base64 text read, not on the decoded bytes.
    const double mb = double(textBytes) / 1e6;
    std::printf("base64 text: %.1f MB (%llu decoded bytes), best of 3 runs each\n", mb,
                static_cast<unsigned long long>(size));
    std::printf("  base64 -d          %6.2f s  %7.1f MB/s  peak %6.1f MB\n", ref.Seconds, mb / ref.Seconds,
                ref.MaxRssKb / 1024.0);
    std::printf("  TMimeDecode        %6.2f s  %7.1f MB/s  peak %6.1f MB\n", ours.Seconds, mb / ours.Seconds,
                ours.MaxRssKb / 1024.0);
    std::printf("  TMimeDecode, 1 MB message:        peak %6.1f MB\n", small.MaxRssKb / 1024.0);
    // Above 1 means TMimeDecode was faster: 0.20 s for base64 against 0.10 s gives 2.00.
    std::printf("throughput ratio (ours / base64 -d): %.2f\n", ref.Seconds / ours.Seconds);

    fs::remove_all(dir);
    return 0;
}
