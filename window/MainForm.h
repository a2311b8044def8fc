#pragma once
// The main form and the program's one skalmo object, which builds the controls on it.

#include "engine/skalmo.h"
#include "vcl/Forms.h"

#include <QIcon>

#include <vector>

class TForm1 : public TForm {
public:
    // Built from the form's description: an empty window with no controls.
    explicit TForm1(TComponent* Owner);

    void FormShow(TObject* Sender);

    skalmo* SkalmoObject = nullptr; // set once by FormShow, never freed
};

extern TForm1* Form1;

// Appends each of `files` to the input box, in order, as soon as the message loop runs (the
// window is up and drawn by then), exactly as "Megnyit" appends a chosen file, with one message
// for all that fail (LoadFiles); nothing when the window could not build its controls.
// Relative names are taken from the current folder now.
void OpenOnStart(const std::vector<AnsiString>& files);

// The application's icon, from the program's resources.
QIcon ApplicationIcon();
