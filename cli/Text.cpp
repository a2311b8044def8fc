#include "cli/Text.h"

#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::size_t WithoutFinalLineBreak(std::string_view text) {
    std::size_t n = text.size();
    if (n && text[n - 1] == '\n') {
        --n;
        if (n && text[n - 1] == '\r')
            --n;
    }
    return n;
}

namespace {

// Line and column (1-based) of the character that follows `converted`,
// which holds one code page 1250 byte for each character already converted.
void LineAndColumn(std::string_view converted, std::size_t& line, std::size_t& column) {
    const Place place = PlaceOf(converted, converted.size());
    line = place.line;
    column = place.column;
}

std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

constexpr char kCp1250Hint[] = "az 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell";

std::string Where(std::size_t line, std::size_t column) {
    // Appended piece by piece: "(" + std::to_string(...) inserts before a fresh string, which
    // GCC 12 at -O3 takes for an overlapping copy (-Wrestrict).
    std::string where = "(";
    where += std::to_string(line);
    where += ". sor, ";
    where += std::to_string(column);
    where += ". oszlop)";
    return where;
}

} // namespace

bool Utf8ToCp1250InPlace(char* text, std::size_t& size, std::string& message) {
    std::size_t r = 0, w = 0;
    std::string one;
    while (r < size) {
        // Runs of ASCII, eight bytes at a time.
        while (r + 8 <= size) {
            std::uint64_t x;
            std::memcpy(&x, text + r, 8);
            if (x & 0x8080808080808080ULL)
                break;
            std::memcpy(text + w, &x, 8);
            r += 8;
            w += 8;
        }
        if (r == size)
            break;
        const auto lead = static_cast<unsigned char>(text[r]);
        if (lead < 0x80) {
            text[w++] = text[r++];
            continue;
        }
        const std::size_t length = std::min(SequenceLength(lead), size - r);
        cp1250::Utf8Error error;
        one.clear();
        if (cp1250::FromUtf8(std::string_view(text + r, length), one, &error) && one.size() == 1) {
            text[w++] = one[0];
            r += length;
            continue;
        }
        // Every character before this one became one byte: w counts them.
        std::size_t line, column;
        LineAndColumn(std::string_view(text, w), line, column);
        if (error.kind == cp1250::Utf8Error::Unrepresentable) {
            std::string glyph;
            const char32_t c = error.codePoint;
            if (c >= 0xA0 && c != 0x2028 && c != 0x2029)
                glyph = " \xE2\x80\x9E" + std::string(text + r, length) + "\xE2\x80\x9D";
            message = "a bemenet " + std::to_string(w + 1) + ". karaktere " + Where(line, column) +
                      ": U+" + Hex(c, 4) + glyph +
                      "; ez a karakter nem szerepel az 1250-es kódlapon";
        } else {
            std::string bytes;
            const std::size_t bad = BadUtf8Length(std::string_view(text + r, size - r));
            for (std::size_t i = 0; i < bad; ++i)
                bytes += (i ? " 0x" : "0x") + Hex(static_cast<unsigned char>(text[r + i]), 2);
            message = "a bemenet nem érvényes UTF-8: a(z) " + std::to_string(w + 1) +
                      ". karakter helyén " + Where(line, column) + " hibás bájtsorozat áll (" +
                      bytes + ")\n" + kCp1250Hint;
        }
        return false;
    }
    size = w;
    return true;
}

namespace {

// U+2400 to U+241F for the C0 controls, U+2421 for DEL; false for any other character.
bool AppendPicture(std::string& line, char32_t c) {
    if (c >= 0x20 && c != 0x7F)
        return false;
    cp1250::AppendCodePoint(line, c == 0x7F ? 0x2421 : 0x2400 + c);
    return true;
}

bool IsC1Control(char32_t c) {
    return c >= 0x80 && c <= 0x9F;
}

void AppendEscaped(std::string& line, std::string_view bytes) {
    for (const char b : bytes)
        line += "\\x" + Hex(static_cast<unsigned char>(b), 2);
}

} // namespace

std::string MessageLine(std::string_view cp1250) {
    std::string line;
    line.reserve(cp1250.size() + 8);
    for (const char ch : cp1250) {
        const auto b = static_cast<unsigned char>(ch);
        if (AppendPicture(line, b))
            continue;
        if (IsC1Control(cp1250::ToUnicode(b)))
            AppendEscaped(line, std::string_view(&ch, 1));
        else
            cp1250::AppendUtf8(std::string_view(&ch, 1), line);
    }
    return line;
}

std::string VisibleText(std::string_view bytes) {
    std::string line;
    line.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = cp1250::DecodeUtf8(bytes, i, c);
        if (length == 0) {
            AppendEscaped(line, bytes.substr(i, 1));
            ++i;
            continue;
        }
        if (!AppendPicture(line, c)) {
            if (IsC1Control(c))
                AppendEscaped(line, bytes.substr(i, length));
            else
                line.append(bytes.substr(i, length));
        }
        i += length;
    }
    return line;
}

std::size_t BadUtf8Length(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = SequenceLength(lead);
    if (length == 1)
        return 1;
    // The second byte's range depends on the lead (no overlong forms, no surrogates, nothing
    // above U+10FFFF); every later one is 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    std::size_t n = 1;
    for (; n < length && n < bytes.size(); ++n) {
        const auto b = static_cast<unsigned char>(bytes[n]);
        if (b < low || b > high)
            break;
        low = 0x80;
        high = 0xBF;
    }
    return n;
}

Place PlaceOf(std::string_view text, std::size_t index) {
    Place place;
    std::size_t lineStart = 0;
    const char* const begin = text.data();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(
                                     p, '\n', index - static_cast<std::size_t>(p - begin))));
         ++p) {
        ++place.line;
        lineStart = static_cast<std::size_t>(p - begin) + 1;
    }
    place.column = index - lineStart + 1;
    place.character = index + 1;
    return place;
}

const char* ArticleFor(std::size_t number) {
    const std::string digits = std::to_string(number);
    const bool vowel = digits[0] == '5' || (digits[0] == '1' && digits.size() % 3 == 1);
    return vowel ? "az" : "a";
}

std::string PlaceText(const Place& place) {
    return "hely: " + std::to_string(place.line) + ". sor, " + std::to_string(place.column) +
           ". oszlop (" + ArticleFor(place.character) + " " + std::to_string(place.character) +
           ". karakter)";
}

Place LineFollower::At(std::string_view piece, std::size_t base, std::size_t offset) const {
    Place place = PlaceOf(piece, offset);
    const bool brokeHere = place.line > 1;
    place.line += breaks_;
    place.character = base + offset + 1;
    if (!brokeHere)
        place.column = base + offset - lineStart_ + 1;
    return place;
}

void LineFollower::Pass(std::string_view piece, std::size_t base) {
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    for (const char* p = begin;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
         ++p) {
        ++breaks_;
        lineStart_ = base + static_cast<std::size_t>(p - begin) + 1;
    }
}

std::string CharacterText(unsigned char byte, bool fromUtf8) {
    const char c = static_cast<char>(byte);
    std::string code;
    if (fromUtf8)
        code = "U+" + Hex(static_cast<unsigned>(cp1250::ToUnicode(byte)), 4);
    else
        code = "0x" + Hex(byte, 2);
    return "„" + MessageLine(std::string_view(&c, 1)) + "” (" + code + ")";
}
