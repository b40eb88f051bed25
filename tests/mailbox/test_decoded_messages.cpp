// Messages written as mail is written today, built by Python's email package, shown
// in the list and the viewer as that package decodes them; the stored lines stay raw.
#include "mailbox/MessageList.h"
#include "mailbox/Viewer.h"

#include "DecodedCases.h"
#include "MailboxFixture.h"
#include "platform/AsciiCase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestDecodedMessages : public QObject {
    Q_OBJECT

    QJsonArray cases;

private slots:
    void initTestCase()
    {
        QByteArray error;
        cases = LoadDecodedCases(error);
        QVERIFY2(error.isEmpty(), error.constData());
        QVERIFY(cases.size() >= 8);
    }

    void shownAsPythonDecodes_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].toObject()["name"].toString().toUtf8().constData()) << i;
    }

    void shownAsPythonDecodes()
    {
        QFETCH(int, index);
        const QJsonObject c = cases[index].toObject();
        // The record as retrieval stores it: every line up to the first that announces
        // an attached file, then the line that names the saved file.
        TLines record;
        bool cut = false;
        for (const QJsonValue& l : c["lines"].toArray()) {
            const std::string line = B64(l);
            if (AsciiStartsWithNoCase(line, "content-disposition:")) {
                cut = true;
                break;
            }
            record.push_back(line);
        }
        if (cut)
            record.push_back("Fichier joint : donnees.bin");
        TLines mailbox = Cat({HeadBlock(), Rec(InboxFolder, 0, "N", record)});
        const TLines stored = mailbox;

        TListGrid grid;
        FillList(mailbox, InboxFolder, grid);
        QCOMPARE(Q(grid.Cell(1, 1)), Q(B64(c["fromName"])));
        QCOMPARE(Q(grid.Cell(4, 1)), Q(B64(c["subject"])));
        QCOMPARE(Q(grid.Cell(2, 1)), QByteArray("05/03/2002"));

        TLines expected = ShownHeadAndText(record, c);
        if (cut)
            expected.push_back("Fichier joint : donnees.bin");
        TLines shown;
        QVERIFY(ReadRecord(mailbox, InboxFolder, 0, false, shown).MarkedRead);
        QCOMPARE(QL(shown), QL(expected));

        // Only the status changed in the stored lines.
        TLines after = mailbox;
        const std::size_t status = FindLineNoCase(after, OpeningMarker(InboxFolder, 0)) + 1;
        QCOMPARE(Q(after[status]), QByteArray("XStatus:L"));
        after[status] = "XStatus:N";
        QCOMPARE(QL(after), QL(stored));
    }
};

QTEST_MAIN(TestDecodedMessages)
#include "test_decoded_messages.moc"
