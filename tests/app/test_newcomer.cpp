// What a new user sees first: the list's columns in the grid's font, the list after
// one mailbox replaced another, unread rows, the hint of the empty list, the save
// command's shortcut and confirmation, the splash, and help pages that name the
// commands as the menus do.
#include "CurrentDir.h"
#include "ScriptedPrompts.h"
#include "app/CommandTable.h"
#include "app/MainForm.h"
#include "app/Splash.h"
#include "mailwindow/MessageListModel.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/EventWait.h"
#include "platform/TextFile.h"
#include "platformui/PixelFont.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

namespace {

using TLines = std::vector<std::string>;

// A frame started in its own temporary program directory.
struct TFrame {
    // Members are built in this order and destroyed in reverse: Dir must exist before InDir takes
    // its path, and Form goes first, while Prompts and the directory are still there.
    QTemporaryDir Dir;
    TCurrentDir InDir{Dir.path().toStdString()};
    TScriptedPrompts Prompts;
    std::unique_ptr<TMainForm> Form;

    // The form is made in the body, once the directory and the prompts are in place, and shown,
    // since tests check isVisible and positions in the viewport.
    TFrame()
    {
        Form = std::make_unique<TMainForm>();
        Form->resize(1200, 800);
        Form->show();
    }
    std::string Path(const std::string& Name) const { return JoinPath(Dir.path().toStdString(), Name); }
    TMail& Mail() { return *Form->Mail; }
    QTableView& Grid() { return *Form->Mail->StringGrid1; }
    std::string Status() const { return FromQt(Form->StatusPanel0->text()); }
    // The path is queued before the click, because OpenItemClick takes the answer to its file
    // question from Prompts.
    void Open(const std::string& Name)
    {
        Prompts.Paths.push_back(Path(Name));
        Form->OpenItemClick();
    }
};

// A mailbox file whose inbox holds one record per status letter given.
void WriteMailbox(const std::string& Path, const std::string& Statuses)
{
    TLines lines;
    for (std::size_t i = 0; i < Statuses.size(); ++i) {
        char number[24];
        // Record numbers start at 0 and subjects at 1: for "NLN" the last record is INMB0002, with
        // status N and the subject "message 3".
        std::snprintf(number, sizeof number, "%04zu", i);
        lines.push_back(std::string("<INMB") + number + ">");
        lines.push_back(std::string("XStatus:") + Statuses[i]);
        lines.push_back("From: Jean <jean@example.org>");
        lines.push_back("Date: Tue, 5 Mar 2002 10:00:00 +0100");
        lines.push_back("Subject: message " + std::to_string(i + 1));
        lines.push_back("");
        lines.push_back("Texte");
        lines.push_back(std::string("</INMB") + number + ">");
    }
    QVERIFY(WriteTextFile(Path, lines));
}

QString Caption(const char* WithMnemonic) { return QString::fromUtf8(WithMnemonic).remove(QLatin1Char('&')); }

QString ShippedHelp() { return qEnvironmentVariable("TOBRELO_SOURCE_DIR") + QStringLiteral("/src/app/help/"); }

// An unreadable page gives an empty string, so it is up to the caller's checks on the text to
// notice.
QString ReadHelp(const QString& Page)
{
    QFile file(ShippedHelp() + Page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString PlainText(QString Html)
{
    // Tags go before entities are decoded, so a decoded > cannot be taken for the end of a tag.
    // "Fichier &gt;&nbsp;Ouvrir" becomes "Fichier > Ouvrir"; other entities stay as written.
    Html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    Html.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return Html.simplified();
}

// Returns null when no menu has exactly this caption; helpNamesCommandsAsTheMenus checks for that
// before it passes the menu on to HasItem.
const TMenuSpec* MenuCaptioned(const QString& Caption_)
{
    for (const auto& menu : MenuTable())
        if (Caption(menu.Caption) == Caption_)
            return &menu;
    return nullptr;
}

bool HasItem(const TMenuSpec& Menu, const QString& Caption_)
{
    // Separators carry the name "-" and are passed over, so an empty caption cannot match one.
    for (const auto& item : Menu.Items)
        if (std::string(item.Name) != "-" && Caption(item.Caption) == Caption_)
            return true;
    return false;
}

} // namespace

// The tests share no state: those that need the program build their own TFrame, so they can run
// alone or in another order.
class TestNewcomer : public QObject {
    Q_OBJECT

private slots:
    // --- The list's columns ------------------------------------------------------

    void columnsFitTheirValues_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("window font") << 0;
        QTest::newRow("16 px") << 16;
        QTest::newRow("24 px") << 24;
    }

    void columnsFitTheirValues()
    {
        QFETCH(int, pixels);
        TFrame frame;
        QTableView& grid = frame.Grid();
        // Nothing but setFont is called here, so the grid itself has to fit its columns to the new
        // font.
        if (pixels != 0)
            grid.setFont(PixelFont(grid.font().family(), pixels));
        // Unread rows are drawn in bold, so the widths are measured with it.
        QFont bold = grid.font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int padding = ListCellPadding(grid);
        // Column 2 stands twice, with two dates, because digits need not be equally wide in a
        // font.
        const struct {
            int Column;
            int Minimum;
            QString Widest;
        } columns[] = {{0, 20, "N"}, {0, 20, "O"}, {2, 80, "00/00/0000"}, {2, 80, "28/08/2008"}, {3, 60, "999999999"}};
        for (const auto& c : columns) {
            const int width = grid.columnWidth(c.Column);
            QVERIFY2(width >= c.Minimum, qPrintable(c.Widest));
            // The text of the cell is drawn whole, not cut with an ellipsis.
            QCOMPARE(metrics.elidedText(c.Widest, Qt::ElideRight, width - padding), c.Widest);
        }
        QCOMPARE(grid.columnWidth(1), 160);
        // Rows hold a line of the font, bold included.
        QVERIFY(grid.verticalHeader()->defaultSectionSize() >= metrics.height() + 2);
        QVERIFY(grid.verticalHeader()->defaultSectionSize() >= 18);
        // Column 4 takes what the others leave, as it does with their narrowest widths.
        const int beside = grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2) + grid.columnWidth(3);
        // 320 is the sum of the narrowest widths, 20 + 160 + 80 + 60. If the first four columns
        // take 370 instead, column 4 gets 50 pixels less than it would beside the narrowest ones.
        QCOMPARE(grid.columnWidth(4), frame.Mail().width() - 366 - (beside - 320));
        // The sum in beside dates from before the resize, so column 4 alone has to take up the
        // change in width.
        frame.Form->resize(1400, 800);
        QCOMPARE(grid.columnWidth(4), frame.Mail().width() - 366 - (beside - 320));
    }

