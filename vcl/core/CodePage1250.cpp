/*
 * Converts between code page 1250 bytes and Unicode as UTF-8 and UTF-16. Decoding a byte at 0x80
 * or above reads kHigh. Encoding reads kReverse, a compile-time inversion of the same table, so
 * FromUnicode takes one lookup. The conversions from UTF-8 share decodeUtf8. The strict one stops
 * at the first bad character and reports its position; the lenient ones write "?" and go on.
 */
#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace cp1250 {
namespace {

constexpr std::array<char16_t, 128> kHigh = {
#include "vcl/core/cp1250_table.inc"
};

// The byte of every character up to the highest one the code page has (U+2122), 0 for none:
// the 128 ASCII characters are their own bytes, and no character above them maps to 0.
constexpr char16_t kHighest = 0x2122;
// Only kHigh fills the table, so the entries below 0x80 stay 0. FromUnicode answers those code
// points before it reads the table.
constexpr std::array<unsigned char, kHighest + 1> kReverse = [] {
    std::array<unsigned char, kHighest + 1> table{};
    for (std::size_t i = 0; i < 128; ++i)
        table[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    return table;
}();

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    // The lead byte patterns 110xxxxx, 1110xxxx and 11110xxx give the length and the payload bits.
    // `min` is the smallest value that needs that length.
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
        // Continuation bytes (10xxxxxx) and 0xF8 to 0xFF cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is malformed.
    if (s.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds 6 bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    // Example: C0 80 decodes to 0, which is below min 0x80, so this overlong form is rejected.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

char32_t ToUnicode(unsigned char byte) {
    // kHigh is indexed from 0 for byte 0x80.
    return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80u]};
}

int FromUnicode(char32_t codePoint) {
    if (codePoint < 0x80)
        return static_cast<int>(codePoint);
    // Code points above kHighest lie past the table's end. A 0 entry means the code page has no
    // byte for that character, since no character above ASCII maps to 0.
    if (codePoint > kHighest || kReverse[codePoint] == 0)
        return -1;
    return kReverse[codePoint];
}

void AppendCodePoint(char32_t c, std::string& out) {
    // One byte up to U+007F, two up to U+07FF, three up to U+FFFF, else four. Example: 0xE9 gives
    // C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf8(std::string_view bytes, std::string& out) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendCodePoint(ToUnicode(b), out);
    }
}

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    AppendUtf8(bytes, out);
    return out;
}

std::u16string ToUtf16(std::string_view bytes) {
    // kHigh holds char16_t values, so each byte becomes exactly one UTF-16 unit and the output
    // length equals the input length.
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

bool FromUtf8(std::string_view utf8, std::string& out, Utf8Error* error) {
    out.reserve(out.size() + utf8.size());
    std::size_t character = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // `character` counts characters, not bytes, so the reported index stays 1-based per
        // character.
        ++character;
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = decodeUtf8(utf8, i, c);
        // A length of 0 means malformed input; -1 from FromUnicode means a well-formed character
        // the code page lacks. Both stop the conversion.
        const int byte = len ? FromUnicode(c) : -1;
        if (byte < 0) {
            // `out` keeps the bytes converted before the failing character. For malformed input,
            // codePoint holds the lead byte.
            if (error)
                *error = {len ? Utf8Error::Unrepresentable : Utf8Error::InvalidUtf8, i, character,
                          len ? c : char32_t{b0}};
            return false;
        }
        out += static_cast<char>(byte);
        i += len;
    }
    return true;
}

std::string FromUtf8Lossy(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(utf8, i, c);
        const int byte = len ? FromUnicode(c) : -1;
        out += byte < 0 ? '?' : static_cast<char>(byte);
        // A malformed sequence skips only its first byte, so each bad byte gives one "?" and
        // decoding resumes at the next byte.
        i += len ? len : 1;
    }
    return out;
}

std::string FromUtf16Lossy(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate followed by a low one is a character above U+FFFF, which the code page
        // never has.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            ++i; // a pair is one character outside the code page
            out += '?';
            continue;
        }
        // A lone surrogate is above kHighest (0x2122), so FromUnicode returns -1 and it becomes
        // "?".
        const int byte = FromUnicode(u);
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

} // namespace cp1250
