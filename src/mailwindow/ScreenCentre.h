#pragma once
// Windows that open in the middle of the screen rather than over their owner.
#include <QRect>
#include <QScreen>
#include <QWidget>

inline void CentreOnScreen(QWidget& Window)
{
    if (const QScreen* screen = Window.screen()) {
        QRect frame = Window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        Window.move(frame.topLeft());
    }
}
