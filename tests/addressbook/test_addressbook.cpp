// The address book's rules over its lines: fields, sorting, groups, the editor's
// commands, the picker's items, sender capture and business cards.
#include "addressbook/BookEditor.h"
#include "addressbook/BookLine.h"
#include "addressbook/Picker.h"
#include "addressbook/SenderCapture.h"
#include "addressbook/VCard.h"

#include "TestText.h"

#include <QtTest>

using Lines = std::vector<std::string>;
Q_DECLARE_METATYPE(Lines)

namespace {

// Copies by length, not up to the first NUL, so the card tests can pass data with zero bytes in
// it.
std::string S(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }
Lines L(const QByteArrayList& list)
{
    Lines out;
    for (const QByteArray& b : list)
        out.push_back(S(b));
    return out;
}

Lines Numbered(int count)
{
    Lines book;
    for (int i = 1; i <= count; ++i)
        book.push_back("Nom" + std::to_string(1000 + i) + "\tn" + std::to_string(i) + "@x.fr\t\tG" +
                       std::to_string(i % 3));
    return book;
}

// The separator is "|" so that a field may hold TABs or line breaks. Missing parts stay empty and
// surplus ones are dropped: "Zoe|z@x||" gives four fields, the last two empty.
TEntryFields Fields(const QByteArray& joined)
{
    TEntryFields fields;
    const QByteArrayList parts = joined.split('|');
    for (std::size_t i = 0; i < fields.size() && i < static_cast<std::size_t>(parts.size()); ++i)
        fields[i] = S(parts[static_cast<qsizetype>(i)]);
    return fields;
}

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT

private slots:
    void fields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("first of four") << QByteArray("Jean\tj@x\tami\tAmis") << 1 << QByteArray("Jean");
        QTest::newRow("group") << QByteArray("Jean\tj@x\tami\tAmis") << 4 << QByteArray("Amis");
        // Asking for a field the line does not have gives an empty text, not an error. Fields are
        // counted from 1.
        QTest::newRow("missing") << QByteArray("Jean\tj@x") << 3 << QByteArray();
        QTest::newRow("no TAB") << QByteArray("Jean Dupont") << 1 << QByteArray("Jean Dupont");
        // Lines made from business cards go beyond four fields; here fields 3 and 4 are empty and
        // the second address is field 5.
        QTest::newRow("fifth of a card") << QByteArray("J\ta@x\t\t\tb@x\t\t") << 5 << QByteArray("b@x");
        QTest::newRow("empty line") << QByteArray() << 1 << QByteArray();
    }
    void fields()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, n);
        QFETCH(QByteArray, field);
        // The result is copied into a string within the same expression, while the temporary line
        // made by S still exists.
        QCOMPARE(Q(std::string(BookField(S(line), n))), field);
    }

    void groupIsTheFourthFieldOnly_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("group");
        QTest::newRow("trimmed") << QByteArray("J\tj@x\t\t amis ") << QByteArray("amis");
        // The text "b@x" is in field 5, so this entry has no group. Taking the last field, or
        // everything after the third TAB, would make a group out of an address.
        QTest::newRow("card with a second address") << QByteArray("J\ta@x\t\t\tb@x\t\t") << QByteArray();
        QTest::newRow("group then more fields") << QByteArray("J\ta@x\t\tAmis\tb@x\t\t") << QByteArray("Amis");
        QTest::newRow("three fields") << QByteArray("J\ta@x\tcomment") << QByteArray();
    }
    void groupIsTheFourthFieldOnly()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, group);
        QCOMPARE(Q(std::string(EntryGroup(S(line)))), group);
    }

    // TAB, CR and LF each turn into one blank, so a CR LF pair leaves two. A field cleaned this
    // way can no longer break the line apart.
    void cleanField() { QCOMPARE(CleanField("a\tb\r\nc"), std::string("a b  c")); }

    void splitAndJoin_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("four fields") << QByteArray("Jean\tj@x\tami\tAmis") << QByteArray("Jean\tj@x\tami\tAmis");
        // A line with fewer than four fields is filled up to four when written, which always means
        // at least three TABs.
        QTest::newRow("name only") << QByteArray("Jean Dupont") << QByteArray("Jean Dupont\t\t\t");
        QTest::newRow("two fields") << QByteArray("Jean\tjean.dupont") << QByteArray("Jean\tjean.dupont\t\t");
        QTest::newRow("empty") << QByteArray() << QByteArray("\t\t\t");
        // Fields after the fourth pass through untouched, including empty ones at the end;
        // dropping them would lose a card's further addresses.
        QTest::newRow("seven fields kept") << QByteArray("J\ta@x\t\t\tb@x\t\t") << QByteArray("J\ta@x\t\t\tb@x\t\t");
        QTest::newRow("empty fifth field kept") << QByteArray("a\tb\tc\td\t") << QByteArray("a\tb\tc\td\t");
        // Each of the two fields is 102,400 bytes long, and neither may be cut by splitting or
        // joining.
        const QByteArray longField(100 * 1024, 'x');
        QTest::newRow("100 KB line") << QByteArray(longField + "\t" + longField)
                                     << QByteArray(longField + "\t" + longField + "\t\t");
        // The bytes are carried over as they are; converting them to Unicode and back could change
        // them.
        QTest::newRow("bytes beyond the code page") << QByteArray("\x81\xff\tz") << QByteArray("\x81\xff\tz\t\t");
    }
    void splitAndJoin()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, written);
        QCOMPARE(Q(JoinEntry(SplitEntry(S(line)))), written);
    }

    void sorting_data()
    {
        QTest::addColumn<QByteArrayList>("book");
        QTest::addColumn<QByteArrayList>("sorted");
        QTest::newRow("French, ignoring case") << QByteArrayList{"bernard\t\t\t", "Alain\t\t\t",
                                                                 "c\xe9"
                                                                 "cile\t\t\t"}
                                               << QByteArrayList{"Alain\t\t\t", "bernard\t\t\t",
                                                                 "c\xe9"
                                                                 "cile\t\t\t"};
        // The accented capital sorts as an E, between Denis and Eric. In plain byte order \xc9
        // would come after all the unaccented letters.
        QTest::newRow("accented capital among plain letters")
            << QByteArrayList{"Eric\t\t\t", "\xc9mile\t\t\t", "Denis\t\t\t"}
            << QByteArrayList{"Denis\t\t\t", "\xc9mile\t\t\t", "Eric\t\t\t"};
        // The name decides before the address: "a" comes first although its address z@x is the
        // later one.
        QTest::newRow("by identity first")
            << QByteArrayList{"b\ta@x\t\t", "a\tz@x\t\t"} << QByteArrayList{"a\tz@x\t\t", "b\ta@x\t\t"};
    }
    void sorting()
    {
        QFETCH(QByteArrayList, book);
        QFETCH(QByteArrayList, sorted);
        Lines lines = L(book);
        SortBook(lines);
        QCOMPARE(Q(lines), sorted);
    }

    void groupList_data()
    {
        QTest::addColumn<QByteArrayList>("book");
        QTest::addColumn<QByteArrayList>("groups");
        // Spellings that differ only in case are one group, offered with a capital first letter
        // and the rest in small letters, whatever the entries use.
        QTest::newRow("one group in three spellings")
            << QByteArrayList{"a\t\t\tamis", "b\t\t\tAMIS", "c\t\t\tAmis"} << QByteArrayList{"Amis"};
        // The list follows the first appearance and is not sorted: Zoo stays ahead of Bureau, and
        // the later ZOO adds nothing.
        QTest::newRow("order met") << QByteArrayList{"a\t\t\tzoo", "b\t\t\tbureau", "c\t\t\tZOO"}
                                   << QByteArrayList{"Zoo", "Bureau"};
        // The change of case has to cover accented letters too, or these two would be listed as
        // different groups.
        QTest::newRow("accented capitals")
            << QByteArrayList{"a\t\t\t\xc9QUIPE", "b\t\t\t\xe9quipe"} << QByteArrayList{"\xc9quipe"};
        QTest::newRow("card's further address is no group")
            << QByteArrayList{"J\ta@x\t\t\tb@x\t\t"} << QByteArrayList{};
        QTest::newRow("empty book") << QByteArrayList{} << QByteArrayList{};
    }
    void groupList()
    {
        QFETCH(QByteArrayList, book);
        QFETCH(QByteArrayList, groups);
        TBookEditor editor;
        editor.Init(L(book));
        QCOMPARE(Q(editor.GroupList()), groups);
        // The cells keep the text as typed.
        for (int i = 1; i <= editor.EntryCount(); ++i)
            QCOMPARE(Q(editor.Entry(i).Cells[3]),
                     QByteArray(BookField(S(book[i - 1]), 4).data(),
                                static_cast<qsizetype>(BookField(S(book[i - 1]), 4).size())));
    }

    void groupStaysOfferedUntilClose()
    {
        TBookEditor editor;
        editor.Init({"a\t\t\tamis"});
        // No entry has the group "amis" any more once this is stored, yet it stays in the list
        // next to the new one.
        editor.EcritFiche(Fields("a|||travail"));
        QCOMPARE(Q(editor.GroupList()), (QByteArrayList{"Amis", "Travail"}));
    }

    // Each row: the book, commands run in order, then what the editor shows and
    // what it writes back. Commands: next, prev, add, del, pick N, and "type F1|F2|F3|F4"
    // (what is in the four fields when the next command runs; otherwise the fields
    // show the current entry), close.
    void editorCommands_data()
    {
        QTest::addColumn<QByteArrayList>("book");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<int>("current");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArrayList>("written");

        const QByteArrayList three{"Alain\ta@x\t\t", "Bernard\tb@x\t\t",
                                   "C\xe9"
                                   "cile\tc@x\t\t"};
        QTest::newRow("first entry shown") << three << QByteArrayList{} << 1 << QByteArray("Alain|a@x||") << three;
        // Four steps on three entries: the surplus ones stay on the last entry, neither going
        // round to the first nor creating one.
        QTest::newRow("next stops at the last") << three << QByteArrayList{"next", "next", "next", "next"} << 3
                                                << QByteArray("C\xe9"
                                                              "cile|c@x||")
                                                << three;
        QTest::newRow("previous stops at the first")
            << three << QByteArrayList{"next", "prev", "prev"} << 1 << QByteArray("Alain|a@x||") << three;
        // The entry that followed the deleted one is shown next, as in the row below; when the
        // last is deleted there is none, so the new last one is shown.
        QTest::newRow("delete the last of three shows entry 2")
            << three << QByteArrayList{"next", "next", "del"} << 2 << QByteArray("Bernard|b@x||")
            << QByteArrayList{"Alain\ta@x\t\t", "Bernard\tb@x\t\t"};
        QTest::newRow("delete the first") << three << QByteArrayList{"del"} << 1 << QByteArray("Bernard|b@x||")
                                          << QByteArrayList{"Bernard\tb@x\t\t", "C\xe9"
                                                                                "cile\tc@x\t\t"};
        // New entries go to the end, so the current one is number 3, but the written book is
        // sorted, which puts the empty names before Alain. Numbers in the editor are therefore not
        // positions in the result.
        QTest::newRow("add twice leaves an empty entry")
            << QByteArrayList{"Alain\ta@x\t\t"} << QByteArrayList{"add", "add"} << 3 << QByteArray("|||")
            << QByteArrayList{"\t\t\t", "\t\t\t", "Alain\ta@x\t\t"};
        // Closing stores what stands in the fields, even though no step to another entry came
        // before it.
        QTest::newRow("typed then closed is kept")
            << three << QByteArrayList{"type Albert|a@x||", "close"} << 1 << QByteArray("Albert|a@x||")
            << QByteArrayList{"Albert\ta@x\t\t", "Bernard\tb@x\t\t",
                              "C\xe9"
                              "cile\tc@x\t\t"};
        // The new entry is number 4 and stays current, so the closing command writes the typed
        // text into it and not into an older entry.
        QTest::newRow("added, typed and closed is kept")
            << three << QByteArrayList{"add", "type Denis|d@x|voisin|Amis", "close"} << 4
            << QByteArray("Denis|d@x|voisin|Amis") << (three + QByteArrayList{"Denis\td@x\tvoisin\tAmis"});
        QTest::newRow("typed then next is kept")
            << three << QByteArrayList{"type Alain|new@x||", "next"} << 2 << QByteArray("Bernard|b@x||")
            << QByteArrayList{"Alain\tnew@x\t\t", "Bernard\tb@x\t\t",
                              "C\xe9"
                              "cile\tc@x\t\t"};
        // The fields are cleaned when stored, and the editor then shows the cleaned text: CR LF
        // gives the two blanks after the address.
        QTest::newRow("TAB and line breaks become blanks")
            << QByteArrayList{"x\t\t\t"} << QByteArrayList{"type Jean\tDupont|j@x\r\n|a\nb|Am\tis", "close"} << 1
            << QByteArray("Jean Dupont|j@x  |a b|Am is") << QByteArrayList{"Jean Dupont\tj@x  \ta b\tAm is"};
        QTest::newRow("pick a row") << three << QByteArrayList{"pick 3"} << 3
                                    << QByteArray("C\xe9"
                                                  "cile|c@x||")
                                    << three;
        // Numbers outside 1 to 3 are ignored, so entry 2, picked first, stays current.
        QTest::newRow("pick beyond the entries")
            << three << QByteArrayList{"pick 2", "pick 9", "pick 0"} << 2 << QByteArray("Bernard|b@x||") << three;
        // The editor shows four fields, but editing replaces only those; the card's second address
        // in field 5 survives.
        QTest::newRow("further card fields kept when edited")
            << QByteArrayList{"J\ta@x\t\t\tb@x\t\t"} << QByteArrayList{"type Jean|a@x|c|G", "close"} << 1
            << QByteArray("Jean|a@x|c|G") << QByteArrayList{"Jean\ta@x\tc\tG\tb@x\t\t"};
        QTest::newRow("line without TAB") << QByteArrayList{"Jean Dupont"} << QByteArrayList{"close"} << 1
                                          << QByteArray("Jean Dupont|||") << QByteArrayList{"Jean Dupont\t\t\t"};
        // An empty line is written back with four empty fields, a line of eight TABs keeps all its
        // nine, and unusual bytes are unchanged.
        QTest::newRow("odd lines open and are kept")
            << QByteArrayList{"", "\t\t\t\t\t\t\t\t", "\x81\x8d\xff"} << QByteArrayList{"next", "next", "close"} << 3
            << QByteArray("\x81\x8d\xff|||") << QByteArrayList{"\t\t\t", "\t\t\t\t\t\t\t\t", "\x81\x8d\xff\t\t\t"};

        // The empty book.
        QTest::newRow("empty: nothing typed")
            << QByteArrayList{} << QByteArrayList{"close"} << 0 << QByteArray("|||") << QByteArrayList{};
        // Without an entry, the current number is 0. Closing with something typed creates the
        // first entry, while the row above shows that blank fields create none.
        QTest::newRow("empty: typed becomes the first entry")
            << QByteArrayList{} << QByteArrayList{"type Jean|j@x||", "close"} << 1 << QByteArray("Jean|j@x||")
            << QByteArrayList{"Jean\tj@x\t\t"};
        // Blank fields are not stored as an entry before the new one is added, so the book ends
        // with one entry, not two.
        QTest::newRow("empty: add makes one entry")
            << QByteArrayList{} << QByteArrayList{"add", "type Jean|j@x||", "close"} << 1 << QByteArray("Jean|j@x||")
            << QByteArrayList{"Jean\tj@x\t\t"};
        // The typed text first becomes entry 1, then the empty entry 2 is added and shown. Sorting
        // puts the empty one first in the result.
        QTest::newRow("empty: typed then add") << QByteArrayList{} << QByteArrayList{"type Jean|||", "add"} << 2
                                               << QByteArray("|||") << QByteArrayList{"\t\t\t", "Jean\t\t\t"};
        QTest::newRow("empty: steps stay on no entry")
            << QByteArrayList{} << QByteArrayList{"next", "prev", "del", "pick 1"} << 0 << QByteArray("|||")
            << QByteArrayList{};
        // With its only entry gone, the editor is in the same state as with an empty book: number
        // 0, blank fields, and steps that do nothing.
        QTest::newRow("delete the only entry") << QByteArrayList{"Jean\t\t\t"} << QByteArrayList{"del", "next", "prev"}
                                               << 0 << QByteArray("|||") << QByteArrayList{};
        QTest::newRow("delete the only entry, then add")
            << QByteArrayList{"Jean\t\t\t"} << QByteArrayList{"del", "add", "type Paul|||", "close"} << 1
            << QByteArray("Paul|||") << QByteArrayList{"Paul\t\t\t"};
    }
    void editorCommands()
    {
        QFETCH(QByteArrayList, book);
        QFETCH(QByteArrayList, commands);
        QFETCH(int, current);
        QFETCH(QByteArray, shown);
        QFETCH(QByteArrayList, written);

        TBookEditor editor;
        editor.Init(L(book));
        // This variable plays the part of the window's four input fields.
        TEntryFields fields = editor.LitFiche();
        for (const QByteArray& command : commands) {
            // Typing changes only the input fields. The editor learns of it from the next command,
            // so a row has to end with a command for the text to be stored.
            if (command.startsWith("type ")) {
                fields = Fields(command.mid(5));
                continue;
            }
            if (command == "next")
                editor.Next(fields);
            else if (command == "prev")
                editor.Previous(fields);
            else if (command == "add")
                editor.Add(fields);
            else if (command == "del")
                editor.Delete(fields);
            else if (command.startsWith("pick "))
                editor.Pick(command.mid(5).toInt(), fields);
            else if (command == "close")
                editor.EcritFiche(fields);
            else
                QFAIL(command.constData());
            // Read again after every command, as the window would show them; otherwise the next
            // command would store the old entry's text into the new current one.
            fields = editor.LitFiche();
        }
        QCOMPARE(editor.CurrentEntry(), current);
        const TEntryFields expected = Fields(shown);
        QCOMPARE(Q(Lines(fields.begin(), fields.end())), Q(Lines(expected.begin(), expected.end())));
        // Filled beforehand to show that Result replaces the contents and does not append to them.
        Lines result{"old line"};
        editor.Result(result);
        QCOMPARE(Q(result), written);
    }

    // Beyond 63 entries everything is reachable and written back.
    void manyEntries()
    {
        const Lines book = Numbered(200);
        TBookEditor editor;
        editor.Init(book);
        QCOMPARE(editor.EntryCount(), 200);
        editor.Pick(150, editor.LitFiche());
        QCOMPARE(editor.CurrentEntry(), 150);
        // Sixty steps from entry 150 would reach 210, so this also checks the stop at entry 200.
        for (int i = 0; i < 60; ++i)
            editor.Next(editor.LitFiche());
        QCOMPARE(editor.CurrentEntry(), 200);
        // The array counts from 0, so index 1 is the address, field 2 of the line.
        QCOMPARE(Q(editor.LitFiche()[1]), QByteArray("n200@x.fr"));
        editor.Delete(editor.LitFiche());
        QCOMPARE(editor.CurrentEntry(), 199);
        // Deleting left 199 entries; the new one makes 200 again and receives the text stored
        // next.
        editor.Add(editor.LitFiche());
        editor.EcritFiche(Fields("Zoe|z@x||"));
        Lines result;
        editor.Result(result);
        QCOMPARE(result.size(), std::size_t(200));
        // Zoe sorts after all the Nom names, so she must be the last line.
        QCOMPARE(Q(result.back()), QByteArray("Zoe\tz@x\t\t"));
        // The order is that of first appearance, since 1, 2 and 3 leave the remainders 1, 2 and 0.
        // Zoe has no group and adds none.
        QCOMPARE(Q(editor.GroupList()), (QByteArrayList{"G1", "G2", "G0"}));
    }

    void pickerItems_data()
    {
        QTest::addColumn<QByteArrayList>("book");
        QTest::addColumn<QByteArrayList>("items");
        // Groups come first, in brackets and in the order met, then the addresses in sorted order.
        // The groups keep the spelling of the entry, unlike those in the editor's list.
        QTest::newRow("four fields with groups")
            << QByteArrayList{"Jean\tjean@x\t\tamis", "Paul\tpaul@x\t\tBureau", "Anne\tanne@x\t\t"}
            << QByteArrayList{"[amis]", "[Bureau]", "anne@x", "jean@x", "paul@x"};
        // An entry with two fields is enough, since only the address matters here; a line without
        // a TAB, as in the next row, has none to offer.
        QTest::newRow("captured sender with one TAB")
            << QByteArrayList{"Jean\tjean.dupont"} << QByteArrayList{"jean.dupont"};
        QTest::newRow("no TAB offers nothing") << QByteArrayList{"jdupont"} << QByteArrayList{};
        QTest::newRow("groups ignoring case, first met")
            << QByteArrayList{"a\ta@x\t\tamis", "b\tb@x\t\tAmis"} << QByteArrayList{"[amis]", "a@x", "b@x"};
        QTest::newRow("group trimmed") << QByteArrayList{"a\ta@x\t\t  amis "} << QByteArrayList{"[amis]", "a@x"};
        // Addresses are not merged: two entries with the same address give two items.
        QTest::newRow("same address twice")
            << QByteArrayList{"a\tx@x\t\t", "b\tx@x\t\t"} << QByteArrayList{"x@x", "x@x"};
        QTest::newRow("card's further address is no group")
            << QByteArrayList{"J\ta@x\t\t\tb@x\t\t"} << QByteArrayList{"a@x"};
        // Unlike groups, addresses are taken as they stand: the blanks around x@x stay, and an
        // empty address still gives an item, which sorts first.
        QTest::newRow("address untrimmed, empty kept")
            << QByteArrayList{"a\t x@x \t\t", "b\t\t\t"} << QByteArrayList{"", " x@x "};
        QTest::newRow("sorted French") << QByteArrayList{"1\tbernard\t\t", "2\tAlain\t\t",
                                                         "3\tc\xe9"
                                                         "cile\t\t"}
                                       << QByteArrayList{"Alain", "bernard",
                                                         "c\xe9"
                                                         "cile"};
        // The 300-character address is shortened to its first 255 characters.
        QTest::newRow("address cut at 255")
            << QByteArrayList{"a\t" + QByteArray(300, 'x')} << QByteArrayList{QByteArray(255, 'x')};
        // The empty line has no address field and offers nothing; the lone TAB has one that is
        // empty, so it gives one empty item.
        QTest::newRow("empty lines and a lone TAB") << QByteArrayList{"", "\t"} << QByteArrayList{""};
    }
    void pickerItems()
    {
        QFETCH(QByteArrayList, book);
        QFETCH(QByteArrayList, items);
        QCOMPARE(Q(PickerItems(L(book))), items);
    }

    void groupChoice_data()
    {
        QTest::addColumn<QByteArray>("choice");
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<QByteArray>("name");
        // The brackets put on by PickerItems mark a choice as a group and are taken off again for
        // its name.
        QTest::newRow("group") << QByteArray("[amis]") << true << QByteArray("amis");
        QTest::newRow("address") << QByteArray("a@x") << false << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
    }
    void groupChoice()
    {
        QFETCH(QByteArray, choice);
        QFETCH(bool, isGroup);
        QFETCH(QByteArray, name);
        QCOMPARE(IsGroupChoice(S(choice)), isGroup);
        QCOMPARE(Q(ChoiceGroupName(S(choice))), name);
    }

    void groupMembers_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QByteArrayList>("members");
        // A, C and F match: case and surrounding blanks are ignored, and F's further address g@x
        // is not added. E belongs to the group as well but has only a blank address, so it is left
        // out.
        QTest::newRow("ignoring case, book order") << QByteArray("amis") << QByteArrayList{"a@x", "c@x", "f@x"};
        // The whole name has to match; "ami" is only the beginning of "amis".
        QTest::newRow("no prefix of another group") << QByteArray("ami") << QByteArrayList{};
        QTest::newRow("other group") << QByteArray("amis proches") << QByteArrayList{"d@x"};
        QTest::newRow("unknown") << QByteArray("zoo") << QByteArrayList{};
        // The name is blank once trimmed, and it must match nothing, or all the entries without a
        // group would be its members.
        QTest::newRow("blank name") << QByteArray(" ") << QByteArrayList{};
    }
    void groupMembers()
    {
        QFETCH(QByteArray, group);
        QFETCH(QByteArrayList, members);
        // Several entries carry "amis" in the wrong place: B as the comment, the seventh as the
        // name, H as address and comment. Only field 4 may count.
        const Lines book{"A\ta@x\t\tamis", "B\tb@x\tamis\t",          "C\tc@x\t\tAMIS ", "D\td@x\t\tamis proches",
                         "E\t \t\tamis",   "F\tf@x\t\tAmis\tg@x\t\t", "amis\tamis@x",    "H\tamis\tamis\tbureau"};
        QCOMPARE(Q(GroupMembers(book, S(group))), members);
    }

    void senderCapture_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("entry");
        // The captured entry holds just the name and the address, joined by one TAB; the editor
        // fills it up to four fields later.
        QTest::newRow("name and address")
            << QByteArrayList{"From: Jean Dupont <jdupont>"} << true << QByteArray("Jean Dupont\tjdupont");
        QTest::newRow("quoted name") << QByteArrayList{"From: \"Jean Dupont\" <jdupont@x.fr>"} << true
                                     << QByteArray("Jean Dupont\tjdupont@x.fr");
        // Without brackets there is no separate name, so the address serves as both.
        QTest::newRow("bare address") << QByteArrayList{"From: jdupont@x.fr"} << true
                                      << QByteArray("jdupont@x.fr\tjdupont@x.fr");
        // The name takes the whole value, while the address ends at the first blank. The header
        // name is recognised in small letters too.
        QTest::newRow("bare address and comment") << QByteArrayList{"from: jdupont@x.fr (Jean Dupont)"} << true
                                                  << QByteArray("jdupont@x.fr (Jean Dupont)\tjdupont@x.fr");
        // Neither a blank after the colon nor a closing bracket is required; the address then runs
        // to the end of the line.
        QTest::newRow("no closing bracket")
            << QByteArrayList{"FROM:Jean <jdupont@x.fr"} << true << QByteArray("Jean\tjdupont@x.fr");
        QTest::newRow("address only in brackets") << QByteArrayList{"From: <j@x.fr>"} << true << QByteArray("\tj@x.fr");
        QTest::newRow("first From line") << QByteArrayList{"Subject: a", "From: a@x", "From: b@x"} << true
                                         << QByteArray("a@x\ta@x");
        // A TAB in the value would be taken for a field separator in the book, so it becomes a
        // blank in the name and in the address alike.
        QTest::newRow("TAB in the value")
            << QByteArrayList{"From: Jean\tDupont <j\t@x>"} << true << QByteArray("Jean Dupont\tj @x");
        // The header name has to stand at the start of the line, so X-From does not count.
        QTest::newRow("no From line") << QByteArrayList{"X-From: a@x", "To: b@x"} << false << QByteArray("unchanged");
        QTest::newRow("blank From") << QByteArrayList{"From:   "} << false << QByteArray("unchanged");
        QTest::newRow("no lines") << QByteArrayList{} << false << QByteArray("unchanged");
    }
    void senderCapture()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(bool, found);
        QFETCH(QByteArray, entry);
        // A known starting value shows that the text is left alone when no sender is found.
        std::string captured = "unchanged";
        QCOMPARE(CaptureSender(L(lines), captured), found);
        QCOMPARE(Q(captured), entry);
    }

    void cards_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("isCard");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArrayList>("shown");

        // The entry takes its name from FN and its address from EMAIL. The N line is only shown,
        // with its parts joined by blanks and the empty ones at the end dropped.
        QTest::newRow("2.1") << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Dupont;Jean;;;\r\nFN:Jean Dupont\r\n"
                                           "EMAIL;INTERNET:jdupont\r\nEND:VCARD\r\n")
                             << true << QByteArray("Jean Dupont\tjdupont\t\t")
                             << QByteArrayList{"Dupont Jean", "Jean Dupont", "jdupont"};
        // A 2.1 card that names no character set is read as code page bytes, so \xe9 passes
        // unchanged.
        QTest::newRow("2.1 in the code page")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nFN:Andr\xe9\nEMAIL;PREF;INTERNET:a@x\nEND:VCARD\n") << true
            << QByteArray("Andr\xe9\ta@x\t\t") << QByteArrayList{"Andr\xe9", "a@x"};
        // A line that begins with a blank or TAB continues the one before, and only that one
        // character is removed: the second blank before Dupont stays as the space in the name.
        // UTF-8 is brought to the code page, where the euro sign is \x80 and the Polish letter,
        // having no place there, becomes "?".
        QTest::newRow("3.0 folded, UTF-8") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dupont;Jean-Fran\xc3\xa7ois;;"
                                                         ";\r\nFN:Jean-Fran\xc3\xa7ois\r\n  Dupont\r\n"
                                                         "EMAIL;TYPE=INTERNET,HOME:jf.dupont@exem\r\n\tple.fr\r\nNOTE:"
                                                         "\xc5\x81ukasz \xe2\x82\xac\r\nEND:VCARD\r\n")
                                           << true << QByteArray("Jean-Fran\xe7ois Dupont\tjf.dupont@exemple.fr\t\t")
                                           << QByteArrayList{"Dupont Jean-Fran\xe7ois", "Jean-Fran\xe7ois Dupont",
                                                             "jf.dupont@exemple.fr", "?ukasz \x80"};
        // The byte order mark has to be skipped, or the BEGIN line would not be recognised. The
        // value starts after the first colon, so the one inside "tel:+33-1" belongs to it.
        QTest::newRow("4.0") << QByteArray(
                                    "\xef\xbb\xbf"
                                    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:C\xc3\xa9"
                                    "cile\r\n"
                                    "EMAIL;TYPE=work;PREF=1:cecile@x.fr\r\nTEL;VALUE=uri:tel:+33-1\r\nEND:VCARD\r\n")
                             << true
                             << QByteArray("C\xe9"
                                           "cile\tcecile@x.fr\t\t")
                             << QByteArrayList{"C\xe9"
                                               "cile",
                                               "cecile@x.fr", "tel:+33-1"};
        // Two steps in order: the =XX codes are turned into bytes, then the bytes are read as
        // UTF-8. N is still split at its semicolons, giving the family name before the first name.
        QTest::newRow("2.1 quoted-printable UTF-8")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=89tienne;Ren=C3="
                          "A9;;;\r\n"
                          "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ren=C3=A9 "
                          "=C3=89tienne\r\nEMAIL;HOME:rene@x.fr\r\nEND:VCARD\r\n")
            << true << QByteArray("Ren\xe9 \xc9tienne\trene@x.fr\t\t")
            << QByteArrayList{"\xc9tienne Ren\xe9", "Ren\xe9 \xc9tienne", "rene@x.fr"};
        // "=" at the end of a line joins it to the next. The =3D gives a real "=" at the end of
        // the name, which must not be taken for another such join.
        QTest::newRow("2.1 quoted-printable soft break")
            << QByteArray(
                   "BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE:Andr=E9 Dupont-=\nMartin=3D\nEMAIL:a@x\nEND:VCARD\n")
            << true << QByteArray("Andr\xe9 Dupont-Martin=\ta@x\t\t")
            << QByteArrayList{"Andr\xe9 Dupont-Martin=", "a@x"};
        // The second address goes to field 5, which makes the line seven fields long and leaves
        // the group field empty.
        QTest::newRow("two addresses") << QByteArray(
                                              "BEGIN:VCARD\nFN:Jean\nEMAIL;HOME:a@x\nEMAIL;WORK:b@x\nEND:VCARD\n")
                                       << true << QByteArray("Jean\ta@x\t\t\tb@x\t\t")
                                       << QByteArrayList{"Jean", "a@x", "b@x"};
        // N does not stand in for a missing FN: the entry's name stays empty although "Dupont
        // Jean" is shown.
        QTest::newRow("no FN") << QByteArray("BEGIN:VCARD\nN:Dupont;Jean\nEMAIL;INTERNET:j@x\nEND:VCARD\n") << true
                               << QByteArray("\tj@x\t\t") << QByteArrayList{"Dupont Jean", "j@x"};
        QTest::newRow("EMAIL without parameter")
            << QByteArray("BEGIN:VCARD\nFN:Jean\nEMAIL:jdupont\nEND:VCARD\n") << true << QByteArray("Jean\tjdupont\t\t")
            << QByteArrayList{"Jean", "jdupont"};
        // The entry has a fixed field order, while the display follows the order of the file.
        QTest::newRow("FN after EMAIL") << QByteArray("BEGIN:VCARD\nEMAIL;INTERNET:j@x\nFN:Jean\nEND:VCARD\n") << true
                                        << QByteArray("Jean\tj@x\t\t") << QByteArrayList{"j@x", "Jean"};
        QTest::newRow("name only") << QByteArray("BEGIN:VCARD\nFN:Jean\nEND:VCARD\n") << true
                                   << QByteArray("Jean\t\t\t") << QByteArrayList{"Jean"};
        // It is a card, but with no name and no address the entry is empty text and not a line of
        // empty fields, so a caller can tell that there is nothing to add.
        QTest::newRow("neither name nor address")
            << QByteArray("BEGIN:VCARD\nTEL:01\nEND:VCARD\n") << true << QByteArray() << QByteArrayList{"01"};
        // The escaped comma becomes a plain one and the escaped line break a blank. A TAB is
        // replaced only in the entry, where it would split a field; the display keeps it.
        QTest::newRow("TAB and escapes in values")
            << QByteArray("BEGIN:VCARD\nFN:Dupont\\, Jean\tJr\\nII\nEMAIL:a\t@x\nEND:VCARD\n") << true
            << QByteArray("Dupont, Jean Jr II\ta @x\t\t") << QByteArrayList{"Dupont, Jean\tJr II", "a\t@x"};
        // The value has to be split at its semicolons before the escapes are undone, or
        // "Dupont\;Martin" would become two parts. In ADR, the two empty parts in front leave no
        // blanks, while the empty part after Paris leaves two. A doubled backslash counts as one
        // character, so the "d" of "dossier" is plain text.
        QTest::newRow("escapes shown undone")
            << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Dupont\\;Martin;Jean;;;\n"
                          "ADR;TYPE=home:;;12 rue de la Paix\\, B\xe2t 2;Paris;;75002\n"
                          "NOTE:C:\\\\dossier\\Nligne\nEND:VCARD\n")
            << true << QByteArray()
            << QByteArrayList{"Dupont;Martin Jean", "12 rue de la Paix, B\xe2t 2 Paris  75002", "C:\\dossier ligne"};
        // The prefix up to the dot is not part of the property name, and names are recognised
        // whatever their case.
        QTest::newRow("group prefix") << QByteArray("BEGIN:VCARD\nitem1.EMAIL;type=INTERNET:a@x\nfn:Jean\nEND:VCARD\n")
                                      << true << QByteArray("Jean\ta@x\t\t") << QByteArrayList{"a@x", "Jean"};
        // An empty line separates the cards on display; only the first one supplies the entry.
        QTest::newRow("two cards: the first one's entry, both shown")
            << QByteArray("BEGIN:VCARD\nFN:Jean\nEMAIL:j@x\nEND:VCARD\nBEGIN:VCARD\nFN:Paul\nEMAIL:p@x\nEND:VCARD\n")
            << true << QByteArray("Jean\tj@x\t\t") << QByteArrayList{"Jean", "j@x", "", "Paul", "p@x"};
        // The value has 400 characters, of which 255 are shown.
        QTest::newRow("long value cut for display")
            << QByteArray("BEGIN:VCARD\nPHOTO;ENCODING=b:" + QByteArray(400, 'A') + "\nEND:VCARD\n") << true
            << QByteArray() << QByteArrayList{QByteArray(255, 'A')};
        QTest::newRow("line without colon shown as is")
            << QByteArray("BEGIN:VCARD\n\nodd line\nEND:VCARD\n") << true << QByteArray() << QByteArrayList{"odd line"};
        // The length is given because the constructor would otherwise stop at the zero byte: 12
        // and 8 bytes for the two lines, the NUL, and 3 letters of EMAIL. What follows the NUL
        // must appear neither in the entry nor on display.
        QTest::newRow("NUL ends the card") << QByteArray("BEGIN:VCARD\nFN:Jean\n\0EMAIL:j@x\n", 24) << true
                                           << QByteArray("Jean\t\t\t") << QByteArrayList{"Jean"};
        QTest::newRow("empty file") << QByteArray() << false << QByteArray() << QByteArrayList{};
        // An entry is built even without a BEGIN line, so CardEntry alone does not tell whether
        // the file is a card; HoldsCard has to be asked.
        QTest::newRow("not a card") << QByteArray("Bonjour\nFN:Jean\n") << false << QByteArray("Jean\t\t\t")
                                    << QByteArrayList{"Bonjour", "Jean"};
        // Data of this kind must pass through without being taken for a card; only the text before
        // the first line end is shown. The length is again needed for the zero bytes.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false << QByteArray()
                                << QByteArrayList{"\x89PNG"};
    }
    void cards()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, isCard);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArrayList, shown);
        // The file is turned into lines once, and the same lines serve the test for a card, the
        // entry and the display.
        const Lines lines = CardFileLines(S(file));
        QCOMPARE(HoldsCard(lines), isCard);
        QCOMPARE(Q(CardEntry(lines)), entry);
        // The limit of 100 lines is well above what any row produces, so nothing is cut here.
        QCOMPARE(Q(CardDisplayLines(lines, 100)), shown);
    }

    void cardDisplayIsBounded()
    {
        QByteArray file;
        for (int i = 0; i < 50; ++i)
            file += "BEGIN:VCARD\nFN:N" + QByteArray::number(i) + "\nEND:VCARD\n";
        // Fifty cards of one shown line each, with 49 empty lines between them, would give 99
        // lines; the limit cuts them to 10.
        const Lines shown = CardDisplayLines(CardFileLines(S(file)), 10);
        QCOMPARE(shown.size(), std::size_t(10));
    }
};

// These rules need no widgets, so the tests run with a core application and without a display.
QTEST_GUILESS_MAIN(TestAddressBook)
#include "test_addressbook.moc"
