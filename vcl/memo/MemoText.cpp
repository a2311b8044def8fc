/*
 * Converts a box's text between three forms: code page 1250 bytes with CR LF paragraphs, the
 * editor's UTF-16 characters, and the packed one-byte-per-character text a large box holds.
 * ToEditorText and FromEditorText go between bytes and editor text, Pack and Unpack between editor
 * and packed text, and PackBytes and UnpackBytes between bytes and packed text without widening to
 * UTF-16. ToEditorText, FromEditorText and PackBytes end their input at its first NUL, Pack turns
 * a NUL into "?", and inside packed text a NUL is a lone CR.
 */
#include "vcl/memo/MemoText.h"

#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <cstring>

namespace memo {

std::u16string ToEditorText(std::string_view bytes) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    // Filled through a pointer and cut to size: texts run to hundreds of megabytes.
    std::u16string out(bytes.size(), u'\0');
    char16_t* to = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A CR LF pair becomes one paragraph break and consumes both bytes: "a\r\nb\nc\r" gives a,
        // U+2029, b, U+2028, c, U+240D.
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
    // Only a CR LF pair writes fewer characters than bytes, so the buffer can only shrink here.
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
        // Characters below 0x80 are written as themselves, so a raw CR or LF in the editor text
        // comes out unchanged.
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
            // A negative result means the character has no byte in the code page.
            const int byte = cp1250::FromUnicode(c);
            *to++ = byte < 0 ? '?' : static_cast<char>(byte);
        }
    }
    // A surrogate pair writes one byte for two characters, so the text can end up shorter than its
    // bound.
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

char PackChar(char16_t c) {
    switch (c) {
    case ParagraphBreak:
        return PackedParagraphBreak;
    case LineBreak:
    case u'\n': // as saving would write it
        return PackedLineBreak;
    case CarriageReturnSymbol:
    case u'\r':
        return PackedCarriageReturn;
    // In packed text a NUL stands for a lone CR, so a real NUL must not pass through as itself.
    case u'\0':
        return '?';
    default:
        break;
    }
    if (c < 0x80)
        return static_cast<char>(c);
    const int byte = cp1250::FromUnicode(c);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

// Packing only shrinks the text, because CR LF becomes one byte and everything else keeps its
// size, so the write position never gets ahead of the read position.
std::size_t PackInPlace(char* data, std::size_t n) {
    // Only CR changes: the text between two CRs moves down as a block.
    char* cr = static_cast<char*>(std::memchr(data, '\r', n));
    if (!cr)
        return n;
    char* to = cr;
    const char* from = cr;
    const char* const end = data + n;
    // Trace for "a\r\nb\rc" (6 bytes): CR LF becomes CR at 1 and "b" moves to 2, then the lone CR
    // becomes NUL at 3 and "c" moves to 4. The result is 5 bytes.
    while (from < end) {
        // `from` is at a CR.
        const bool paired = from + 1 < end && from[1] == '\n';
        *to++ = paired ? PackedParagraphBreak : PackedCarriageReturn;
        from += paired ? 2 : 1;
        const char* next =
            static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        const char* stop = next ? next : end;
        // The ranges overlap once `to` falls behind `from`, so memmove is used here. While only
        // lone CRs have been seen, `to` equals `from` and nothing needs to move.
        if (to != from)
            std::memmove(to, from, static_cast<std::size_t>(stop - from));
        to += stop - from;
        from = stop;
    }
    return static_cast<std::size_t>(to - data);
}

std::string PackBytes(std::string bytes) {
    if (const auto nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    // PackInPlace needs text without NUL, which the cut above guarantees.
    bytes.resize(PackInPlace(bytes.data(), bytes.size()));
    return bytes;
}

std::size_t CountByte(std::string_view text, char byte) {
    std::size_t count = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
        if (!found)
            break;
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

std::string UnpackBytes(std::string_view packed) {
    std::string out;
    // Each packed CR expands to the two bytes CR LF, so this reservation is exact.
    out.reserve(packed.size() + CountByte(packed, PackedParagraphBreak));
    // The runs between CRs and NULs are copied as they are; both are found by memchr.
    const char* from = packed.data();
    const char* const end = from + packed.size();
    const auto next = [end](const char* at, char byte) {
        const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at));
        return found ? static_cast<const char*>(found) : end;
    };
    // `cr` and `nul` each hold the next occurrence of their byte, and each is searched again only
    // after it has been passed.
    const char* cr = next(from, PackedParagraphBreak);
    const char* nul = next(from, PackedCarriageReturn);
    for (;;) {
        // The nearer one ends the run, so "a\rb\0c" unpacks to "a\r\nb\rc" and an LF is copied
        // inside a run.
        const char* stop = std::min(cr, nul);
        out.append(from, stop);
        if (stop == end)
            return out;
        if (stop == cr) {
            out.append("\r\n");
            cr = next(stop + 1, PackedParagraphBreak);
        } else {
            out += '\r';
            nul = next(stop + 1, PackedCarriageReturn);
        }
        from = stop + 1;
    }
}

std::string Pack(std::u16string_view editor) {
    std::string out;
    out.reserve(editor.size());
    for (std::size_t i = 0; i < editor.size(); ++i) {
        // A surrogate pair is two editor characters but only one packed "?".
        if (utf16::PairAt(editor, i))
            ++i, out += '?';
        else
            out += PackChar(editor[i]);
    }
    return out;
}

std::u16string Unpack(std::string_view packed) {
    std::u16string out(packed.size(), u'\0');
    // Each byte maps to exactly one character through the 256-entry table, so the output has the
    // same length as the input.
    std::transform(packed.begin(), packed.end(), out.begin(), CharOf);
    return out;
}

} // namespace memo
