#include "platform/TextFile.h"

#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


namespace {

// Appends the lines of one chunk, carrying an unfinished line and a pending CR
// (whose LF may start the next chunk) across calls.
class LineSplitter {
public:
    explicit LineSplitter(std::vector<std::string>& out) : out_(out) {}

    // Returns false once a NUL has been met: the rest is not read.
    bool Feed(const char* data, std::size_t size)
    {
        std::size_t i = 0;
        if (afterCr_ && size > 0) {
            afterCr_ = false;
            if (data[0] == '\n')
                i = 1;
        }
        std::size_t start = i;
        for (; i < size; ++i) {
            const char c = data[i];
            if (c != '\r' && c != '\n' && c != '\0')
                continue;
            carry_.append(data + start, i - start);
            if (c == '\0') {
                stopped_ = true;
                return false;
            }
            out_.push_back(std::move(carry_));
            carry_.clear();
            pendingLine_ = false;
            if (c == '\r') {
                if (i + 1 < size) {
                    if (data[i + 1] == '\n')
                        ++i;
                } else {
                    afterCr_ = true;
                }
            }
            start = i + 1;
        }
        if (start < size) {
            carry_.append(data + start, size - start);
            pendingLine_ = true;
        }
        return true;
    }

    void Finish()
    {
        if (pendingLine_ || (stopped_ && !carry_.empty()))
            out_.push_back(std::move(carry_));
        carry_.clear();
        pendingLine_ = false;
    }

private:
    std::vector<std::string>& out_;
    std::string carry_;
    bool pendingLine_ = false;
    bool afterCr_ = false;
    bool stopped_ = false;
};

QString QtPath(const std::string& path) { return ToQt(path); }

bool CommitSave(QSaveFile& file, const std::string& path, std::string* error)
{
    if (file.commit()) {
        return true;
    }
    if (error)
        *error = Ansi("Impossible d'écrire le fichier ") + path;
    return false;
}

bool WriteAtomically(const std::string& path, const char* data, std::size_t size, std::string* error)
{
    QSaveFile file(QtPath(path));
    const bool existed = QFileInfo::exists(QtPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = Ansi("Impossible de créer le fichier ") + path;
        return false;
    }
    // The temporary file becomes the file: give it owner-only rights unless the
    // old file had rights of its own (QSaveFile keeps those).
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (size > 0 && file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        file.cancelWriting();
        if (error)
            *error = Ansi("Impossible d'écrire le fichier ") + path;
        return false;
    }
    return CommitSave(file, path, error);
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view data)
{
    std::vector<std::string> lines;
    LineSplitter splitter(lines);
    splitter.Feed(data.data(), data.size());
    splitter.Finish();
    return lines;
}

bool ReadTextFile(const std::string& Path, std::vector<std::string>& Lines)
{
    QFile file(QtPath(Path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::vector<std::string> lines;
    LineSplitter splitter(lines);
    // Chunked so that the whole file never sits in memory twice.
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!splitter.Feed(buffer.data(), static_cast<std::size_t>(got)))
            break;
    }
    splitter.Finish();
    Lines = std::move(lines);
    return true;
}

bool ReadBinaryFile(const std::string& Path, std::string& Data)
{
    QFile file(QtPath(Path));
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
    const std::string data = JoinTextLines(Lines);
    return WriteAtomically(Path, data.data(), data.size(), Error);
}

bool WriteBinaryFile(const std::string& Path, std::string_view Data, std::string* Error)
{
    return WriteAtomically(Path, Data.data(), Data.size(), Error);
}

bool FileExists(const std::string& Path)
{
    const QFileInfo info(QtPath(Path));
    return info.exists() && !info.isDir();
}

bool DeleteFile(const std::string& Path) { return QFile::remove(QtPath(Path)); }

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

bool SetCurrentDir(const std::string& Dir) { return QDir::setCurrent(QtPath(Dir)); }

std::vector<std::string> FindFiles(const std::string& Dir, const std::string& Pattern)
{
    std::vector<std::string> names;
    const QDir dir(QtPath(Dir));
    const auto entries = dir.entryList({ToQt(Pattern)}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const auto& entry : entries)
        names.push_back(FromQt(entry));
    return names;
}
