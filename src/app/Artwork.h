#pragma once
// Pictures of the forms, drawn at run time: the program icon, the splash picture
// and the tool-bar glyphs.
#include <QIcon>
#include <QPixmap>
#include <string>

QIcon ProgramIcon();
QPixmap SplashPicture(QSize Size);
// The glyph of a tool button, by the button's object name.
QIcon ButtonIcon(const std::string& Button);
