#pragma once
// The clock window: the time and date refreshed every second, and setting the
// computer's date and time with the arrows.
#include "accessories/Clock.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

class THorloge : public QDialog {
    Q_OBJECT
public:
    explicit THorloge(QWidget* parent = nullptr);

    // Where the shown time comes from (the local date and time by default).
    std::function<QDateTime()> Now;

    QLabel* Label1 = nullptr; // "HH:MM:SS"
    QLabel* Label2 = nullptr; // "DD/MM/YYYY"
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* RadioItems = nullptr; // ids 0..4: "Hr", "Mn", "Jo", "Mo", "An"
    QWidget* SpinButton1 = nullptr;
    QToolButton* SpinUp = nullptr;
    QToolButton* SpinDown = nullptr;
    QPushButton* Button1 = nullptr; // "Fermer"
    QPushButton* Button2 = nullptr; // "Set"
    QTimer* Timer1 = nullptr;
    bool Setting = false;

    TClockField SelectedField() const;

    void FormActivate();
    void FormDeactivate();
    void Timer1Timer();
    void Button2Click();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void Modifie();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Spin(int delta);
};
