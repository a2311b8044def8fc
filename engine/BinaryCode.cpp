#include "engine/skalmo.h"

#include "engine/EngineMessages.h"
#include "vcl/core/Dialogs.h"

#include <cstdint>
#include <string>

AnsiString skalmo::BinaryEncode(AnsiString Text) const {
    AnsiString result;
    result.SetLength(Text.Length() * 8);
    BinaryEncodeInto(Text.view(), result.data());
    return result;
}

AnsiString skalmo::BinaryDecode(AnsiString Code) const {
    if (Code.Length() % 8 != 0) {
        ShowMessage(kBinaryLengthMessage);
        return AnsiString();
    }
    AnsiString result;
    result.SetLength(Code.Length() / 8);
    if (!BinaryDecodeInto(Code.view(), result.data())) {
        ShowMessage(kBinaryCharacterMessage);
        return AnsiString();
    }
    return result;
}

AnsiString skalmo::ByteToBits(std::int32_t Value) const {
    std::string digits;
    for (; Value > 0; Value /= 2)
        digits.insert(digits.begin(), static_cast<char>('0' + Value % 2));
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), '0');
    return AnsiString(std::move(digits));
}

std::int32_t skalmo::BitsToByte(AnsiString Group) const {
    // Reads positions 8 down to 1; a shorter group raises the range error there.
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i <= 7; ++i)
        if (Group[8 - i] != '0')
            sum += PowerOf(2, i);
    return sum;
}

std::int32_t skalmo::PowerOf(std::int32_t Base, std::int32_t Exponent) const {
    // Repeated multiplication in 32 bits, wrapping on overflow; squaring gives the same
    // product in logarithmic time.
    std::uint32_t product = 1;
    auto base = static_cast<std::uint32_t>(Base);
    for (std::int32_t e = Exponent; e > 0; e /= 2) {
        if (e % 2)
            product *= base;
        base *= base;
    }
    return static_cast<std::int32_t>(product);
}
