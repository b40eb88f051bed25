#include "mailbox/MailboxFile.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// First CR, LF or NUL in [p, end), or end. Eight bytes at a time: a word with no
// byte below 14 holds none of them.
const char* FindBreak(const char* p, const char* end)
{
    constexpr std::uint64_t low = 0x0E0E0E0E0E0E0E0EULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        if ((x - low) & ~x & high) {
            for (int i = 0; i < 8; ++i)
                if (IsBreak(p[i]))
                    return p + i;
        }
        p += 8;
    }
    while (p < end && !IsBreak(*p))
        ++p;
    return p;
}

// The lines of one stretch of the file, read in chunks.
struct TPart {
    qint64 Begin = 0;
    qint64 End = 0;
    std::vector<std::string> Lines;
    // When set, the lines go to these places of the final list instead of Lines.
    std::string* Slots = nullptr;
    std::size_t SlotCount = 0;
    std::size_t Filled = 0;
    std::size_t Counted = 0; // lines found by CountPart
    bool Failed = false;
    bool StoppedAtNul = false;
    bool HasNul = false;

    void Add(const char* from, const char* to)
    {
        if (!Slots)
            Lines.emplace_back(from, to);
        else if (Filled < SlotCount)
            Slots[Filled++].assign(from, to);
        else
            Failed = true; // the file changed between the two passes
    }
    void Add(std::string&& line)
    {
        if (!Slots)
            Lines.push_back(std::move(line));
        else if (Filled < SlotCount)
            Slots[Filled++] = std::move(line);
        else
            Failed = true;
    }
};

// Counts the lines of one stretch as ReadPart will find them; a NUL makes the count
// unusable (HasNul).
void CountPart(const QString& path, TPart& part, std::size_t chunkSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(part.Begin)) {
        part.Failed = true;
        return;
    }
    std::vector<char> buffer(chunkSize);
    qint64 left = part.End - part.Begin;
    bool afterCr = false;
    bool pending = false; // characters since the last line end
    std::size_t lines = 0;
    while (left > 0) {
        const qint64 got = file.read(buffer.data(), std::min<qint64>(left, static_cast<qint64>(buffer.size())));
        if (got <= 0) {
            part.Failed = got < 0;
            break;
        }
        left -= got;
        const char* p = buffer.data();
        const char* const end = p + got;
        while (p < end) {
            const char* q = FindBreak(p, end);
            if (q > p) {
                pending = true;
                afterCr = false;
            }
            if (q == end)
                break;
            if (*q == '\0') {
                part.HasNul = true;
                return;
            }
            if (!(*q == '\n' && afterCr && q == p))
                ++lines;
            afterCr = *q == '\r';
            pending = false;
            p = q + 1;
        }
    }
    part.Counted = lines + (pending ? 1 : 0);
}

void ReadPart(const QString& path, TPart& part, std::size_t chunkSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(part.Begin)) {
        part.Failed = true;
        return;
    }
    std::string carry; // the start of a line that goes on in the next chunk
    bool afterCr = false; // a CR ended the last chunk: a LF starting this one belongs to it
    std::vector<char> buffer(chunkSize);
    qint64 left = part.End - part.Begin;
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, static_cast<qint64>(buffer.size()));
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0) {
            part.Failed = true;
            return;
        }
        if (got == 0)
            break;
        left -= got;
        const char* p = buffer.data();
        const char* const end = p + got;
        if (afterCr) {
            afterCr = false;
            if (*p == '\n')
                ++p;
        }
        while (p < end) {
            const char* q = FindBreak(p, end);
            if (q == end) {
                carry.append(p, end);
                break;
            }
            const bool nul = *q == '\0';
            if (carry.empty()) {
                if (!nul || q > p)
                    part.Add(p, q);
            } else {
                carry.append(p, q);
                part.Add(std::move(carry));
                carry.clear();
            }
            if (nul) {
                part.StoppedAtNul = true;
                return;
            }
            if (*q == '\r') {
                if (q + 1 < end) {
                    if (q[1] == '\n')
                        ++q;
                } else {
                    afterCr = true;
                }
            }
            p = q + 1;
        }
    }
    if (!carry.empty())
        part.Add(std::move(carry));
}

