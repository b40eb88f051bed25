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
// Asked after the notes could not be written; Yes shows the notepad again.
inline const std::string KeepUnsavedNotesQuestion = "Les notes n'ont pas \xE9t\xE9 enregistr\xE9"
                                                    "es. Revenir au bloc-notes pour ne pas les perdre ?";
