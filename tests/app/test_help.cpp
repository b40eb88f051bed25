// The help system over a small document on disk, and the consistency of the help
// document shipped with the program.
#include "ScriptedPrompts.h"
#include "platformui/HelpViewer.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// A failed open ends only this helper, because QVERIFY returns from the function it stands in;
// initTestCase then goes on to its next line. The text is stored as UTF-8.
void Write(const QString& Path, const QString& Text)
{
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Text.toUtf8());
}

// Needs TOBRELO_SOURCE_DIR in the environment. When it is unset the path shrinks to /src/app/help,
// outside the source tree.
QString ShippedHelp() { return qEnvironmentVariable("TOBRELO_SOURCE_DIR") + QStringLiteral("/src/app/help"); }

} // namespace

// initTestCase runs before the other slots and fills Dir, which they read without changing. The
// current help file outlives a test, so a test that opens help sets it first.
class TestHelp : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        // Fields are depth, title and page. The line starting with # yields no entry, so four
        // lines give the three entries documentIsRead counts.
        Write(Dir.filePath("contents.txt"), "# comment\n0|Accueil|a.html\n1|Liste|b.html\n0|Fin|c.html\n");
        // The keywords stand out of order, so the sorted list checked in documentIsRead has to
        // come from Load.
        Write(Dir.filePath("index.txt"), "zèbre|c.html\nÉclair|b.html#x\nabeille|a.html\nEau|a.html\nfeu|c.html\n");
        Write(Dir.filePath("contexts.txt"), "3|b.html\n7|c.html\n");
        Write(Dir.filePath("a.html"), "<html><head><title>Page A</title></head><body>A</body></html>");
        Write(Dir.filePath("b.html"),
              "<html><head><title>Page B</title></head><body><a name=\"x\"></a>B</body></html>");
        Write(Dir.filePath("c.html"), "<html><head><title>Page C</title></head><body>C</body></html>");
        // No file named Essai.hlp is written. The name only stands for this directory, and
        // contentsContextAndIndex reaches the pages through a path that ends in it.
        RegisterHelpDocument("Essai.hlp", Dir.path());
    }

    void documentIsRead()
    {
        THelpDocument doc;
        QVERIFY(doc.Load(Dir.path()));
        QCOMPARE(int(doc.Contents.size()), 3);
        QCOMPARE(doc.Contents[1].Depth, 1);
        QCOMPARE(doc.Contents[1].Title, QStringLiteral("Liste"));
        // French order: accents and case do not count.
        QStringList keywords;
        // A comparison by character codes would give Eau, abeille, feu, zèbre, Éclair, since
        // capitals precede small letters and É follows them all.
        for (const auto& entry : doc.Index)
            keywords << entry.first;
        QCOMPARE(keywords, QStringList({"abeille", "Eau", "Éclair", "feu", "zèbre"}));
        QCOMPARE(doc.PageOfContext(3), QStringLiteral("b.html"));
        // An unknown context gives an empty page name; shippedDocumentIsWhole relies on this to
        // spot a context without a page.
        QVERIFY(doc.PageOfContext(4).isEmpty());
        QVERIFY(!THelpDocument().Load(Dir.filePath("absent")));
    }

    void keywordMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty shows all") << "" << QStringList({"abeille", "Eau", "Éclair", "feu", "zèbre"});
        QTest::newRow("accent ignored") << "ec" << QStringList({"Éclair"});
        QTest::newRow("case ignored") << "ZE" << QStringList({"zèbre"});
        QTest::newRow("prefix of several") << "e" << QStringList({"Eau", "Éclair"});
        // The target b.html#x contains an x, but only the start of the keyword itself counts.
        QTest::newRow("none") << "x" << QStringList();
        QTest::newRow("blanks around") << " feu " << QStringList({"feu"});
    }

    void keywordMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        THelpDocument doc;
        QVERIFY(doc.Load(Dir.path()));
        QStringList got;
        // Matches gives row numbers into Index, not keywords, so they must be looked up in the
        // same document; their order is that of the sorted index.
        for (int row : doc.Matches(typed))
            got << doc.Index[row].first;
        QCOMPARE(got, found);
    }

    void contentsContextAndIndex()
    {
        TScriptedPrompts prompts;
        SetHelpFile(Dir.filePath("Essai.hlp").toStdString());
        QVERIFY(HelpContents());
        // The same pointer serves all later steps, so the help calls must reuse this viewer rather
        // than open another one.
        THelpViewer* viewer = CurrentHelpViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->Browser()->source().path().endsWith("a.html"));
        QVERIFY(viewer->Browser()->toPlainText().contains('A'));

        QVERIFY(HelpContext(3));
        QVERIFY(viewer->Browser()->source().path().endsWith("b.html"));
        QVERIFY(HelpContext(99)); // unknown context: the contents
        QVERIFY(viewer->Browser()->source().path().endsWith("a.html"));

        QVERIFY(HelpKeyword("ec"));
        QCOMPARE(viewer->Tabs()->currentIndex(), 1);
        QCOMPARE(viewer->IndexList()->currentItem()->text(), QStringLiteral("Éclair"));
        int visible = 0;
        // Filtering hides rows and leaves them in the list, so count() alone would not show the
        // effect of the typed text.
        for (int i = 0; i < viewer->IndexList()->count(); ++i)
            visible += viewer->IndexList()->item(i)->isHidden() ? 0 : 1;
        QCOMPARE(visible, 1);
        // Enter in the keyword edit opens the keyword's page at its anchor.
        QTest::keyClick(viewer->KeywordEdit(), Qt::Key_Return);
        QVERIFY(viewer->Browser()->source().path().endsWith("b.html"));
        QCOMPARE(viewer->Browser()->source().fragment(), QStringLiteral("x"));

        QVERIFY(HelpKeyword(""));
        visible = 0;
        for (int i = 0; i < viewer->IndexList()->count(); ++i)
            visible += viewer->IndexList()->item(i)->isHidden() ? 0 : 1;
        QCOMPARE(visible, 5);

        QVERIFY(HelpOnHelp());
        QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("Utiliser l'aide")));
        QVERIFY(prompts.Log.empty());
    }

    void unknownHelpFileIsReported()
    {
        TScriptedPrompts prompts;
        // The setting stays in place after this test; the two tests that follow load the shipped
        // files directly and do not depend on it.
        SetHelpFile("/nulle/part/Autre.hlp");
        QVERIFY(!HelpContents());
        QVERIFY(!HelpContext(3));
        QCOMPARE(int(prompts.Log.size()), 2);
        QCOMPARE(prompts.Log[0].Kind, std::string("error"));
        QCOMPARE(prompts.Log[0].Text, std::string("Impossible d'ouvrir le fichier d'aide /nulle/part/Autre.hlp"));
    }

    // Every page and anchor that the shipped contents, index and contexts name exists,
    // and every help context of the program has its page.
    void shippedDocumentIsWhole()
    {
        THelpDocument doc;
        QVERIFY(doc.Load(ShippedHelp()));
        QVERIFY(doc.Index.size() > 30);
        QStringList targets;
        for (const auto& entry : doc.Contents)
            targets << entry.Page;
        for (const auto& entry : doc.Index)
            targets << entry.second;
        for (int context = 3; context <= 10; ++context) {
            QVERIFY2(!doc.PageOfContext(context).isEmpty(), qPrintable(QString::number(context)));
            targets << doc.PageOfContext(context);
        }
        for (const QString& target : targets) {
            // The part before # is the file: b.html#x opens b.html and leaves x as the anchor to
            // look for. A target without # gives an empty anchor, and only the file is checked.
            QFile page(ShippedHelp() + '/' + target.section('#', 0, 0));
            QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(target));
            const QString html = QString::fromUtf8(page.readAll());
            QVERIFY2(html.contains("<title>"), qPrintable(target));
            const QString anchor = target.section('#', 1);
            if (!anchor.isEmpty())
                QVERIFY2(html.contains("name=\"" + anchor + "\""), qPrintable(target));
        }
    }

    // Links between pages lead to pages that exist and are in the resource list.
    void shippedLinksResolve()
    {
        QFile qrc(qEnvironmentVariable("TOBRELO_SOURCE_DIR") + QStringLiteral("/src/app/help.qrc"));
        QVERIFY(qrc.open(QIODevice::ReadOnly));
        const QString resources = QString::fromUtf8(qrc.readAll());
        const QDir dir(ShippedHelp());
        const QStringList pages = dir.entryList({"*.html", "*.txt"}, QDir::Files);
        QVERIFY(!pages.isEmpty());
        // The capture stops at a quote or #, so a link to b.html#x yields b.html. A link that
        // starts with # stays within its page and does not match.
        const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
        for (const QString& name : pages) {
            QVERIFY2(resources.contains("alias=\"" + name + "\""), qPrintable(name));
            QFile page(dir.filePath(name));
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            for (auto it = href.globalMatch(html); it.hasNext();) {
                const QString target = it.next().captured(1);
                // Targets are looked up relative to the help directory, so a web address in a page
                // would fail here.
                QVERIFY2(dir.exists(target), qPrintable(name + " -> " + target));
            }
        }
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
