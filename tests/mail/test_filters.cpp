// The retention filters' keyword rules, as a table of messages and keyword lists.
#include "mail/Filters.h"

#include <QtTest>

namespace {

std::vector<std::string> Lines(const QStringList& List)
{
    std::vector<std::string> out;
    for (const auto& l : List)
        out.push_back(l.toLatin1().toStdString());
    return out;
}

} // namespace

class TestFilters : public QObject {
    Q_OBJECT
private slots:
    void makeFiltre_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("two") << "Promo;GRATUIT" << QStringList{"promo", "gratuit"};
        QTest::newRow("empty middle") << "a;;b" << QStringList{"a", "", "b"};
        QTest::newRow("empty text") << "" << QStringList{""};
        QTest::newRow("trailing") << "a;" << QStringList{"a", ""};
        QTest::newRow("untrimmed") << " pub ;promo" << QStringList{" pub ", "promo"};
    }
    void makeFiltre()
    {
        QFETCH(QString, keywords);
        QFETCH(QStringList, entries);
        std::vector<std::string> list;
        MakeFiltre(list, keywords.toStdString());
        QCOMPARE(list, Lines(entries));
    }

    void trouver_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("found");
        QTest::newRow("inside words, any case") << "loto"
                                                << "LOTOS" << 1;
        QTest::newRow("each once") << "promo"
                                   << "promo promo promo" << 1;
        QTest::newRow("two keywords") << "promo;gratuit"
                                      << "Subject: Promo gratuite" << 2;
        QTest::newRow("empty never") << "a;;b"
                                     << "xyz" << 0;
        QTest::newRow("blanks only never") << "  ;\t"
                                           << "a b\tc" << 0;
        QTest::newRow("blanks kept around") << " pub "
                                            << "publicite" << 0;
        QTest::newRow("blanks kept around, found") << " pub "
                                                   << "une pub ici" << 1;
    }
    void trouver()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, line);
        QFETCH(int, found);
        std::vector<std::string> list;
        MakeFiltre(list, keywords.toStdString());
        QCOMPARE(Trouver(list, line.toStdString()), found);
    }

    void filtrer_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("message");
        QTest::addColumn<bool>("left");
        const QStringList promo{"From: Shop <shop@example.org>", "Subject: Promo gratuite", "", "Achetez."};
        QTest::newRow("filters off") << 0 << 2 << "shop"
                                     << "promo"
                                     << "" << promo << false;
        QTest::newRow("two subject words") << 1 << 2 << ""
                                           << "promo;gratuit"
                                           << "" << promo << true;
        QTest::newRow("one subject word") << 1 << 2 << ""
                                          << "promo"
                                          << "" << promo << false;
        QTest::newRow("sender alone") << 1 << 9 << "shop"
                                      << ""
                                      << "" << promo << true;
        QTest::newRow("sender keyword elsewhere") << 1 << 2 << "achetez"
                                                  << ""
                                                  << "" << promo << false;
        QTest::newRow("body once") << 1 << 2 << ""
                                   << ""
                                   << "achetez" << promo << false;
        QTest::newRow("body twice") << 1 << 2 << ""
                                    << ""
                                    << "achetez" << QStringList{"Subject: x", "", "Achetez.", "achetez !"} << true;
        // The Subject line counts as a subject line and as a body line.
        QTest::newRow("subject and body") << 1 << 2 << ""
                                          << "promo"
                                          << "promo" << promo << true;
        // Other header lines are no body lines.
        QTest::newRow("other header") << 1 << 2 << ""
                                      << ""
                                      << "example"
                                      << QStringList{"Reply-To: a@example.org", "X-Mailer: example", "", "x"} << false;
        QTest::newRow("threshold zero") << 1 << 0 << ""
                                        << ""
                                        << "" << promo << true;
        QTest::newRow("blank keyword lists") << 1 << 1 << " "
                                             << " ; "
                                             << "\t" << promo << false;
        QTest::newRow("no header at all") << 1 << 1 << ""
                                          << ""
                                          << "zut" << QStringList{} << false;
    }
    void filtrer()
    {
        QFETCH(int, enabled);
        QFETCH(int, threshold);
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QStringList, message);
        QFETCH(bool, left);
        TFilterRules rules;
        rules.FiltersEnabled = enabled;
        rules.FilterThreshold = threshold;
        rules.FromKeywords = from.toStdString();
        rules.SubjectKeywords = subject.toStdString();
        rules.BodyKeywords = body.toStdString();
        QCOMPARE(Filtrer(rules, Lines(message)), left);
    }
};

QTEST_APPLESS_MAIN(TestFilters)
#include "test_filters.moc"
