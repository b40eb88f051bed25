/*
 * Drives the clock, calendar, calculator and notepad windows with clicks and key events, then
 * checks what they show, store and print. A test queues handlers in TScriptedPrompts before the
 * call that opens a dialog; each handler plays the user, and the log then tells which dialogs and
 * messages appeared, in order. The clock setter is one shared hook: a guard holds it for the run,
 * a recorder takes it over for the length of a test, and a check after every test fails if the
 * guard was reached. Printing is verified from outside, by reading word positions back from the
 * PDF with pdftotext and comparing them with the computed layout.
 */
#include "accessories/Accessories.h"
#include "accessories/Blocnotes.h"
#include "accessories/Calendar.h"
#include "accessories/Calendrier.h"
#include "accessories/Horloge.h"
#include "accessories/Pocket.h"
#include "platform/ClockSetter.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platformui/TextPrinter.h"
#include "ScriptedPrompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using Lines = std::vector<std::string>;

namespace {

// A file that cannot be opened gives the marker text instead of empty bytes, so a failed
// comparison tells a missing file from an empty one.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opened without text mode, so CR and LF reach the disk exactly as given. The function must return
// void because QVERIFY leaves it with a plain return on failure; the failure is recorded, and the
// calling test goes on.
void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Types text that may hold letters beyond ASCII, as the keyboard does.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Stands in for the system setter during the whole run: the machine's clock is
// never set, and a test that reaches it by mistake fails.
bool ClockReached = false;
// Answers false, as a setter that could not set the clock would, and leaves its trace in
// ClockReached for cleanup to find.
void InstallClockGuard()
{
    // The lambda captures nothing and writes to a namespace variable, so it stays valid for the
    // whole run whichever test object comes and goes.
    SetClockSetter([](const TLocalDateTime&) {
        ClockReached = true;
        return false;
    });
}

// Records the setter's calls.
struct TClockRecorder {
    std::vector<TLocalDateTime> Calls;
    TClockRecorder()
    {
        // The hook holds this object's address, so the recorder must not be copied or moved while
        // it is installed. Answering true lets the window believe that the clock was set.
        SetClockSetter([this](const TLocalDateTime& w) {
            Calls.push_back(w);
            return true;
        });
    }
    // Putting the guard back here keeps the hook from pointing at a destroyed recorder and covers
    // the following tests again.
    ~TClockRecorder() { InstallClockGuard(); }
};

QDateTime At(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// A word of pdftotext's bounding-box output, in points.
struct TWord {
    // Counts from 1, since PdfWords raises its counter at a page tag before it reads that page's
    // words.
    int Page;
    // Y grows downwards from the top of the page, so a lower line has a larger YMin.
    double XMin, YMin, XMax, YMax;
    QString Text;
};

// Gives an empty list when pdftotext fails, and in that case leaves pages untouched; a caller must
// therefore give pages a value of its own beforehand.
std::vector<TWord> PdfWords(const QString& pdf, int& pages)
{
    std::vector<TWord> words;
    QProcess p;
    // The last argument, a dash, sends the result to standard output, so no second temporary file
    // is needed.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without pdftotext ends here, as does a run of more than 30 seconds.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return words;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // One pattern with two alternatives walks page tags and words in document order, which is what
    // lets a word take the number of the page tag last seen. The word's text is used as it stands
    // in the markup, without decoding entities.
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    pages = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++pages;
            continue;
        }
        words.push_back({pages, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

// The size in points of the first page of a PDF, as pdftotext reads it.
QSizeF PdfPageSize(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // match() stops at the first hit, which is what limits the answer to the first page.
    static const QRegularExpression re(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    const auto m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
    // A default QSizeF measures -1 by -1, so a caller that tests width against height fails on
    // unreadable output instead of passing by chance.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Compares whole words, so "Ligne-1" does not find "Ligne-10", and gives the first match in page
// order or null. The pointer leads into the caller's vector and holds only while that vector is
// neither changed nor destroyed.
const TWord* FindWord(const std::vector<TWord>& words, const QString& text)
{
    for (const TWord& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// Scripts the print dialog: PDF into Path.
std::function<int(QDialog&)> PrintTo(const QString& path)
{
    // The path is captured by value because the handler runs later, when the queued dialog opens,
    // and the caller's temporary string is gone by then.
    return [path](QDialog& d) {
        auto* dialog = qobject_cast<QPrintDialog*>(&d);
        // Any other kind of dialog is refused, so nothing gets printed and the test fails on the
        // missing output.
        if (!dialog)
            return int(QDialog::Rejected);
        // Writing a PDF file needs no real printer. Only format and file name are changed here;
        // orientation and the other settings stay those the notepad gave the dialog.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestAccessoriesGui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallClockGuard(); }
    // Qt Test runs this after each test function and each data row. The flag is never set back, so
    // once the guard has been reached all later tests fail too, and the first failure in the
    // report is the one to look at.
    void cleanup() { QVERIFY(!ClockReached); }

    // ---- clock ----
    void clockSetAndApply()
    {
        TScriptedPrompts prompts;
        TClockRecorder clock;
        THorloge h;
        // The window reads the time through this function, so a fixed value makes the display
        // predictable. FormActivate is then called directly, without showing the window.
        h.Now = [] { return At(2001, 3, 1, 23, 10, 0); };
        h.FormActivate();
        QCOMPARE(h.Label1->text(), QStringLiteral("23:10:00"));
        QCOMPARE(h.Label2->text(), QStringLiteral("01/03/2001"));
        QVERIFY(h.Timer1->isActive());
        QCOMPARE(h.Timer1->interval(), 1000);
        QVERIFY(!h.Setting);
        // QButtonGroup answers -1 when no button is checked.
        QCOMPARE(h.RadioItems->checkedId(), -1);

        h.SpinUp->click(); // nothing selected: nothing happens
        QCOMPARE(h.Label1->text(), QStringLiteral("23:10:00"));

        // The first click enters setting mode and stops the ticking, the second applies the
        // result. In between, 23:10 on 01/03/2001 becomes 23:08 on 01/03/2002: two steps down on
        // the minutes, one up on the hour that has no effect at 23, one up on the year. Nothing
        // may reach the setter before the second click.
        h.Button2->click();
        QVERIFY(h.Setting);
        QVERIFY(!h.Timer1->isActive());
        h.RadioItems->button(1)->click(); // "Mn"
        h.SpinDown->click();
        h.SpinDown->click();
        h.RadioItems->button(0)->click(); // "Hr", held at 23
        h.SpinUp->click();
        h.RadioItems->button(4)->click(); // "An"
        h.SpinUp->click();
        QCOMPARE(h.Label1->text(), QStringLiteral("23:08:00"));
        QCOMPARE(h.Label2->text(), QStringLiteral("01/03/2002"));
        QVERIFY(clock.Calls.empty());

        h.Button2->click();
        QVERIFY(!h.Setting);
        QVERIFY(h.Timer1->isActive());
        QCOMPARE(clock.Calls.size(), 1u);
        QVERIFY(clock.Calls[0] == (TLocalDateTime{2002, 3, 1, 23, 8, 0, 0}));

        // The display resumes from the clock at the next tick.
        h.Now = [] { return At(2002, 3, 1, 23, 8, 1); };
        // The tick is called by hand instead of waiting a second for the timer, so the test does
        // not depend on real time.
        h.Timer1Timer();
        QCOMPARE(h.Label1->text(), QStringLiteral("23:08:01"));
        QVERIFY(prompts.Log.empty());
    }

    void clockImpossibleDateChangesNothing()
    {
        TScriptedPrompts prompts;
        TClockRecorder clock;
        THorloge h;
        h.Now = [] { return At(2001, 3, 1, 12, 0, 0); };
        h.FormActivate();
        h.Button2->click();
        h.RadioItems->button(2)->click(); // "Jo"
        // Forty steps from day 1 would reach 41, but the day stops at 31.
        for (int i = 0; i < 40; ++i)
            h.SpinUp->click();
        h.RadioItems->button(3)->click(); // "Mo"
        // Going from March to February leaves the day alone, so the display can hold 31/02, a date
        // that does not exist. The check comes only when the setting is applied.
        h.SpinDown->click();
        QCOMPARE(h.Label2->text(), QStringLiteral("31/02/2001"));
        // Applying the impossible date neither calls the setter nor shows a message.
        h.Button2->click();
        QVERIFY(clock.Calls.empty());
        QVERIFY(prompts.Log.empty());
    }

    void clockEscapeDoesNotApply()
    {
        TClockRecorder clock;
        THorloge h;
        h.Now = [] { return At(2001, 3, 1, 12, 0, 0); };
        // The window is really shown here, because the test checks that Escape hides it.
        h.show();
        h.Button2->click();
        h.RadioItems->button(1)->click();
        h.SpinUp->click();
        // The key goes to a child button, not to the window, and must still close it; the minute
        // already raised is lost.
        QTest::keyClick(h.Button1, Qt::Key_Escape);
        QVERIFY(!h.isVisible());
        QVERIFY(!h.Timer1->isActive());
        QVERIFY(clock.Calls.empty());
    }

    void clockReactivationLeavesSettingMode()
    {
        TClockRecorder clock;
        THorloge h;
        h.Now = [] { return At(2001, 3, 1, 12, 0, 0); };
        h.FormActivate();
        h.Button2->click();
        h.RadioItems->button(0)->click();
        h.SpinUp->click();
        // Deactivating in the middle of a setting stops the timer, and the next activation starts
        // afresh from the clock: the hour raised to 13 is dropped and 12:00:00 shows again.
        h.FormDeactivate();
        QVERIFY(!h.Timer1->isActive());
        h.FormActivate();
        QVERIFY(!h.Setting);
        QCOMPARE(h.Label1->text(), QStringLiteral("12:00:00"));
        QVERIFY(clock.Calls.empty());

        // Out of setting mode the arrows work, and the next tick overwrites them.
        h.SpinUp->click();
        QCOMPARE(h.Label1->text(), QStringLiteral("13:00:00"));
        h.Timer1Timer();
        QCOMPARE(h.Label1->text(), QStringLiteral("12:00:00"));

        // The clock ticks only while the window is active.
        QVERIFY(h.Timer1->isActive());
        h.FormDeactivate();
        QVERIFY(!h.Timer1->isActive());
    }

    // ---- calendar ----
    void calendarOpensOnToday()
    {
        TCalendrier c;
        const QDate today = QDate::currentDate();
        QCOMPARE(c.Calendar1->selectedDate(), today);
        QCOMPARE(c.Calendar1->firstDayOfWeek(), Qt::Sunday);
        // FromQt brings the label's text to the std::string form in which CalendarHeading gives
        // its result, so both sides can be compared.
        QCOMPARE(FromQt(c.Label1->text()), CalendarHeading(today.year(), today.month()));
    }

    void calendarMonthButtons_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("heading");
        // The day is cut to the length of the month reached: the 31st becomes 28 February in 2001
        // and, in the next row, 29 February in 2004. The heading has two blanks between month and
        // year.
        QTest::newRow("31 January, next")
            << QDate(2001, 1, 31) << true << QDate(2001, 2, 28) << QStringLiteral("f\u00e9vrier  2001");
        QTest::newRow("leap year") << QDate(2004, 1, 31) << true << QDate(2004, 2, 29)
                                   << QStringLiteral("f\u00e9vrier  2004");
        QTest::newRow("December, next") << QDate(2001, 12, 15) << true << QDate(2002, 1, 15)
                                        << QStringLiteral("janvier  2002");
        // Going back from January must change the year as well; December has 31 days, so the day
        // stays.
        QTest::newRow("January, previous")
            << QDate(2002, 1, 31) << false << QDate(2001, 12, 31) << QStringLiteral("d\u00e9cembre  2001");
    }

    void calendarMonthButtons()
    {
        QFETCH(QDate, from);
        QFETCH(bool, next);
        QFETCH(QDate, to);
        QFETCH(QString, heading);
        TCalendrier c;
        c.Calendar1->setSelectedDate(from);
        (next ? c.BitBtn2 : c.BitBtn1)->click();
        // The selected date and the page shown are separate states of a QCalendarWidget, so both
        // are checked, along with the heading.
        QCOMPARE(c.Calendar1->selectedDate(), to);
        QCOMPARE(c.Calendar1->monthShown(), to.month());
        QCOMPARE(c.Calendar1->yearShown(), to.year());
        QCOMPARE(c.Label1->text(), heading);
    }

    void calendarKeys()
    {
        TCalendrier c;
        c.show();
        c.Calendar1->setSelectedDate(QDate(2001, 3, 31));
        QCOMPARE(c.Label1->text(), QStringLiteral("mars  2001"));

        QTest::keyClick(c.Button1, Qt::Key_PageDown); // moves the month, does not close
        QVERIFY(c.isVisible());
        // 31 March becomes 30 April, and the way back gives 30 March, not 31: the day lost by the
        // shorter month is not remembered.
        QCOMPARE(c.Calendar1->selectedDate(), QDate(2001, 4, 30));
        QTest::keyClick(c.BitBtn1, Qt::Key_PageUp);
        QCOMPARE(c.Calendar1->selectedDate(), QDate(2001, 3, 30));
        // The calendar's inner day grid is found by its type. It receives the keys itself when it
        // has the focus, so PageUp and Escape must work from there as well as from the buttons.
        auto* grid = c.Calendar1->findChild<QAbstractItemView*>();
        QVERIFY(grid);
        QTest::keyClick(grid, Qt::Key_PageUp);
        QCOMPARE(c.Calendar1->selectedDate(), QDate(2001, 2, 28));
        QCOMPARE(c.Label1->text(), QStringLiteral("f\u00e9vrier  2001"));
        QTest::keyClick(grid, Qt::Key_Right); // the grid's own move; the heading follows
        QCOMPARE(c.Calendar1->selectedDate(), QDate(2001, 3, 1));
        QCOMPARE(c.Label1->text(), QStringLiteral("mars  2001"));

        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!c.isVisible());
    }

    // ---- calculator ----
    void pocketKeys_data()
    {
        QTest::addColumn<QString>("keys");
        // Index into TPocket's Buttons. Digits sit at their own value; 11 is "=", 15 "/", 16
        // "1/x", 17 "sqr" and 18 "C".
        QTest::addColumn<int>("focus"); // button that has the focus
        QTest::addColumn<QString>("display");
        QTest::newRow("sum on =") << QStringLiteral("2+3=") << 11 << QStringLiteral("5");
        QTest::newRow("difference") << QStringLiteral("9-4=") << 11 << QStringLiteral("5");
        // Results are shown with a decimal comma, so 9/4 reads "2,25", although the point key is
        // accepted for typing.
        QTest::newRow("quotient") << QStringLiteral("9/4=") << 11 << QStringLiteral("2,25");
        QTest::newRow("point is a comma") << QStringLiteral("1.5+1=") << 11 << QStringLiteral("2,5");
        // "s" takes the square root and "x" the inverse, both at once without "=": 16 gives 4,
        // then 1/4 is shown as "0,25".
        QTest::newRow("x and s") << QStringLiteral("16sx") << 11 << QStringLiteral("0,25");
        QTest::newRow("upper case keys") << QStringLiteral("16SX") << 11 << QStringLiteral("0,25");
        QTest::newRow("c clears") << QStringLiteral("12c") << 11 << QStringLiteral("");
        QTest::newRow("keys on a digit button") << QStringLiteral("7*6=") << 5 << QStringLiteral("42");
        // These two buttons ignore typed keys altogether, so the display stays empty rather than
        // showing part of the sum.
        QTest::newRow("1/x takes no keys") << QStringLiteral("7*6=") << 16 << QStringLiteral("");
        QTest::newRow("sqr takes no keys") << QStringLiteral("7*6=") << 17 << QStringLiteral("");
    }

    void pocketKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, focus);
        QFETCH(QString, display);
        TScriptedPrompts prompts;
        TCalculator calc;
        TPocket p(nullptr, calc);
        p.show();
        // keyClicks delivers the keys straight to the given button, which therefore acts as the
        // one with the focus.
        QTest::keyClicks(p.Buttons[focus], keys);
        QCOMPARE(p.Label1->text(), display);
        QVERIFY(prompts.Log.empty());
    }

    // Escape closes from "=" and from a digit button, not from "1/x" or "sqr".
    void pocketEscape_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("closes");
        QTest::newRow("=") << 11 << true;
        QTest::newRow("digit") << 3 << true;
        QTest::newRow("1/x") << 16 << false;
        QTest::newRow("sqr") << 17 << false;
    }
    void pocketEscape()
    {
        QFETCH(int, focus);
        QFETCH(bool, closes);
        TCalculator calc;
        TPocket p(nullptr, calc);
        p.show();
        QTest::keyClick(p.Buttons[focus], Qt::Key_Escape);
        // With "1/x" and "sqr" the window must still be visible after Escape.
        QCOMPARE(p.isVisible(), !closes);
    }

    void pocketButtonsAndErrors()
    {
        TScriptedPrompts prompts;
        TCalculator calc;
        TPocket p(nullptr, calc);
        p.show();
        // The display is written in the window's font, as large as the keys'.
        QCOMPARE(p.Label1->fontInfo().pixelSize(), p.Buttons[1]->fontInfo().pixelSize());
        // 1/0= reports the error in exactly one message and leaves "0" on the display; "C" is what
        // empties it.
        for (int b : {1, 15, 0, 11})
            p.Buttons[b]->click(); // "1", "/", "0", "="
        QCOMPARE(prompts.Log.size(), 1u);
        QCOMPARE(prompts.Log[0].Kind, std::string("error"));
        // Message texts are bytes in the program's code page, where \xE9 is the accented e.
        QCOMPARE(prompts.Log[0].Text, std::string("Division flottante par z\xE9ro"));
        QCOMPARE(p.Label1->text(), QStringLiteral("0"));
        p.Buttons[18]->click(); // "C"
        QCOMPARE(p.Label1->text(), QString());
        for (int b : {9, 17})
            p.Buttons[b]->click(); // "9", "sqr"
        // "sqr" is a square root, so 9 gives 3. The log still holds one entry, which shows that
        // this step raised no further error.
        QCOMPARE(p.Label1->text(), QStringLiteral("3"));
        QCOMPARE(prompts.Log.size(), 1u);
        // Enter clicks the button that has the focus, "=" after an opening.
        QTest::keyClicks(p.Buttons[11], QStringLiteral("+1"));
        // The 3 left by "sqr" is the first operand of the typed "+1", so "=" gives 4.
        QTest::keyClick(p.Buttons[11], Qt::Key_Return);
        QCOMPARE(p.Label1->text(), QStringLiteral("4"));
    }

    void pocketStateOutlivesTheWindow()
    {
        // The calculator belongs to the caller and is only lent to the windows; it has to be
        // declared first so that it outlives both of them.
        TCalculator calc;
        {
            TPocket p(nullptr, calc);
            p.show();
            QTest::keyClicks(p.Buttons[11], QStringLiteral("2+3"));
            QTest::keyClick(p.Buttons[11], Qt::Key_Escape);
            QVERIFY(!p.isVisible());
        }
        // The first window closes in the middle of 2+3, with the addition still pending, so there
        // is real state for the second opening to clear.
        QCOMPARE(calc.Display, std::string("3"));
        TPocket again(nullptr, calc);
        again.show(); // opening resets everything but StartNewNumber
        QCOMPARE(again.Label1->text(), QString());
        QVERIFY(!calc.AccumulatorSet);
        QCOMPARE(calc.PendingOperator, '\0');
        // A plain 4 shows that the old operation is gone; had 2+ survived, the result would be 6.
        QTest::keyClicks(again.Buttons[11], QStringLiteral("4="));
        QCOMPARE(again.Label1->text(), QStringLiteral("4"));
        QVERIFY(calc.AccumulatorSet);
    }

    void showPocketUsesTheProgramCalculator()
    {
        TScriptedPrompts prompts;
        QString shown;
        // The handler runs in place of the dialog's own event loop. The reference cast throws
        // std::bad_cast if another window is opened, so a wrong dialog cannot go unnoticed.
        prompts.Dialogs.push_back([&](QDialog& d) {
            auto& p = dynamic_cast<TPocket&>(d);
            p.show();
            QTest::keyClicks(p.Buttons[11], QStringLiteral("6*7="));
            shown = p.Label1->text();
            return int(QDialog::Rejected);
        });
        ShowPocket(nullptr);
        QCOMPARE(shown, QStringLiteral("42"));
        // The result is still there after the window has gone, which shows that ShowPocket works
        // on the calculator that ProgramCalculator returns.
        QCOMPARE(ProgramCalculator().Display, std::string("42"));
        QCOMPARE(prompts.Log.size(), 1u);
        QCOMPARE(prompts.Log[0].Kind, std::string("dialog"));
    }

    void menuCommandsShowTheirWindow()
    {
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        QStringList titles;
        // Each opening uses up one handler, so four are queued, and the titles gathered are in the
        // order of the calls below.
        for (int i = 0; i < 4; ++i)
            prompts.Dialogs.push_back([&](QDialog& d) {
                titles << d.windowTitle();
                return int(QDialog::Rejected);
            });
        ShowHorloge(nullptr);
        ShowCalendrier(nullptr);
        ShowPocket(nullptr);
        ShowBlocnotes(nullptr, FromQt(dir.path()), nullptr);
        QCOMPARE(titles, (QStringList{QStringLiteral("Horloge"), QStringLiteral("Calendrier"),
                                      QStringLiteral("Calculatrice"), QStringLiteral("Bloc-notes")}));
        QCOMPARE(prompts.Log.size(), 4u);
    }

    // ---- notepad ----
    void notepadWritesOnlyWhenChanged()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string programDir = FromQt(dir.path());
        // The notepad is given only a folder; the file name is fixed, and the tests must use the
        // same one.
        const QString notes = dir.filePath(QStringLiteral("Tobrelo.nte"));
        TScriptedPrompts prompts;

        // Opened and closed without typing: no file, not even on the first run.
        prompts.Dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
        ShowBlocnotes(nullptr, programDir, nullptr);
        QVERIFY(!QFile::exists(notes));

        // Typing, closing: the text is written.
        prompts.Dialogs.push_back([](QDialog& d) {
            auto& b = dynamic_cast<TBlocnotes&>(d);
            b.show();
            QTest::keyClicks(b.Memo1, QStringLiteral("Bonjour"));
            QTest::keyClick(b.Memo1, Qt::Key_Return);
            Type(b.Memo1, QStringLiteral("\u00e0 demain"));
            // The notes are saved although the dialog ends with Rejected: what decides is whether
            // the text changed, not the result code.
            return int(QDialog::Rejected);
        });
        ShowBlocnotes(nullptr, programDir, nullptr);
        QCOMPARE(FileBytes(notes), QByteArray("Bonjour\r\n\xe0 demain\r\n"));
        // Neither the group nor other users may read the saved notes.
        QVERIFY((QFile::permissions(notes) & (QFile::ReadGroup | QFile::ReadOther)) == 0);

        // Reopening shows it back; closing without a change does not write, even
        // when the file changed meanwhile.
        Lines shown;
        prompts.Dialogs.push_back([&](QDialog& d) {
            shown = dynamic_cast<TBlocnotes&>(d).Lines();
            // The file is replaced while the notepad is open. If closing wrote unchanged text,
            // "autre" would be overwritten by the old notes.
            WriteBytes(notes, "autre\r\n");
            return int(QDialog::Rejected);
        });
        ShowBlocnotes(nullptr, programDir, nullptr);
        // The line end after the last line does not come back as a third, empty line.
        QCOMPARE(shown, (Lines{"Bonjour", "\xe0 demain"}));
        QCOMPARE(FileBytes(notes), QByteArray("autre\r\n"));
        QVERIFY(prompts.Messages().empty());
    }

    void notepadRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved"); // after typing "!" at the start
        QTest::newRow("8-bit text and tabs")
            << QByteArray("\xe9t\xe9\r\n\tretrait\r\n") << QByteArray("!\xe9t\xe9\r\n\tretrait\r\n");
        // QPlainTextEdit's toPlainText turns non-breaking spaces into ordinary ones, so saving
        // from it would lose this byte. The literal is split because "b" would otherwise be read
        // as part of the hex escape.
        QTest::newRow("non-breaking space kept") << QByteArray("a\xa0"
                                                               "b\r\n")
                                                 << QByteArray("!a\xa0"
                                                               "b\r\n");
        // LF alone and CR alone each end a line on loading; saving then writes CR LF everywhere,
        // and the unfinished last line gets its end.
        QTest::newRow("lines ended by LF or CR") << QByteArray("a\nb\rc") << QByteArray("!a\r\nb\r\nc\r\n");
        // The file holds two lines, "a" and an empty one; both have to come back, or each save
        // would shorten the notes.
        QTest::newRow("empty last line kept") << QByteArray("a\r\n\r\n") << QByteArray("!a\r\n\r\n");
    }

    void notepadRoundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString notes = dir.filePath(QStringLiteral("Tobrelo.nte"));
        WriteBytes(notes, file);
        // The folder's own separator doubled, as when the program runs from the root.
        const std::string path = FromQt(dir.path()) + "//Tobrelo.nte";
        TBlocnotes b;
        // Loading must not count as a change, since the flag is what tells typed text from text
        // merely read.
        b.Charge(path);
        QVERIFY(!b.Memo1->document()->isModified());
        // After loading, the cursor stands at the start, so the mark lands before the first
        // character.
        QTest::keyClicks(b.Memo1, QStringLiteral("!"));
        b.Sauve(path);
        QCOMPARE(FileBytes(notes), saved);
        // A successful save clears the flag; the write error test below shows that a failed one
        // leaves it set.
        QVERIFY(!b.Memo1->document()->isModified());
    }

    void notepadWriteError()
    {
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        // The folder "absent" does not exist. Loading from it gives an empty text and no message,
        // while saving to it reports an error.
        const std::string path = FromQt(dir.path()) + "/absent/Tobrelo.nte";
        TBlocnotes b;
        b.Charge(path);
        QCOMPARE(b.Memo1->toPlainText(), QString());
        QTest::keyClicks(b.Memo1, QStringLiteral("x"));
        b.Sauve(path);
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Ne peut cr\xE9"
                                                              "er le fichier " +
                                                              path});
        // The text still counts as unsaved, so it can be offered back or saved later.
        QVERIFY(b.Memo1->document()->isModified());
    }

    // Notes that cannot be written are not thrown away unasked: "Oui" shows them
    // again (here the folder appears meanwhile and the second close writes them),
    // "Non" lets them go.
    void notepadWriteErrorOffersTheTextBack_data()
    {
        QTest::addColumn<bool>("goBack");
        QTest::newRow("back to the notepad") << true;
        QTest::newRow("let them go") << false;
    }
    void notepadWriteErrorOffersTheTextBack()
    {
        QFETCH(bool, goBack);
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        const QString programDir = dir.filePath(QStringLiteral("absent"));
        const std::string path = FromQt(programDir) + "/Tobrelo.nte";
        prompts.Dialogs.push_back([](QDialog& d) {
            auto& b = dynamic_cast<TBlocnotes&>(d);
            b.show();
            QTest::keyClicks(b.Memo1, QStringLiteral("garder"));
            return int(QDialog::Rejected);
        });
        // Answers the question that follows the failed write. Yes opens the notepad a second time,
        // which uses the second handler; No ends there.
        prompts.Answers.push_back(goBack ? TModalResult::Yes : TModalResult::No);
        QString shownAgain;
        prompts.Dialogs.push_back([&](QDialog& d) {
            shownAgain = dynamic_cast<TBlocnotes&>(d).Memo1->toPlainText();
            // Creating the folder while the notepad is open again lets the second close succeed,
            // so no further error is reported.
            QDir().mkpath(programDir);
            return int(QDialog::Rejected);
        });
        ShowBlocnotes(nullptr, FromQt(programDir), nullptr);

        // Messages leaves out the dialogs: first the write error, then the question, in both
        // cases.
        QCOMPARE(prompts.Messages(), (std::vector<std::string>{"Ne peut cr\xE9"
                                                               "er le fichier " +
                                                                   path,
                                                               KeepUnsavedNotesQuestion}));
        // The log holds the dialogs too: entry 0 is the notepad, 1 the error and 2 the question.
        QCOMPARE(prompts.Log[2].Buttons, unsigned(mbYes | mbNo));
        if (goBack) {
            QCOMPARE(shownAgain, QStringLiteral("garder"));
            QCOMPARE(FileBytes(QString::fromStdString(path)), QByteArray("garder\r\n"));
        } else {
            // The second handler is still waiting in the queue, which proves that the notepad was
            // not opened again.
            QCOMPARE(prompts.Dialogs.size(), std::size_t(1)); // not shown again
            QVERIFY(!QFile::exists(QString::fromStdString(path)));
        }
    }

    void notepadCloseButtonFollowsTheRightEdge()
    {
        TBlocnotes b;
        QCOMPARE(b.Button1->x(), b.width() - 125);
        QCOMPARE(b.SpeedButton9->toolTip(), QStringLiteral("Imprimer"));
        // In a window that is not shown no widget has the real focus; focusWidget then names the
        // one that will receive it.
        QVERIFY(b.Memo1->hasFocus() || b.focusWidget() == b.Memo1);
    }

    // ---- printing ----
    void notepadPrintsThreePages()
    {
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));

        TBlocnotes b;
        // 400 digits without a blank, far too wide for one line, so the text can only be broken
        // between characters.
        std::string digits;
        for (int i = 0; i < 40; ++i)
            digits += "0123456789";
        // Four lines come before the numbered ones, so the first number is 4 - 3 = 1, and the last
        // lines.size() - 4 entries are all "Ligne-" lines.
        Lines lines{"Premi\xE8re", digits, "Nom\tValeur", "\tRetrait"};
        // Enough numbered lines for a third page with a few lines on it.
        QPrinter model(QPrinter::HighResolution);
        // The model printer stands for the one that will print. Both must be high-resolution PDF
        // printers, or the layout computed here would not match the file.
        model.setOutputFormat(QPrinter::PdfFormat);
        // Stops at the first line that falls on page 3; the three further lines below make sure
        // that page holds more than a single line.
        while (LayoutForPrinter(model, b.Memo1->font(), lines).PageCount < 3)
            lines.push_back("Ligne-" + std::to_string(lines.size() - 3));
        for (int i = 0; i < 3; ++i)
            lines.push_back("Ligne-" + std::to_string(lines.size() - 3));
        // Computed again because the lines have changed since the loop; the page count must still
        // be 3.
        const TTextLayout layout = LayoutForPrinter(model, b.Memo1->font(), lines);
        QCOMPARE(layout.PageCount, 3);

        const QString file = dir.filePath(QStringLiteral("Tobrelo.nte"));
        QVERIFY(WriteTextFile(FromQt(file), lines));
        b.Charge(FromQt(file));
        QCOMPARE(b.Lines(), lines);

        prompts.Dialogs.push_back(PrintTo(pdf));
        b.Imprimer();
        QVERIFY(prompts.Messages().empty());

        // Stays 0 if pdftotext fails, so the page count below catches that.
        int pages = 0;
        const std::vector<TWord> words = PdfWords(pdf, pages);
        QCOMPARE(pages, 3);
        QVERIFY(!words.empty());

        // With 1200 units to the inch, for example, 1200 * 72 / 1200 gives 72 points, one inch.
        const double scale = 72.0 / model.resolution(); // device units to points
        const QRectF paper = model.pageLayout().paintRect(QPageLayout::Point);
        const double left = paper.left(), top = paper.top(), right = paper.right();

        // The first line sits at the top-left corner of the printable area.
        const TWord* first = FindWord(words, QStringLiteral("Premi\u00e8re"));
        QVERIFY(first);
        QCOMPARE(first->Page, 1);
        // Tolerances are in points; 1.5 points are about half a millimetre.
        QVERIFY2(std::abs(first->XMin - left) < 1.5, qPrintable(QString::number(first->XMin)));
        QVERIFY(first->YMin >= top - 0.5 && first->YMin < top + 6);

        // The long line is broken after the last character that fits, every part
        // starting at the left edge.
        QString joined;
        std::vector<const TWord*> parts;
        // Numbered lines begin with "Ligne", so words that begin with a digit on page 1 can only
        // be parts of the long line. They arrive in printing order.
        for (const TWord& w : words)
            if (w.Text.front().isDigit() && w.Page == 1) {
                joined += w.Text;
                parts.push_back(&w);
            }
        // The parts joined together must give the whole line back: no digit lost or doubled at a
        // break.
        QCOMPARE(joined, QString::fromLatin1(digits.c_str()));
        // Three parts mean at least two breaks, so one part both follows a break and ends in one.
        QVERIFY(parts.size() >= 3);
        QFont font = b.Memo1->font();
        // The memo's font size is in pixels at 96 to the inch; 16 pixels, for example, become 12
        // points. The metrics below are then measured on the model printer, in its units.
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
        const QFontMetricsF metrics(font, &model);
        const double digitWidth = metrics.horizontalAdvance(QLatin1Char('0')) * scale;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            QVERIFY(std::abs(parts[i]->XMin - left) < 1.5);
            QVERIFY(parts[i]->XMax <= right + 0.5);
            // A part that is followed by another must leave less than one digit's width free,
            // otherwise one more digit would have fitted. The last part may end anywhere.
            if (i + 1 < parts.size())
                QVERIFY2(parts[i]->XMax > right - digitWidth - 0.5,
                         qPrintable(QStringLiteral("%1 vs %2").arg(parts[i]->XMax).arg(right)));
            if (i > 0)
                QVERIFY(parts[i]->YMin > parts[i - 1]->YMin);
        }

        // Tabs go to multiples of eight average character widths.
        const double tab = 8 * std::lround(metrics.averageCharWidth()) * scale;
        // "Nom" is narrower than one tab step, so "Valeur" and the indented "Retrait" must both
        // start at the first tab stop.
        const TWord* nom = FindWord(words, QStringLiteral("Nom"));
        const TWord* valeur = FindWord(words, QStringLiteral("Valeur"));
        const TWord* retrait = FindWord(words, QStringLiteral("Retrait"));
        QVERIFY(nom && valeur && retrait);
        QVERIFY(std::abs(nom->XMin - left) < 1.5);
        QVERIFY2(std::abs(valeur->XMin - (left + tab)) < 1.5, qPrintable(QString::number(valeur->XMin - left)));
        QVERIFY(std::abs(retrait->XMin - (left + tab)) < 1.5);

        // Each numbered line is on the page, and at the height, the layout gives it.
        const double lineStep = (metrics.height() + 2) * scale;
        int checked = 0;
        for (const TPrintedText& piece : layout.Pieces) {
            if (piece.Text.rfind("Ligne-", 0) != 0)
                continue;
            const TWord* w = FindWord(words, QString::fromLatin1(piece.Text.c_str()));
            QVERIFY2(w, piece.Text.c_str());
            QCOMPARE(w->Page, piece.Page);
            QVERIFY(std::abs(w->XMin - left) < 1.5);
            // Heights are compared as distances from the first line. This holds on pages 2 and 3
            // as well because each page starts at the same top edge.
            QVERIFY(std::abs((w->YMin - first->YMin) - piece.Y * scale) < 1.0);
            ++checked;
        }
        // All lines but the four special ones must have been found, so a layout that drops or
        // splits a numbered line does not slip through the loop.
        QCOMPARE(checked, static_cast<int>(lines.size()) - 4);
        // Lines are height + 2 apart, and a page holds what its height allows.
        const TWord* l1 = FindWord(words, QStringLiteral("Ligne-1"));
        const TWord* l2 = FindWord(words, QStringLiteral("Ligne-2"));
        QVERIFY(l1 && l2);
        QVERIFY(std::abs((l2->YMin - l1->YMin) - lineStep) < 0.5);
        // Page 1 is a full page, so its lowest word shows whether the bottom margin is respected.
        double lowest = 0;
        for (const TWord& w : words)
            if (w.Page == 1)
                lowest = std::max(lowest, w.YMax);
        QVERIFY(lowest <= paper.bottom() + 0.5);
    }

    // The frame's printer set-up (here landscape) is the one the notepad prints with.
    void notepadPrintsOnTheConfiguredPrinter()
    {
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));
        QPrinter configured(QPrinter::HighResolution);
        configured.setPageOrientation(QPageLayout::Landscape);
        TBlocnotes b;
        // The notepad only points at this printer; it is declared before the notepad and so
        // outlives it.
        b.Printer = &configured;
        b.Memo1->setPlainText(QStringLiteral("texte"));
        prompts.Dialogs.push_back(PrintTo(pdf));
        b.Imprimer();
        QVERIFY(prompts.Messages().empty());
        const QSizeF page = PdfPageSize(pdf);
        // PrintTo does not touch the orientation, so a wide page can only come from the configured
        // printer.
        QVERIFY2(page.width() > page.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    }

    void printCancelledOrFailing()
    {
        TScriptedPrompts prompts;
        QTemporaryDir dir;
        TBlocnotes b;
        b.Memo1->setPlainText(QStringLiteral("texte"));

        // Cancelling is not an error: the log holds just the dialog, no message appears and no
        // file is left in the folder.
        prompts.Dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
        b.Imprimer();
        QVERIFY(prompts.Messages().empty());
        QCOMPARE(prompts.Log.size(), 1u);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

        // The dialog is accepted, but the target folder does not exist, so the failure comes from
        // the printing itself and has to be reported.
        prompts.Dialogs.push_back(PrintTo(dir.filePath(QStringLiteral("absent/notes.pdf"))));
        b.Imprimer();
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PrinterIoErrorText});
    }
};

// Creates the QApplication that widgets need before any test runs.
QTEST_MAIN(TestAccessoriesGui)
#include "test_accessories_gui.moc"
