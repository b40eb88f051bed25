#pragma once
// Window fonts are given by family and height in pixels, so that a window keeps
// the size its layout was drawn for whatever the screen's resolution.
#include <QFont>
#include <QString>

inline QFont PixelFont(const QString& Family, int Pixels)
{
    QFont font(Family);
    font.setPixelSize(Pixels);
    return font;
}
