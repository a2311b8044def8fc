#include "engine/skalmo.h"

AnsiString skalmo::KeypadEncode(AnsiString Text) const {
    AnsiString result;
    const std::size_t length = Keypad.EncodedLength(Text.view());
    result.SetLength(static_cast<int>(length + 16)); // slack for the whole-slot copies
    Keypad.EncodeInto(Text.view(), result.data());
    result.SetLength(static_cast<int>(length));
    return result;
}

AnsiString skalmo::KeypadDecode(AnsiString Code) const {
    // Every group yields one character from at least two, so our copy holds the result.
    const std::size_t length = Keypad.DecodeInto(Code.view(), Code.data());
    Code.SetLength(static_cast<int>(length));
    return Code;
}
