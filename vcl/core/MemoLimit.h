#pragma once
// The most a text box holds, shared by the boxes and by what fills them (loading a file).

#include "vcl/core/Cp1250Literal.h"

#include <cstddef>

namespace memo {

// The longest text a box holds, in bytes: the binary code of a 64 MiB text. A longer text is
// refused with TooLongMessage before the box changes.
constexpr std::size_t MaxLength = std::size_t{1} << 29;
inline constexpr auto TooLongMessage =
    Cp1250("A szöveg túl hosszú: egy szövegdobozba legfeljebb 536 870 912 karakter fér.");

} // namespace memo
