#pragma once
// The window shown while the program starts.
#include <QElapsedTimer>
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
    // Milliseconds the splash stays on the screen at least, so that it is seen.
    static constexpr int ShownMs = 1200;

    explicit TSplash(QWidget* Parent = nullptr);

    // Shows the window and runs the event loop until the window system has let it
    // be painted once (at most a second): a window that is only mapped shows nothing.
    void ShowPainted();
    bool Painted() const { return FPainted; }
    // Closes and frees the window once it has been seen for ShownMs (at once when
    // it has); it stays above the windows shown meanwhile.
    void CloseWhenSeen();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FPainted = false;
    QElapsedTimer FSince;
};
