#pragma once
// The shift key: from --key or the ShiftKey setting, and the key command that shows or sets it.

#include "cli/Messages.h"
#include "cli/Options.h"
#include "vcl/core/AnsiString.h"

// The key a run uses and where it came from.
struct KeyChoice {
    AnsiString key;
    bool fromFile = false; // the setting named it; else --key or the default
};

// --key when given, else, when `needed`, the setting. False after reporting an invalid key or
// setting.
bool ChooseKey(const Options& options, bool needed, KeyChoice& choice, const ErrorLines& errors);

// "skalmo key": the key and where it comes from, on `out`.
int ShowKey(const Options& options, int out, const ErrorLines& errors);
// "skalmo key set DIGITS".
int SetKey(const Options& options, const ErrorLines& errors);
