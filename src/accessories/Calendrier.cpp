/*
 * Shows a month grid under a coloured band that holds the move buttons and the heading. The
 * buttons and the Page Up and Page Down keys all end in MoveMonth, which computes the new date
 * with MoveMonths and selects it in Calendar1. The selected date is the only state: its change
 * signal runs ShowHeading, which brings the page and the heading into line with it, however the
 * day was chosen.
 */
#include "accessories/Calendrier.h"

#include "accessories/Calendar.h"
#include "platform/CodePage.h"
#include "platformui/PixelFont.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default title bar set, so only the title and the close button are
// asked for. The widgets created here have Qt parents, which delete them with the window.
TCalendrier::TCalendrier(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Calendrier"));
    setWindowTitle(QStringLiteral("Calendrier"));
    resize(377, 274);
    setFont(PixelFont(QStringLiteral("System"), 17));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(96);
    // A plain child frame does not paint its own background; without this the teal Window colour
    // would not show.
    Panel1->setAutoFillBackground(true);
    QPalette teal = Panel1->palette();
    teal.setColor(QPalette::Window, QColor(0, 128, 128));
    teal.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(teal);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("Mois"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(QStringLiteral("Mois pr\u00e9c\u00e9dent"));
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Mois"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow on the right
    BitBtn2->setAccessibleName(QStringLiteral("Mois suivant"));
    Button1 = new QPushButton(QStringLiteral("Fermer"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a dialog are auto-default, so Enter could press one of them; this turns that
    // off.
    for (QPushButton* b : {BitBtn1, BitBtn2, Button1})
        b->setAutoDefault(false);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(PixelFont(QStringLiteral("Arial"), 23));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    auto* band = new QVBoxLayout(Panel1);
    band->setContentsMargins(8, 8, 8, 8);
    band->addLayout(buttons);
    band->addWidget(Label1);

    Calendar1 = new QCalendarWidget(this);
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    Calendar1->setLocale(QLocale(QLocale::French, QLocale::France));
    Calendar1->setFirstDayOfWeek(Qt::Sunday);
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The band's buttons and Label1 do the work of the built-in navigation bar.
    Calendar1->setNavigationBarVisible(false);
    Calendar1->setMinimumSize(372, 143);
    Calendar1->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { background-color: lime; }"));
    Calendar1->setSelectedDate(QDate::currentDate());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // The stretch factor gives the extra height to the calendar, since Panel1 has a fixed height.
    layout->addWidget(Calendar1, 1);

    // Page Up and Page Down move the month wherever the focus is in the window.
    for (QObject* o : {static_cast<QObject*>(Calendar1), static_cast<QObject*>(BitBtn1), static_cast<QObject*>(BitBtn2),
                       static_cast<QObject*>(Button1)})
        o->installEventFilter(this);
    // The calendar's inner grid view receives the key presses when the calendar has the focus, so
    // a filter on Calendar1 alone would miss them.
    if (auto* view = Calendar1->findChild<QAbstractItemView*>())
        view->installEventFilter(this);

    connect(BitBtn1, &QPushButton::clicked, this, &TCalendrier::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCalendrier::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, &TCalendrier::ShowHeading);

    // The date was selected before selectionChanged was connected, so the first heading has to be
    // set by hand.
    ShowHeading();
    Calendar1->setFocus();
}

void TCalendrier::BitBtn1Click() { MoveMonth(-1); }

void TCalendrier::BitBtn2Click() { MoveMonth(+1); }

// The day is cut to the new month's length: 31 January plus one month selects 28 or 29 February,
// and going back from there gives 28 or 29 January, not the 31st. Without the cut QDate would be
// invalid.
void TCalendrier::MoveMonth(int months)
{
    const QDate d = Calendar1->selectedDate();
    const TCalendarDate moved = MoveMonths({d.year(), d.month(), d.day()}, months);
    Calendar1->setCurrentPage(moved.Year, moved.Month);
    Calendar1->setSelectedDate(QDate(moved.Year, moved.Month, moved.Day));
}

void TCalendrier::ShowHeading()
{
    const QDate d = Calendar1->selectedDate();
    // The grid also shows days of the neighbouring months; selecting one turns the page to its
    // month. Changing the page leaves the selection alone, so this does not call itself again
    // through the signal.
    if (Calendar1->yearShown() != d.year() || Calendar1->monthShown() != d.month())
        Calendar1->setCurrentPage(d.year(), d.month());
    Label1->setText(ToQt(CalendarHeading(d.year(), d.month())));
}

bool TCalendrier::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Page keys on the numeric keypad carry KeypadModifier, so they are let through;
        // combinations with Shift, Ctrl or Alt go on to the widget.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_PageUp) {
                MoveMonth(-1);
                // Returning true ends the event here, so the grid does not also act on the key.
                return true;
            }
            if (key->key() == Qt::Key_PageDown) {
                MoveMonth(+1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
