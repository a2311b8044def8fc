// The file commands: "Megnyit" appends a chosen file to the input box, "mentés txtbe" writes
// the output box to a chosen file, both in text mode (TextFile.h).

#include "engine/skalmo.h"

#include "files/TextFile.h"
#include "vcl/OpenDialog.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/Dialogs.h"

namespace {

const AnsiString OpenFailedText = Cp1250("Nem sikerült a filét megnyitni");
const AnsiString ReadFailedText = Cp1250("Nem sikerült a filét beolvasni");
const AnsiString WriteFailedText = Cp1250("Nem sikerült a filét menteni");

} // namespace

void skalmo::OpenItemClick(TObject*) {
    if (!OpenDialog->Execute())
        return;
    LoadFile(OpenDialog->FileName);
}

void skalmo::LoadFile(const AnsiString& FileName) {
    // The dialog starts at this name next time, as after a choice in it.
    OpenDialog->FileName = FileName;
    // The whole file is read first, so that a failed read leaves the box as it was and a
    // good one sets it once.
    AnsiString loaded;
    switch (textfile::Load(FileName, loaded, &CurrentFile)) {
    case textfile::Result::Ok:
        if (!loaded.IsEmpty())
            InputMemo->SetText(InputMemo->GetText() + loaded);
        break;
    case textfile::Result::OpenFailed:
        ShowMessage(OpenFailedText);
        break;
    default:
        ShowMessage(ReadFailedText);
        break;
    }
}

void skalmo::SaveButtonClick(TObject*) {
    if (!SaveDialog->Execute())
        return;
    switch (textfile::Save(SaveDialog->FileName, OutputMemo->GetText(), &CurrentFile)) {
    case textfile::Result::Ok:
        break;
    case textfile::Result::OpenFailed:
        ShowMessage(OpenFailedText);
        break;
    default:
        ShowMessage(WriteFailedText);
        break;
    }
}
