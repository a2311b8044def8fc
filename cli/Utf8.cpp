/*
 * Builds the Hungarian UTF-8 message for input that does not convert from UTF-8. A character
 * missing from code page 1250 is named by its code point and, when printable, quoted. A malformed
 * byte sequence is listed in hex, with a hint about --cp1250. Both forms give the character's
 * ordinal, line and column.
 */
#include "cli/Utf8.h"

#include <cstdio>
#include <string>

namespace {

std::string Hex(unsigned value, int digits) {
    char buf[16];
    // "%0*X" zero-pads to `digits` hex digits, so Hex(0x151, 4) gives "0151".
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string Where(const Place& place) {
    std::string where = "(";
    where += std::to_string(place.line);
    where += ". sor, ";
    where += std::to_string(place.column);
    where += ". oszlop)";
    return where;
}

} // namespace

std::string Utf8FaultMessage(const transcode::Utf8Fault& fault, const Place& place) {
    const std::string number = std::to_string(place.character);
    if (fault.kind == transcode::Utf8Fault::NotInCodePage) {
        std::string glyph;
        const char32_t c = fault.codePoint;
        // Characters below U+00A0 and U+2028 or U+2029 get no quoted glyph, only the code point.
        if (c >= 0xA0 && c != 0x2028 && c != 0x2029)
            glyph = " \xE2\x80\x9E" + std::string(fault.Bytes()) + "\xE2\x80\x9D";
        return "a bemenet " + number + ". karaktere " + Where(place) + ": U+" +
               Hex(static_cast<unsigned>(c), 4) + glyph +
               "; ez a karakter nem szerepel az 1250-es kódlapon";
    }
    std::string bytes;
    for (std::size_t i = 0; i < fault.length; ++i)
        bytes += (i ? " 0x" : "0x") + Hex(static_cast<unsigned char>(fault.bytes[i]), 2);
    return "a bemenet nem érvényes UTF-8: a(z) " + number + ". karakter helyén " + Where(place) +
           " hibás bájtsorozat áll (" + bytes +
           ")\naz 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell";
}
