/*
 * Shows a running clock in two labels and lets the user edit those same labels to set the
 * computer's time. Timer1 rewrites both labels from Now at each tick. Button2 switches Setting:
 * the first press stops the timer so the arrows can step the selected field, and the second
 * applies the labels and starts it again. Showing or activating the window restarts the display
 * and drops an unfinished edit; hiding or deactivating it stops the timer.
 */
#include "accessories/Horloge.h"

#include "platform/CodePage.h"
#include "platformui/PixelFont.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the inner label; the sunken frame around it belongs to parent, and the label to the
// frame.
QLabel* FramedLabel(QWidget* parent, const QRect& frameRect, const QString& accessibleName)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setGeometry(frameRect);
    auto* label = new QLabel(frame);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(QStringLiteral("Arial"), 23));
    label->setStyleSheet(QStringLiteral("color: #00ff00;"));
    label->setAccessibleName(accessibleName);
    // contentsRect depends on the frame's style and size, so both must be set before this line.
    label->setGeometry(frame->contentsRect());
    return label;
}

} // namespace

THorloge::THorloge(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("Horloge"));
    setWindowTitle(QStringLiteral("Horloge"));
    // The children are placed at fixed coordinates, so the window must not change size.
    setFixedSize(277, 156);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(0, 0, 277, 156);
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(black);

    Label1 = FramedLabel(panel, QRect(8, 8, 160, 38), QStringLiteral("Heure"));
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* line = new QFrame(panel);
    // A frame one pixel high, filled with white, serves as the line between time and date.
    line->setGeometry(8, 52, 160, 1);
    line->setAutoFillBackground(true);
    QPalette white = line->palette();
    white.setColor(QPalette::Window, Qt::white);
    line->setPalette(white);
    Label2 = FramedLabel(panel, QRect(8, 59, 160, 38), QStringLiteral("Date"));
    Label2->setObjectName(QStringLiteral("Label2"));

    auto* brand = new QLabel(QStringLiteral("Tobrelo"), panel);
    brand->setFont(PixelFont(QStringLiteral("Arial"), 27));
    brand->setStyleSheet(QStringLiteral("color: #808080;"));
    brand->setGeometry(8, 108, 160, 40);

    RadioGroup1 = new QGroupBox(panel);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setAccessibleName(QStringLiteral("Champ \u00e0 modifier"));
    RadioGroup1->setGeometry(174, 4, 56, 112);
    RadioGroup1->setStyleSheet(QStringLiteral("QGroupBox, QRadioButton { color: white; }"));
    auto* radios = new QVBoxLayout(RadioGroup1);
    radios->setContentsMargins(4, 2, 2, 2);
    radios->setSpacing(0);
    RadioItems = new QButtonGroup(this);
    const QString choices[] = {QStringLiteral("Hr"), QStringLiteral("Mn"), QStringLiteral("Jo"), QStringLiteral("Mo"),
                               QStringLiteral("An")};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(choices[i], RadioGroup1);
        // The ids 0 to 4 are the TClockField values from Hours to Year; SelectedField casts them
        // back, so the order of choices must follow the enum.
        RadioItems->addButton(radio, i);
        radios->addWidget(radio);
    }

    SpinButton1 = new QWidget(panel);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->setGeometry(238, 30, 30, 52);
    QPalette arrowsPalette = SpinButton1->palette(); // dark arrows on light buttons
    arrowsPalette.setColor(QPalette::WindowText, Qt::black);
    arrowsPalette.setColor(QPalette::ButtonText, Qt::black);
    SpinButton1->setPalette(arrowsPalette);
    auto* arrows = new QVBoxLayout(SpinButton1);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    SpinUp = new QToolButton(SpinButton1);
    SpinUp->setArrowType(Qt::UpArrow);
    // While the arrow is held down, clicked is sent again and again, so the field keeps stepping.
    SpinUp->setAutoRepeat(true);
    SpinUp->setAccessibleName(QStringLiteral("Augmenter"));
    SpinUp->setToolTip(QStringLiteral("Augmenter"));
    SpinDown = new QToolButton(SpinButton1);
    SpinDown->setArrowType(Qt::DownArrow);
    SpinDown->setAutoRepeat(true);
    SpinDown->setAccessibleName(QStringLiteral("Diminuer"));
    SpinDown->setToolTip(QStringLiteral("Diminuer"));
    arrows->addWidget(SpinUp);
    arrows->addWidget(SpinDown);

    Button2 = new QPushButton(QStringLiteral("Set"), panel);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(174, 122, 40, 26);
    // Keeps Enter from pressing this button by default, as its second press changes the computer's
    // clock.
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Fermer"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(217, 122, 56, 26);
    Button1->setAutoDefault(false);

    // Only prepared here; FormActivate starts it when the window is shown.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    connect(Timer1, &QTimer::timeout, this, &THorloge::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &THorloge::Button2Click);
    connect(SpinUp, &QToolButton::clicked, this, &THorloge::SpinButton1UpClick);
    connect(SpinDown, &QToolButton::clicked, this, &THorloge::SpinButton1DownClick);

    // Fills the labels so that they hold valid text before the first tick.
    Timer1Timer();
}

