#include "platform/Charsets.h"

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

#include <QByteArray>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace {

// Length of the well-formed UTF-8 sequence at Bytes[i] (its lead byte at least 0x80), and its
// code point; 0 when the bytes there are no such sequence.
std::size_t Utf8Sequence(std::string_view Bytes, std::size_t i, char32_t& Code)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(Bytes[k]); };
    const unsigned char b = at(i);
    std::size_t n;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        Code = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        Code = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        Code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > Bytes.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (c & 0x3F);
    }
    if (Code < min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return n;
}

std::string Utf8ToCodePage(std::string_view Bytes)
{
    std::string out;
    out.reserve(Bytes.size());
    std::size_t i = 0;
    while (i < Bytes.size()) {
        // Runs of ASCII go over whole.
        std::size_t j = i;
        while (j < Bytes.size() && static_cast<unsigned char>(Bytes[j]) < 0x80)
            ++j;
        out.append(Bytes.data() + i, j - i);
        if (j == Bytes.size())
            break;
        char32_t code = 0;
        const std::size_t n = Utf8Sequence(Bytes, j, code);
        if (n == 0) {
            out += Bytes[j]; // only reached for text checked beforehand; kept as it is
            i = j + 1;
        } else {
            out += CodePageChar(code);
            i = j + n;
        }
    }
    return out;
}

// ISO-8859-15 is Latin-1 with eight letters and signs changed, all of which the code page has.
void Latin9ToCodePage(std::string& Text)
{
    for (char& c : Text) {
        switch (static_cast<unsigned char>(c)) {
        case 0xA4: c = '\x80'; break; // euro sign
        case 0xA6: c = '\x8A'; break;
        case 0xA8: c = '\x9A'; break;
        case 0xB4: c = '\x8E'; break;
        case 0xB8: c = '\x9E'; break;
        case 0xBC: c = '\x8C'; break;
        case 0xBD: c = '\x9C'; break;
        case 0xBE: c = '\x9F'; break;
        default: break;
        }
    }
}

// Opening a converter costs more than most texts it converts: each thread keeps the
// few it used last.
QStringDecoder* Decoder(const std::string& Name)
{
    struct TEntry {
        std::string Name;
        std::unique_ptr<QStringDecoder> Decoder;
    };
    thread_local std::vector<TEntry> cache;
    for (TEntry& e : cache)
        if (e.Name == Name)
            return e.Decoder.get();
    auto decoder = std::make_unique<QStringDecoder>(Name.c_str(), QStringDecoder::Flag::Stateless);
    if (!decoder->isValid())
        decoder.reset();
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back({Name, std::move(decoder)});
    return cache.back().Decoder.get();
}

bool IsCodePageAlias(std::string_view Name)
{
    // Latin-1 text is written with the code page's letters; its C1 controls are in practice
    // the code page's punctuation, as every mail reader takes them.
    for (std::string_view alias : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "us-ascii", "ascii",
                                   "windows-1252", "cp1252", "x-cp1252"})
        if (Name == alias)
            return true;
    return false;
}

} // namespace

bool IsUtf8(std::string_view Bytes)
{
    std::size_t i = 0;
    while (i < Bytes.size()) {
        if (static_cast<unsigned char>(Bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t n = Utf8Sequence(Bytes, i, code);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string TextToCodePage(std::string_view Charset, std::string_view Bytes)
{
    std::string name = AsciiLower(Charset.substr(0, Charset.find('*')));
    if (name == "utf8")
        name = "utf-8";
    if (IsCodePageAlias(name))
        return std::string(Bytes);
    if (name == "iso-8859-15" || name == "iso8859-15" || name == "latin-9" || name == "latin9") {
        std::string text(Bytes);
        Latin9ToCodePage(text);
        return text;
    }
    if (!name.empty() && name != "utf-8")
        if (QStringDecoder* decoder = Decoder(name))
            return FromQt((*decoder)(QByteArray::fromRawData(Bytes.data(), qsizetype(Bytes.size()))));
    if (IsUtf8(Bytes))
        return Utf8ToCodePage(Bytes);
    return std::string(Bytes);
}