    void narrowestWidthsStayForASmallFont()
    {
        const auto widths = ListColumnWidths(PixelFont(QStringLiteral("DejaVu Sans"), 6), 7, {20, 160, 80, 60, 440});
        QCOMPARE(widths, (std::array<int, ListColumns>{20, 160, 80, 60, 440}));
        // At 30 pixels columns 0, 2 and 3 grow past their minimum, while column 1 does not follow
        // the font.
        const auto wide = ListColumnWidths(PixelFont(QStringLiteral("DejaVu Sans"), 30), 7, {20, 160, 80, 60, 440});
        QVERIFY(wide[0] > 20 && wide[2] > 80 && wide[3] > 60);
        QCOMPARE(wide[1], 160);
    }

    // --- The list after a load -------------------------------------------------------

    void smallMailboxAfterLargeOne()
    {
        TFrame frame;
        WriteMailbox(frame.Path("grande.mbx"), std::string(3000, 'L'));
        WriteMailbox(frame.Path("petite.mbx"), "NLN");
        frame.Open("grande.mbx");
        QTableView& grid = frame.Grid();
        QCOMPARE(grid.model()->rowCount(), 3000);
        // Scrolls far down first; without it the scroll position checked after the second load
        // would be 0 anyway.
        frame.Mail().SetGridRow(2900);
        QVERIFY(grid.verticalScrollBar()->value() > 0);

        frame.Open("petite.mbx");
        QCOMPARE(frame.Mail().Counts.Inbox, 3);
        // The grid keeps its rows; the view shows those of the records only.
        QVERIFY(frame.Mail().GridRowCount() > 3000);
        QCOMPARE(grid.model()->rowCount(), 3);
        QCOMPARE(grid.verticalScrollBar()->value(), 0);
        QCOMPARE(grid.verticalScrollBar()->maximum(), 0);
        // Grid rows count from 1 and model rows from 0: this is the row at model index 0.
        QCOMPARE(frame.Mail().GridRow(), 1);
        const QRect first = grid.visualRect(grid.model()->index(0, 4));
        QVERIFY(grid.viewport()->rect().contains(first));
        QVERIFY(grid.selectionModel()->isRowSelected(0, QModelIndex()));
        QCOMPARE(grid.model()->index(2, 4).data().toString(), QString("message 3"));
    }

