#pragma once
// The cipher state the shift cipher and the keypad code share: their alphabet and what is
// derived from it.

#include "vcl/core/AnsiString.h"

#include <cstddef>
#include <cstdint>

// A fresh copy of the 97-character cipher alphabet.
AnsiString CipherAlphabet();

// How many alphabet positions share one keypad digit: the length divided by ten, rounded up.
std::int32_t KeypadGroupWidthFor(std::int32_t length);

// Raises the conversion error that StrToInt raises for the one-character text `c`: a key
// character or the first character of a keypad group that is no digit.
[[noreturn]] void RaiseNotADigit(char c);

// The length of a text of `count` times `unit` bytes as the text type holds it; raises the
// out-of-memory error when that type cannot hold so many.
std::int32_t TextLength(std::size_t count, std::size_t unit = 1);
