// The address book's dialogs: the editor, the picker and the card viewer, driven
// as the user drives them.
#include "addressbook/TAdresses.h"
#include "addressbook/TRepert.h"
#include "addressbook/TTexte.h"
#include "platform/CodePage.h"
#include "ScriptedPrompts.h"
#include "TestText.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using Lines = std::vector<std::string>;

namespace {

// Returns the full path of the file written in dir. The QFile closes on return, so the caller can
// hand the path straight to code that opens the file itself. An existing file of that name is cut
// to nothing first.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // QVERIFY leaves a function with a plain return, which does not fit a helper that returns a
    // string, so a failure to open ends the whole test program through qFatal instead.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
    return path;
}

// Reads the entries the drop-down list offers, in list order. The text in the edit part is
// separate and can differ, as with "amis" typed against "Amis" offered.
QStringList ComboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The four fields in the order of a book line: identity, address, comment, group. The group is the
// combo box's edit text, so it shows the entry's own spelling and not the one in the list.
QStringList Shown(const TRepert& d)
{
    return {d.Edit1->text(), d.Edit2->text(), d.Edit3->text(), d.ComboBox1->currentText()};
}

// visualRect gives viewport coordinates, so a row scrolled out of sight would yield a point
// outside the viewport. Scrolling comes first for that reason; manyEntries needs it to reach row
// 150. The click goes to the viewport because that is the widget in which an item view receives
// its mouse events.
void ClickRow(QTableView* grid, int row)
{
    grid->scrollTo(grid->model()->index(row, 0));
    const QRect rect = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// Each line holds identity, address, comment and group separated by TABs. The first two groups
// differ only in case, and the third entry has a comment but no group. The literal with byte E9 is
// split in two because the following "c" is a hex digit and would otherwise be read as part of the
// escape.
const Lines kThree{"Alain\ta@x\t\tamis", "Bernard\tb@x\t\tAMIS",
                   "C\xe9"
                   "cile\tc@x\tvoisine\t"};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own dialog, loads it through Init or a chooser call
// and reads the outcome back, so the tests do not depend on their order.
class TestAddressBookDialogs : public QObject {
    Q_OBJECT

private slots:
    void editorLooks()
    {
        TRepert d;
        // The dialog is not shown here: texts, column widths and the model can be read from hidden
        // widgets.
        d.Init(kThree);
        QCOMPARE(d.windowTitle(), QStringLiteral("Répertoire"));
        QCOMPARE((QStringList{d.Label1->text(), d.Label2->text(), d.Label3->text(), d.Label4->text()}),
                 (QStringList{"Identité", "Adresse Email", "Commentaire", "Groupe"}));
        QCOMPARE(d.Label2->buddy(), d.Edit2);
        QStringList titles;
        QList<int> widths;
        for (int c = 0; c < 4; ++c) {
            titles << d.StringGrid1->model()->headerData(c, Qt::Horizontal).toString();
            widths << d.StringGrid1->columnWidth(c);
        }
        QCOMPARE(titles, (QStringList{"Identité", "Email", "Commentaire", "Groupe"}));
        QCOMPARE(widths, (QList<int>{131, 129, 119, 64}));
        QCOMPARE((QStringList{d.SpeedButton1->toolTip(), d.SpeedButton2->toolTip(), d.SpeedButton10->toolTip(),
                              d.SpeedButton11->toolTip()}),
                 (QStringList{"Ajouter fiche", "Supprimer fiche", "Fiche précédente", "Fiche suivante"}));
        QCOMPARE(d.Button1->text(), QStringLiteral("Fermer"));
        QCOMPARE(d.StringGrid1->model()->rowCount(), 3);
        // Init makes the first entry current by itself, without a click on the grid.
        QCOMPARE(Shown(d), (QStringList{"Alain", "a@x", "", "amis"}));
        // "amis" and "AMIS" count as one group and are offered once, as "Amis", while the edit
        // field above still shows "amis". The empty group of the third entry adds nothing to the
        // list.
        QCOMPARE(ComboItems(d.ComboBox1), QStringList{"Amis"});
        QCOMPARE(d.StringGrid1->currentIndex().row(), 0);
    }

    // What is typed reaches the book however the dialog closes.
    void typedIsKept_data()
    {
        // Names the way of closing; typedIsKept turns "Fermer" and "Escape" into a click and a key
        // press, and takes the remaining value as a call to close().
        QTest::addColumn<QString>("how");
        QTest::newRow("Fermer") << "Fermer";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close";
    }
    // Neither field is confirmed with Enter before the dialog closes, so each way of closing has
    // to commit the pending text itself. Even Escape, which rejects an ordinary QDialog, must keep
    // it.
    void typedIsKept()
    {
        QFETCH(QString, how);
        TRepert d;
        d.Init(kThree);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.Edit1->setFocus();
        // With the old text selected, the first key replaces it; otherwise "Aline" would be
        // inserted into the existing name.
        d.Edit1->selectAll();
        QTest::keyClicks(d.Edit1, QStringLiteral("Aline"));
        d.ComboBox1->setEditText(QStringLiteral("Bureau"));
        if (how == "Fermer")
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        else if (how == "Escape")
            QTest::keyClick(d.Edit1, Qt::Key_Escape);
        else
            d.close();
        QVERIFY(!d.isVisible());
        Lines book;
        // The dialog object outlives its window, so Result can be read once it is hidden.
        // Untouched entries must come back byte for byte, trailing TAB included.
        d.Result(book);
        QCOMPARE(Q(book), (QByteArrayList{"Aline\ta@x\t\tBureau", "Bernard\tb@x\t\tAMIS",
                                          "C\xe9"
                                          "cile\tc@x\tvoisine\t"}));
    }

    // The group list offers "Amis"; a group typed key by key in another spelling
    // stays as typed however the field is left. Only a start typed in the offered
    // name's own spelling is completed.
    void typedGroupIsKeptAsTyped_data()
    {
        // typed goes in key by key, how says the way the field is left, and kept is the group
        // expected in the book.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("kept");
        QTest::newRow("other case, Fermer") << "amis"
                                            << "Fermer"
                                            << "amis";
        QTest::newRow("other case, Enter") << "AMIS"
                                           << "Enter"
                                           << "AMIS";
        QTest::newRow("other case, next") << "aMiS"
                                          << "next"
                                          << "aMiS";
        QTest::newRow("start in another case") << "am"
                                               << "Fermer"
                                               << "am";
        // "Am" matches the first two letters of "Amis" exactly and is completed. The row before
        // starts with a small "a", which does not match, so "am" stays as it is.
        QTest::newRow("start in the offered spelling") << "Am"
                                                       << "Enter"
                                                       << "Amis";
        QTest::newRow("new group") << "bureau"
                                   << "Fermer"
                                   << "bureau";
    }
    void typedGroupIsKeptAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, kept);
        TRepert d;
        // The first entry is there to put "Amis" in the list. The second has an empty group, so
        // the typed keys are the whole content of its field.
        d.Init({"Alain\ta@x\t\tAmis", "Bernard\tb@x\t\t"});
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // CurrentEntry counts from 1, whereas the grid rows count from 0, so 2 is the second and
        // last entry.
        d.SpeedButton11->click();
        QCOMPARE(d.Book().CurrentEntry(), 2);
        d.ComboBox1->setFocus();
        // Key events must go to the combo's line edit, since completion reacts to typing;
        // setEditText would put the text in place without it.
        QTest::keyClicks(d.ComboBox1->lineEdit(), typed);
        if (how == "Fermer")
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        else if (how == "Enter")
            QTest::keyClick(d.ComboBox1->lineEdit(), Qt::Key_Return);
        else
            d.SpeedButton11->click();
        // Enter and the next button leave the dialog open, so it is closed here before the book is
        // read. In the "next" case the current entry is already the last one, yet the typed group
        // must still be committed.
        if (d.isVisible())
            d.Button1->click();
        Lines book;
        d.Result(book);
        QCOMPARE(Q(book), (QByteArrayList{"Alain\ta@x\t\tAmis", "Bernard\tb@x\t\t" + kept.toLatin1()}));
    }

    // One continuous session, in which each step starts from the entry and the book left by the
    // step before. Moving or inserting a step therefore changes what the later checks must expect.
    void keysAndButtons()
    {
        TRepert d;
        d.Init(kThree);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClick(d.Edit2, Qt::Key_PageDown);
        QCOMPARE(Shown(d), (QStringList{"Bernard", "b@x", "", "AMIS"}));
        QCOMPARE(d.StringGrid1->currentIndex().row(), 1);
        // The first key goes from entry 2 to entry 3, and the second finds no further entry and
        // stays there. It does not wrap round to the first.
        QTest::keyClick(d.Edit3, Qt::Key_PageDown);
        QTest::keyClick(d.Edit3, Qt::Key_PageDown);
        QCOMPARE(d.Book().CurrentEntry(), 3);
        QTest::keyClick(d.Edit1, Qt::Key_PageUp);
        QCOMPARE(d.Book().CurrentEntry(), 2);

        // Enter commits, keeps the dialog open and offers a new group.
        d.ComboBox1->setFocus();
        // setEditText only changes the field; the grid cell in row 1, column 3 follows once Enter
        // has committed it.
        d.ComboBox1->setEditText(QStringLiteral("travail"));
        QTest::keyClick(d.ComboBox1->lineEdit(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QCOMPARE(d.StringGrid1->model()->index(1, 3).data().toString(), QStringLiteral("travail"));
        // The list is rebuilt from the groups in use: the first entry still supplies "Amis", and
        // "travail" is offered with a capital while the field keeps the small letter.
        QCOMPARE(ComboItems(d.ComboBox1), (QStringList{"Amis", "Travail"}));
        QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("travail"));

        // A TAB pasted into a field becomes a blank.
        d.Edit3->setText(QStringLiteral("une\tnote"));
        // Key_Enter is the key of the numeric pad, a different code from the Key_Return used
        // above, and it has to commit as well.
        QTest::keyClick(d.Edit3, Qt::Key_Enter);
        QCOMPARE(d.Edit3->text(), QStringLiteral("une note"));

        d.SpeedButton10->click();
        QCOMPARE(Shown(d), (QStringList{"Alain", "a@x", "", "amis"}));
        d.SpeedButton11->click();
        // After a deletion the entry that moves up into the freed place becomes current, so the
        // third entry is shown next.
        d.SpeedButton2->click(); // deletes Bernard
        QCOMPARE(d.StringGrid1->model()->rowCount(), 2);
        QCOMPARE(Shown(d), (QStringList{QStringLiteral("Cécile"), "c@x", "voisine", ""}));
        // The new entry goes to the end of the book, is blank and becomes current at once, so the
        // next text set belongs to it.
        d.SpeedButton1->click();
        QCOMPARE(d.StringGrid1->model()->rowCount(), 3);
        QCOMPARE(Shown(d), (QStringList{"", "", "", ""}));
        d.Edit1->setText(QStringLiteral("Denis"));
        // The name was put in with setText and no Enter. Selecting another row has to commit it
        // before the fields are refilled, or it would be lost.
        ClickRow(d.StringGrid1, 0);
        QCOMPARE(Shown(d), (QStringList{"Alain", "a@x", "", "amis"}));
        d.Button1->click();
        Lines book;
        d.Result(book);
        QCOMPARE(Q(book), (QByteArrayList{"Alain\ta@x\t\tamis",
                                          "C\xe9"
                                          "cile\tc@x\tvoisine\t",
                                          "Denis\t\t\t"}));
    }

    void emptyBook()
    {
        TRepert d;
        d.Init({});
        QCOMPARE(d.StringGrid1->model()->rowCount(), 0);
        QCOMPARE(Shown(d), (QStringList{"", "", "", ""}));
        // With no entry, next and delete must do nothing: there is no current entry to move from
        // or to remove.
        d.SpeedButton11->click();
        d.SpeedButton2->click();
        QCOMPARE(d.StringGrid1->model()->rowCount(), 0);
        d.SpeedButton1->click();
        d.Edit1->setText(QStringLiteral("Jean"));
        d.Edit2->setText(QStringLiteral("j@x"));
        d.Button1->click();
        // The old content shows that Result replaces the list it is given and does not append to
        // it.
        Lines book{"old"};
        d.Result(book);
        QCOMPARE(Q(book), QByteArrayList{"Jean\tj@x\t\t"});
    }

    // Beyond 63 entries every one is shown and reachable.
    void manyEntries()
    {
        Lines lines;
        // Row r holds the name N followed by 100 + r, so row 150 must show N250 and the last row,
        // 199, N299.
        for (int i = 100; i < 300; ++i)
            lines.push_back("N" + std::to_string(i) + "\tn" + std::to_string(i) + "@x\t\t");
        TRepert d;
        d.Init(lines);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.StringGrid1->model()->rowCount(), 200);
        ClickRow(d.StringGrid1, 150);
        QCOMPARE(d.Edit1->text(), QStringLiteral("N250"));
        // From row 150 it takes 49 steps to reach row 199; the other 11 key presses must leave the
        // last entry in place.
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(d.Edit1, Qt::Key_PageDown);
        QCOMPARE(d.Edit1->text(), QStringLiteral("N299"));
        QCOMPARE(d.StringGrid1->currentIndex().row(), 199);
        d.Button1->click();
        Lines book;
        d.Result(book);
        QCOMPARE(book.size(), std::size_t(200));
    }

    // A long line survives the edit fields.
    void longField()
    {
        // A QLineEdit accepts 32767 characters by default, far fewer than the 102400 used here, so
        // the default limit would cut both fields. The line has two fields only and comes back
        // with the two empty ones added.
        const std::string big(100 * 1024, 'x');
        TRepert d;
        d.Init({big + "\t" + big});
        d.Button1->click();
        Lines book;
        d.Result(book);
        QCOMPARE(Q(book), QByteArrayList{Q(big + "\t" + big + "\t\t")});
    }

    // Groups come first, in brackets and merged without regard to case, so "amis" and "Amis" give
    // one line. The addresses follow in alphabetical order and not in book order. The second line,
    // which stops after the address, is accepted as well.
    void picker()
    {
        TAdresses d;
        d.Init({"Jean\tjean@x\t\tamis", "Paul\tpaul@x", "Anne\tanne@x\t\tAmis"});
        QCOMPARE(d.windowTitle(), QStringLiteral("Adresses email"));
        QStringList items;
        for (int i = 0; i < d.ListBox1->count(); ++i)
            items << d.ListBox1->item(i)->text();
        QCOMPARE(items, (QStringList{"[amis]", "anne@x", "jean@x", "paul@x"}));
        QCOMPARE(d.Button1->text(), QStringLiteral("Annuler"));
        QCOMPARE(d.Button2->text(), QStringLiteral("OK"));
    }

    // Row numbers are positions in the list checked by picker: 0 is the group, 1 to 3 the
    // addresses. An empty choice means that nothing was picked.
    void pickerResult_data()
    {
        QTest::addColumn<int>("row"); // -1: nothing selected
        QTest::addColumn<QString>("close"); // OK, Annuler, double
        QTest::addColumn<QByteArray>("choice");
        QTest::newRow("OK") << 2 << "OK" << QByteArray("jean@x");
        QTest::newRow("group") << 0 << "OK" << QByteArray("[amis]");
        QTest::newRow("double click") << 3 << "double" << QByteArray("paul@x");
        QTest::newRow("Annuler") << 2 << "Annuler" << QByteArray();
        QTest::newRow("OK with nothing selected") << -1 << "OK" << QByteArray();
    }
    void pickerResult()
    {
        QFETCH(int, row);
        QFETCH(QString, close);
        QFETCH(QByteArray, choice);
        TScriptedPrompts prompts;
        // The handler has to be queued before ChooseAddress runs, because that call returns only
        // when the dialog is done. It receives the dialog in place of a user and returns the
        // dialog's result. The cast relies on the dialog being a TAdresses, which the log entry
        // checked at the end confirms.
        prompts.Dialogs.push_back([&](QDialog& dialog) {
            auto& d = static_cast<TAdresses&>(dialog);
            d.show();
            if (!QTest::qWaitForWindowExposed(&d))
                return int(QDialog::Rejected);
            if (row >= 0)
                d.ListBox1->setCurrentRow(row);
            if (close == "OK") {
                QTest::mouseClick(d.Button2, Qt::LeftButton);
            } else if (close == "Annuler") {
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            } else {
                const QRect rect = d.ListBox1->visualItemRect(d.ListBox1->item(row));
                // An item view reports a double click only on an item that was already pressed, so
                // an ordinary press and release come before it, as with a real mouse.
                QTest::mousePress(d.ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseRelease(d.ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(d.ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
            }
            return d.result();
        });
        const std::string picked =
            ChooseAddress(nullptr, {"Jean\tjean@x\t\tamis", "Paul\tpaul@x", "Anne\tanne@x\t\tAmis"});
        QCOMPARE(Q(picked), choice);
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QCOMPARE(prompts.Log[0].Text, std::string("TAdresses"));
    }

    // The full name from FN becomes the identity and EMAIL the address, while comment and group
    // stay empty. The memo shows the values without their property names: "Dupont;Jean;;;" appears
    // as "Dupont Jean", its empty parts dropped.
    void card()
    {
        QTemporaryDir dir;
        const QString path = WriteFile(dir, "jean.vcf",
                                       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dupont;Jean;;;\r\nFN:Jean Dupont\r\n"
                                       "EMAIL;TYPE=INTERNET:jdupont@x.fr\r\nEND:VCARD\r\n");
        TTexte d;
        QVERIFY(d.Init(path.toStdString()));
        QCOMPARE(d.windowTitle(), QStringLiteral("Carte de visite"));
        QCOMPARE(d.SpeedButton1->toolTip(), QStringLiteral("Ajouter au répertoire"));
        QCOMPARE(d.Memo1->toPlainText(), QStringLiteral("Dupont Jean\nJean Dupont\njdupont@x.fr\n"));
        // Until the add button is used, Result empties the string, so a card that was only looked
        // at adds nothing to the book.
        std::string entry = "old";
        d.Result(entry);
        QCOMPARE(Q(entry), QByteArray());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.SpeedButton1->click();
        // A second click must not add a second entry.
        d.SpeedButton1->click();
        QTest::keyClick(d.Memo1, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        d.Result(entry);
        QCOMPARE(Q(entry), QByteArray("Jean Dupont\tjdupont@x.fr\t\t"));
    }

    // In the error column, %1 stands for the path, which cardProblems fills in. Content that is no
    // card and a file that cannot be read give different messages.
    void cardProblems_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << true << "Le fichier %1 n'est pas une carte de visite (vCard).";
        QTest::newRow("text") << QByteArray("Bonjour\r\n") << true
                              << "Le fichier %1 n'est pas une carte de visite (vCard).";
        // The size is given because the data starts with a zero byte, which would end a plain C
        // string: 3 bytes plus the 11 of "BEGIN:VCARD" make 14. The literal is split so that "BE"
        // is not taken as hex digits of the last escape.
        QTest::newRow("binary") << QByteArray("\0\x01\x02"
                                              "BEGIN:VCARD",
                                              14)
                                << true << "Le fichier %1 n'est pas une carte de visite (vCard).";
        QTest::newRow("missing") << QByteArray() << false << "Le fichier %1 ne peut pas être lu.";
    }
    void cardProblems()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, exists);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // filePath only builds the name, so nothing exists on disk in the second case.
        const QString path = exists ? WriteFile(dir, "x.vcf", data) : dir.filePath("none.vcf");
        TTexte d;
        QVERIFY(!d.Init(path.toStdString()));
        QCOMPARE(ToQt(d.LoadError), error.arg(path));
        QVERIFY(d.Memo1->toPlainText().isEmpty());
    }

    // A 50 MB card (a photo) is read once and shown without its bulk.
    void hugeCard()
    {
        QTemporaryDir dir;
        QByteArray data("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jean\r\nPHOTO;ENCODING=b;TYPE=JPEG:");
        // A vCard line that begins with a blank continues the line before it, so all these folds
        // belong to the one PHOTO property. Each fold is 77 bytes long: line break, blank and 74
        // letters.
        const QByteArray fold = "\r\n " + QByteArray(74, 'Q');
        // The loop can pass the 50 MB mark by at most 76 bytes and the ending adds 24, so 100
        // extra bytes cover the whole card without another allocation.
        data.reserve(50 * 1024 * 1024 + 100);
        while (data.size() < 50 * 1024 * 1024)
            data += fold;
        data += "\r\nEMAIL:j@x\r\nEND:VCARD\r\n";
        const QString path = WriteFile(dir, "big.vcf", data);
        // Gives the buffer back before the dialog loads the same content from disk.
        data.clear();
        TTexte d;
        QVERIFY(d.Init(path.toStdString()));
        QCOMPARE(d.Memo1->blockCount(), 4); // three lines and the empty last block
        d.SpeedButton1->click();
        std::string entry;
        d.Result(entry);
        QCOMPARE(Q(entry), QByteArray("Jean\tj@x\t\t"));
    }
};

// Supplies main with a QApplication, which the widgets need. The class is declared in a .cpp file,
// so the moc output has to be included after it.
QTEST_MAIN(TestAddressBookDialogs)
#include "test_addressbook_dialogs.moc"
