#pragma once
// The window shown while the program starts.
#include <QWidget>
#include <vector>

// One horizontal band of the splash gradient.
struct TGradientBand {
    int Top;
    int Bottom;
    unsigned char Red, Green, Blue;
};

// 256 bands from silver at the top to blue at the bottom of a client area
// Height pixels high.
std::vector<TGradientBand> SplashGradient(int Height);

// a * b / c rounded to the nearest integer, halves away from zero (c > 0).
int MulDiv(int a, int b, int c);

class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
