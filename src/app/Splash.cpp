/*
 * Paints a silver-to-blue start-up window and holds it on screen for a minimum time counted from
 * its first paint. The constructor sets up the fixed-size window and its labels, and ShowPainted
 * shows it and waits for paintEvent to set FPainted. That same first paint starts FSince, which
 * CloseWhenSeen reads to work out how long is left before the window closes and frees itself.
 * ShowPainted therefore has to come before CloseWhenSeen for the minimum time to count.
 */
#include "app/Splash.h"

#include "app/Artwork.h"
#include "platform/EventWait.h"
#include "platformui/PixelFont.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    const long long n = static_cast<long long>(a) * b;
    // Doubling the numerator and adding c before dividing by 2c rounds the magnitude, and the sign
    // goes back afterwards: MulDiv(1, -192, 255) gives (384 + 255) / 510 = 1, so -1.
    const long long q = (std::llabs(n) * 2 + c) / (2LL * c);
    return static_cast<int>(n < 0 ? -q : q);
}

std::vector<TGradientBand> SplashGradient(int Height)
{
    constexpr int start[3] = {192, 192, 192};
    constexpr int end[3] = {0, 0, 255};
    std::vector<TGradientBand> bands;
    bands.reserve(256);
    for (int i = 0; i < 256; ++i) {
        unsigned char c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<unsigned char>((start[k] + MulDiv(i, end[k] - start[k], 255)) & 0xFF);
        // A band's Bottom is the next band's Top. At height 221 there are fewer rows than bands,
        // so some bands have equal Top and Bottom.
        bands.push_back({MulDiv(i, Height, 256), MulDiv(i + 1, Height, 256), c[0], c[1], c[2]});
    }
    return bands;
}

TSplash::TSplash(QWidget* Parent) : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    setFixedSize(318, 221);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(16, 50, 89, 121);
    picture->setPixmap(SplashPicture(QSize(89, 121)));
    picture->setScaledContents(true);
    picture->setAttribute(Qt::WA_TranslucentBackground);

    auto* name = new QLabel(QStringLiteral("Tobrelo"), this);
    name->setObjectName(QStringLiteral("ProductName"));
    QFont big = PixelFont(QStringLiteral("Arial"), 27);
    big.setBold(true);
    name->setFont(big);
    name->setGeometry(120, 70, 190, 40);
    name->setAttribute(Qt::WA_TranslucentBackground);

    auto* version = new QLabel(QStringLiteral("Version 2001"), this);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(124, 120, 180, 20);
    version->setAttribute(Qt::WA_TranslucentBackground);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplash::ShowPainted()
{
    show();
    raise();
    WaitUntil([this] { return FPainted; }, 1000);
}

void TSplash::CloseWhenSeen()
{
    // An invalid FSince means that no paint happened, so there is nothing to wait for.
    const qint64 seen = FSince.isValid() ? FSince.elapsed() : ShownMs;
    if (seen >= ShownMs) {
        close();
        // The window deletes itself, so it has to be created with new.
        deleteLater();
        return;
    }
    // Shown after the splash, the frame would cover it.
    QTimer::singleShot(0, this, [this] { raise(); });
    QTimer::singleShot(static_cast<int>(ShownMs - seen), this, [this] {
        close();
        deleteLater();
    });
}

void TSplash::paintEvent(QPaintEvent*)
{
    if (!FPainted) {
        FPainted = true;
        FSince.start();
    }
    QPainter p(this);
    p.setPen(Qt::NoPen);
    for (const auto& band : SplashGradient(height()))
        p.fillRect(QRect(QPoint(0, band.Top), QPoint(width() - 1, band.Bottom)),
                   QColor(band.Red, band.Green, band.Blue));
}
