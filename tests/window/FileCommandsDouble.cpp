// Stands in for the file commands while they are not in the window library: each shows
// its dialog and does nothing else.

#include "OpenDialog.h"
#include "skalmo.h"

void skalmo::OpenItemClick(TObject*) {
    OpenDialog->Execute();
}

void skalmo::SaveButtonClick(TObject*) {
    SaveDialog->Execute();
}
