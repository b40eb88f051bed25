#pragma once
// The commands of the frame's "Utilitaires" menu: each creates its window, shows
// it modally and destroys it.
#include <string>

class QPrinter;
class QWidget;

void ShowHorloge(QWidget* parent);
void ShowCalendrier(QWidget* parent);
void ShowPocket(QWidget* parent);
// Loads ProgramDir + "/Tobrelo.nte" into the notepad, shows it, saves it back;
// it prints on Printer, the frame's configured printer.
void ShowBlocnotes(QWidget* parent, const std::string& ProgramDir, QPrinter* Printer);
