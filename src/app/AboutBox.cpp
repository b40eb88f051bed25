/*
 * Builds a small fixed-size dialog with the program's icon, name, version and a line of
 * description, and centres it on the primary screen. Everything is placed by absolute coordinates,
 * which holds because the size cannot change; the labels are children of the sunken panel and are
 * measured from its corner.
 */
#include "app/AboutBox.h"

#include "app/Artwork.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("A propos"));
    setFixedSize(367, 232);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 351, 176);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    icon->setGeometry(16, 16, 48, 48);
    icon->setAccessibleName(QStringLiteral("Icône de Tobrelo"));

    auto* name = new QLabel(QStringLiteral("Tobrelo"), panel);
    name->setObjectName(QStringLiteral("ProductName"));
    // The font is a copy, so it has to be set back on the label to take effect.
    QFont big = name->font();
    big.setPixelSize(20);
    big.setBold(true);
    name->setFont(big);
    name->setGeometry(88, 16, 240, 30);

    auto* version = new QLabel(QStringLiteral("Version 2001"), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(88, 56, 240, 20);

    auto* comments = new QLabel(QStringLiteral("Client mail. Envoi, réception de messages."), panel);
    comments->setObjectName(QStringLiteral("Comments"));
    comments->setWordWrap(true);
    comments->setGeometry(16, 100, 320, 40);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    ok->setGeometry(146, 194, 75, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // There may be no screen, and then the position is left alone. On a 1920 by 1080 screen at the
    // origin the centres are (959, 539) and (183, 115), so the dialog goes to (776, 424).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