TClockField THorloge::SelectedField() const
{
    // checkedId is -1 while no radio button is chosen, as at the start; SpinClockField then leaves
    // the labels alone.
    const int id = RadioItems->checkedId();
    return id < 0 ? TClockField::None : static_cast<TClockField>(id);
}

// Runs on showing and on activation, possibly twice in a row, which only restarts the interval and
// refreshes the labels again.
void THorloge::FormActivate()
{
    Timer1->start();
    Timer1Timer();
    // The refresh above has overwritten edited labels, so the setting mode ends too and the next
    // press of Button2 begins a new edit.
    Setting = false;
}

void THorloge::FormDeactivate() { Timer1->stop(); }

void THorloge::Timer1Timer()
{
    // Now is read once, so the time and the date come from the same instant even around midnight.
    const QDateTime now = Now();
    const QDate d = now.date();
    const QTime t = now.time();
    Label1->setText(ToQt(FormatClockTime(t.hour(), t.minute(), t.second())));
    Label2->setText(ToQt(FormatClockDate(d.day(), d.month(), d.year())));
}

// For example, a press at 10:15:42 freezes the labels; stepping the hour up gives 11:15:42, and
// the second press sets that time. The seconds are those of the moment the clock stopped.
void THorloge::Button2Click()
{
    Setting = !Setting;
    // Setting has just been switched, so false here means the edit is finished and the labels hold
    // the time to apply.
    if (!Setting)
        Modifie();
    // The timer must stand still during an edit, because a tick would replace the edited labels.
    if (Setting)
        Timer1->stop();
    else
        Timer1->start();
}

void THorloge::SpinButton1UpClick() { Spin(+1); }

void THorloge::SpinButton1DownClick() { Spin(-1); }

// The labels themselves hold the value being edited. Both go to SpinClockField, which changes at
// most one of them.
void THorloge::Spin(int delta)
{
    std::string time = FromQt(Label1->text());
    std::string date = FromQt(Label2->text());
    SpinClockField(time, date, SelectedField(), delta);
    Label1->setText(ToQt(time));
    Label2->setText(ToQt(date));
}

// A refused setting gives no message; the next tick simply shows the unchanged system time again.
void THorloge::Modifie() { ApplyClockLabels(FromQt(Label1->text()), FromQt(Label2->text())); }

void THorloge::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Stops the ticking so that a hidden window does no work.
void THorloge::hideEvent(QHideEvent* event)
{
    FormDeactivate();
    QDialog::hideEvent(event);
}

void THorloge::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The visibility test keeps an activation change from starting the timer while the window is
    // hidden.
    if (event->type() == QEvent::ActivationChange && isVisible()) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}
