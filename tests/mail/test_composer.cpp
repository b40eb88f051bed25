// The composer's decisions without widgets: splitting the fields, the record kept of
// a sent message, group expansion, reply quoting, and what re-opening a stored
// message gives back.
#include "mail/Composer.h"
#include "mail/Sending.h"
#include "mailbox/MailboxStore.h"

#include <QtTest>

namespace {

using TStrings = std::vector<std::string>;

// Turns the lists of the data tables into the type the composer returns, one byte per character.
// It agrees with the toStdString used on the inputs only while the rows stay within ASCII.
TStrings S(const QStringList& List)
{
    TStrings out;
    for (const QString& s : List)
        out.push_back(s.toLatin1().toStdString());
    return out;
}

} // namespace

class TestComposer : public QObject {
    Q_OBJECT
private slots:
    void splitField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("one") << "a@x.fr" << QStringList{"a@x.fr"};
        QTest::newRow("trailing separator") << "a@x.fr;" << QStringList{"a@x.fr"};
        // A piece that is blank once trimmed is dropped, so this field gives an empty list and not
        // three empty strings.
        QTest::newRow("only separators") << ";; ;" << QStringList{};
        // Only the outer blanks go: brackets and display names stay, as taking out the address is
        // a later step.
        QTest::newRow("blanks and brackets")
            << "  <a@x.fr> ; Bob <b@x.fr>  " << QStringList{"<a@x.fr>", "Bob <b@x.fr>"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void splitField()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, pieces);
        QCOMPARE(SplitField(field.toStdString()), S(pieces));
    }

    void recipientsThenCopies()
    {
        // Recipients come before copies, and each piece is reduced to the address between its
        // brackets. The blank piece disappears, but "<>" holds no address to take out and is kept
        // as it stands.
        QCOMPARE(BuildRcptList("a@x;Bob <b@x>", " ;<c@x>;<>"), (TStrings{"a@x", "b@x", "c@x", "<>"}));
        TStrings files{"first"};
        // BuildJoin adds to the list it is given, so "first" stays in front. A blank inside a path
        // is kept.
        BuildJoin("/a/b.txt; ;/c d/e.bin", files);
        QCOMPARE(files, (TStrings{"first", "/a/b.txt", "/c d/e.bin"}));
    }

    // CR and LF each become one space, which is why CRLF leaves two. A line break in a field would
    // otherwise start a new header line, here a Bcc.
    void oneLineFields() { QCOMPARE(OneLine("a\r\nBcc: x\ny"), std::string("a  Bcc: x y")); }

    void sentRecord()
    {
        TComposedMessage m;
        m.To = "Bob <b@x.fr>";
        m.Subject = "Photos";
        m.TextLines = {"Voici.", "", "A+"};
        TLines r = SentRecordLines(m, "Anne", "a@x.fr", "Sig", SentDateText(5, 3, 2002));
        // The whole text is a single entry with CRLF inside it, while each header, both separators
        // and the signature have entries of their own. FlatBody below exists because of this
        // difference.
        QCOMPARE(r, (TLines{"From: Anne <a@x.fr>", "To: Bob <b@x.fr>", "Subject: Photos", "Date: 05/03/2002", "",
                            "Voici.\r\n\r\nA+", "", "Sig"}));
        m.Cc = "c@x.fr";
        m.Join = "/tmp/a.jpg";
        r = SentRecordLines(m, "Anne", "a@x.fr", "", "01/12/2024");
        // The optional headers take their place among the others: the copy line right after To,
        // which pushes Subject to index 3, then the attachments at index 4.
        QCOMPARE(r[2], std::string("Carbon-Copy: c@x.fr"));
        QCOMPARE(r[4], std::string("X-join: /tmp/a.jpg"));
        // With no signature the record ends on an empty entry.
        QCOMPARE(r.back(), std::string());
    }

    void signatureOnTheWire()
    {
        QCOMPARE(SignedWireLines({"a"}, "Anne\r\nTel"), (TStrings{"a", "", "Anne", "Tel"}));
        // A signature made only of blanks and line breaks counts as none, so not even the
        // separating empty line is added.
        QCOMPARE(SignedWireLines({"a"}, "  \r\n"), (TStrings{"a"}));
        // A lone CR, a CRLF pair and a lone LF are each one break, and a break at the very end
        // leaves a last empty line.
        QCOMPARE(SplitLines("x\ry\r\nz\n"), (TStrings{"x", "y", "z", ""}));
        // The mail format allows 998 characters in a line besides its CRLF. So 2000 characters
        // become 998, 998 and 4, and the short line after them is untouched.
        QCOMPARE(SplitLongLines({std::string(2000, 'a'), "b"}, 998),
                 (TStrings{std::string(998, 'a'), std::string(998, 'a'), std::string(4, 'a'), "b"}));
    }

    // A group expands to the entries whose fourth field, trimmed, is the group
    // (letter case ignored), never to one whose address or comment begins with it.
    void groupExpansion()
    {
        // Anne matches directly, and Carl after trimming and ignoring case. Bob has the word in
        // his third field, Dora in her address and only two fields, and Eve a longer group name,
        // so these three stay out.
        const TStrings book{"Anne\tanne@x.fr\tamie\tAmis", "Bob\tbob@x.fr\tamis d'enfance\t",
                            "Carl\tcarl@x.fr\t\t amis ", "Dora\tamis@x.fr", "Eve\teve@x.fr\t\tAmis proches"};
        QCOMPARE(ExpandChoice(book, "[Amis]"), std::string("anne@x.fr;carl@x.fr"));
        // A choice without brackets is an address and passes through unchanged, while a group with
        // no members gives an empty string.
        QCOMPARE(ExpandChoice(book, "bob@x.fr"), std::string("bob@x.fr"));
        QCOMPARE(ExpandChoice(book, "[Personne]"), std::string());
        QCOMPARE(ExpandChoice(book, ""), std::string());
        QCOMPARE(AddToField("", "a@x"), std::string("a@x"));
        // The separator is added only between two non-empty parts, and an address already in the
        // field is added again.
        QCOMPARE(AddToField("a@x", "a@x"), std::string("a@x;a@x"));
        QCOMPARE(AddToField("a@x", ""), std::string("a@x"));
    }

    void senderAddress_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("address");
        QTest::newRow("name and brackets") << " Le club < club@x.fr >"
                                           << "club@x.fr";
        QTest::newRow("bare with comment") << " bob@x.fr (Bob)"
                                           << "bob@x.fr";
        // An opening bracket without its closing one gives no address at all, not the rest of the
        // line.
        QTest::newRow("no closing bracket") << "X <x@x.fr"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void senderAddress()
    {
        QFETCH(QString, from);
        QFETCH(QString, address);
        QCOMPARE(QString::fromStdString(SenderAddress(from.toStdString())), address);
        // An address is cut to 255 characters, here from 300.
        QCOMPARE(SenderAddress("<" + std::string(300, 'a') + ">").size(), std::size_t(255));
    }

    void replyQuotesTheRecord()
    {
        // The second From line stands after the empty line, so it is text and must not replace the
        // sender. Quoting covers the headers as well, and the empty line becomes a lone ">".
        const TReplyFields r = ReplyFields(
            {"From: Le club <club@x.fr>", "To: moi@x.fr", "Subject:  Salut ", "", "Texte", "From: autre@x.fr"});
        QCOMPARE(r.To, std::string("club@x.fr"));
        QCOMPARE(r.Subject, std::string("Re: Salut"));
        QCOMPARE(r.QuotedLines, (TStrings{">From: Le club <club@x.fr>", ">To: moi@x.fr", ">Subject:  Salut ", ">",
                                          ">Texte", ">From: autre@x.fr"}));
        // Without a Subject line the reply's subject stays empty, with no "Re: " on its own.
        QCOMPARE(ReplyFields({"From: a@x.fr"}).Subject, std::string());
    }

    // Re-opening gives back the fields as typed and the text without the signature,
    // whether the record is fresh in memory or read back from its file.
    void restoreAsTyped_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("signature");
        QTest::newRow("with brackets, two lines of signature") << "Bob <b@x.fr>; <c@x.fr>"
                                                               << "Anne\r\nTel 01";
        QTest::newRow("without brackets, no signature") << "b@x.fr;c@x.fr"
                                                        << "";
    }

    void restoreAsTyped()
    {
        QFETCH(QString, to);
        QFETCH(QString, signature);
        TComposedMessage m;
        m.To = to.toStdString();
        m.Cc = "d@x.fr";
        m.Subject = "Photos";
        m.Join = "/tmp/a.jpg;/tmp/b.jpg";
        // The text ends with an empty line of its own, just before the one that separates the
        // signature. Restoring must remove the separator and keep the typed line, and must leave
        // the line starting with ">" alone.
        m.TextLines = {"Bonjour,", "", "> pas une citation", ""};
        const std::string sig = signature.toStdString();
        const TLines record = SentRecordLines(m, "Anne", "a@x.fr", sig, "01/02/2003");
        TLines mailbox;
        int count = 0;
        QVERIFY(AppendRecord(mailbox, SentFolder, count, "A", record));
        // The first form holds the text as one entry with breaks inside, the second has one entry
        // per line. Both must give the same fields.
        for (const TLines& body : {RecordBody(mailbox, SentFolder, 0), FlatBody(record)}) {
            const TRestoredMessage r = RestoreSentRecord(body, sig);
            QCOMPARE(r.To, m.To);
            QCOMPARE(r.Cc, m.Cc);
            QCOMPARE(r.Subject, m.Subject);
            QCOMPARE(r.Join, m.Join);
            QCOMPARE(r.TextLines, m.TextLines);
        }
    }

    // Once a re-opened message is sent, its pending record is found and marked sent.
    void pendingRecordFound()
    {
        TLines mailbox;
        int sent = 0;
        // Both records have the same body and differ only in status, so a search by text alone
        // would return 0. Only the one with status A is pending.
        QVERIFY(AppendRecord(mailbox, SentFolder, sent, "E", {"To: a@x", "", "x"}));
        QVERIFY(AppendRecord(mailbox, SentFolder, sent, "A", {"To: a@x", "", "x"}));
        const TLines body = RecordBody(mailbox, SentFolder, 1);
        QCOMPARE(FindPendingRecord(mailbox, sent, body), 1);
        QVERIFY(SetRecordStatus(mailbox, SentFolder, 1, "E"));
        QCOMPARE(CountPending(mailbox), 0);
        // Once record 1 is marked E nothing is pending, and the search answers -1 although the
        // body is still there.
        QCOMPARE(FindPendingRecord(mailbox, sent, body), -1);
        // The folder holds two records, so index 5 is refused with false.
        QVERIFY(!SetRecordStatus(mailbox, SentFolder, 5, "E"));
    }

    void smileys()
    {
        QCOMPARE(SmileyItems().size(), std::size_t(16));
        QCOMPARE(SmileyCode(SmileyItems()[0]), std::string(";-)"));
        // This code has four characters, so a code cannot be taken as a fixed three characters of
        // its item.
        QCOMPARE(SmileyCode(SmileyItems()[4]), std::string(":-#|"));
        QCOMPARE(SmileyCode(SmileyItems()[14]), std::string("8-O"));
    }

private:
    // The record as its file holds it: every line break makes a line.
    static TLines FlatBody(const TLines& Record)
    {
        TLines flat;
        for (const auto& entry : Record)
            for (const auto& line : SplitLines(entry))
                flat.push_back(line);
        return flat;
    }
};

// These tests need no window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestComposer)
#include "test_composer.moc"
