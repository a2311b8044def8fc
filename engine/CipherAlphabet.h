#pragma once

#include "vcl/core/AnsiString.h"

#include <cstdint>

// A fresh copy of the 97-character cipher alphabet.
AnsiString CipherAlphabet();

// How many alphabet positions share one keypad digit: the length divided by ten, rounded up.
std::int32_t KeypadGroupWidthFor(std::int32_t length);