// Where the line that goes on at From ends: the offset just after its line end.
qint64 NextLineStart(QFile& file, qint64 from, qint64 size)
{
    if (!file.seek(from))
        return size;
    char window[4096];
    qint64 at = from;
    while (at < size) {
        const qint64 got = file.read(window, sizeof window);
        if (got <= 0)
            return size;
        for (qint64 i = 0; i < got; ++i) {
            const char c = window[i];
            if (c == '\n' || c == '\0')
                return at + i + 1;
            if (c == '\r') {
                char next = 0;
                if (i + 1 < got)
                    next = window[i + 1];
                else if (at + got < size && file.read(&next, 1) != 1)
                    next = 0;
                return at + i + 1 + (next == '\n' ? 1 : 0);
            }
        }
        at += got;
    }
    return size;
}

} // namespace

bool ReadMailboxFile(const std::string& Path, std::vector<std::string>& Lines, std::size_t ChunkSize,
                     std::size_t StretchSize)
{
    const QString path = ToQt(Path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (ChunkSize == 0)
        ChunkSize = 1;
    const qint64 size = file.size();

    // A large file is read in stretches by several threads; each stretch starts at
    // the beginning of a line, so every stretch reads as a file of its own.
    const qint64 stretch = std::max<qint64>(1, static_cast<qint64>(StretchSize));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int count = static_cast<int>(std::clamp<qint64>(size / stretch, 1, std::min(8u, cores)));
    std::vector<TPart> parts(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        parts[static_cast<std::size_t>(k)].Begin = k == 0 ? 0 : NextLineStart(file, size * k / count, size);
    for (int k = 0; k < count; ++k) {
        auto& part = parts[static_cast<std::size_t>(k)];
        part.Begin = std::max(part.Begin, k == 0 ? 0 : parts[static_cast<std::size_t>(k - 1)].Begin);
        part.End = k + 1 < count ? std::max(part.Begin, NextLineStart(file, size * (k + 1) / count, size)) : size;
    }
    auto runAll = [&](void (*step)(const QString&, TPart&, std::size_t)) {
        if (count == 1) {
            step(path, parts[0], ChunkSize);
            return;
        }
        std::vector<std::thread> threads;
        for (auto& part : parts)
            threads.emplace_back(step, path, std::ref(part), ChunkSize);
        for (auto& t : threads)
            t.join();
    };

    if (count > 1) {
        // Counting first lets every stretch write its lines straight into their
        // places in the final list: no list per stretch, no growing, no moving.
        runAll(CountPart);
        bool usable = true;
        std::size_t total = 0;
        for (const auto& part : parts) {
            usable = usable && !part.Failed && !part.HasNul;
            total += part.Counted;
        }
        if (usable) {
            std::vector<std::string> lines(total);
            std::size_t offset = 0;
            for (auto& part : parts) {
                part.Slots = lines.data() + offset;
                part.SlotCount = part.Counted;
                offset += part.Counted;
            }
            runAll(ReadPart);
            bool whole = true;
            for (const auto& part : parts)
                whole = whole && !part.Failed && !part.StoppedAtNul && part.Filled == part.SlotCount;
            if (whole) {
                Lines = std::move(lines);
                return true;
            }
            // The file changed under us: read it again the simple way.
            for (auto& part : parts) {
                part.Slots = nullptr;
                part.SlotCount = part.Filled = 0;
                part.Failed = part.StoppedAtNul = false;
                std::vector<std::string>().swap(part.Lines);
            }
        }
    }
    runAll(ReadPart);

    // Reading stops at the first NUL: later stretches do not count.
    std::size_t used = 0;
    std::size_t total = 0;
    for (auto& part : parts) {
        if (part.Failed)
            return false;
        ++used;
        total += part.Lines.size();
        if (part.StoppedAtNul)
            break;
    }
    if (used == 1) {
        Lines = std::move(parts[0].Lines);
        return true;
    }
    std::vector<std::string> lines;
    lines.reserve(total);
    for (std::size_t k = 0; k < used; ++k) {
        std::move(parts[k].Lines.begin(), parts[k].Lines.end(), std::back_inserter(lines));
        std::vector<std::string>().swap(parts[k].Lines);
    }
    Lines = std::move(lines);
    return true;
}

bool WriteMailboxFile(const std::string& Path, const std::vector<std::string>& Lines)
{
    const QString path = ToQt(Path);
    if (path.isEmpty())
        return false;
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::string buffer;
    constexpr std::size_t piece = 1 << 20;
    buffer.reserve(piece + 4096);
    auto flush = [&] {
        const bool ok = file.write(buffer.data(), static_cast<qint64>(buffer.size())) == static_cast<qint64>(buffer.size());
        buffer.clear();
        return ok;
    };
    for (const auto& line : Lines) {
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() >= piece && !flush()) {
            file.cancelWriting();
            return false;
        }
    }
    if (!buffer.empty() && !flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
