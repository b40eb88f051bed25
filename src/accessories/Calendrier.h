#pragma once
// The calendar window: one month as a grid of days, moved month by month.
#include <QDialog>

class QCalendarWidget;
class QFrame;
class QLabel;
class QPushButton;

class TCalendrier : public QDialog {
    Q_OBJECT
public:
    explicit TCalendrier(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // previous month
    QPushButton* BitBtn2 = nullptr; // next month
    QPushButton* Button1 = nullptr; // "Fermer"
    QLabel* Label1 = nullptr; // the heading
    QCalendarWidget* Calendar1 = nullptr;

    void BitBtn1Click();
    void BitBtn2Click();
    void ShowHeading();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveMonth(int months);
};
