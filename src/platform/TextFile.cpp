#include "platform/TextFile.h"

#include "platform/CodePage.h"
#include "platform/Stretches.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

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

// Cuts bytes given in pieces into lines under the reading rules and hands each one
// to Sink (Add(from, to) for a line inside one piece, Add(string&&) for a line that
// spans pieces). A CR that ends one piece and a LF that starts the next are one
// line end.
template <class Sink>
class TLineCutter {
public:
    explicit TLineCutter(Sink& sink) : sink_(sink) {}

    // False once a NUL has been met: nothing after it is read.
    bool Feed(const char* p, const char* end)
    {
        if (afterCr_ && p < end) {
            afterCr_ = false;
            if (*p == '\n')
                ++p;
        }
        while (p < end) {
            const char* q = FindBreak(p, end);
            if (q == end) {
                carry_.append(p, end);
                return true;
            }
            const bool nul = *q == '\0';
            if (carry_.empty()) {
                // A NUL at the very start of a line ends the reading without a line.
                if (!nul || q > p)
                    sink_.Add(p, q);
            } else {
                carry_.append(p, q);
                sink_.Add(std::move(carry_));
                carry_.clear();
            }
            if (nul)
                return false;
            if (*q == '\r') {
                if (q + 1 < end) {
                    if (q[1] == '\n')
                        ++q;
                } else {
                    afterCr_ = true;
                }
            }
            p = q + 1;
        }
        return true;
    }

    // The last line without a line end counts.
    void Finish()
    {
        if (!carry_.empty())
            sink_.Add(std::move(carry_));
        carry_.clear();
    }

private:
    Sink& sink_;
    std::string carry_;
    bool afterCr_ = false;
};

// Counts lines exactly as the other sinks receive them.
struct TLineCounter {
    std::size_t Count = 0;
    void Add(const char*, const char*) { ++Count; }
    void Add(std::string&&) { ++Count; }
};

struct TLineList {
    std::vector<std::string>& Lines;
    void Add(const char* from, const char* to) { Lines.emplace_back(from, to); }
    void Add(std::string&& line) { Lines.push_back(std::move(line)); }
};

// One stretch of a file, from the start of a line to the start of another.
struct TStretch {
    qint64 Begin = 0;
    qint64 End = 0;
    std::size_t Counted = 0;
    bool Failed = false;
    bool StoppedAtNul = false;
    // The lines go either to their own list, or, once counted, straight to their
    // places in the final list.
    std::vector<std::string> Lines;
    std::string* Slots = nullptr;
    std::size_t SlotCount = 0;
    std::size_t Filled = 0;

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

// Feeds one stretch of the file to Sink in reads of ChunkSize bytes.
template <class Sink>
void ReadStretch(const QString& path, TStretch& stretch, Sink& sink, std::size_t chunkSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(stretch.Begin)) {
        stretch.Failed = true;
        return;
    }
    TLineCutter<Sink> cutter(sink);
    std::vector<char> buffer(chunkSize);
    qint64 left = stretch.End - stretch.Begin;
    while (left > 0) {
        const qint64 got = file.read(buffer.data(), std::min<qint64>(left, static_cast<qint64>(buffer.size())));
        if (got < 0) {
            stretch.Failed = true;
            return;
        }
        if (got == 0)
            break;
        left -= got;
        if (!cutter.Feed(buffer.data(), buffer.data() + got)) {
            stretch.StoppedAtNul = true;
            return;
        }
    }
    cutter.Finish();
}

void CountStretch(const QString& path, TStretch& stretch, std::size_t chunkSize)
{
    TLineCounter counter;
    ReadStretch(path, stretch, counter, chunkSize);
    stretch.Counted = counter.Count;
}

