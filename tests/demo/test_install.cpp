// The program installed as a desktop program: into a prefix of the test's own, with its
// launcher, menu entry and icons, and started from the menu in its data directory.
#include "platform/EventWait.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir Prefix;

    QString Installed(const QString& Path) const { return Prefix.filePath(Path); }

private slots:
    void initTestCase()
    {
        QVERIFY(Prefix.isValid());
        // The install script of the program's folder alone: the top-level one would also
        // write its list of installed files into the build tree.
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedChannels);
        install.start(CMAKE_COMMAND, {"-DCMAKE_INSTALL_PREFIX=" + Prefix.path(), "-DCMAKE_INSTALL_LOCAL_ONLY=1", "-P",
                                      APP_BUILD_DIR "/cmake_install.cmake"});
        QVERIFY(install.waitForFinished(60000));
        QCOMPARE(install.exitCode(), 0);
    }

    void menuEntry()
    {
        QFile file(Installed("share/applications/tobrelo.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Desktop Entry]"));
        QMap<QString, QString> entry;
        for (const QByteArray& line : lines.mid(1))
            if (const qsizetype eq = line.indexOf('='); eq > 0 && !line.startsWith('#'))
                entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        QCOMPARE(entry.value("Type"), QString("Application"));
        QCOMPARE(entry.value("Exec"), QString("tobrelo"));
        QCOMPARE(entry.value("Icon"), QString("tobrelo"));
        QCOMPARE(entry.value("Terminal"), QString("false"));
        QCOMPARE(entry.value("Name"), QString("Tobrelo"));
        QCOMPARE(entry.value("GenericName[fr]"), QString("Client de messagerie"));
        QVERIFY(entry.value("Comment[fr]").contains(QString("électronique")));
        QCOMPARE(entry.value("Categories"), QString("Network;Email;"));
        // The program opens no file it is given: it claims no type of file.
        QVERIFY(!entry.contains("MimeType"));
    }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString n = QString::number(size);
            QTest::newRow(qPrintable(n)) << "share/icons/hicolor/" + n + "x" + n + "/apps/tobrelo.png" << size;
        }
        QTest::newRow("scalable") << "share/icons/hicolor/scalable/apps/tobrelo.svg" << 256;
    }

    void icons()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        const QImage icon(Installed(path));
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QCOMPARE(icon.size(), QSize(size, size));
        // Drawn, not blank.
        QVERIFY(qAlpha(icon.pixel(size / 2, size / 2)) > 0);
    }

    // From the menu the launcher starts the program in its data directory, made private to
    // the user, wherever the prefix is.
    void launcherStartsInTheDataDirectory_data()
    {
        QTest::addColumn<bool>("xdgDataHome");
        QTest::newRow("default data home") << false;
        QTest::newRow("XDG_DATA_HOME") << true;
    }

    void launcherStartsInTheDataDirectory()
    {
        QFETCH(bool, xdgDataHome);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString dataDir = xdgDataHome ? home.filePath("data/tobrelo") : home.filePath(".local/share/tobrelo");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        if (xdgDataHome)
            env.insert("XDG_DATA_HOME", home.filePath("data"));
        else
            env.remove("XDG_DATA_HOME");
        env.insert("QT_QPA_PLATFORM", "offscreen");

        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(Installed("bin/tobrelo"), {});
        QVERIFY(program.waitForStarted());
        const QString proc = "/proc/" + QString::number(program.processId());
        const QString cwd = proc + "/cwd", exe = proc + "/exe";
        const bool started = WaitUntil(
            [&] {
                // Once the launcher has given way to the program itself.
                return QFileInfo(exe).symLinkTarget().endsWith("/libexec/tobrelo/tobrelo") &&
                       QFileInfo(cwd).symLinkTarget() == QFileInfo(dataDir).canonicalFilePath();
            },
            20000);
        const QString seen = QFileInfo(cwd).symLinkTarget();
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QVERIFY2(started, qPrintable(seen));
        QCOMPARE(QFileInfo(dataDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }
};

QTEST_MAIN(TestInstall)
#include "test_install.moc"
