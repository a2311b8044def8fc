#pragma once
// The file-open dialog, shown through the presenter.

#include "vcl/Classes.h"

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);

    // Shows the dialog modally: true with FileName set when a file was chosen, false
    // (FileName unchanged) when it was cancelled.
    bool Execute();

    AnsiString FileName;   // full native path bytes
    AnsiString DefaultExt; // added, after a ".", to a name typed without an extension
};