// Each reading thread allocates from a heap of its own, which the C library grows
// one page at a time, with one call into the kernel per page; those calls hold the
// process's memory map and make the threads wait for each other. Asking once for
// the room the stretch's lines will take lets the heap grow in large steps: the
// blocks taken here go back to it at once and the lines reuse the room.
void ReserveThreadHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    constexpr std::size_t block = 120 * 1024; // below the size the library maps apart
    std::vector<void*> blocks;
    blocks.reserve(bytes / block + 1);
    for (std::size_t taken = 0; taken < bytes; taken += block) {
        void* p = std::malloc(block);
        if (!p)
            break;
        blocks.push_back(p);
    }
    for (void* p : blocks)
        std::free(p);
#else
    (void)bytes;
#endif
}

void FillStretch(const QString& path, TStretch& stretch, std::size_t chunkSize)
{
    // Every line longer than the string's own room is one allocation, with its
    // terminating NUL and the allocator's header, rounded up.
    if (stretch.Slots)
        ReserveThreadHeap(static_cast<std::size_t>(stretch.End - stretch.Begin) + stretch.SlotCount * 24);
    ReadStretch(path, stretch, stretch, chunkSize);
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

// Replaces the file through a temporary file in the same folder that is renamed
// over it once Write has filled it and it has reached the disk.
bool WriteAtomically(const std::string& path, const std::function<bool(QSaveFile&)>& write, std::string* error)
{
    const QString name = QtFilePath(path);
    auto fail = [&](std::string Message) {
        if (error)
            *error = std::move(Message);
        return false;
    };
    if (name.isEmpty())
        return fail(FileNotMadeText(path));
    const bool existed = QFileInfo::exists(name);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return fail(FileNotMadeText(path));
    // The temporary file becomes the file: give it owner-only rights unless the
    // old file had rights of its own (QSaveFile keeps those).
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!write(file)) {
        file.cancelWriting();
        return fail(FileNotFilledText(path));
    }
    if (!file.commit())
        return fail(FileNotFilledText(path));
    return true;
}

bool WriteAll(QSaveFile& file, const char* data, std::size_t size)
{
    return size == 0 || file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view data)
{
    std::vector<std::string> lines;
    TLineList list{lines};
    TLineCutter<TLineList> cutter(list);
    if (cutter.Feed(data.data(), data.data() + data.size()))
        cutter.Finish();
    return lines;
}

bool ReadTextFile(const std::string& Path, std::vector<std::string>& Lines)
{
    return ReadTextFile(Path, Lines, 1 << 20, 8 << 20);
}

