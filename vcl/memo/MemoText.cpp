#include "vcl/memo/MemoText.h"

#include "vcl/core/CodePage1250.h"

#include <algorithm>

namespace memo {

std::u16string ToEditorText(std::string_view bytes) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    // Filled through a pointer and cut to size: texts run to hundreds of megabytes.
    std::u16string out(bytes.size(), u'\0');
    char16_t* to = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            *to++ = ParagraphBreak;
            ++i;
        } else if (c == '\n') {
            *to++ = LineBreak;
        } else if (c == '\r') {
            *to++ = CarriageReturnSymbol;
        } else {
            *to++ = static_cast<char16_t>(cp1250::ToUnicode(c));
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

std::string FromEditorText(std::u16string_view raw) {
    if (const auto nul = raw.find(u'\0'); nul != std::u16string_view::npos)
        raw = raw.substr(0, nul);
    // A paragraph break is two bytes, every other character at most one.
    const std::size_t breaks =
        static_cast<std::size_t>(std::count(raw.begin(), raw.end(), ParagraphBreak));
    std::string out(raw.size() + breaks, '\0');
    char* to = out.data();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
        } else if (c == ParagraphBreak) {
            *to++ = '\r';
            *to++ = '\n';
        } else if (c == LineBreak) {
            *to++ = '\n';
        } else if (c == CarriageReturnSymbol) {
            *to++ = '\r';
        } else if (utf16::IsSurrogate(c)) {
            // A surrogate pair is one character outside the code page.
            if (utf16::PairAt(raw, i))
                ++i;
            *to++ = '?';
        } else {
            const int byte = cp1250::FromUnicode(c);
            *to++ = byte < 0 ? '?' : static_cast<char>(byte);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

} // namespace memo
