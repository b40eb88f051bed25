// The frame window: command availability in every mode, the file commands with
// their prompts, the close sequence, the settings written at close, the splash.
#include "CurrentDir.h"
#include "ScriptedPrompts.h"
#include "platform/CodePage.h"
#include "app/CommandTable.h"
#include "app/FileNames.h"
#include "app/MainForm.h"
#include "app/Splash.h"
#include "mailwindow/TMail.h"
#include "platformui/HelpViewer.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <memory>

namespace {

using TLines = std::vector<std::string>;

// A frame started in its own temporary program directory.
struct TFrame {
    // Members are built in this order and destroyed in reverse. InDir needs the path of Dir, and
    // the form goes first at the end, while Prompts and the directory still exist.
    QTemporaryDir Dir;
    // In place before the form is created, since the form takes its program directory at start;
    // firstRunClose checks that it is this one.
    TCurrentDir InDir{Dir.path().toStdString()};
    // Stands in for the user: tests queue answers, paths and dialog handlers here before the
    // command that will ask, and afterwards read from Log what was shown.
    TScriptedPrompts Prompts;
    // Null until Start has run. Mail, AddRecord and Closed go through it without a check, so Start
    // has to come first.
    std::unique_ptr<TMainForm> Form;

    std::string Path(const std::string& Name) const { return JoinPath(Dir.path().toStdString(), Name); }
    // With Show false the frame keeps the states it was built with, since showing it already lists
    // a folder and changes the commands. Files the form is to find at start, such as the settings,
    // must be written before this call.
    TMainForm& Start(bool Show = true)
    {
        Form = std::make_unique<TMainForm>();
        if (Show)
            Form->show();
        return *Form;
    }
    TMail& Mail() { return *Form->Mail; }
    // EcritFiche takes no folder or status of its own, so both are set on the mail window first.
    // The new record also leaves the mailbox modified, which the tests on save questions depend
    // on. Folders are numbered 1 for the inbox, 2 for sent mail and 3 for the trash.
    void AddRecord(int Folder, const std::string& Status, const std::string& Subject)
    {
        Mail().CurrentFolder = Folder;
        Mail().RecordStatus = Status;
        Mail().EcritFiche({"From: a@example.org", "Subject: " + Subject, "", "Texte"});
        // The inbox is current afterwards, whichever folder was current before the call.
        Mail().CurrentFolder = 1;
    }
    // False when the form refused the close, for instance after an answer of No or Cancel; the
    // window then stays open and the test can go on with it.
    bool Closed() { return Form->close(); }
};

// The values between the tags have no names, so only their position tells them apart. The two
// empty strings hold places and must stay.
TLines HeadBlock()
{
    return {"<HEAD>",
            "Boite",
            "Jean",
            "jean@example.org",
            "jean",
            "",
            "",
            "pop.example.org",
            "smtp.example.org",
            "N",
            "N",
            "110",
            "120",
            "25",
            "120",
            "Signature",
            "</SIGN>",
            "Merci",
            "</HEAD>"};
}

// A mailbox file with one inbox record and Pending sent records waiting to go.
void WriteMailbox(const std::string& Path, int Pending)
{
    // The head block comes first, then the inbox record, then the sent ones. Each record is
    // enclosed by a tag of INMB or OUMB and a four-digit number, with its status as the first line
    // inside.
    TLines lines = HeadBlock();
    for (const char* l :
         {"<INMB0000>", "XStatus:N", "From: b@example.org", "Subject: Bonjour", "", "Texte", "</INMB0000>"})
        lines.push_back(l);
    // The prefix "000" gives four digits for the numbers 0 to 9, so Pending may go up to 10; the
    // tests here use 0, 1 and 2. Status A is what makes a sent record count as waiting when the
    // program closes.
    for (int i = 0; i < Pending; ++i) {
        const std::string n = "000" + std::to_string(i);
        for (const std::string& l : {"<OUMB" + n + ">", std::string("XStatus:A"), std::string("To: c@example.org"),
                                     std::string(""), std::string("Texte"), "</OUMB" + n + ">"})
            lines.push_back(l);
    }
    // In a helper QVERIFY records the failure but returns only from the helper; the calling test
    // goes on to its next statement.
    QVERIFY(WriteTextFile(Path, lines));
}

// Writes "boite.mbx" with Pending sent records and opens it through the Open command.
void OpenMailbox(TFrame& Frame, int Pending)
{
    // The path is queued before the command runs, because the Open dialog takes it from Prompts
    // during the call. The frame must have been started already.
    WriteMailbox(Frame.Path("boite.mbx"), Pending);
    Frame.Prompts.Paths.push_back(Frame.Path("boite.mbx"));
    Frame.Form->OpenItemClick();
}

// Gives back the same kind of list that WriteMailbox writes, so a saved mailbox can be compared
// with its source line by line.
TLines ReadLines(const std::string& Path)
{
    TLines lines;
    ReadTextFile(Path, lines);
    return lines;
}

// Kind is the sort of prompt as logged, such as "open", "save", "error" or "dialog". The count
// covers everything since the log was last cleared.
int Count(const TScriptedPrompts& Prompts, const std::string& Kind)
{
    int n = 0;
    for (const auto& shown : Prompts.Log)
        n += shown.Kind == Kind ? 1 : 0;
    return n;
}

// Every command of the availability table, plus those no set touches.
std::vector<std::string> AllCommands()
{
    // A menu item and its tool button are separate names with separate states, so both go into the
    // list. The order is that of the menus, and Enabled keeps it in its result.
    std::vector<std::string> names;
    for (const auto& menu : MenuTable())
        for (const auto& item : menu.Items) {
            // "-" marks a separator, which has no state. An empty Button means that the item has
            // no tool button.
            if (std::string(item.Name) != "-")
                names.push_back(item.Name);
            if (*item.Button)
                names.push_back(item.Button);
        }
    return names;
}

// The availability table as written for the frame: start, Valide, Valide2,
// Invalide2, Valide3, Invalide3; "+" on, "-" off, "." unchanged.
const std::map<std::string, std::string>& ExpectedTable()
{
    // Read "Importer1" with "++-+-+" as: on at start, on after Valide, off after Valide2, on after
    // Invalide2, off after Valide3 and on after Invalide3. An item and its button can differ:
    // Valide3 switches Rpondre1 off but leaves SpeedButton9 alone.
    static const std::map<std::string, std::string> table = {
        {"Nouveau1", "++...."},
        {"SpeedButton1", "++...."},
        {"OpenItem", "+....."},
        {"OpenBtn", "+....."},
        {"SaveItem", "-+...."},
        {"SaveBtn", "-+...."},
        {"Enregistrersous1", "-+...."},
        {"Importer1", "++-+-+"},
        {"Exporter1", "-+..-+"},
        {"Imprimer1", "-.+-.."},
        {"Copier1", "-...+-"},
        {"SpeedButton2", "-...+-"},
        {"Coller1", "-...+-"},
        {"SpeedButton3", "-...+-"},
        {"Rtablir1", "-....-"},
        {"Suprimer1", "-+++-+"},
        {"SpeedButton12", "-+-+-+"},
        {"Marquernonlu1", "-+-+.."},
        {"Slectionnertout1", "-+-+-+"},
        {"Vidercorbeille1", "-+-.-+"},
        {"Importertexte1", "-...+-"},
        {"Smileys1", "-...+-"},
        {"Rechercher1", "-+-+-+"},
        {"SpeedButton4", "-+-+-+"},
        {"Continuer1", "-+-+-+"},
        {"Transfrermessages1", "-+...."},
        {"SpeedButton15", "-+...."},
        {"Nouveaumessage1", "-+...."},
        {"SpeedButton8", "-+...."},
        {"Rpondre1", "-+..-+"},
        {"SpeedButton9", "-+...+"},
        {"Accuserrception1", "-+..-+"},
        {"SpeedButton18", "-+..-+"},
        {"Messageenattente1", "-+...."},
        {"Envoyer1", "-...+-"},
        {"SpeedButton13", "-...+-"},
        {"Annuler1", "-...+-"},
        {"SpeedButton14", "-...+-"},
        {"suivant1", "-.+-.."},
        {"SpeedButton11", "-.+-.."},
        {"Prcdent1", "-.+-.."},
        {"SpeedButton10", "-.+-.."},
        {"Messagesreus1", "-+...."},
        {"SpeedButton5", "-+...."},
        {"Messagesenviys1", "-+...."},
        {"SpeedButton6", "-+...."},
        {"Corbeille1", "-+...."},
        {"SpeedButton7", "-+...."},
        {"Interrogerserveur1", "-+...."},
        {"Purgerleserveur1", "-+...."},
        {"Paramtres1", "-+...."},
        {"Ajouteruneadresse1", "-.+-.."},
        {"SpeedButton16", "-.+-.."},
        {"SpeedButton17", "-+...."},
    };
    return table;
}

// Column of ExpectedTable for a command; commands in no set are on and never change.
char Expected(const std::string& Name, int Column)
{
    // Column 0 is the start state and 1 to 5 are the sets. A name that is not in the table gets
    // "+" for the start and "." for every set.
    const auto it = ExpectedTable().find(Name);
    if (it == ExpectedTable().end())
        return Column == 0 ? '+' : '.';
    return it->second[Column];
}

// One sign per name in the order given, so in a failed comparison the position of the differing
// sign leads to the command.
std::string Enabled(const TMainForm& Form, const std::vector<std::string>& Names)
{
    std::string states;
    for (const auto& name : Names)
        states += Form.CommandEnabled(name) ? '+' : '-';
    return states;
}

} // namespace

