#pragma once
// Pictures of the forms, drawn at run time: the program icon, the splash picture
// and the tool-bar glyphs.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>

QIcon ProgramIcon();
// The program icon at Pixels x Pixels (also written as the installed icon files).
QImage ProgramPicture(int Pixels);
QPixmap SplashPicture(QSize Size);
// The glyph of a tool button, by the button's object name.
QIcon ButtonIcon(const std::string& Button);
