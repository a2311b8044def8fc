#pragma once
// Telling which of the program's codes a text is in, in the forms the decoders read with -i.

#include "crack/Crack.h"
#include "crack/Model.h"

#include <cstddef>
#include <string_view>

namespace crack {

enum class Kind { Binary, Keypad, Shift, Text, Unknown };

struct Detection {
    Kind kind = Kind::Unknown;
    // The decoder must skip blanks and line breaks (-i) to read it.
    bool ignoreSpace = false;
    // Keypad: bars with no digits before them, characters the code could not hold, which the
    // decoder refuses.
    std::size_t bareBars = 0;
    // Shift: what the breaker found.
    CrackResult crack;
};

// `text` is the input as the decoders read it (code page 1250, without its final line break).
Detection Detect(std::string_view text, const ProgressFn& progress = {});
Detection Detect(std::string_view text, const ModelTable& model, const ProgressFn& progress = {});

} // namespace crack
