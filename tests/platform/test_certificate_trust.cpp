// The user's decisions about certificates that fail their checks: what is asked,
// what is kept, and that a kept host showing another certificate is asked again.
#include "platform/CertificateTrust.h"
#include "platform/TextFile.h"

#include "ScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const std::string FingerprintA = "C3:A9:27:36:07:A0:33:12";
const std::string FingerprintB = "DF:DB:A3:58:E4:A1:BA:50";

// A missing file reads as no lines, so a test can compare what is kept without first checking that
// the file exists.
std::vector<std::string> Lines(const std::string& Path)
{
    std::vector<std::string> lines;
    if (FileExists(Path))
        ReadTextFile(Path, lines);
    return lines;
}

} // namespace

class TestCertificateTrust : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Inside Dir, which lives as long as the test object, so the file would outlast one row
    // without the removal in init().
    std::string Path;

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and before each data row.
        // AcceptCertificate takes no path, so SetKeptCertificatesPath is what points it at the
        // same file the rows fill and read back.
        Path = (Dir.path() + "/Tobrelo.tls").toStdString();
        QFile::remove(QString::fromStdString(Path));
        SetKeptCertificatesPath(Path);
    }

    // The file already keeps FingerprintA for "mail.example.fr" and FingerprintB for
    // "smtp.example.fr"; the server then shows Host with Fingerprint.
    void decisions_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<int>("answer"); // -1: nothing scripted, the default answer
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("keptAfter");
        const QString a = QString::fromStdString(FingerprintA);
        const QString b = QString::fromStdString(FingerprintB);
        // One line per host in the file: host, a tab, fingerprint, in the order kept.
        const QStringList before = {"mail.example.fr\t" + a, "smtp.example.fr\t" + b};
        QTest::newRow("kept certificate") << "mail.example.fr" << a << -1 << true << false << before;
        QTest::newRow("changed certificate, default answer")
            << "mail.example.fr" << b << -1 << false << true << before;
        QTest::newRow("changed certificate, refused")
            << "mail.example.fr" << b << int(TCertificateAnswer::Refuse) << false << true << before;
        QTest::newRow("changed certificate, accepted once")
            << "mail.example.fr" << b << int(TCertificateAnswer::AcceptOnce) << true << true << before;
        // The replaced entry moves to the end: mail's old line goes, smtp's becomes first, and
        // mail comes back last with FingerprintB.
        QTest::newRow("changed certificate, always accepted")
            << "mail.example.fr" << b << int(TCertificateAnswer::AcceptAlways) << true << true
            << QStringList{"smtp.example.fr\t" + b, "mail.example.fr\t" + b};
        // FingerprintA is kept, but for mail.example.fr. Trust belongs to the pair of host and
        // fingerprint, so pop.example.fr must still be asked about.
        QTest::newRow("another host's kept certificate")
            << "pop.example.fr" << a << int(TCertificateAnswer::Refuse) << false << true << before;
        QTest::newRow("new host, always accepted")
            << "pop.example.fr" << a << int(TCertificateAnswer::AcceptAlways) << true << true
            << before + QStringList{"pop.example.fr\t" + a};
    }

    void decisions()
    {
        QFETCH(QString, host);
        QFETCH(QString, fingerprint);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(bool, asked);
        QFETCH(QStringList, keptAfter);
        QVERIFY(TKeptCertificates(Path).Keep("mail.example.fr", FingerprintA));
        QVERIFY(TKeptCertificates(Path).Keep("smtp.example.fr", FingerprintB));
        TScriptedPrompts boxes;
        // The rows with -1 leave ChoiceAnswers as constructed.
        if (answer >= 0)
            boxes.ChoiceAnswers = {answer};
        TCertificateProblem problem{host.toStdString(), "le certificat a expir\xE9", fingerprint.toStdString()};
        QCOMPARE(AcceptCertificate(problem), accepted);
        // The count is checked first because Log[0] below exists only when a question was asked.
        QCOMPARE(boxes.Log.size(), std::size_t(asked ? 1 : 0));
        if (asked) {
            QCOMPARE(boxes.Log[0].Kind, std::string("choose"));
            QCOMPARE(boxes.Log[0].Text, CertificateQuestion(problem));
        }
        // Read from the file itself and not through TKeptCertificates, so the order and the tab
        // format are checked too.
        QStringList kept;
        for (const std::string& line : Lines(Path))
            kept << QString::fromStdString(line);
        QCOMPARE(kept, keptAfter);
    }

    // The question names the host, the reason and the whole fingerprint.
    void questionShowsTheCertificate()
    {
        const TCertificateProblem problem{"mail.example.fr", "le certificat a expir\xE9", FingerprintA};
        const std::string text = CertificateQuestion(problem);
        // The bytes AB and BB are the French quotation marks in Windows-1252. The space after each
        // escape also ends it; a hexadecimal digit there would be read as part of the number.
        QVERIFY(text.find("\xAB mail.example.fr \xBB") != std::string::npos);
        QVERIFY(text.find(": le certificat a expir\xE9.") != std::string::npos);
        QVERIFY(text.find("SHA-256 :\n" + FingerprintA + "\n") != std::string::npos);
    }

    // Only its owner may read or change what the user trusts.
    void fileIsOwnerOnly()
    {
        // init() has removed the file, so the mode checked below is that of a file this acceptance
        // creates.
        TScriptedPrompts boxes;
        boxes.ChoiceAnswers = {int(TCertificateAnswer::AcceptAlways)};
        QVERIFY(AcceptCertificate({"mail.example.fr", "le certificat n'est pas valable", FingerprintA}));
        struct stat st {};
        QCOMPARE(::stat(Path.c_str(), &st), 0);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }
};

QTEST_MAIN(TestCertificateTrust)
#include "test_certificate_trust.moc"
