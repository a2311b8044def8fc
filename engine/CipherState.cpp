#include "engine/skalmo.h"

#include "engine/CipherAlphabet.h"

#include <cmath>

namespace {

// 97 distinct characters, code page 1250 bytes. The order is part of the shift and keypad
// formats: changing it breaks every text encoded before.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                             "\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB" // á é í ó ö ő ú ü ű
                             "\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB" // Á É Í Ó Ö Ő Ú Ü Ű
                             "0123456789"
                             " .,;:!?-()\"'+*/=|";

static_assert(sizeof kAlphabet - 1 == 97);

} // namespace

AnsiString CipherAlphabet() {
    return AnsiString(kAlphabet, static_cast<int>(sizeof kAlphabet - 1));
}

std::int32_t KeypadGroupWidthFor(std::int32_t length) {
    // The length times a tenth held in extended precision, stored as a double, rounded up.
    const double product = static_cast<double>(static_cast<long double>(length) * 0.1L);
    return static_cast<std::int32_t>(std::ceil(product));
}

skalmo::skalmo() {
    ShiftAlphabet = CipherAlphabet();
    KeypadAlphabet = CipherAlphabet();
    KeypadGroupWidth = KeypadGroupWidthFor(KeypadAlphabet.Length());
    ShiftPositions = PositionsOf(ShiftAlphabet);
    Keypad = KeypadCoder(KeypadAlphabet, KeypadGroupWidth);
}
