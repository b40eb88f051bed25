/*
 * Checks the platform layer: splitting, reading and writing text files, paths, the 8-bit code
 * page, ASCII case, collation and the reporting of uncaught failures. SplitTextLines and
 * JoinTextLines work in memory and serve as the reference for ReadTextFile and WriteTextFile,
 * which are run on real files in a temporary folder made by each test. Some tests change state of
 * the whole process or folder, such as the current folder, the failure reporter or the file size
 * limit. They put it back before their checks, since a failing QVERIFY or QCOMPARE returns from
 * the test at once.
 */
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/Collation.h"
#include "platform/TextFile.h"
#include "platform/UnhandledFailure.h"

#include <QFile>
#include <QRandomGenerator>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <QTemporaryDir>
#include <QtTest>

using Lines = std::vector<std::string>;
// Needed to carry Lines through QVariant, which is how addColumn and QFETCH pass the test data.
Q_DECLARE_METATYPE(Lines)

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void splitLines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("empty") << QByteArray() << Lines{};
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << Lines{"a", "b"};
        QTest::newRow("lf") << QByteArray("a\nb\n") << Lines{"a", "b"};
        QTest::newRow("cr") << QByteArray("a\rb\r") << Lines{"a", "b"};
        // Only CR followed by LF counts as one end. Here LF ends "a", CR ends an empty line, and
        // "b" remains.
        QTest::newRow("lf cr is two ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << Lines{"a", "b"};
        QTest::newRow("blank lines") << QByteArray("\r\n\r\nx\r\n") << Lines{"", "", "x"};
        // The size is given because a QByteArray built from a plain char pointer stops at the
        // first NUL. The "b" before the NUL is kept as a last line without end.
        QTest::newRow("nul stops reading") << QByteArray("a\r\nb\0c\r\nd", 10) << Lines{"a", "b"};
        // Nothing stands between the line end and the NUL, so no empty line is added.
        QTest::newRow("nul at line start") << QByteArray("a\r\n\0b", 5) << Lines{"a"};
        QTest::newRow("8-bit bytes kept") << QByteArray("\xe9t\xe9\r\n") << Lines{"\xe9t\xe9"};
    }

    void splitLines()
    {
        QFETCH(QByteArray, data);
        QFETCH(Lines, expected);
        QCOMPARE(SplitTextLines(std::string_view(data.constData(), data.size())), expected);

        // The file reader, which reads in chunks, must agree with the splitter.
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        // Filled beforehand to show that the reader replaces the caller's lines and does not
        // append to them.
        Lines read{"old"};
        QVERIFY(ReadTextFile(FromQt(path), read));
        QCOMPARE(read, expected);
    }

    void crlfAcrossChunkBoundary()
    {
        // A CR that ends the first 1 MiB chunk and its LF that starts the next form one line end.
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        // Bytes 0 to 1048575 are the first chunk. The CR goes at 1048575 and the LF at 1048576,
        // the first byte of the next one.
        std::string data(1 << 20, 'x');
        data[(1 << 20) - 1] = '\r';
        data += "\nlast";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data.data(), qint64(data.size()));
        f.close();
        Lines read;
        QVERIFY(ReadTextFile(FromQt(path), read));
        // Were the CR and the LF taken as two ends, an empty line would come between them and the
        // size would be 3.
        QCOMPARE(read.size(), std::size_t(2));
        QCOMPARE(read[1], std::string("last"));
    }

    void writeIsAtomicAndPrivate()
    {
        QTemporaryDir dir;
        const std::string path = FromQt(dir.filePath("m.mbx"));
        std::string error;
        QVERIFY(WriteTextFile(path, {"<HEAD>", "", "\xe9"}, &error));
        std::string bytes;
        QVERIFY(ReadBinaryFile(path, bytes));
        // Each line gets CR LF, the last included; the empty line is a bare CR LF, and byte E9
        // goes through unconverted.
        QCOMPARE(bytes, std::string("<HEAD>\r\n\r\n\xe9\r\n"));
        // An exact comparison: mode 0600, with no bit for the group or others.
        QCOMPARE(std::filesystem::status(path).permissions(),
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left

        // A write that cannot happen leaves the old file whole and says why.
        QVERIFY(!WriteTextFile(FromQt(dir.filePath("missing/x.mbx")), {"a"}, &error));
        QVERIFY(!error.empty());
        // Without write permission on the folder, no file can be created or renamed in it, even
        // though m.mbx itself stays writable.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool written = WriteTextFile(path, {"new"}, &error);
        // Given back at once, since the temporary folder could not be emptied at the end of the
        // test without it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!written) { // root may write anyway
            QVERIFY(ReadBinaryFile(path, bytes));
            QCOMPARE(bytes, std::string("<HEAD>\r\n\r\n\xe9\r\n"));
        }
    }

    // A failure with no caller to take it goes to the installed reporter, with its

    // A file of the current folder named like a built-in resource (":x", as an
    // attached file may be named) is written, found, read and deleted on disk.
    void nameLikeAResourceIsAFile()
    {
        QTemporaryDir dir;
        const std::string old = GetCurrentDir();
        QVERIFY(SetCurrentDir(FromQt(dir.path())));
        // Results are collected first and checked only after SetCurrentDir(old); otherwise a
        // failed check would leave the following tests in a folder that is about to be deleted.
        const bool written = WriteTextFile(":x.txt", {"un"});
        const bool found = FileExists(":x.txt");
        std::vector<std::string> lines;
        const bool read = ReadTextFile(":x.txt", lines);
        // QFile takes a name that starts with ":" for a resource. The absolute path starts with
        // "/", so this looks at the disk.
        const bool onDisk = QFile::exists(dir.path() + "/:x.txt");
        const bool deleted = DeleteFile(":x.txt");
        SetCurrentDir(old);
        QVERIFY(written);
        QVERIFY(found);
        QVERIFY(read);
        QVERIFY(onDisk);
        QVERIFY(deleted);
        QCOMPARE(lines, std::vector<std::string>{"un"});
        QVERIFY(!QFile::exists(dir.path() + "/:x.txt"));
    }
    // text or, for one that has none, "Erreur inconnue"; a body that succeeds reports nothing.
    void unhandledFailuresAreReported()
    {
        // Static because the reporter is a lambda without captures, which can reach only static
        // variables; cleared because its content would survive a second run.
        static std::vector<std::string> reported;
        reported.clear();
        SetFailureReporter([](const std::string& Text) { reported.push_back(Text); });
        bool ran = false;
        ShowFailures([&] { ran = true; });
        ShowFailures([] { throw std::runtime_error("Connexion perdue"); });
        // An int is not a std::exception and carries no text, hence "Erreur inconnue" below.
        ShowFailures([] { throw 42; });
        SetFailureReporter(nullptr);
        QVERIFY(ran);
        QCOMPARE(reported, (std::vector<std::string>{"Connexion perdue", "Erreur inconnue"}));
        ShowFailures([] { throw std::runtime_error("vers la sortie d'erreur"); }); // no reporter: no crash
        // Still the two texts from before: the reporter that was taken away is not called for the
        // third failure.
        QCOMPARE(reported.size(), std::size_t(2));
    }

    // A write that fails half-way (here the process's file size limit, which holds for
    // root too) leaves the old file whole and no temporary behind.
    void failedWriteLeavesOldFileWhole()
    {
        QTemporaryDir dir;
        const std::string path = FromQt(dir.filePath("m.mbx"));
        const std::vector<std::string> old{"<HEAD>", "Maison", "</HEAD>"};
        QVERIFY(WriteTextFile(path, old));
        std::string before;
        QVERIFY(ReadBinaryFile(path, before));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write return an error that WriteTextFile can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without privileges.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        // 2000 lines of 70 characters and CR LF make 144000 bytes, far beyond 4096, so the failure
        // comes once part of the data can already be written.
        const bool written = WriteTextFile(path, std::vector<std::string>(2000, std::string(70, 'x')), &error);
        // Lifted before any check, because the limit applies to every file this process writes, a
        // test log included.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QVERIFY(!error.empty());
        std::string after;
        QVERIFY(ReadBinaryFile(path, after));
        QCOMPARE(after, before);
        // Hidden files are listed too, so a leftover temporary whose name starts with a dot would
        // be seen.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("m.mbx")});
    }

    // The file reader splits lines exactly as bytes in memory are split, whatever the
    // sizes of its reads and of the stretches read by separate threads.
    void readerAgreesWhateverTheReadSizes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("crlf") << QByteArray("<HEAD>\r\nMaison\r\n\r\n</HEAD>\r\n");
        QTest::newRow("mixed ends") << QByteArray("a\rb\nc\r\n\n\r\rd");
        QTest::newRow("nul in a line") << QByteArray("abc\r\ndef\0ghi\r\njkl", 18);
        QTest::newRow("nul after a line end") << QByteArray("abc\r\n\0def\r\n", 11);
        QTest::newRow("long lines") << QByteArray(5000, 'x') + "\r\n" + QByteArray(3000, 'y');
        QTest::newRow("only line ends") << QByteArray("\r\n\r\n\r\r\n\n");
        // Random bytes, rich in line ends and with an occasional NUL.
        QRandomGenerator random(2001);
        for (int k = 0; k < 12; ++k) {
            QByteArray data;
            const int size = 200 + static_cast<int>(random.bounded(2000));
            // Four of the nine characters are CR or LF, which makes CR LF pairs, lone ends and
            // empty lines frequent. The size less one below leaves out the literal's closing NUL.
            static const char alphabet[] = "ab\r\n\r\n \xe9\t";
            for (int i = 0; i < size; ++i)
                data.append(alphabet[random.bounded(static_cast<int>(sizeof alphabet - 1))]);
            // Rows 0, 3, 6 and 9 get a NUL at a random place; whatever follows it must be dropped
            // by both the splitter and the reader.
            if (k % 3 == 0)
                data[static_cast<int>(random.bounded(size))] = '\0';
            QTest::newRow(qPrintable(QString("random %1").arg(k))) << data;
        }
    }
    void readerAgreesWhateverTheReadSizes()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.mbx");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        const Lines expected =
            SplitTextLines(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        // Each row is read 30 times. A chunk of 1 byte parts every CR from its LF, small stretches
        // put their borders inside lines and line ends, and the largest values take the whole file
        // at once.
        for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 1u << 20})
            for (std::size_t stretch : {1u, 5u, 13u, 100u, 8u << 20}) {
                Lines lines{"old"};
                QVERIFY(ReadTextFile(path.toStdString(), lines, chunk, stretch));
                QVERIFY2(lines == expected, qPrintable(QString("chunk %1 stretch %2").arg(chunk).arg(stretch)));
            }
        // A failed read must leave the caller's lines untouched.
        Lines kept{"kept"};
        QVERIFY(!ReadTextFile(dir.filePath("absent.mbx").toStdString(), kept));
        QCOMPARE(kept, Lines{"kept"});

        // Written back: CR LF after every line.
        const QString copy = dir.filePath("copie.mbx");
        QVERIFY(WriteTextFile(copy.toStdString(), expected));
        QFile back(copy);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // Compared with the joined lines and not with data, which may hold lone CR or LF, lack a
        // last line end, or go on after a NUL.
        const std::string joined = JoinTextLines(expected);
        QCOMPARE(back.readAll(), QByteArray(joined.data(), static_cast<qsizetype>(joined.size())));
    }

    void writerReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("boite.mbx").toStdString();
        Lines lines;
        // Lines of 49 to 53 bytes with their CR LF, about 2.1 million bytes in all. Even lines end
        // in E9 bytes and odd ones in "a", so a piece that is lost, repeated or out of place
        // changes the comparison.
        for (int i = 0; i < 40000; ++i) // several pieces of the writer
            lines.push_back("ligne " + std::to_string(i) + std::string(40, i % 2 ? 'a' : '\xe9'));
        QVERIFY(WriteTextFile(path, lines));
        // None of the group's or others' read and write bits may be set.
        QCOMPARE(QFile::permissions(QString::fromStdString(path)) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        Lines read;
        QVERIFY(ReadTextFile(path, read));
        QCOMPARE(read, lines);
        // One short line over a file of two million bytes: nothing of the old tail may remain.
        QVERIFY(WriteTextFile(path, {"court"}));
        QVERIFY(ReadTextFile(path, read));
        QCOMPARE(read, Lines{"court"});
        // Nothing is written where no file can be created, and nothing is left behind.
        QVERIFY(!WriteTextFile(dir.filePath("absent/boite.mbx").toStdString(), lines));
        QVERIFY(!WriteTextFile("", lines));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"boite.mbx"});
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // The cut is at the last slash, whatever dots the folder has. The folder keeps its slash,
        // so folder and name put together give the path again.
        QTest::newRow("plain") << "/a/b.c/boite.old"
                               << "boite.old"
                               << "/a/b.c/";
        QTest::newRow("no folder") << "boite"
                                   << "boite"
                                   << "";
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(QString::fromStdString(ExtractFileName(path.toStdString())), name);
        QCOMPARE(QString::fromStdString(ExtractFilePath(path.toStdString())), folder);
        // Exactly one slash joins the parts: the double one is reduced here, the absent one is
        // added in the next check.
        QCOMPARE(JoinPath("/d/", "/f"), std::string("/d/f"));
        QCOMPARE(JoinPath("/d", "f"), std::string("/d/f"));
    }

    void codePageRoundTripsEveryByte()
    {
        std::string all;
        // Starts at 1, leaving NUL out.
        for (int b = 1; b < 256; ++b)
            all += char(b);
        // Covers the bytes to which Windows-1252 gives no character, such as 81 and 8D: they too
        // must come back unchanged.
        QCOMPARE(FromQt(ToQt(all)), all);
        QCOMPARE(ToQt("\x80\xe9"), QString::fromUtf8("€é"));
        // The Cyrillic letter has no byte in the code page and becomes "?", while the other two
        // have theirs, 9C and 80.
        QCOMPARE(FromQt(QString::fromUtf8("œ€ж")), std::string("\x9c\x80?"));
    }

    void asciiCaseTouchesOnlyAtoZ()
    {
        QCOMPARE(AsciiUpper("abc\xe9z"), std::string("ABC\xe9Z"));
        QCOMPARE(AsciiLower("ABC\xc9Z"), std::string("abc\xc9z"));
        QVERIFY(AsciiStartsWithNoCase("XStatus:N", "XSTATUS:"));
        // A text shorter than the prefix does not match, even though all its characters agree.
        QVERIFY(!AsciiStartsWithNoCase("XStat", "XSTATUS:"));
        // E9 and C9 are the two cases of the same accented letter, but outside A to Z no case is
        // folded.
        QVERIFY(!AsciiEqualsNoCase("\xe9", "\xc9"));
        QCOMPARE(AsciiFindNoCase("Hello World", "WORLD"), std::size_t(6));
        QCOMPARE(AsciiFindNoCase("Hello", "x"), std::string_view::npos);
    }

    void collationIgnoresCaseAndSortsAccents()
    {
        QCOMPARE(AnsiCompareText("dupont", "DUPONT"), 0);
        // By byte value E9 comes after "z" (7A), so a plain byte comparison would put these two
        // the other way round.
        QVERIFY(AnsiCompareText("\xe9l\xe8ve", "zoe") < 0); // élève before zoe
        QVERIFY(AnsiCompareText("b", "A") > 0);
    }
};

// The guiless form creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
