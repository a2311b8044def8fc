#pragma once
// Code page 1250 to and from Unicode. Every byte maps to a code point and back.

#include <cstddef>
#include <string>
#include <string_view>

namespace cp1250 {

char32_t ToUnicode(unsigned char byte);
// The byte of `codePoint`, or -1 when the code page lacks it.
int FromUnicode(char32_t codePoint);

// Appends the UTF-8 form of one code point (up to U+10FFFF).
void AppendCodePoint(char32_t codePoint, std::string& out);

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
std::string FromUtf16Lossy(std::u16string_view utf16);

} // namespace cp1250
