/*
 * Lays out the calculator window and turns button clicks and typed keys into calls on a calculator
 * that it holds by reference. A key is first mapped to a button and then clicked, so mouse and
 * keyboard take the same path from there on. After a step the label is refreshed from the
 * calculator's Display; the window keeps no number of its own. Each time the window is shown the
 * calculator is reset, so a new opening starts from a cleared state even though the calculator
 * object lives on.
 */
#include "accessories/Pocket.h"

#include "platform/CodePage.h"
#include "platformui/PixelFont.h"
#include "platform/Prompts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

// The static is built on the first call and then shared by every window that is given no other
// calculator.
TCalculator& ProgramCalculator()
{
    static TCalculator calculator;
    return calculator;
}

// Calculator is kept as a reference, so it must outlive the window.
TPocket::TPocket(QWidget* parent, TCalculator& Calculator)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Calc(Calculator)
{
    setObjectName(QStringLiteral("Pocket"));
    setWindowTitle(QStringLiteral("Calculatrice"));
    setFixedSize(342, 219);
    setFont(PixelFont(QStringLiteral("System"), 17));
    setAutoFillBackground(true);
    QPalette teal = palette();
    teal.setColor(QPalette::Window, QColor(0, 128, 128));
    setPalette(teal);

    auto* band = new QFrame(this);
    band->setGeometry(0, 0, 342, 49);
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);
    auto* strip = new QFrame(band);
    strip->setGeometry(282, 0, 60, 6);
    strip->setAutoFillBackground(true);
    QPalette red = strip->palette();
    red.setColor(QPalette::Window, Qt::red);
    strip->setPalette(red);

    auto* frame = new QFrame(band);
    frame->setGeometry(8, 8, 254, 34);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setStyleSheet(QStringLiteral("QFrame { border: 2px inset navy; }"));
    Label1 = new QLabel(frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(2, 2, 250, 30);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setStyleSheet(QStringLiteral("QLabel { background: silver; border: none; color: black; }"));
    // Under a style sheet the label would take the application's font, not the window's.
    Label1->setFont(font());
    Label1->setAccessibleName(QStringLiteral("Affichage"));

    struct TPlace {
        int Index;
        const char* Caption;
        int Row;
        int Column;
    };
    // Index is the position in Buttons, and the constructor's connections and PressKey rely on the
    // same numbers. Entry 19 is missing here because "Fermer" is wider than a grid cell.
    static const TPlace places[] = {
        {7, "7", 0, 0},  {8, "8", 0, 1}, {9, "9", 0, 2},  {12, "+", 0, 3}, {16, "1/x", 0, 4},
        {4, "4", 1, 0},  {5, "5", 1, 1}, {6, "6", 1, 2},  {13, "-", 1, 3}, {17, "sqr", 1, 4},
        {1, "1", 2, 0},  {2, "2", 2, 1}, {3, "3", 2, 2},  {14, "*", 2, 3}, {18, "C", 2, 4},
        {10, ",", 3, 0}, {0, "0", 3, 1}, {11, "=", 3, 2}, {15, "/", 3, 3},
    };
    for (const TPlace& p : places) {
        auto* b = new QPushButton(QString::fromLatin1(p.Caption), this);
        b->setObjectName(QStringLiteral("Button%1").arg(p.Index));
        // Cells are 42 apart across and 39 apart down: "=" at row 3, column 2 lands at x = 16 + 84
        // = 100, y = 60 + 117 = 177.
        b->setGeometry(16 + p.Column * 42, 60 + p.Row * 39, 34, 33);
        Buttons[p.Index] = b;
    }
    Buttons[19] = new QPushButton(QStringLiteral("Fermer"), this);
    Buttons[19]->setObjectName(QStringLiteral("Button19"));
    // Right-aligned with the same 16 margin as the left side, giving x = 252, on the last row of
    // the grid.
    Buttons[19]->setGeometry(342 - 16 - 74, 60 + 3 * 39, 74, 33);
    Buttons[16]->setAccessibleName(QStringLiteral("Inverse"));
    Buttons[17]->setAccessibleName(QStringLiteral("Racine carr\u00e9e"));
    Buttons[18]->setAccessibleName(QStringLiteral("Effacer"));

    // The digit is captured by value because the loop variable is gone by the time a click
    // arrives.
    for (int d = 0; d <= 9; ++d)
        connect(Buttons[d], &QPushButton::clicked, this, [this, d] { Digit(static_cast<char>('0' + d)); });
    connect(Buttons[10], &QPushButton::clicked, this, [this] { Run(&TCalculator::Comma); });
    connect(Buttons[11], &QPushButton::clicked, this, [this] { Run(&TCalculator::Equals); });
    // The order must match Buttons[12] to Buttons[15]: i = 2 joins '*' to Buttons[14].
    const char ops[] = {'+', '-', '*', '/'};
    for (int i = 0; i < 4; ++i)
        connect(Buttons[12 + i], &QPushButton::clicked, this, [this, op = ops[i]] { Op(op); });
    connect(Buttons[16], &QPushButton::clicked, this, [this] { Run(&TCalculator::Reciprocal); });
    connect(Buttons[17], &QPushButton::clicked, this, [this] { Run(&TCalculator::SquareRoot); });
    connect(Buttons[18], &QPushButton::clicked, this, [this] { FormActivate(); });
    connect(Buttons[19], &QPushButton::clicked, this, &QDialog::reject);

    // "1/x" and "sqr" take no keys: typed keys, Escape included, do nothing while
    // they have the focus.
    Buttons[16]->installEventFilter(this);
    Buttons[17]->installEventFilter(this);

    ShowDisplay();
}

