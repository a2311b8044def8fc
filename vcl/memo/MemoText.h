#pragma once
// The text of a multi-line edit box as code page 1250 bytes, and the editor's text for it.
// Paragraph breaks are CR LF; a lone LF is a line break inside a paragraph (U+2028) and a
// lone CR the visible U+240D, so every text without NUL reads back byte for byte.

#include "vcl/core/CodePage1250.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace memo {

constexpr char16_t ParagraphBreak = u'\u2029';
constexpr char16_t LineBreak = u'\u2028';
constexpr char16_t CarriageReturnSymbol = u'\u240D';

// The editor text for `bytes`, which end at their first NUL.
std::u16string ToEditorText(std::string_view bytes);

// The bytes of the editor's raw text: paragraph breaks become CR LF, U+2028 LF, U+240D CR,
// every other character its code page 1250 byte or "?"; the text ends at a NUL.
std::string FromEditorText(std::u16string_view raw);

// The packed text a large box holds: one byte per editor character. The editor text of a box
// has 256 possible characters (code page 1250's, less NUL, CR and LF, which never stand for
// themselves, and the three breaks), so CR stands for a paragraph break, LF for a line break,
// NUL for U+240D, and every other byte for its own code page 1250 character.
constexpr char PackedParagraphBreak = '\r';
constexpr char PackedLineBreak = '\n';
constexpr char PackedCarriageReturn = '\0';

inline constexpr std::array<char16_t, 256> PackedCharacters = [] {
    std::array<char16_t, 256> table{};
    for (std::size_t b = 0; b < 0x80; ++b)
        table[b] = static_cast<char16_t>(b);
    for (std::size_t b = 0x80; b < 0x100; ++b)
        table[b] = cp1250::HighCodePoints[b - 0x80];
    table['\r'] = ParagraphBreak;
    table['\n'] = LineBreak;
    table[0] = CarriageReturnSymbol;
    return table;
}();

// The editor character of a packed byte.
constexpr char16_t CharOf(char byte) {
    return PackedCharacters[static_cast<unsigned char>(byte)];
}
// The packed byte of an editor character, "?" for one outside the code page.
char PackChar(char16_t c);

// The packed text of code page 1250 bytes (CR LF paragraphs), made in their own buffer: it
// ends at the first NUL, CR LF becomes CR and a lone CR NUL. A text without CR is its own
// packed text.
std::string PackBytes(std::string bytes);
// How often `byte` occurs in `text`, at memchr's speed.
std::size_t CountByte(std::string_view text, char byte);
// Packs `n` bytes without NUL where they stand; returns the packed length.
std::size_t PackInPlace(char* data, std::size_t n);
// The code page 1250 bytes of a packed text.
std::string UnpackBytes(std::string_view packed);
// The packed text of editor characters; a surrogate pair is one "?".
std::string Pack(std::u16string_view editor);
// The editor characters of a packed text.
std::u16string Unpack(std::string_view packed);

} // namespace memo
