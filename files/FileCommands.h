#pragma once
// Loading several files into the input box at once, as a file named on the command line is
// loaded: one message for all that cannot be loaded.

#include "vcl/core/AnsiString.h"

#include <vector>

class skalmo;

// Appends each file to `program`'s input box in order, as "Megnyit" does after its dialog.
// One file that fails gets the message "Megnyit" shows; several get one message that names
// each file and why it failed.
void LoadFiles(skalmo& program, const std::vector<AnsiString>& files);
