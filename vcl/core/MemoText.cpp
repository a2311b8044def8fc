/*
 * Converts between a memo's code page 1250 bytes and the UTF-16 text its editor holds. Each kind
 * of line break gets its own editor character: CR LF becomes ParagraphBreak, a lone LF becomes
 * LineBreak and a lone CR becomes CarriageReturnSymbol. FromEditorText maps each one back, so all
 * three round-trip.
 */
#include "MemoText.h"

#include "CodePage1250.h"

namespace memo {

std::u16string ToEditorText(std::string_view bytes) {
    // The text ends at its first NUL. Example: "ab\0cd" gives "ab".
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // CR LF is tested first so that the pair becomes one paragraph break. Example: "\r\r\n"
        // gives CarriageReturnSymbol and then ParagraphBreak.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += ParagraphBreak;
            ++i;
        } else if (c == '\n') {
            out += LineBreak;
        } else if (c == '\r') {
            out += CarriageReturnSymbol;
        } else {
            out += static_cast<char16_t>(cp1250::ToUnicode(c));
        }
    }
    return out;
}

std::string FromEditorText(std::u16string_view raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        // A NUL in the editor's text ends it, just as a NUL ends the bytes on the way in.
        if (c == 0)
            break;
        if (c == ParagraphBreak) {
            out += "\r\n";
        } else if (c == LineBreak) {
            out += '\n';
        } else if (c == CarriageReturnSymbol) {
            out += '\r';
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate pair is one character outside the code page.
            if (c <= 0xDBFF && i + 1 < raw.size() && raw[i + 1] >= 0xDC00 && raw[i + 1] <= 0xDFFF)
                ++i;
            // One "?" covers a whole pair, and a lone surrogate also gives one "?".
            out += '?';
        } else {
            const int byte = cp1250::FromUnicode(c);
            out += byte < 0 ? '?' : static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace memo
