#pragma once
// The calculator window. Its state outlives the window: every opening works on
// the same calculator (the program's by default).
#include "accessories/Calculator.h"

#include <QDialog>

#include <functional>

#include <array>

class QLabel;
class QPushButton;

// The calculator the program keeps for its whole run.
TCalculator& ProgramCalculator();

class TPocket : public QDialog {
    Q_OBJECT
public:
    explicit TPocket(QWidget* parent = nullptr, TCalculator& Calculator = ProgramCalculator());

    QLabel* Label1 = nullptr; // the display
    // Button0..Button9 the digits, Button10 ",", Button11 "=", Button12..15 "+ - * /",
    // Button16 "1/x", Button17 "sqr", Button18 "C", Button19 "Fermer".
    std::array<QPushButton*, 20> Buttons{};

    TCalculator& Calc;

    // Acts as a click on the key's button; false when the key does nothing.
    bool PressKey(char Key);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    void Run(void (TCalculator::*operation)());
    void Digit(char d);
    void Op(char op);
    // Runs a calculator step and shows the display; a float error is also shown in a box.
    void Attempt(const std::function<void()>& Step);
    void ShowDisplay();
};