// Nearly all tests drive a whole frame through TFrame. Each of those has a fresh directory and its
// own prompts, so files, settings and answers cannot pass from one test to the next.
class TestApp : public QObject {
    Q_OBJECT

private slots:
    void mbxExtension_data()
    {
        // renamed is the result of WithMbxExtension and accepted that of HasMbxExtension; both
        // receive the same unchanged path. The first rewrites the ending, the second only judges
        // it, without regard to case.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("renamed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "/d/boite.mbx"
                               << "/d/boite.mbx" << true;
        QTest::newRow("upper case") << "/d/BOITE.MBX"
                                    << "/d/BOITE.mbx" << true;
        QTest::newRow("mixed case") << "/d/boite.Mbx"
                                    << "/d/boite.mbx" << true;
        QTest::newRow("text file") << "/d/notes.txt"
                                   << "/d/notes.mbx" << false;
        // Dots in folder names do not count: the search for the extension is limited to the part
        // after the last slash, so "a.b" stays whole.
        QTest::newRow("dotted folder") << "/d/a.b/boite.old"
                                       << "/d/a.b/boite.mbx" << false;
        QTest::newRow("no dot") << "/d/a.b/courrier"
                                << "/d/a.b/courrier.mbx" << false;
        // The name is cut at its first dot and not at its last, so "arch.2001.mbx" loses "2001"
        // too. It is accepted all the same, as it does end in ".mbx".
        QTest::newRow("first dot of the name") << "/d/arch.2001.mbx"
                                               << "/d/arch.mbx" << true;
        QTest::newRow("bare name") << "boite"
                                   << "boite.mbx" << false;
        QTest::newRow("name ends in mbx without dot") << "/d/boitembx"
                                                      << "/d/boitembx.mbx" << false;
        // Shorter than the ending it is compared with, so the check has to cope with a path of
        // fewer than four characters.
        QTest::newRow("too short") << "mbx"
                                   << "mbx.mbx" << false;
    }

