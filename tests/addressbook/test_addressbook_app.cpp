// The address book through the frame: its menu items and tool buttons, the book
// written into "Tobrelo.rpt" at close and read back at the next start.
#include "CurrentDir.h"
#include "MailboxFixture.h"
#include "ScriptedPrompts.h"
#include "TestText.h"
#include "addressbook/TAdresses.h"
#include "addressbook/TRepert.h"
#include "addressbook/TTexte.h"
#include "app/MainForm.h"
#include "mailwindow/TMail.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A frame started in its own temporary program directory.
struct TFrame {
    // Member order matters. InDir's initializer reads Dir.path(), so Dir has to be built first.
    // Destruction runs backwards, so the form goes before the prompts, and the temporary directory
    // goes last.
    QTemporaryDir Dir;
    TCurrentDir InDir;
    TScriptedPrompts Prompts;
    std::unique_ptr<TMainForm> Form;

    // A non-empty Folder starts the frame in a directory owned by someone else, such as an earlier
    // TFrame, which has to outlive this one. Dir is still created then, but is not used.
    explicit TFrame(const QString& Folder = QString())
        : InDir(Folder.isEmpty() ? Dir.path().toStdString() : Folder.toStdString())
    {}
    // Resolves against the current directory rather than Dir, so it also holds for a frame started
    // with Folder.
    std::string Path(const std::string& Name) const { return JoinPath(GetCurrentDir(), Name); }
    // The form is made here and not in the constructor, so that a test can first put files in the
    // directory for the start to read. Mail() dereferences Form and is valid only after this call.
    TMainForm& Start()
    {
        Form = std::make_unique<TMainForm>();
        Form->show();
        return *Form;
    }
    TMail& Mail() { return *Form->Mail; }
};