    void emptyFolderHasNoRows()
    {
        TFrame frame;
        WriteMailbox(frame.Path("boite.mbx"), "LL");
        frame.Open("boite.mbx");
        frame.Form->Messagesenviys1Click();
        QCOMPARE(frame.Grid().model()->rowCount(), 0);
        // Nothing to point at: the list's row stays the first.
        QCOMPARE(frame.Mail().GridRow(), 1);
        frame.Form->Messagesreus1Click();
        QCOMPARE(frame.Grid().model()->rowCount(), 2);
        QVERIFY(frame.Grid().currentIndex().isValid());
    }

    void unreadRowsInBold()
    {
        TFrame frame;
        WriteMailbox(frame.Path("boite.mbx"), "NLN");
        frame.Open("boite.mbx");
        QTableView& grid = frame.Grid();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < ListColumns; ++column) {
                const QVariant font = grid.model()->index(row, column).data(Qt::FontRole);
                // The model may give no font, which leaves the grid's own. A given font is
                // resolved against the grid's, so a family or size it does not set is taken from
                // there.
                const QFont shown = font.isValid() ? qvariant_cast<QFont>(font).resolve(grid.font()) : grid.font();
                QCOMPARE(shown.bold(), row != 1);
                QCOMPARE(shown.family(), grid.font().family());
                QCOMPARE(shown.pixelSize(), grid.font().pixelSize());
            }
        // Read, the row is no longer bold.
        frame.Mail().SetGridRow(1);
        frame.Mail().StringGrid1DblClick();
        frame.Form->Messagesreus1Click();
        // A read row gives no font at all, rather than a font that is not bold.
        QVERIFY(!grid.model()->index(0, 1).data(Qt::FontRole).isValid());
    }

    // --- Without a mailbox ---------------------------------------------------------------

    void emptyListSaysHowToBegin()
    {
        TFrame frame;
        const QLabel* hint = frame.Mail().ListHint;
        // This needs the form shown by TFrame: a child of a hidden window does not count as
        // visible.
        QVERIFY(hint->isVisible());
        const QString text = hint->text();
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(hint->sizeHint().height() < 2 * hint->fontMetrics().height());
        // It names the commands as the menus show them.
        for (const char* path :
             {"Fichier > Nouveau", "Outils > Param\xC3\xA8tres utilisateur...", "Fichier > Ouvrir..."})
            QVERIFY2(text.contains(QString::fromUtf8(path)), path);
        // The positions in MenuTable are fixed here, so moving these items breaks the test even
        // when the hint is still right.
        QCOMPARE(Caption(MenuTable()[0].Items[0].Caption), QString("Nouveau"));
        QCOMPARE(Caption(MenuTable()[0].Items[1].Caption), QString("Ouvrir..."));
        QCOMPARE(Caption(MenuTable()[3].Items[3].Caption), QString::fromUtf8("Param\xC3\xA8tres utilisateur..."));

        frame.Form->Nouveau1Click();
        QVERIFY(!hint->isVisible());
    }

    // --- Saving ----------------------------------------------------------------------------

    void shortcutsAreDistinct()
    {
        // insert reports false for a sequence already present, and QKeySequence compares the keys
        // rather than their spelling. Items with an empty shortcut are skipped, or they would
        // collide with each other.
        std::set<QKeySequence> seen;
        for (const auto& menu : MenuTable())
            for (const auto& item : menu.Items)
                if (*item.Shortcut)
                    QVERIFY2(seen.insert(QKeySequence(QString::fromUtf8(item.Shortcut))).second, item.Name);
        TFrame frame;
        QCOMPARE(frame.Form->Item("SaveItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    }

    void saveSaysItIsDone()
    {
        TFrame frame;
        // Key clicks trigger a shortcut only in the active window, so the wait must come before
        // them.
        QVERIFY(QTest::qWaitForWindowActive(frame.Form.get()));
        frame.Form->Nouveau1Click();
        frame.Mail().RecordStatus = "N";
        QVERIFY(frame.Mail().EcritFiche({"Subject: un", "", "Texte"}));
        frame.Prompts.Paths.push_back(frame.Path("neuve"));
        QTest::keyClick(frame.Form.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(frame.Prompts.Log.size(), std::size_t(1));
        QCOMPARE(frame.Prompts.Log[0].Kind, std::string("save"));
        QVERIFY(FileExists(frame.Path("neuve.mbx")));
        QCOMPARE(frame.Status(), Ansi("Boîte aux lettres enregistrée dans neuve.mbx."));

        QTest::keyClick(frame.Form.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(frame.Status(), Ansi("Aucun changement à enregistrer."));

        QVERIFY(frame.Mail().EcritFiche({"Subject: deux", "", "Texte"}));
        frame.Form->SaveItemClick();
        QCOMPARE(frame.Status(), Ansi("Boîte aux lettres enregistrée dans neuve.mbx."));
        // Still the one entry from the first save: the mailbox now has a file name and does not
        // ask for it again.
        QCOMPARE(frame.Prompts.Log.size(), std::size_t(1));
    }

    void failedSaveSaysNothingDone()
    {
        TFrame frame;
        frame.Form->Nouveau1Click();
        frame.Mail().RecordStatus = "N";
        QVERIFY(frame.Mail().EcritFiche({"Subject: un", "", "Texte"}));
        // Cleared first, so that an empty status below shows the failed save wrote nothing there.
        frame.Form->StatusPanel0->clear();
        frame.Prompts.Paths.push_back(frame.Path("absent/neuve.mbx"));
        frame.Form->SaveItemClick();
        QCOMPARE(frame.Prompts.Messages().size(), std::size_t(1));
        QVERIFY(frame.Status().empty());
        QVERIFY(frame.Mail().Modified);
    }

    void discardQuestionNamesTheMailbox_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("question");
        QTest::newRow("new") << false << QString::fromUtf8("Enregistrer changements dans la nouvelle boîte ?");
        QTest::newRow("opened") << true << QString("Enregistrer changements dans boite.mbx ?");
    }

    void discardQuestionNamesTheMailbox()
    {
        QFETCH(bool, opened);
        QFETCH(QString, question);
        TFrame frame;
        if (opened) {
            WriteMailbox(frame.Path("boite.mbx"), "N");
            frame.Open("boite.mbx");
        } else {
            frame.Form->Nouveau1Click();
        }
        frame.Mail().RecordStatus = "N";
        QVERIFY(frame.Mail().EcritFiche({"Subject: un", "", "Texte"}));
        // Drops what the set-up logged, so that Messages holds the discard question alone. The
        // answer must be queued after this call.
        frame.Prompts.Clear();
        frame.Prompts.Answers.push_back(TModalResult::Cancel);
        frame.Form->Nouveau1Click();
        QCOMPARE(frame.Prompts.Messages(), std::vector<std::string>{FromQt(question)});
        QVERIFY(frame.Mail().Modified);
    }

    // --- Start-up ---------------------------------------------------------------------------

    void splashIsPaintedThenGoes()
    {
        // The splash deletes itself, and QPointer turns null at that moment where a plain pointer
        // would dangle.
        QPointer<TSplash> splash = new TSplash;
        splash->ShowPainted();
        QVERIFY(splash->Painted());
        QVERIFY(splash->isVisible());
        splash->CloseWhenSeen();
        // Seen for a while, then gone.
        QVERIFY(splash && splash->isVisible());
        // Waits for the deletion, not just the hiding, with five times the display time as the
        // limit.
        QVERIFY(WaitUntil([&] { return splash.isNull(); }, 5 * TSplash::ShownMs));
    }

    // --- Help -----------------------------------------------------------------------------

    // "Menu > Item" in a page names a menu and one of its items as they are shown.
    void helpNamesCommandsAsTheMenus()
    {
        const QStringList pages = QDir(ShippedHelp()).entryList({QStringLiteral("*.html")});
        // Without pages, for instance when TOBRELO_SOURCE_DIR is unset, the loop would pass with
        // nothing checked.
        QVERIFY(pages.size() > 5);
        // "Fichier &gt; Ouvrir..." in italics gives the captures "Fichier" and "Ouvrir...". The
        // captions must match to the letter, the dots included.
        const QRegularExpression reference(QStringLiteral("<i>([^<]+?) &gt; ([^<]+?)</i>"));
        int references = 0;
        for (const QString& page : pages) {
            const QString html = ReadHelp(page);
            for (auto m = reference.globalMatch(html); m.hasNext();) {
                const auto match = m.next();
                const TMenuSpec* menu = MenuCaptioned(match.captured(1));
                QVERIFY2(menu, qPrintable(page + ": " + match.captured(0)));
                QVERIFY2(HasItem(*menu, match.captured(2)), qPrintable(page + ": " + match.captured(0)));
                ++references;
            }
        }
        QVERIFY(references > 5);
    }

    // A menu's page is titled with the menu's caption, and each of its sections
    // names items of that menu.
    void menuPagesFollowTheMenus()
    {
        QFile contexts(ShippedHelp() + "contexts.txt");
        QVERIFY(contexts.open(QIODevice::ReadOnly));
        std::map<int, QString> pageOfContext;
        // A line such as 3|page.html becomes one entry. Comments, blank lines and lines without
        // exactly two fields are skipped.
        for (const QString& line : QString::fromUtf8(contexts.readAll()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.trimmed().split(QLatin1Char('|'));
            if (fields.size() == 2 && !line.startsWith(QLatin1Char('#')))
                pageOfContext[fields[0].toInt()] = fields[1];
        }
        // The dot does not match a line break, so a heading must stand on one line to be checked.
        const QRegularExpression heading(QStringLiteral("<h2>(.*?)</h2>"));
        // A heading "A, B et C" names three items. An item caption that itself holds a comma or "
        // et " would be split as well.
        const QRegularExpression separators(QStringLiteral(",| et "));
        // Cuts a shortcut off the end, so "Quitter (Alt+X)" leaves "Quitter". Only these three are
        // known: a heading that shows another shortcut needs it added here.
        const QRegularExpression key(QStringLiteral("\\s*\\((F3|Alt\\+X|Ctrl\\+S)\\)$"));
        for (const auto& menu : MenuTable()) {
            // operator[] adds an empty entry for a context without a line, which the next check
            // reports.
            const QString page = pageOfContext[menu.HelpContext];
            QVERIFY2(!page.isEmpty(), menu.Name);
            const QString html = ReadHelp(page);
            QVERIFY2(html.contains("<h1>Menu " + Caption(menu.Caption) + "</h1>"), qPrintable(page));
            QVERIFY2(html.contains("<title>Menu " + Caption(menu.Caption) + "</title>"), qPrintable(page));
            for (auto m = heading.globalMatch(html); m.hasNext();) {
                for (QString name : PlainText(m.next().captured(1)).split(separators)) {
                    // Trimmed first, because the pattern for the key has to reach the end of the
                    // name.
                    name = name.trimmed().remove(key);
                    QVERIFY2(HasItem(menu, name), qPrintable(page + ": " + name));
                }
            }
        }
        // The contents name the menu pages as their titles do.
        const QString contents = ReadHelp("contents.txt");
        // The bars on both sides make the title a whole field, so a longer title does not pass.
        for (const auto& menu : MenuTable())
            QVERIFY2(contents.contains("|Menu " + Caption(menu.Caption) + "|"), menu.Name);
    }
};

QTEST_MAIN(TestNewcomer)
#include "test_newcomer.moc"
