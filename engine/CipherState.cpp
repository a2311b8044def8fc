#include "engine/skalmo.h"

#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 97 distinct characters, code page 1250 bytes. The order is part of the shift and keypad
// formats: changing it breaks every text encoded before.
constexpr auto kAlphabet = Cp1250("abcdefghijklmnopqrstuvwxyz"
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "áéíóöőúüű"
                                  "ÁÉÍÓÖŐÚÜŰ"
                                  "0123456789"
                                  " .,;:!?-()\"'+*/=|");

static_assert(kAlphabet.size == 97);

} // namespace

AnsiString CipherAlphabet() {
    return AnsiString(kAlphabet.view());
}

std::int32_t KeypadGroupWidthFor(std::int32_t length) {
    // The length times a tenth held in extended precision, stored as a double, rounded up.
    const double product = static_cast<double>(static_cast<long double>(length) * 0.1L);
    return static_cast<std::int32_t>(std::ceil(product));
}

PositionTable PositionsOf(const AnsiString& alphabet) {
    PositionTable table{};
    // From the end, so the first occurrence wins; positions above 255 cannot be held.
    for (int p = std::min(alphabet.Length(), 255); p >= 1; --p)
        table[static_cast<unsigned char>(alphabet.data()[p - 1])] = static_cast<std::uint8_t>(p);
    return table;
}

void RaiseNotADigit(char c) {
    StrToInt(AnsiString(c));
    throw EConvertError("'" + AnsiString(c) + "' is not a valid integer value");
}

std::int32_t TextLength(std::size_t count, std::size_t unit) {
    constexpr std::size_t kMax = std::numeric_limits<std::int32_t>::max();
    if (unit && count > kMax / unit)
        throw EOutOfMemory();
    return static_cast<std::int32_t>(count * unit);
}

skalmo::skalmo() {
    ShiftAlphabet = CipherAlphabet();
    KeypadAlphabet = CipherAlphabet();
    KeypadGroupWidth = KeypadGroupWidthFor(KeypadAlphabet.Length());
    ShiftPositions = PositionsOf(ShiftAlphabet);
    Keypad = KeypadCoder(KeypadAlphabet, KeypadGroupWidth);
}
