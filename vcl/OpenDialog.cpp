/*
 * Asks the presenter to choose a file, starting from FileName and DefaultExt; FileName changes
 * only when one is chosen.
 */
#include "vcl/OpenDialog.h"

#include "vcl/core/Dialogs.h"

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute() {
    AnsiString chosen;
    if (!CurrentPresenter().ChooseFile(FileDialogRequest{FileName, DefaultExt}, chosen))
        return false;
    FileName = chosen;
    return true;
}
