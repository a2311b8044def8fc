#pragma once
// Texts written in UTF-8 in the source and held as code page 1250 bytes, converted at compile
// time: `Cp1250("kódolás")`. A character the code page lacks, or malformed UTF-8, does not
// compile.

#include "vcl/core/AnsiString.h"
#include "vcl/core/CodePage1250.h"

#include <cstddef>
#include <string_view>

namespace cp1250 {

// At most N - 1 bytes: a UTF-8 literal of N bytes (its NUL included) is never shorter in the
// code page. `bytes` is NUL-terminated.
template <std::size_t N> struct Literal {
    char bytes[N]{};
    std::size_t size = 0;

    constexpr std::string_view view() const { return {bytes, size}; }
    constexpr operator std::string_view() const { return view(); }
    operator AnsiString() const { return AnsiString(view()); }
    const char* c_str() const { return bytes; }
};

namespace detail {

// Not constexpr: reaching it in a constant evaluation is the compile error.
void NotInCodePage1250();

consteval char ByteOf(char32_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    for (std::size_t i = 0; i < HighCodePoints.size(); ++i)
        if (HighCodePoints[i] == c)
            return static_cast<char>(0x80 + i);
    NotInCodePage1250();
    return '?';
}

} // namespace detail

} // namespace cp1250

template <std::size_t N> consteval cp1250::Literal<N> Cp1250(const char (&utf8)[N]) {
    cp1250::Literal<N> out;
    const std::string_view text(utf8, N - 1);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = cp1250::DecodeUtf8(text, i, c);
        if (length == 0)
            cp1250::detail::NotInCodePage1250();
        out.bytes[out.size++] = cp1250::detail::ByteOf(c);
        i += length;
    }
    return out;
}
