#pragma once
// The main form and the program's one skalmo object, which builds the controls on it.

#include "Forms.h"
#include "skalmo.h"

#include <QIcon>

class TForm1 : public TForm {
public:
    // Built from the form's description: an empty window with no controls.
    explicit TForm1(TComponent* Owner);

    void FormShow(TObject* Sender);

    skalmo* SkalmoObject = nullptr; // set once by FormShow, never freed
};

extern TForm1* Form1;

// The application's icon, from the program's resources.
QIcon ApplicationIcon();