bool ReadTextFile(const std::string& Path, std::vector<std::string>& Lines, std::size_t ChunkSize,
                  std::size_t StretchSize)
{
    const QString path = QtFilePath(Path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ChunkSize = std::max<std::size_t>(ChunkSize, 1);
    const qint64 size = file.size();

    // A large file is read in stretches by several threads; each stretch starts at
    // the beginning of a line, so every stretch reads as a file of its own.
    const qint64 stretchSize = std::max<qint64>(1, static_cast<qint64>(StretchSize));
    const int count = static_cast<int>(
        StretchCount(static_cast<std::size_t>(std::max<qint64>(size, 0)), static_cast<std::size_t>(stretchSize)));
    std::vector<TStretch> parts(static_cast<std::size_t>(count));
    for (int k = 1; k < count; ++k)
        parts[static_cast<std::size_t>(k)].Begin =
            std::max(parts[static_cast<std::size_t>(k - 1)].Begin, NextLineStart(file, size * k / count, size));
    for (int k = 0; k < count; ++k)
        parts[static_cast<std::size_t>(k)].End = k + 1 < count ? parts[static_cast<std::size_t>(k + 1)].Begin : size;
    auto runAll = [&](void (*step)(const QString&, TStretch&, std::size_t)) {
        RunStretches(parts.size(), [&](std::size_t k) { step(path, parts[k], ChunkSize); });
    };

    if (count > 1) {
        // Counting first lets every stretch write its lines straight into their
        // places in the final list: no list per stretch, no growing, no moving.
        runAll(CountStretch);
        bool usable = true;
        std::size_t total = 0;
        for (const auto& part : parts) {
            usable = usable && !part.Failed && !part.StoppedAtNul;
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
            runAll(FillStretch);
            bool whole = true;
            for (const auto& part : parts)
                whole = whole && !part.Failed && !part.StoppedAtNul && part.Filled == part.SlotCount;
            if (whole) {
                Lines = std::move(lines);
                return true;
            }
        }
        // A NUL, or a file that changed under us: each stretch keeps its own lines.
        for (auto& part : parts) {
            part.Slots = nullptr;
            part.SlotCount = part.Filled = 0;
            part.Failed = part.StoppedAtNul = false;
        }
    }
    runAll(FillStretch);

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

bool ReadBinaryFile(const std::string& Path, std::string& Data)
{
    QFile file(QtFilePath(Path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    Data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

std::string JoinTextLines(const std::vector<std::string>& Lines)
{
    std::size_t total = 0;
    for (const auto& line : Lines)
        total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& line : Lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool WriteTextFile(const std::string& Path, const std::vector<std::string>& Lines, std::string* Error)
{
    // Written in pieces, so that a large file is never held in memory whole.
    return WriteAtomically(
        Path,
        [&Lines](QSaveFile& file) {
            constexpr std::size_t piece = 1 << 20;
            std::string buffer;
            buffer.reserve(piece + 4096);
            for (const auto& line : Lines) {
                buffer += line;
                buffer += "\r\n";
                if (buffer.size() >= piece) {
                    if (!WriteAll(file, buffer.data(), buffer.size()))
                        return false;
                    buffer.clear();
                }
            }
            return WriteAll(file, buffer.data(), buffer.size());
        },
        Error);
}

bool WriteBinaryFile(const std::string& Path, std::string_view Data, std::string* Error)
{
    return WriteAtomically(
        Path, [Data](QSaveFile& file) { return WriteAll(file, Data.data(), Data.size()); }, Error);
}

std::string CannotCreateFileText(const std::string& Path)
{
    return "Ne peut cr\xE9"
           "er le fichier " +
           Path;
}

std::string FileNotMadeText(const std::string& Path, std::string_view Kind)
{
    return "Impossible de cr\xE9"
           "er le fichier " +
           std::string(Kind) + Path;
}

std::string FileNotFilledText(const std::string& Path, std::string_view Kind)
{
    return "Impossible d'\xE9"
           "crire le fichier " +
           std::string(Kind) + Path;
}

bool FileExists(const std::string& Path)
{
    const QFileInfo info(QtFilePath(Path));
    return info.exists() && !info.isDir();
}

QString QtFilePath(const std::string& Path)
{
    return Path.starts_with(':') ? QStringLiteral("./") + ToQt(Path) : ToQt(Path);
}

bool DeleteFile(const std::string& Path) { return QFile::remove(QtFilePath(Path)); }

std::string ExtractFileName(const std::string& Path)
{
    const auto slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& Path)
{
    const auto slash = Path.find_last_of('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string JoinPath(const std::string& Dir, const std::string& Name)
{
    if (Dir.empty())
        return Name;
    if (Dir.back() == '/')
        return Name.starts_with('/') ? Dir + Name.substr(1) : Dir + Name;
    return Name.starts_with('/') ? Dir + Name : Dir + "/" + Name;
}

std::string GetCurrentDir() { return FromQt(QDir::currentPath()); }

bool SetCurrentDir(const std::string& Dir) { return QDir::setCurrent(QtFilePath(Dir)); }

std::vector<std::string> FindFiles(const std::string& Dir, const std::string& Pattern)
{
    std::vector<std::string> names;
    const QDir dir(QtFilePath(Dir));
    const auto entries = dir.entryList({ToQt(Pattern)}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const auto& entry : entries)
        names.push_back(FromQt(entry));
    return names;
}
