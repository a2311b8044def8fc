#pragma once
// The shift cipher's key, the setting ShiftKey: key ShiftKey under [General] of the INI file
// $XDG_CONFIG_HOME/skalmo/skalmo.conf (~/.config/skalmo/skalmo.conf when the variable is unset
// or not an absolute path), "9381" when the file or the key is absent.

#include "AnsiString.h"

#include <string>

struct ShiftKeySetting {
    bool ok;            // false: the setting is there but unusable; `message` says why
    AnsiString key;     // the key when ok
    AnsiString message; // a Hungarian message naming the file (code page 1250) when not ok
};

// Reads and validates the setting afresh on every call.
ShiftKeySetting ReadShiftKey();

// A key is a non-empty string of decimal digits.
bool IsValidShiftKey(const AnsiString& key);

// The key used when the setting is absent.
inline constexpr char kDefaultShiftKey[] = "9381";

// The settings file's path (native bytes).
std::string SettingsFilePath();