// The marker text keeps a file that cannot be opened distinct from an empty one, so a failed
// comparison shows which it was.
QByteArray FileBytes(const std::string& Path)
{
    QFile f(QString::fromStdString(Path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Types text that may hold letters beyond ASCII, as the keyboard does.
void Type(QWidget* Widget, const QString& Text)
{
    for (const QChar c : Text) {
        // The letter travels in the event's text, with Key_unknown as the code, so no key code is
        // needed for "é". sendEvent delivers before it returns, which is why the events can live
        // on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &release);
    }
}

// Types one entry into the editor: add, then the fields.
void TypeEntry(TRepert& d, const QString& Name, const QString& Address, const QString& Group)
{
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    Type(d.Edit1, Name);
    Type(d.Edit2, Address);
    // lineEdit() is null unless the combo box is editable. Typing the group allows one that is not
    // in the list yet.
    Type(d.ComboBox1->lineEdit(), Group);
}

} // namespace

// Each test builds its own TFrame and shares no members with the others, so the tests can run
// alone or in any order.
class TestAddressBookApp : public QObject {
    Q_OBJECT

private slots:
    // Two entries in one group through the editor reach "Tobrelo.rpt" at close and
    // come back at the next start.
    void editorToFile()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        QVERIFY(form.CommandEnabled("Modifierlesadresses1"));
        // The handler plays the user and has to be queued before the trigger, because the dialog
        // is answered while trigger() is still running.
        frame.Prompts.Dialogs.push_back([](QDialog& dialog) {
            auto& d = static_cast<TRepert&>(dialog);
            d.show();
            TypeEntry(d, "Bernard", "b@x.fr", "Amis");
            TypeEntry(d, QStringLiteral("Cécile"), "c@x.fr", "amis");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            return d.result();
        });
        form.Item("Modifierlesadresses1")->trigger();
        QCOMPARE(frame.Prompts.Log.size(), std::size_t(1));
        QCOMPARE(frame.Prompts.Log[0].Text, std::string("TRepert"));
        // A line holds name, address, an empty third field and the group, parted by TABs, with "é"
        // as the single byte E9. The literal is split after \xe9 because the following "c" is a
        // hex digit and would be read as part of the escape.
        QCOMPARE(Q(frame.Mail().AddressBook), (QByteArrayList{"Bernard\tb@x.fr\t\tAmis", "C\xe9"
                                                                                         "cile\tc@x.fr\t\tamis"}));

        // The tool button opens the same editor over the same book once a mailbox is open.
        QVERIFY(!form.CommandEnabled("SpeedButton17"));
        form.Valide();
        QStringList groups;
        int rows = 0;
        // The handler only collects values, and the checks come after the click. QCOMPARE leaves
        // with a plain return, which does not fit a lambda that returns the dialog's result.
        frame.Prompts.Dialogs.push_back([&](QDialog& dialog) {
            auto& d = static_cast<TRepert&>(dialog);
            rows = d.StringGrid1->model()->rowCount();
            for (int i = 0; i < d.ComboBox1->count(); ++i)
                groups << d.ComboBox1->itemText(i);
            d.Button1->click();
            return d.result();
        });
        form.Button("SpeedButton17")->click();
        QCOMPARE(rows, 2);
        // "Amis" and "amis" give one group under the first spelling, although each line keeps its
        // own.
        QCOMPARE(groups, QStringList{"Amis"});

        QVERIFY(form.close());
        QCOMPARE(FileBytes(frame.Path("Tobrelo.rpt")), QByteArray("Bernard\tb@x.fr\t\tAmis\r\nC\xe9"
                                                                  "cile\tc@x.fr\t\tamis\r\n"));
        // The path is copied and the first form destroyed before the second start. The first frame
        // itself stays in scope, otherwise its temporary directory and the book in it would be
        // removed.
        const QString dir = frame.Dir.path();
        frame.Form.reset();

        TFrame again(dir);
        again.Start();
        QCOMPARE(Q(again.Mail().AddressBook), (QByteArrayList{"Bernard\tb@x.fr\t\tAmis", "C\xe9"
                                                                                         "cile\tc@x.fr\t\tamis"}));
    }

    // A book file of any shape opens in the editor and the picker; what the editor
    // writes back keeps every field of every line, four at least.
    void oddBookFile()
    {
        TFrame frame;
        const QByteArray big(100 * 1024, 'x');
        QVERIFY(WriteTextFile(frame.Path("Tobrelo.ini"), {"", "0", "0", "0", "", "", "", "2", "0"}));
        QVERIFY(WriteBinaryFile(frame.Path("Tobrelo.rpt"),
                                std::string(QByteArray("sans tabulation\r\n\r\n\x81\x8d\xff\tz@x\r\n"
                                                       "J\ta@x\t\t\tb@x\t\t\tc@x\t\t\r\n" +
                                                       big + "\t" + big +
                                                       "\n"
                                                       "Jean\tjean.dupont\rfin\0apr\xe8s NUL\r\n")
                                                .toStdString())));
        TMainForm& form = frame.Start();
        // CR LF, a lone LF and a lone CR each end a line, so "Jean" and "fin" are two lines. The
        // empty second line counts as well.
        QCOMPARE(frame.Mail().AddressBook.size(), std::size_t(7));

        // The picker lists the address of every line with a TAB, the long one cut.
        QStringList offered;
        frame.Prompts.Dialogs.push_back([&offered](QDialog& dialog) {
            auto& d = static_cast<TAdresses&>(dialog);
            for (int i = 0; i < d.ListBox1->count(); ++i)
                offered << d.ListBox1->item(i)->text();
            d.ListBox1->setCurrentRow(d.ListBox1->count() - 1);
            d.Button2->click();
            return d.result();
        });
        const std::string chosen = ChooseAddress(&frame.Mail(), frame.Mail().AddressBook);
        // Sorted because the picker's order is not under test. For the same reason the chosen
        // address is only required to be non-empty.
        offered.sort();
        // The "J" line offers its second field, a@x, and not b@x or c@x further along. The address
        // of 102400 letters is cut to 255.
        QCOMPARE(offered, (QStringList{"a@x", "jean.dupont", QString(255, QLatin1Char('x')), "z@x"}));
        QVERIFY(!chosen.empty());

        frame.Prompts.Dialogs.push_back([](QDialog& dialog) {
            auto& d = static_cast<TRepert&>(dialog);
            for (int i = 0; i < 6; ++i)
                d.SpeedButton11->click();
            d.Button1->click();
            return d.result();
        });
        form.Item("Modifierlesadresses1")->trigger();
        // Every line kept (their order is the collation's, tested elsewhere).
        QByteArrayList kept = Q(frame.Mail().AddressBook);
        std::sort(kept.begin(), kept.end());
        // Short lines are filled up with TABs to four fields: the empty line becomes three TABs,
        // and "fin" gains three. The "J" line already has ten fields and comes back unchanged.
        QCOMPARE(kept, (QByteArrayList{"\t\t\t", "J\ta@x\t\t\tb@x\t\t\tc@x\t\t", "Jean\tjean.dupont\t\t", "fin\t\t\t",
                                       "sans tabulation\t\t\t", big + "\t" + big + "\t\t", "\x81\x8d\xff\tz@x\t\t"}));
        QVERIFY(frame.Prompts.Messages().empty());
    }

    // The sender of the message shown in the viewer, from the menu item and its button.
    void senderCapture()
    {
        TFrame frame;
        TMainForm& form = frame.Start();
        QVERIFY(WriteTextFile(frame.Path("boite.mbx"),
                              Cat({HeadBlock(), Rec(1, 0, "N", Msg("Bonjour", "\"Jean Dupont\" <jdupont@x.fr>")),
                                   Rec(1, 1, "N", Msg("Re", "paul@x.fr (Paul)"))})));
        // The path answers the file prompt that OpenItemClick raises, so it has to be queued
        // first.
        frame.Prompts.Paths.push_back(frame.Path("boite.mbx"));
        form.OpenItemClick();
        TMail& mail = frame.Mail();
        QVERIFY(!form.CommandEnabled("Ajouteruneadresse1"));
        mail.AjouAdr(); // the list is shown: nothing happens
        QVERIFY(mail.AddressBook.empty());

        mail.SetGridRow(1);
        mail.StringGrid1DblClick();
        form.Valide2();
        QVERIFY(form.CommandEnabled("Ajouteruneadresse1"));
        QVERIFY(form.CommandEnabled("SpeedButton16"));
        form.Item("Ajouteruneadresse1")->trigger();
        // Moves on to the second message, so the button captures a different sender than the menu
        // item did.
        mail.Suivant();
        form.Button("SpeedButton16")->click();
        QCOMPARE(Q(mail.AddressBook), (QByteArrayList{"Jean Dupont\tjdupont@x.fr", "paul@x.fr (Paul)\tpaul@x.fr"}));
        QVERIFY(frame.Prompts.Messages().empty());
    }

    void businessCard_data()
    {
        QTest::addColumn<QByteArray>("card"); // empty: no file at the chosen path
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("press"); // "Ajouter au répertoire" pressed
        QTest::addColumn<QByteArrayList>("book");
        QTest::addColumn<QString>("message"); // %1: the path
        // The card is UTF-8, with "é" as C3 A9, while the book is expected to hold the single byte
        // E9, so the "added" row also covers the conversion.
        const QByteArray card("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:C\xc3\xa9"
                              "cile Martin\r\nEMAIL:cecile@x.fr\r\nEND:VCARD\r\n");
        QTest::newRow("added") << card << true << true
                               << QByteArrayList{"C\xe9"
                                                 "cile Martin\tcecile@x.fr\t\t"}
                               << QString();
        QTest::newRow("not added") << card << true << false << QByteArrayList{} << QString();
        QTest::newRow("cancelled") << card << false << true << QByteArrayList{} << QString();
        // Messages are compared letter for letter, spacing included, so these texts have to match
        // the program's exactly.
        QTest::newRow("missing") << QByteArray() << true << true << QByteArrayList{} << "Le ficher %1n'existe pas";
        QTest::newRow("not a card") << QByteArray("Bonjour\r\n") << true << true << QByteArrayList{}
                                    << "Le fichier %1 n'est pas une carte de visite (vCard).";
    }
    void businessCard()
    {
        QFETCH(QByteArray, card);
        QFETCH(bool, chosen);
        QFETCH(bool, press);
        QFETCH(QByteArrayList, book);
        QFETCH(QString, message);
        TFrame frame;
        TMainForm& form = frame.Start();
        const std::string path = frame.Path("carte.vcf");
        if (!card.isEmpty())
            QVERIFY(WriteBinaryFile(path, std::string(card.constData(), std::size_t(card.size()))));
        if (chosen)
            frame.Prompts.Paths.push_back(path);
        else
            frame.Prompts.Paths.push_back(std::nullopt);
        // Queued for every row. With press false the dialog is closed without adding, and the book
        // has to stay empty.
        frame.Prompts.Dialogs.push_back([press](QDialog& dialog) {
            auto& d = static_cast<TTexte&>(dialog);
            if (press)
                d.SpeedButton1->click();
            d.Button1->click();
            return d.result();
        });
        form.Item("LireVcard1")->trigger();
        // Holds for the cancelled row too, since the options are recorded whatever the prompt
        // answers.
        QCOMPARE(frame.Prompts.LastFileOptions.Filter, std::string("Fichiers Vcard (*.vcf)|*.vcf"));
        QCOMPARE(Q(frame.Mail().AddressBook), book);
        const std::vector<std::string> shown = frame.Prompts.Messages();
        if (message.isEmpty()) {
            QVERIFY(shown.empty());
        } else {
            QCOMPARE(shown.size(), std::size_t(1));
            // The shown bytes are read as Latin-1, and the row's %1 is replaced by the full path
            // before comparing.
            QCOMPARE(QString::fromLatin1(shown[0].c_str()), message.arg(QString::fromStdString(path)));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include follows because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAddressBookApp)
#include "test_addressbook_app.moc"
