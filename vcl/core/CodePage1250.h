#pragma once
// Code page 1250 to and from Unicode. Every byte maps to a code point and back.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace utf16 {

constexpr bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
// True when `text` holds a surrogate pair, one character, at `i`.
constexpr bool PairAt(std::u16string_view text, std::size_t i) {
    return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}
constexpr char32_t FromPair(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

} // namespace utf16

namespace cp1250 {

// Unicode code points of the bytes 0x80 to 0xFF (Windows' mapping; the five unassigned
// bytes map to the C1 controls of the same value so that every byte round-trips).
inline constexpr std::array<char16_t, 128> HighCodePoints = {
#include "vcl/core/cp1250_table.inc"
};

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
constexpr std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || utf16::IsSurrogate(c))
        return 0;
    return len;
}

// Appends the UTF-8 form of `codePoint` (up to U+10FFFF).
void AppendCodePoint(std::string& out, char32_t codePoint);

char32_t ToUnicode(unsigned char byte);
// The byte of `codePoint`, or -1 when the code page lacks it.
int FromUnicode(char32_t codePoint);

std::string ToUtf8(std::string_view bytes);
void AppendUtf8(std::string_view bytes, std::string& out);
std::u16string ToUtf16(std::string_view bytes);

// Why a UTF-8 text could not be converted, and where.
struct Utf8Error {
    enum Kind { InvalidUtf8, Unrepresentable } kind = InvalidUtf8;
    std::size_t byteOffset = 0;     // 0-based offset of the offending sequence
    std::size_t characterIndex = 0; // 1-based character position in the text
    char32_t codePoint = 0;         // the character, when kind is Unrepresentable
};

// Strict: false (with `error` filled in) on malformed UTF-8 or a character the code page lacks.
bool FromUtf8(std::string_view utf8, std::string& out, Utf8Error* error = nullptr);
// Lenient: "?" for every character the code page lacks and for malformed bytes.
std::string FromUtf8Lossy(std::string_view utf8);
// Lenient: "?" for every character the code page lacks (a surrogate pair is one character).
std::string FromUtf16Lossy(std::u16string_view text);

} // namespace cp1250