// Serves both the show event and the "C" button. Moving the focus to "=" also takes it off "1/x"
// and "sqr", whose filter would swallow the next typed keys.
void TPocket::FormActivate()
{
    Calc.Reset();
    ShowDisplay();
    Buttons[11]->setFocus();
}

void TPocket::ShowDisplay() { Label1->setText(ToQt(Calc.Display)); }

// Only EFloatError is handled here; any other exception passes to the caller.
void TPocket::Attempt(const std::function<void()>& Step)
{
    try {
        Step();
    } catch (const EFloatError& e) {
        // Refreshed before the box opens, so the display behind it already shows the state the
        // failed step left.
        ShowDisplay();
        Prompts().ShowError(e.what());
        return;
    }
    ShowDisplay();
}

void TPocket::Run(void (TCalculator::*operation)())
{
    Attempt([&] { (Calc.*operation)(); });
}

// Goes straight to the calculator, without the error box that Run and Op get through Attempt.
void TPocket::Digit(char d)
{
    Calc.Digit(d);
    ShowDisplay();
}

void TPocket::Op(char op)
{
    Attempt([&] { Calc.Operator(op); });
}

// Finds the button for the key, then clicks it, so the button's own connection does the work.
bool TPocket::PressKey(char Key)
{
    int index = -1;
    switch (CalcKeyOf(Key)) {
    // The button number is the digit's value: '7' - '0' = 7.
    case TCalcKey::Digit: index = Key - '0'; break;
    case TCalcKey::Comma: index = 10; break;
    case TCalcKey::Equals: index = 11; break;
    // The last branch takes any operator that is not '+', '-' or '*', which leaves "/" at 15.
    case TCalcKey::Operator: index = Key == '+' ? 12 : Key == '-' ? 13 : Key == '*' ? 14 : 15; break;
    case TCalcKey::Reciprocal: index = 16; break;
    case TCalcKey::SquareRoot: index = 17; break;
    case TCalcKey::Clear: index = 18; break;
    // Leaves before index, still -1, could be used on the array.
    case TCalcKey::None: return false;
    }
    Buttons[index]->click();
    return true;
}

void TPocket::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TPocket::keyPressEvent(QKeyEvent* event)
{
    const std::string text = FromQt(event->text());
    // The size test comes first because keys such as the arrows carry no text, and text[0] is read
    // only after it. Combinations with Ctrl or Alt are left to the dialog.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && PressKey(text[0])) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Escape closes
}

bool TPocket::eventFilter(QObject* watched, QEvent* event)
{
    // The cast below is valid only for key events, hence the type test.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::string text = FromQt(key->text());
        // Returning true ends the event here, so neither the button nor the dialog behind it sees
        // the key. Keys without a calculator meaning, other than Escape, go on as usual.
        if (key->key() == Qt::Key_Escape || (text.size() == 1 && CalcKeyOf(text[0]) != TCalcKey::None))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
