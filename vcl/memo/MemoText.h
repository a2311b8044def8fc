#pragma once
// The text of a multi-line edit box as code page 1250 bytes, and the editor's text for it.
// Paragraph breaks are CR LF; a lone LF is a line break inside a paragraph (U+2028) and a
// lone CR the visible U+240D, so every text without NUL reads back byte for byte.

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

} // namespace memo
