// List commands whose work belongs to features not built yet: opening a record in
// the viewer and deleting it to the trash. Each definition moves to its feature's
// own file when that lands.
#include "mailbox/TMail.h"

void TMail::StringGrid1DblClick() {}

void TMail::Supprime() {}
