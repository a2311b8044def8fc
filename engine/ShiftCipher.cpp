#include "engine/skalmo.h"

#include "engine/EngineMessages.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <cstdint>

AnsiString skalmo::ShiftText(const AnsiString& Key, AnsiString Text, char Direction) const {
    if (Direction != 'o' && Direction != 'v') {
        ShowMessage(kDirectionMessage);
        return AnsiString();
    }
    if (Text.IsEmpty())
        return AnsiString();
    const ShiftCoder coder(ShiftAlphabet, ShiftPositions, Key.view(), Direction);
    coder.Apply(Text.view(), 0, Text.data()); // our own copy, shifted in place
    return Text;
}

char skalmo::ShiftChar(char Character, std::int32_t Shift) const {
    const std::int64_t length = ShiftAlphabet.Length();
    const std::int64_t n =
        ShiftPositions[static_cast<unsigned char>(Character)] + std::int64_t{Shift} - 1;
    const std::int64_t q = length ? n % length + 1 : 0;
    if (q < 1 || q > length)
        throw ERangeError();
    return ShiftAlphabet[static_cast<int>(q)];
}