    void mbxExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, renamed);
        QFETCH(bool, accepted);
        QCOMPARE(QString::fromStdString(WithMbxExtension(path.toStdString())), renamed);
        QCOMPARE(HasMbxExtension(path.toStdString()), accepted);
    }

    void mulDiv_data()
    {
        // The result is a * b / c rounded to the nearest whole number, with halves going away from
        // zero.
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << 128 << 256 << 256 << 128;
        QTest::newRow("half up") << 1 << 1 << 2 << 1;
        QTest::newRow("half away from zero") << 1 << -1 << 2 << -1;
        QTest::newRow("rounds down") << 5 << 1 << 4 << 1;
        // 128 * -192 is -24576, and divided by 255 that is about -96.4, so -96. The splash
        // gradient needs this value for red in its middle band.
        QTest::newRow("negative rounds") << 128 << -192 << 255 << -96;
        // The product is 10,000,000,000, too large for 32 bits, so it must be formed in a wider
        // type before the division.
        QTest::newRow("no overflow") << 100000 << 100000 << 100000 << 100000;
    }

    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(MulDiv(a, b, c), result);
    }

    // Checks the calculated bands first and then pixels of the real splash, so a failure tells
    // whether the calculation or the painting is at fault.
    void splashGradient()
    {
        const auto bands = SplashGradient(221);
        QCOMPARE(int(bands.size()), 256);
        QCOMPARE(bands.front().Top, 0);
        QCOMPARE(bands.back().Bottom, 221);
        // With 256 bands on 221 pixel rows some bands have no height. What matters is that each
        // starts where the one before ends, so that no row is left unpainted.
        for (std::size_t i = 1; i < bands.size(); ++i)
            QCOMPARE(bands[i].Top, bands[i - 1].Bottom);
        QCOMPARE(QColor(bands[0].Red, bands[0].Green, bands[0].Blue), QColor(192, 192, 192));
        QCOMPARE(QColor(bands[255].Red, bands[255].Green, bands[255].Blue), QColor(0, 0, 255));
        // Red and green fall by 192 over 255 steps and blue rises by 63. At band 128 that is 192 -
        // 96 = 96 and 192 + 32 = 224, since 128 * 63 / 255 is about 31.6.
        QCOMPARE(QColor(bands[128].Red, bands[128].Green, bands[128].Blue), QColor(96, 96, 224));

        // The splash paints it over its whole client area.
        TSplash splash;
        QCOMPARE(splash.size(), QSize(318, 221));
        const QImage image = splash.grab().toImage();
        QCOMPARE(image.pixelColor(300, 0), QColor(192, 192, 192));
        // Row 220 is the last of the 221 rows, so the final colour has to reach the bottom edge.
        QCOMPARE(image.pixelColor(300, 220), QColor(0, 0, 255));
    }

    // Before the frame is shown: the states of the form resource.
    void startStates()
    {
        TFrame frame;
        // Showing the frame would already apply Invalide2 and check the inbox item, as modes
        // finds, so the form stays hidden here.
        TMainForm& form = frame.Start(false);
        const auto names = AllCommands();
        std::string expected;
        for (const auto& name : names)
            expected += Expected(name, 0);
        QCOMPARE(Enabled(form, names), expected);
        QVERIFY(!form.Item("Messagesreus1")->isChecked());
    }

    void commandSets_data()
    {
        // The number serves twice in commandSets: as index into the array of calls and, plus one,
        // as column of the availability table. The enum, that array and the columns must therefore
        // keep the same order.
        QTest::addColumn<int>("set");
        QTest::newRow("Valide") << int(csValide);
        QTest::newRow("Valide2") << int(csValide2);
        QTest::newRow("Invalide2") << int(csInvalide2);
        QTest::newRow("Valide3") << int(csValide3);
        QTest::newRow("Invalide3") << int(csInvalide3);
    }

    // Each set applied over all-enabled and all-disabled commands shows exactly
    // which commands it switches on, off, or leaves alone, on the real widgets.
    void commandSets()
    {
        QFETCH(int, set);
        TFrame frame;
        TMainForm& form = frame.Start(false);
        const auto names = AllCommands();
        // One call for each set, in the order of the cs values. A set added in another place would
        // be checked against the wrong column.
        const std::function<void()> apply[] = {[&] { form.Valide(); }, [&] { form.Valide2(); },
                                               [&] { form.Invalide2(); }, [&] { form.Valide3(); },
                                               [&] { form.Invalide3(); }};
        // One baseline is not enough: a command switched on cannot be told from one left alone if
        // all were on before. Starting once from all on and once from all off separates the three
        // cases.
        for (bool baseline : {true, false}) {
            for (const auto& name : names)
                form.SetCommandEnabled(name, baseline);
            apply[set]();
            for (const auto& name : names) {
                const char want = Expected(name, set + 1);
                // "." expects whatever the baseline gave, so a set that touches a command it
                // should leave alone fails in one of the two rounds.
                const bool wanted = want == '+' ? true : want == '-' ? false : baseline;
                QVERIFY2(form.CommandEnabled(name) == wanted, name.c_str());
            }
        }
    }

    // Typical sequences, as a user meets them.
    void modes()
    {
        // A single session in which each state grows out of the one before. A set leaves its "."
        // commands as they were, so the order of the calls is part of what is checked.
        TFrame frame;
        TMainForm& form = frame.Start();
        // First run: the first list has applied Invalide2 over the start states.
        QCOMPARE(Enabled(form, {"Nouveau1", "OpenItem", "Importer1", "Suprimer1", "Marquernonlu1", "Slectionnertout1",
                                "Rechercher1", "Continuer1"}),
                 std::string("++++++++"));
        QCOMPARE(Enabled(form, {"Messagesreus1", "SpeedButton5", "Corbeille1", "Envoyer1", "Transfrermessages1",
                                "SpeedButton15", "SaveItem", "SaveBtn"}),
                 std::string("--------"));
        QVERIFY(form.Item("Messagesreus1")->isChecked());
        QVERIFY(!form.Item("Ouvrirautomatiquement1")->isChecked());
        QVERIFY(!form.Item("Nettoyerlesbaliseshtml1")->isChecked());

        form.Nouveau1Click(); // Liste (Invalide2) then Valide
        // Imprimer1 stays off: Invalide2 switches it off and Valide does not touch it.
        QCOMPARE(Enabled(form, {"SaveItem", "Messagesenviys1", "Rpondre1", "SpeedButton9", "Imprimer1"}),
                 std::string("++++-"));

        form.Valide2(); // the viewer
        // Valide2 keeps the menu item Suprimer1 on but switches off SpeedButton12, the button for
        // the same command.
        QCOMPARE(Enabled(form, {"Suprimer1", "SpeedButton12", "Marquernonlu1", "Slectionnertout1", "suivant1",
                                "SpeedButton16"}),
                 std::string("+---++"));

        form.Messagesreus1Click();
        form.Valide3(); // the composer
        // Rpondre1 goes off while its button SpeedButton9 stays on, because Valide3 has no entry
        // for the button.
        QCOMPARE(Enabled(form, {"Rpondre1", "SpeedButton9", "Copier1", "Coller1", "Smileys1", "Importertexte1",
                                "Envoyer1", "Annuler1"}),
                 std::string("-+++++++"));

        // The trash enables Rétablir, any later Invalide3 disables it.
        form.Corbeille1Click();
        // Envoyer1 goes off as in the Invalide3 column. Rpondre1 and SpeedButton9 are off too,
        // although that column switches them on, so opening the trash must treat the two reply
        // commands separately.
        QCOMPARE(Enabled(form, {"Rtablir1", "Rpondre1", "SpeedButton9", "Envoyer1"}), std::string("+---"));
        QVERIFY(form.Item("Corbeille1")->isChecked());
        QVERIFY(!form.Item("Messagesreus1")->isChecked());
        QCOMPARE(frame.Mail().CurrentFolder, 3);

        // Opening another mailbox while the trash is shown lists the inbox but keeps
        // Rétablir and the trash's check mark.
        WriteMailbox(frame.Path("autre.mbx"), 0);
        // The mailbox has not been changed up to here, so opening another one raises no save
        // question and only the path has to be queued.
        frame.Prompts.Paths.push_back(frame.Path("autre.mbx"));
        form.OpenItemClick();
        QCOMPARE(frame.Mail().CurrentFolder, 1);
        QVERIFY(form.CommandEnabled("Rtablir1"));
        QVERIFY(form.Item("Corbeille1")->isChecked());

        form.Messagesenviys1Click();
        // The sent folder blocks both reply commands as the trash does, but leaves
        // Accuserrception1 on.
        QCOMPARE(Enabled(form, {"Rtablir1", "Rpondre1", "SpeedButton9", "Accuserrception1"}), std::string("---+"));
        QVERIFY(form.Item("Messagesenviys1")->isChecked());
        QVERIFY(!form.Item("Corbeille1")->isChecked());
        QCOMPARE(frame.Mail().CurrentFolder, 2);
        QVERIFY(frame.Prompts.Messages().empty());
    }

    // A tool button runs its menu item's command, yet keeps its own enabled state.
    void toolButtons()
    {
        // Starts with a new mailbox, since the folder commands are off after a first run and
        // Valide switches them on.
        TFrame frame;
        TMainForm& form = frame.Start();
        form.Nouveau1Click();
        form.Button("SpeedButton7")->click();
        QVERIFY(form.Item("Corbeille1")->isChecked());
        QCOMPARE(frame.Mail().CurrentFolder, 3);
        // Disabling the menu item must leave the button enabled and working: the click that
        // follows still leads to the inbox. The two states are kept apart by design of the
        // availability table, which lists them separately.
        form.SetCommandEnabled("Messagesreus1", false);
        QVERIFY(form.Button("SpeedButton5")->isEnabled());
        form.Button("SpeedButton5")->click();
        QCOMPARE(frame.Mail().CurrentFolder, 1);

        // Order and separators of the tool bar; every button names itself.
        QStringList order;
        // Reads the order from the tool bar as built: separators become "|" and each button gives
        // its object name. An action with neither is passed over.
        for (QAction* action : form.SpeedPanel->actions()) {
            if (action->isSeparator())
                order << "|";
            else if (QWidget* w = form.SpeedPanel->widgetForAction(action))
                order << w->objectName();
        }
        QCOMPARE(order.join(' '),
                 QStringLiteral("SpeedButton1 OpenBtn SaveBtn | SpeedButton2 SpeedButton3 "
                                "SpeedButton12 SpeedButton4 | SpeedButton5 SpeedButton6 SpeedButton7 "
                                "SpeedButton10 SpeedButton11 | SpeedButton15 SpeedButton8 SpeedButton9 "
                                "SpeedButton18 SpeedButton13 SpeedButton14 | SpeedButton16 "
                                "SpeedButton17"));
        // ToolBarOrder uses "|" for its separators as well; those have no button to look up.
        for (const auto& name : ToolBarOrder())
            if (name != "|") {
                QToolButton* button = form.Button(name);
                QVERIFY(!button->accessibleName().isEmpty());
                // Tool tip, status hint and accessible name must be one and the same text, so a
                // change to one has to be made to all three.
                QCOMPARE(button->toolTip(), button->accessibleName());
                QCOMPARE(button->statusTip(), button->accessibleName());
                QVERIFY2(!button->icon().isNull(), name.c_str());
            }
        QCOMPARE(form.Button("SpeedButton8")->accessibleName(), QStringLiteral("Nouveau messages"));
        QCOMPARE(form.Button("SpeedButton14")->accessibleName(), QStringLiteral("Stop"));
        QCOMPARE(form.Item("ExitItem")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
        QCOMPARE(form.Item("Continuer1")->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(form.Item("Corbeille1")->text(), QStringLiteral("Messages s&upprimés"));
        QCOMPARE(form.Item("Corbeille1")->statusTip(), QStringLiteral("Corbeille"));
        QStringList menus;
        // The "&" marks the access key and is part of the text of the action, so it appears in the
        // comparison.
        for (QAction* action : form.menuBar()->actions())
            menus << action->text();
        QCOMPARE(menus.join(' '), QStringLiteral("&Fichier &Ediiton &Messages &Outils &Répertoire &Utilitaires &Aide"));
    }

    // Texts as the form shows them, odd spellings included: a tidy-up must not
    // "correct" them.
    void quotedTexts_data()
    {
        // item and button are object names, the other columns are visible texts. An empty button
        // means the command has no tool button, and quotedTexts then skips the button checks.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("buttonHint");
        QTest::newRow("Nouveau1") << "Nouveau1"
                                  << "&Nouveau"
                                  << "Nouveu compte utilisateur"
                                  << "SpeedButton1"
                                  << "Nouveau";
        QTest::newRow("Enregistrersous1") << "Enregistrersous1"
                                          << "Enregistrer &sous..."
                                          << "enregistrer sous un autre nom"
                                          << ""
                                          << "";
        QTest::newRow("Importer1") << "Importer1"
                                   << "I&mporter..."
                                   << "Impoter mail"
                                   << ""
                                   << "";
        QTest::newRow("Suprimer1") << "Suprimer1"
                                   << "&Suprimer"
                                   << "Supprime message"
                                   << "SpeedButton12"
                                   << "Supprimer";
        QTest::newRow("Slectionnertout1") << "Slectionnertout1"
                                          << "&Tout sélectionner"
                                          << "Tout séléctionner"
                                          << ""
                                          << "";
        QTest::newRow("Importertexte1") << "Importertexte1"
                                        << "&Importer fichier texte"
                                        << "Impoter texte"
                                        << ""
                                        << "";
        QTest::newRow("Rechercher1") << "Rechercher1"
                                     << "&Rechercher..."
                                     << "Chercher un mail"
                                     << "SpeedButton4"
                                     << "Chercher";
        QTest::newRow("Nouveaumessage1") << "Nouveaumessage1"
                                         << "&Nouveau message"
                                         << "Nouveau message"
                                         << "SpeedButton8"
                                         << "Nouveau messages";
        QTest::newRow("Envoyer1") << "Envoyer1"
                                  << "&Envoyer"
                                  << "Enoyer le message"
                                  << "SpeedButton13"
                                  << "Envoyer";
        QTest::newRow("Annuler1") << "Annuler1"
                                  << "&Annuler"
                                  << "Annuler l'opération"
                                  << "SpeedButton14"
                                  << "Stop";
        QTest::newRow("Messageenattente1") << "Messageenattente1"
                                           << "Message en a&ttente"
                                           << "Envoyer message en attente"
                                           << ""
                                           << "";
        // An item's hint and its button's hint are separate texts: here the item says "Corbeille"
        // and the button "Messages supprimés". One must not be derived from the other.
        QTest::newRow("Corbeille1") << "Corbeille1"
                                    << "Messages s&upprimés"
                                    << "Corbeille"
                                    << "SpeedButton7"
                                    << "Messages supprimés";
        QTest::newRow("Purgerleserveur1") << "Purgerleserveur1"
                                          << "Purger le &serveur"
                                          << "Effacer tous les messages en attente"
                                          << ""
                                          << "";
        QTest::newRow("Nettoyerlesbaliseshtml1") << "Nettoyerlesbaliseshtml1"
                                                 << "&Nettoyer les balises html"
                                                 << "convertit en texte pur"
                                                 << ""
                                                 << "";
        QTest::newRow("Ouvrirautomatiquement1") << "Ouvrirautomatiquement1"
                                                << "&Ouvrir automatiquement"
                                                << ""
                                                << ""
                                                << "";
        QTest::newRow("Modifierlesadresses1") << "Modifierlesadresses1"
                                              << "&Modifier les adresses"
                                              << "Modifier le répertoire"
                                              << "SpeedButton17"
                                              << "Répertoire";
        QTest::newRow("Blocnotes1") << "Blocnotes1"
                                    << "&Bloc-notes"
                                    << "Bloc notes"
                                    << ""
                                    << "";
        QTest::newRow("Utiliserlaide1") << "Utiliserlaide1"
                                        << "&Utiliser l'aide"
                                        << "Comment utilser l'aide"
                                        << ""
                                        << "";
    }

    void quotedTexts()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, button);
        QFETCH(QString, buttonHint);
        TFrame frame;
        TMainForm& form = frame.Start(false);
        // A name the form does not know would give a null action, so it is checked before its
        // texts are read.
        QAction* action = form.Item(item.toStdString());
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->statusTip(), hint);
        if (!button.isEmpty()) {
            QToolButton* tool = form.Button(button.toStdString());
            QVERIFY(tool);
            QCOMPARE(tool->statusTip(), buttonHint);
            // The mapping has to work backwards too: from the button's name to the item whose
            // command it runs.
            QCOMPARE(QString::fromStdString(ItemOfButton(button.toStdString())), item);
        }
    }

    void statusBar()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        // A hint raised by a tool button climbs to the frame.
        QStatusTipEvent tip(QStringLiteral("Ouvrir un fichier"));
        QApplication::sendEvent(form.Button("OpenBtn"), &tip);
        QCOMPARE(form.StatusPanel0->text(), QStringLiteral("Ouvrir un fichier"));
        QVERIFY(form.StatusPanel0->isVisible());
        // The literal is converted with Ansi to the byte text the program uses internally; the
        // panel must turn it back into the same accented letters.
        form.SetStatusText(Ansi("Réception"));
        QCOMPARE(form.StatusPanel0->text(), QStringLiteral("Réception"));
        // The right-hand panel must show a time with seconds as soon as the frame is up; the test
        // does not wait for a timer.
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(form.StatusPanel1->text()).hasMatch());
        form.resize(700, 500);
        // The left panel takes the full width except for 100 pixels, so here 600 of 700. Checking
        // after a resize shows that the width follows the window.
        QCOMPARE(form.StatusPanel0->width(), form.width() - 100);
    }

    void openCommand_data()
    {
        // create says whether the file exists, message is the expected error (empty when opening
        // succeeds), and keepsPath whether the form takes the chosen path as its current file.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("keepsPath");
        // The file does exist here, so the refusal comes from its extension alone, and the form
        // takes no path from it.
        QTest::newRow("wrong extension") << "notes.txt" << true << "Type de fichier non valide" << false;
        QTest::newRow("upper case accepted") << "BOITE.MBX" << true << "" << true;
        // The extension is right, so the path becomes the current file even though nothing could
        // be loaded from it.
        QTest::newRow("missing file") << "absente.mbx" << false << "Le fichier n'existe pas" << true;
    }

    void openCommand()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, create);
        QFETCH(QString, message);
        QFETCH(bool, keepsPath);
        TFrame frame;
        TMainForm& form = frame.Start();
        const std::string path = frame.Path(chosen.toStdString());
        if (create)
            WriteMailbox(path, 0);
        frame.Prompts.Paths.push_back(path);
        form.OpenItemClick();
        // The filter has the form of a description, a bar and a pattern.
        QCOMPARE(frame.Prompts.LastFileOptions.Filter, std::string("Fichiers Mailbox (*.mbx)|*.mbx"));
        QCOMPARE(frame.Prompts.LastFileOptions.DefaultExt, std::string("mbx"));
        const auto messages = frame.Prompts.Messages();
        if (message.isEmpty()) {
            QVERIFY(messages.empty());
            // WriteMailbox puts exactly one record in the inbox, so 1 means loaded and the 0 of
            // the other branch means untouched.
            QCOMPARE(frame.Mail().Counts.Inbox, 1);
            QCOMPARE(frame.Mail().windowTitle(), chosen);
            QVERIFY(form.CommandEnabled("SaveItem"));
        } else {
            QCOMPARE(int(messages.size()), 1);
            QCOMPARE(QString::fromStdString(messages[0]), message);
            QCOMPARE(frame.Mail().Counts.Inbox, 0);
        }
        QCOMPARE(form.CurrentFile, keepsPath ? path : std::string());
    }

    // A mailbox whose name ends in upper-case MBX is saved into that same file.
    void upperCaseMailboxSavedInPlace()
    {
        // The rule for new names would turn "BOITE.MBX" into "BOITE.mbx", a second file where case
        // counts. A plain Save must keep the opened path instead.
        TFrame frame;
        TMainForm& form = frame.Start();
        const std::string path = frame.Path("BOITE.MBX");
        WriteMailbox(path, 0);
        frame.Prompts.Paths.push_back(path);
        form.OpenItemClick();
        frame.AddRecord(1, "N", "deux");
        form.SaveItemClick();
        QCOMPARE(form.CurrentFile, path);
        // A single file in the directory proves that no lower-case copy was written beside it.
        QCOMPARE(QDir(frame.Dir.path()).entryList(QDir::Files), QStringList({"BOITE.MBX"}));
        bool second = false;
        // The file began with record 0000 only, so the tag of record 0001 shows that the added one
        // was saved.
        for (const auto& line : ReadLines(path))
            second = second || line == "<INMB0001>";
        QVERIFY(second);

        // Save As onto it asks before replacing it.
        frame.Prompts.Paths.push_back(path);
        frame.Prompts.Answers.push_back(TModalResult::Cancel);
        form.SaveAs();
        QCOMPARE(frame.Prompts.Messages(), std::vector<std::string>({Ansi("Ce fichier existe déjà")}));
        // After a refused replacement the mailbox counts as having no file, even though it was
        // opened from this very path.
        QVERIFY(form.CurrentFile.empty());
        // A new name in upper case is written as the rule gives it.
        frame.Prompts.Paths.push_back(frame.Path("AUTRE.MBX"));
        form.SaveAs();
        QCOMPARE(form.CurrentFile, frame.Path("AUTRE.mbx"));
        QVERIFY(FileExists(frame.Path("AUTRE.mbx")));
    }

    // The save question comes before the command that would drop the changes. The three parts
    // follow one mailbox through Cancel, Yes without a name and Yes with a name, and the changes
    // must survive until the last.
    void openAsksToSaveFirst()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        form.Nouveau1Click();
        frame.AddRecord(1, "N", "un");
        frame.Prompts.Answers.push_back(TModalResult::Cancel);
        form.OpenItemClick();
        QCOMPARE(frame.Prompts.Messages(),
                 std::vector<std::string>({Ansi("Enregistrer changements dans la nouvelle boîte ?")}));
        // Cancel stops the command early: the file dialog must not even appear.
        QCOMPARE(Count(frame.Prompts, "open"), 0);

        // Yes while the mailbox has no file yet: a name is asked for; without one the
        // command stops and the changes stay.
        frame.Prompts.Clear();
        // No path is queued, so the Save As dialog ends without a name. That counts as a cancel
        // and not as an error.
        frame.Prompts.Answers.push_back(TModalResult::Yes);
        form.Nouveau1Click();
        QCOMPARE(Count(frame.Prompts, "save"), 1);
        QCOMPARE(Count(frame.Prompts, "error"), 0);
        QCOMPARE(frame.Mail().Counts.Inbox, 1);
        QVERIFY(frame.Mail().Modified);

        // With a name the mailbox is written there, then the command goes on.
        frame.Prompts.Clear();
        frame.Prompts.Answers.push_back(TModalResult::Yes);
        frame.Prompts.Paths.push_back(frame.Path("premiere.mbx"));
        form.Nouveau1Click();
        // One record and nothing else: opening tag, status, two header lines, blank line, text and
        // closing tag make 7. A new mailbox has no head block to write.
        QCOMPARE(ReadLines(frame.Path("premiere.mbx")).size(), std::size_t(7));
        QCOMPARE(frame.Mail().Counts.Inbox, 0);
        // The written name belongs to the old mailbox; the one just created starts without a file.
        QVERIFY(form.CurrentFile.empty());
    }

    void saveAsOverExistingFile()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        const std::string path = frame.Path("boite.mbx");
        // Content that is no mailbox serves as a marker: as long as it can be read back, the file
        // has not been replaced.
        QVERIFY(WriteTextFile(path, {"ancien"}));
        form.Nouveau1Click();
        frame.AddRecord(1, "N", "un");

        frame.Prompts.Paths.push_back(path);
        frame.Prompts.Answers.push_back(TModalResult::Cancel);
        form.SaveAs();
        QCOMPARE(frame.Prompts.Messages(), std::vector<std::string>({Ansi("Ce fichier existe déjà")}));
        // The question offers OK and Cancel, unlike the save question with Yes, No and Cancel, so
        // the answers queued for it are Ok or Cancel.
        QCOMPARE(frame.Prompts.Log.back().Buttons, unsigned(mbOK | mbCancel));
        QCOMPARE(frame.Prompts.LastFileOptions.FileName, std::string("*.mbx"));
        QCOMPARE(ReadLines(path), TLines({"ancien"}));
        QVERIFY(form.CurrentFile.empty());

        // A later Save asks for a name again instead of writing over that file.
        frame.Prompts.Clear();
        // An empty optional stands for a dialog closed without a choice.
        frame.Prompts.Paths.push_back(std::nullopt);
        form.SaveItemClick();
        QCOMPARE(Count(frame.Prompts, "save"), 1);
        QCOMPARE(ReadLines(path), TLines({"ancien"}));

        // Answered OK, it is replaced.
        frame.Prompts.Clear();
        frame.Prompts.Paths.push_back(path);
        frame.Prompts.Answers.push_back(TModalResult::Ok);
        // Save without a current file takes the same way as Save As, including the question about
        // the existing file.
        form.SaveItemClick();
        QCOMPARE(form.CurrentFile, path);
        QCOMPARE(frame.Mail().Counts.Inbox, 1);
        // Saving clears the modified flag but keeps the records in memory.
        QVERIFY(!frame.Mail().Modified);
        const TLines written = ReadLines(path);
        QVERIFY(!written.empty());
        QCOMPARE(written.front(), std::string("<INMB0000>"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tobrelo - [boite.mbx]"));
    }

    void saveAsNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // Both rows use a folder with a dot in its name, so a cut at the wrong dot would lead out
        // of the folder.
        QTest::newRow("other extension, dotted folder") << "a.b/boite.old"
                                                        << "a.b/boite.mbx";
        QTest::newRow("no extension") << "a.b/courrier"
                                      << "a.b/courrier.mbx";
    }

    // Save As writes even an unchanged mailbox, under the name with ".mbx".
    void saveAsNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        TFrame frame;
        TMainForm& form = frame.Start();
        // The target folder has to exist, as Save As does not create it: a name in an absent
        // folder makes the write fail in closeWithUnsavedChanges.
        QVERIFY(QDir(frame.Dir.path()).mkdir("a.b"));
        WriteMailbox(frame.Path("source.mbx"), 0);
        frame.Prompts.Paths.push_back(frame.Path("source.mbx"));
        form.OpenItemClick();
        QVERIFY(!frame.Mail().Modified);
        frame.Prompts.Paths.push_back(frame.Path(chosen.toStdString()));
        form.SaveAs();
        QCOMPARE(form.CurrentFile, frame.Path(written.toStdString()));
        // Loading and saving must give back every line unchanged, head block included, so the
        // source itself is the expected text.
        QCOMPARE(ReadLines(frame.Path(written.toStdString())), ReadLines(frame.Path("source.mbx")));
        QCOMPARE(QDir(frame.Dir.filePath("a.b")).entryList(QDir::Files).size(), 1);
        // This is the file that would appear if the path were cut at the dot of "a.b".
        QVERIFY(!FileExists(frame.Path("a.mbx")));
        QVERIFY(frame.Prompts.Messages().empty());
    }

    // Two pending messages: No keeps the program running and asks nothing more.
    void closeWithPendingMessages()
    {
        TFrame frame;
        frame.Start();
        OpenMailbox(frame, 2);
        // Read before anything is added, to show at the end that closing without saving left the
        // file alone.
        const TLines original = ReadLines(frame.Path("boite.mbx"));
        // The unsaved record sets up the second question, so the test can tell that No to the
        // first one stops the close before it.
        frame.AddRecord(1, "N", "non enregistré");
        // Drops the log of the Open dialog, so that entry 0 below is the question about waiting
        // messages.
        frame.Prompts.Clear();
        frame.Prompts.Answers.push_back(TModalResult::No);
        QVERIFY(!frame.Closed());
        QCOMPARE(frame.Prompts.Messages(),
                 std::vector<std::string>({Ansi("Il y a 2 messages en attente d'envoi. Quitter quand même? ")}));
        QCOMPARE(frame.Prompts.Log[0].Buttons, unsigned(mbYes | mbNo));
        QCOMPARE(frame.Prompts.Log[0].Type, TMsgDlgType::Warning);
        // The settings are written only when the close really goes through, so their file shows
        // how far it got.
        QVERIFY(!FileExists(frame.Path("Tobrelo.ini")));

        // Yes goes on to the save question.
        frame.Prompts.Clear();
        // Taken in order: Yes leaves in spite of the waiting messages, then No declines to save.
        frame.Prompts.Answers = {TModalResult::Yes, TModalResult::No};
        QVERIFY(frame.Closed());
        QCOMPARE(frame.Prompts.Messages().back(), std::string("Enregistrer changements dans boite.mbx ?"));
        QVERIFY(FileExists(frame.Path("Tobrelo.ini")));
        QCOMPARE(ReadLines(frame.Path("boite.mbx")), original);
    }

    void closeWithUnsavedChanges_data()
    {
        // The answer travels as an int and is cast back to TModalResult in the test. closes, saved
        // and errors are checked apart, because staying open can come from a cancel as well as
        // from a failed write.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("chosen"); // name given to Save As; empty: dialog cancelled
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("errors");
        QTest::newRow("No closes without saving") << int(TModalResult::No) << "" << true << false << 0;
        QTest::newRow("Cancel stays") << int(TModalResult::Cancel) << "" << false << false << 0;
        QTest::newRow("Yes, name chosen, saves and closes") << int(TModalResult::Yes) << "neuve" << true << true << 0;
        QTest::newRow("Yes, no name chosen, stays") << int(TModalResult::Yes) << "" << false << false << 0;
        // The folder "absent" does not exist, so the write fails. The program must report that
        // once and stay open, or the changes would be lost.
        QTest::newRow("Yes, write fails, stays, one error")
            << int(TModalResult::Yes) << "absent/neuve" << false << false << 1;
    }

    void closeWithUnsavedChanges()
    {
        QFETCH(int, answer);
        QFETCH(QString, chosen);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        QFETCH(int, errors);
        TFrame frame;
        TMainForm& form = frame.Start();
        form.Nouveau1Click();
        frame.AddRecord(1, "N", "un");
        frame.Prompts.Answers.push_back(TModalResult(answer));
        // Queued for every row, but only the Yes rows reach the Save As dialog; after No or Cancel
        // the path stays unused.
        frame.Prompts.Paths.push_back(chosen.isEmpty() ? std::nullopt
                                                       : std::optional(frame.Path(chosen.toStdString())));
        QCOMPARE(frame.Closed(), closes);
        QCOMPARE(frame.Prompts.Messages().front(), Ansi("Enregistrer changements dans la nouvelle boîte ?"));
        QCOMPARE(frame.Prompts.Log.front().Buttons, unsigned(mbYes | mbNo | mbCancel));
        QCOMPARE(Count(frame.Prompts, "error"), errors);
        QCOMPARE(FileExists(frame.Path("neuve.mbx")), saved);
        QCOMPARE(FileExists(frame.Path("Tobrelo.ini")), closes);
        // The flag is cleared by a successful save alone; answering No closes the window but
        // leaves the mailbox marked as modified.
        QCOMPARE(frame.Mail().Modified, !saved);
        // The first line of the settings is the mailbox path, here already with ".mbx" added to
        // the name chosen.
        if (saved)
            QCOMPARE(ReadLines(frame.Path("Tobrelo.ini")).front(), frame.Path("neuve.mbx"));
    }

    // A folder switch remembers where the cursor was in the folder it leaves.
    void folderSwitchKeepsCursor()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        OpenMailbox(frame, 1);
        // Together with the record from the file the inbox now has three, which the cursor
        // position below needs. The inbox is then listed again before the grid is used.
        frame.AddRecord(1, "N", "deux");
        frame.AddRecord(1, "N", "trois");
        form.Messagesreus1Click();
        // SetGridRow(3) needs rows 0 to 3, hence more than three.
        QVERIFY(frame.Mail().GridRowCount() > 3);
        frame.Mail().SetGridRow(3);
        form.Messagesenviys1Click();
        // The switch must store the position for the folder being left, before the grid is
        // refilled with the other one.
        QCOMPARE(frame.Mail().Rows.Inbox, 3);
        form.Button("SpeedButton5")->click();
        QCOMPARE(frame.Mail().CurrentFolder, 1);
        QCOMPARE(frame.Mail().GridRow(), 3);
    }

    // First run: closing writes the settings into the program directory with an
    // empty mailbox path, and removes the "ini*.exe" files there.
    void firstRunClose()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        QCOMPARE(form.ProgramDir, frame.Dir.path().toStdString());
        QCOMPARE(HelpFile(), frame.Path("Tobrelo.hlp"));
        // Only "ini1.exe" and "INI2.EXE" match the pattern, as case does not count. "install.exe"
        // starts with "ins", and the others either start differently or do not end in ".exe".
        for (const char* name : {"ini1.exe", "install.exe", "INI2.EXE", "ini.txt", "setup.exe", "inifile.exe.bak"})
            QVERIFY(WriteTextFile(frame.Path(name), {"x"}));
        QTemporaryDir elsewhere;
        // Changes the current directory before closing. The settings must still go to the
        // directory noted at start, so the form may not rely on the current one at close.
        SetCurrentDir(elsewhere.path().toStdString());
        QVERIFY(frame.Closed());
        QVERIFY(frame.Prompts.Log.empty());
        // Nine lines: the empty mailbox path, then the settings by position. The second and third
        // are the switches for opening automatically and for cleaning HTML, both off on a first
        // run.
        QCOMPARE(ReadLines(frame.Path("Tobrelo.ini")), TLines({"", "0", "0", "0", "", "", "", "2", "0"}));
        QVERIFY(FileExists(frame.Path("Tobrelo.rpt")));
        QStringList left = QDir(frame.Dir.path()).entryList(QDir::Files);
        // The order entryList gives can depend on case and locale. The plain sort puts capitals
        // before small letters, so both "Tobrelo" files come first.
        left.sort();
        QCOMPARE(left,
                 QStringList({"Tobrelo.ini", "Tobrelo.rpt", "ini.txt", "inifile.exe.bak", "install.exe", "setup.exe"}));
    }

    // Auto-open of a mailbox deleted since: empty list and caption, commands
    // enabled by Valide, and the old path kept for the next close.
    void autoOpenMissingMailbox()
    {
        TFrame frame;
        const std::string gone = frame.Path("partie.mbx");
        // Written before Start, which reads it. The path names a file that is not created, and the
        // first two switches are on.
        QVERIFY(WriteTextFile(frame.Path("Tobrelo.ini"), {gone, "1", "1", "0", "", "", "", "2", "0"}));
        TMainForm& form = frame.Start();
        QCOMPARE(form.CurrentFile, gone);
        QVERIFY(form.Item("Ouvrirautomatiquement1")->isChecked());
        QVERIFY(form.Item("Nettoyerlesbaliseshtml1")->isChecked());
        QVERIFY(form.CommandEnabled("SaveItem"));
        QVERIFY(form.CommandEnabled("Messagesenviys1"));
        QVERIFY(frame.Mail().windowTitle().isEmpty());
        QCOMPARE(frame.Mail().Counts.Inbox, 0);
        // Unlike the Open command, which reports an absent file, the automatic opening stays
        // silent about it.
        QVERIFY(frame.Prompts.Log.empty());

        // The switches go to the settings; the path is written back.
        form.Item("Nettoyerlesbaliseshtml1")->trigger();
        QVERIFY(!form.Item("Nettoyerlesbaliseshtml1")->isChecked());
        QVERIFY(frame.Closed());
        const TLines ini = ReadLines(frame.Path("Tobrelo.ini"));
        QCOMPARE(ini.size(), std::size_t(9));
        // The path survives although nothing was loaded from it, so a mailbox that is back in
        // place can be opened the next time.
        QCOMPARE(ini[0], gone);
        QCOMPARE(ini[1], std::string("1"));
        QCOMPARE(ini[2], std::string("0"));
    }

    void autoOpenLoadsLastMailbox()
    {
        TFrame frame;
        WriteMailbox(frame.Path("boite.mbx"), 1);
        // Same settings as a close would leave, with the automatic opening on and a path that
        // exists this time.
        QVERIFY(
            WriteTextFile(frame.Path("Tobrelo.ini"), {frame.Path("boite.mbx"), "1", "0", "0", "", "", "", "2", "0"}));
        TMainForm& form = frame.Start();
        QCOMPARE(frame.Mail().Counts.Inbox, 1);
        // The argument 1 given to WriteMailbox is the single sent record counted here.
        QCOMPARE(frame.Mail().Counts.Sent, 1);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tobrelo - [boite.mbx]"));
        QVERIFY(form.CommandEnabled("Transfrermessages1"));
    }

    // Menu items and tool buttons reach the mail window's operations.
    void routing()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        OpenMailbox(frame, 0);
        QCOMPARE(frame.Mail().Counts.Inbox, 1);
        // Deleting moves the record to the trash and does not destroy it, as the two counts show.
        form.Button("SpeedButton12")->click();
        QCOMPARE(frame.Mail().Counts.Inbox, 0);
        QCOMPARE(frame.Mail().Counts.Trash, 1);
        // The trash has to be shown first, since that is where Rétablir becomes available and
        // finds the record to bring back.
        form.Item("Corbeille1")->trigger();
        form.Item("Rtablir1")->trigger();
        QCOMPARE(frame.Mail().Counts.Inbox, 1);
        QCOMPARE(frame.Mail().Counts.Trash, 0);
        QVERIFY(frame.Prompts.Messages().empty());
        // Asks only whether the command is connected, without running it.
        QVERIFY(form.IsRouted("Paramtres1"));
    }

    void helpAndAbout()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        form.Item("Index1")->trigger();
        // Fetched once and used to the end: the later help commands have to show their pages in
        // this same window, or the checks on it would fail.
        THelpViewer* viewer = CurrentHelpViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("Bienvenue dans Tobrelo")));
        form.Item("Rechercher2")->trigger();
        QCOMPARE(viewer->Tabs()->currentIndex(), 1);
        QVERIFY(HelpContext(3));
        QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("La liste des messages")));
        // F1 in an open menu shows that menu's page.
        QMenu* edition = form.menuBar()->findChild<QMenu*>(QStringLiteral("Ediiton1"));
        QVERIFY(edition);
        QTest::keyClick(edition, Qt::Key_F1);
        QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("Menu Ediiton")));
        form.Item("About1")->trigger();
        // The About box goes through the prompts like any other dialog and is logged with its
        // class name, so nothing waits for a user.
        QCOMPARE(frame.Prompts.Log.back().Kind, std::string("dialog"));
        QCOMPARE(frame.Prompts.Log.back().Text, std::string("AboutBox"));
        QCOMPARE(Count(frame.Prompts, "error"), 0);
        // The viewer is reached through CurrentHelpViewer and is no member of TFrame, so the test
        // closes it itself.
        viewer->close();
    }
};

// Creates the QApplication before any test runs; the frame, the splash and the help viewer all
// need one.
QTEST_MAIN(TestApp)
#include "test_app.moc"
