// Feeds arbitrary bytes through TMimeDecode::DecodeStream with every event
// handled, touching everything a handler may read.
#include "mime/MimeDecode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Volatile makes every write count, so the compiler cannot drop the reads that feed it.
volatile std::size_t Sink;

void Check(bool Condition)
{
    // Traps in every build, whereas an assert would vanish under NDEBUG.
    if (!Condition)
        __builtin_trap();
}

// Reads the size and first byte of each string the decoder exposes, so a dangling reference shows
// up under a memory sanitizer. CurrentLine is measured by strlen and so must be NUL-terminated at
// every event.
void ReadState(TMimeDecode* d)
{
    std::size_t n = std::strlen(d->CurrentLine());
    for (const std::string* s :
         {&d->HeaderFrom(), &d->HeaderTo(), &d->HeaderSubject(), &d->HeaderDate(), &d->HeaderReturnPath(),
          &d->MimeVersion(), &d->ContentType(), &d->Encoding(), &d->Charset(), &d->Boundary(), &d->PartContentType(),
          &d->PartEncoding(), &d->PartDisposition(), &d->PartName(), &d->PartFileName(), &d->PartContentId(),
          &d->PartCharset()})
        n += s->size() + (s->empty() ? 0 : std::size_t(static_cast<unsigned char>((*s)[0])));
    Check(d->PartNumber() >= 0);
    Sink = Sink + n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMimeDecode decoder;
    int messageEnds = 0;
    int lastPartNumber = 0;
    // Shared by the events without extra arguments. Part numbers may repeat or rise between these
    // calls but must not fall: 0, 1, 1, 2 passes, 2 then 1 traps.
    auto notify = [&](TMimeDecode* d) {
        ReadState(d);
        Check(d->PartNumber() >= lastPartNumber);
        lastPartNumber = d->PartNumber();
    };
    decoder.OnHeaderBegin = notify;
    decoder.OnHeaderLine = notify;
    decoder.OnHeaderEnd = notify;
    decoder.OnPartHeaderBegin = notify;
    decoder.OnPartHeaderLine = notify;
    decoder.OnPartHeaderEnd = notify;
    decoder.OnPartBegin = notify;
    decoder.OnPartEnd = notify;
    decoder.OnMessageEnd = [&](TMimeDecode* d) {
        notify(d);
        ++messageEnds;
    };
    // An empty chunk may come with a null pointer, since the loop then reads nothing. Every byte
    // up to Len is read, to prove the range is readable.
    decoder.OnPartLine = [&](TMimeDecode* d, const char* Chunk, int Len) {
        ReadState(d);
        Check(Len >= 0);
        Check(Len == 0 || Chunk != nullptr);
        std::size_t sum = 0;
        for (int i = 0; i < Len; ++i)
            sum += static_cast<unsigned char>(Chunk[i]);
        Sink = Sink + sum;
    };
    decoder.OnInlineDecodeBegin = [&](TMimeDecode* d, const std::string& Name) {
        ReadState(d);
        Check(Name.size() <= 255);
    };
    // No length is passed, so the line must end in a NUL.
    decoder.OnInlineDecodeLine = [&](TMimeDecode* d, const char* Line) {
        ReadState(d);
        Sink = Sink + std::strlen(Line);
    };
    decoder.OnInlineDecodeEnd = [&](TMimeDecode* d, const std::string& Name) {
        ReadState(d);
        Check(Name.size() <= 255);
    };

    // The explicit size keeps NUL bytes in the stream.
    std::istringstream in(std::string(reinterpret_cast<const char*>(Data), Size));
    decoder.DecodeStream(in);
    // Exactly one message end is required for any input, even an empty or truncated one.
    Check(messageEnds == 1);
    return 0;
}
