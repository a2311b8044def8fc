/*
 * Turns code page 1250 bytes and outside bytes into one-line printable UTF-8 for messages, and
 * finds characters by line and column in a whole text or across pieces read one after another.
 * LineFollower keeps the line feeds and the last line start of the pieces already passed. At
 * counts within the current piece, optionally resuming from a LineCursor. Pass must follow each
 * piece once its places have been named; CountLines gives Pass its counts through an SSE2
 * line-feed count.
 */
#include "cli/Text.h"

#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::size_t WithoutFinalLineBreak(std::string_view text) {
    std::size_t n = text.size();
    // For "ab\r\n", n goes from 4 to 3 to 2. A lone CR at the end stays, since a CR is removed
    // only before a LF.
    if (n && text[n - 1] == '\n') {
        --n;
        if (n && text[n - 1] == '\r')
            --n;
    }
    return n;
}

namespace {

std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// U+2400 to U+241F for the C0 controls, U+2421 for DEL; false for any other character.
bool AppendPicture(std::string& line, char32_t c) {
    // Codes 0 to 0x1F map to 0x2400 plus the code, so LF (0x0A) becomes U+240A.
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
        // The byte is judged by the character it stands for in the code page, so a high byte is
        // escaped only where that character is a C1 control.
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
        // A length of zero means no valid UTF-8 sequence starts at i, so one byte is escaped and
        // decoding resumes at the next byte.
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

Place PlaceOf(std::string_view text, std::size_t index) {
    Place place;
    if (index == 0)
        return place; // the text may then have no bytes at all for memchr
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
    // Only the first digit and the number of digits decide. A leading 5 gives "az"; a leading 1
    // gives "az" only with 1, 4, 7, ... digits, as in 1 and 1000, while 10 and 100 give "a".
    const bool vowel = digits[0] == '5' || (digits[0] == '1' && digits.size() % 3 == 1);
    return vowel ? "az" : "a";
}

std::string PlaceText(const Place& place) {
    return "hely: " + std::to_string(place.line) + ". sor, " + std::to_string(place.column) +
           ". oszlop (" + ArticleFor(place.character) + " " + std::to_string(place.character) +
           ". karakter)";
}

Place LineFollower::At(std::string_view piece, std::size_t base, std::size_t offset) const {
    LineCursor cursor;
    return At(piece, base, offset, cursor);
}

Place LineFollower::At(std::string_view piece, std::size_t base, std::size_t offset,
                       LineCursor& cursor) const {
    // A cursor past offset is reset, so counting starts again at the piece's start.
    if (offset < cursor.at)
        cursor = {};
    if (offset > cursor.at) {
        const char* const begin = piece.data();
        const char* const end = begin + offset;
        for (const char* p = begin + cursor.at; (p = static_cast<const char*>(std::memchr(
                                                     p, '\n', static_cast<std::size_t>(end - p))));
             ++p) {
            ++cursor.breaks;
            cursor.lineStart = static_cast<std::size_t>(p - begin) + 1;
        }
        cursor.at = offset;
    }
    Place place;
    place.line = breaks_ + cursor.breaks + 1;
    // When the piece has a LF before offset, the column counts from cursor.lineStart inside the
    // piece. Otherwise the line began earlier, at lineStart_ in the whole text. For example,
    // lineStart_ 10, base 12 and offset 3 give column 6.
    place.column = cursor.breaks ? offset - cursor.lineStart + 1 : base + offset - lineStart_ + 1;
    place.character = base + offset + 1;
    return place;
}

namespace {

// The line feeds in `text`.
std::size_t CountLineFeeds(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size(), count = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    while (n >= 16) {
        // Up to 255 blocks into byte counters, then summed.
        __m128i sums = _mm_setzero_si128();
        // Subtracting the all-ones compare mask adds at most 1 per byte lane for each block, so
        // 255 blocks cannot overflow a lane.
        const std::size_t blocks = std::min<std::size_t>(n / 16, 255);
        for (std::size_t b = 0; b < blocks; ++b, p += 16)
            sums = _mm_sub_epi8(
                sums, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
        // Summing absolute differences against zero adds each group of eight lanes into the low
        // bits of its 64-bit half, and the two halves are read at 32-bit lane 0 and 16-bit element
        // 4.
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                 static_cast<std::size_t>(_mm_extract_epi16(total, 4));
        n -= blocks * 16;
    }
#endif
    // The last bytes, fewer than 16, are counted one by one here, as is the whole text without
    // SSE2.
    for (std::size_t i = 0; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

} // namespace

PieceLines CountLines(std::string_view piece) {
    PieceLines lines;
    lines.count = CountLineFeeds(piece);
    if (lines.count) {
        const auto* last = static_cast<const char*>(memrchr(piece.data(), '\n', piece.size()));
        lines.afterLast = static_cast<std::size_t>(last - piece.data()) + 1;
    }
    return lines;
}

void LineFollower::Pass(const PieceLines& lines, std::size_t base) {
    if (!lines.count)
        return;
    breaks_ += lines.count;
    // afterLast is an offset in the piece, so adding base gives the whole-text index where the
    // current line starts.
    lineStart_ = base + lines.afterLast;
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
