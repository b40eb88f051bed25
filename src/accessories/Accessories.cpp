#include "accessories/Accessories.h"

#include "accessories/Blocnotes.h"
#include "accessories/Calendrier.h"
#include "accessories/Horloge.h"
#include "accessories/Pocket.h"
#include "platform/Prompts.h"

void ShowHorloge(QWidget* parent)
{
    THorloge form(parent);
    Prompts().ExecDialog(form);
}

void ShowCalendrier(QWidget* parent)
{
    TCalendrier form(parent);
    Prompts().ExecDialog(form);
}

void ShowPocket(QWidget* parent)
{
    TPocket form(parent);
    Prompts().ExecDialog(form);
}

void ShowBlocnotes(QWidget* parent, const std::string& ProgramDir, QPrinter* Printer)
{
    const std::string path = ProgramDir + "/Tobrelo.nte";
    TBlocnotes form(parent);
    form.Printer = Printer;
    form.Charge(path);
    // When the notes cannot be written the text is not thrown away unasked: the
    // user may go back to it (to copy it, or to try again once the cause is gone).
    do {
        Prompts().ExecDialog(form);
        form.Sauve(path);
    } while (form.Unsaved() &&
             MessageDlg(KeepUnsavedNotesQuestion, TMsgDlgType::Warning, mbYes | mbNo) == TModalResult::Yes);
}
