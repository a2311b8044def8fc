#pragma once
// The tables the transcoding loops of every kernel target share, built from the code page's
// own table at compile time, and the portable loops they fall back on.

#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace transcode {

// The byte of every character U+0000 to U+07FF (the two-byte sequences' code points), 0 where
// the code page lacks it (no character above ASCII is the byte 0).
inline constexpr std::array<std::uint8_t, 0x800> kTwoByte = [] {
    std::array<std::uint8_t, 0x800> table{};
    for (std::size_t i = 0; i < 128; ++i)
        if (cp1250::HighCodePoints[i] < 0x800)
            table[cp1250::HighCodePoints[i]] = static_cast<std::uint8_t>(0x80 + i);
    return table;
}();

// Every three-byte character of the code page lies in U+2000 to U+213F, the sequences E2 80 xx
// to E2 84 xx: the byte of each, by (second byte - 0x80) * 64 + (third byte & 0x3F).
inline constexpr std::size_t kE2Rows = 5;
inline constexpr std::array<std::uint8_t, kE2Rows* 64> kE2 = [] {
    std::array<std::uint8_t, kE2Rows * 64> table{};
    for (std::size_t i = 0; i < 128; ++i) {
        const char16_t c = cp1250::HighCodePoints[i];
        if (c >= 0x800 && (c < 0x2000 || c >= 0x2000 + kE2Rows * 64))
            throw "a three-byte character outside the E2 table";
        if (c >= 0x2000)
            table[c - 0x2000] = static_cast<std::uint8_t>(0x80 + i);
    }
    return table;
}();

// The UTF-8 form of the bytes 0x80 to 0xFF: its bytes from the lowest up, and its length in
// the top byte.
inline constexpr std::array<std::uint32_t, 128> kUtf8Of = [] {
    std::array<std::uint32_t, 128> table{};
    for (std::size_t i = 0; i < 128; ++i) {
        const std::uint32_t c = cp1250::HighCodePoints[i];
        if (c < 0x800)
            table[i] = (0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8 | 2u << 24;
        else
            table[i] = (0xE0 | (c >> 12)) | (0x80 | ((c >> 6) & 0x3F)) << 8 |
                       (0x80 | (c & 0x3F)) << 16 | 3u << 24;
    }
    return table;
}();

// The UTF-8 form of every byte: its bytes from the lowest up, and its length in the top byte.
inline constexpr std::array<std::uint32_t, 256> kUtf8OfByte = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t b = 0; b < 128; ++b)
        table[b] = b | 1u << 24;
    for (std::size_t i = 0; i < 128; ++i)
        table[128 + i] = kUtf8Of[i];
    return table;
}();

// --- the portable loops, which the vector ones fall back on for a block ---

// Copies the bytes from `in + r` to `out + w` eight at a time while a whole word of eight is
// ASCII, moving `r` and `w` past them.
inline void CopyAsciiWords(const unsigned char* in, std::size_t n, char* out, std::size_t& r,
                           std::size_t& w) {
    while (r + 8 <= n) {
        std::uint64_t x;
        std::memcpy(&x, in + r, 8);
        if (x & 0x8080808080808080ULL)
            return;
        std::memcpy(out + w, &x, 8);
        r += 8;
        w += 8;
    }
}

// Converts from `in` while whole characters of the code page follow, until it has read `soft`
// bytes or more; returns how many bytes it read, with `w` moved past what it wrote.
inline std::size_t PortableRun(const unsigned char* in, std::size_t n, char* out, std::size_t& w,
                               std::size_t soft) {
    std::size_t r = 0;
    while (r < soft) {
        CopyAsciiWords(in, n, out, r, w);
        if (r == n)
            break;
        const unsigned char b0 = in[r];
        if (b0 < 0x80) {
            out[w++] = static_cast<char>(b0);
            ++r;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF && r + 1 < n && (in[r + 1] & 0xC0) == 0x80) {
            const unsigned cp = ((b0 & 0x1Fu) << 6) | (in[r + 1] & 0x3Fu);
            const unsigned char byte = kTwoByte[cp];
            if (!byte)
                break;
            out[w++] = static_cast<char>(byte);
            r += 2;
            continue;
        }
        if (b0 == 0xE2 && r + 2 < n && in[r + 1] >= 0x80 && in[r + 1] < 0x80 + kE2Rows &&
            (in[r + 2] & 0xC0) == 0x80) {
            const unsigned char byte = kE2[(in[r + 1] - 0x80u) * 64 + (in[r + 2] & 0x3Fu)];
            if (!byte)
                break;
            out[w++] = static_cast<char>(byte);
            r += 3;
            continue;
        }
        break;
    }
    return r;
}

// Writes the UTF-8 of the `n` bytes from `in` to `out` (room for three per byte); returns the
// number of bytes written.
inline std::size_t ToUtf8(const unsigned char* in, std::size_t n, char* out) {
    std::size_t w = 0, r = 0;
    while (r < n) {
        CopyAsciiWords(in, n, out, r, w);
        // Four bytes at a time while one more byte follows: the room left is then at least
        // three for this byte and three for the next.
        for (const std::size_t end = std::min(n, r + 8); r < end && r + 1 < n; ++r) {
            const std::uint32_t utf8 = kUtf8OfByte[in[r]];
            std::memcpy(out + w, &utf8, 4);
            w += utf8 >> 24;
        }
        if (r + 1 == n) {
            const std::uint32_t utf8 = kUtf8OfByte[in[r++]];
            for (std::uint32_t k = 0; k < utf8 >> 24; ++k)
                out[w++] = static_cast<char>(utf8 >> (8 * k));
        }
    }
    return w;
}

// --- for the vector loops ---

// Shuffles of 8 bytes that move the bytes whose bit is set in the index to the front, in their
// order; the slots after them take their own byte, so a store in place rewrites what it covers
// unchanged where nothing moved.
inline constexpr std::array<std::uint64_t, 256> kPack = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t m = 0; m < 256; ++m) {
        std::uint64_t shuffle = 0;
        std::size_t k = 0;
        for (std::size_t j = 0; j < 8; ++j)
            if (m >> j & 1)
                shuffle |= std::uint64_t{j} << (8 * k++);
        for (std::size_t j = k; j < 8; ++j)
            shuffle |= std::uint64_t{j} << (8 * j);
        table[m] = shuffle;
    }
    return table;
}();

// The same for the second 8 bytes of 16: each index 8 higher.
inline constexpr std::array<std::uint64_t, 256> kPackHigh = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t m = 0; m < 256; ++m)
        table[m] = kPack[m] + 0x0808080808080808ULL;
    return table;
}();

// Shuffles of 16 bytes that spread the pairs (first byte, second byte) of 8 characters, taking
// the second byte only for those whose bit is set in the index.
inline constexpr std::array<std::array<std::uint8_t, 16>, 256> kSpread = [] {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    for (std::size_t m = 0; m < 256; ++m) {
        std::size_t k = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            table[m][k++] = static_cast<std::uint8_t>(2 * j);
            if (m >> j & 1)
                table[m][k++] = static_cast<std::uint8_t>(2 * j + 1);
        }
        while (k < 16)
            table[m][k++] = 0x80;
    }
    return table;
}();

// A lookup of 16 * N entries as N byte shuffles whose results are xored together: step k looks
// up with the index minus 16 k, which a shuffle turns to 0 once negative, so its table holds
// entry 16 k + j xor entry 16 (k - 1) + j.
template <std::size_t N>
constexpr std::array<std::array<std::uint8_t, 16>, N>
XorSteps(const std::array<std::uint8_t, 16 * N>& entries) {
    std::array<std::array<std::uint8_t, 16>, N> steps{};
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t j = 0; j < 16; ++j)
            steps[k][j] = static_cast<std::uint8_t>(entries[16 * k + j] ^
                                                    (k ? entries[16 * (k - 1) + j] : 0));
    return steps;
}

// Two-byte sequences of the leads C2 and C3 (U+0080 to U+00FF): the code page keeps every one
// it has at its own value. For i = (lead & 1) << 6 | (second byte & 0x3F), bit i >> 4 of row
// i & 15 says whether U+0080 + i is one of them.
inline constexpr std::array<std::uint8_t, 16> kLatin1Rows = [] {
    std::array<std::uint8_t, 16> rows{};
    for (std::size_t i = 0; i < 128; ++i)
        if (kTwoByte[0x80 + i] == 0x80 + i)
            rows[i & 15] = static_cast<std::uint8_t>(rows[i & 15] | 1u << (i >> 4));
    return rows;
}();

// Two-byte sequences of the leads C4 and C5 (U+0100 to U+017F): the byte of U+0100 + i, 0 for
// none, as xored steps.
inline constexpr auto kExtendedASteps = XorSteps<8>([] {
    std::array<std::uint8_t, 128> entries{};
    for (std::size_t i = 0; i < 128; ++i)
        entries[i] = kTwoByte[0x100 + i];
    return entries;
}());

// The letters of C4 and C5 that the vector loops take on their common path, by a hash of
// their index i = (lead & 1) << 6 | (second byte & 0x3F) into 16 slots: slot (i ^ i >> 3) & 15
// holds i and its byte, the first letter to claim it winning. Hungarian's four come first; the
// others are the commonest of the languages the code page serves. A letter that finds another
// in its slot takes the full table.
inline constexpr std::size_t ExtendedSlot(std::size_t i) {
    return (i ^ i >> 3) & 15;
}
struct ExtendedHash {
    std::array<std::uint8_t, 16> index; // 0xFF for an empty slot
    std::array<std::uint8_t, 16> byte;
};
inline constexpr ExtendedHash kExtendedHash = [] {
    ExtendedHash hash{};
    hash.index.fill(0xFF);
    // ő ű Ő Ű, then č ě ř š ž ů Č Ř Š Ž, ą ę ł ś ż ć ń Ł Ś Ż Ć Ń.
    constexpr char16_t kLetters[] = {0x151, 0x171, 0x150, 0x170, 0x10D, 0x11B, 0x159, 0x161, 0x17E,
                                     0x16F, 0x10C, 0x158, 0x160, 0x17D, 0x105, 0x119, 0x142, 0x15B,
                                     0x17C, 0x107, 0x144, 0x141, 0x15A, 0x17B, 0x106, 0x143};
    for (const char16_t c : kLetters) {
        const std::size_t i = c - 0x100u;
        const std::size_t slot = ExtendedSlot(i);
        if (hash.index[slot] != 0xFF)
            continue;
        if (!kTwoByte[c])
            throw "a letter the code page lacks";
        hash.index[slot] = static_cast<std::uint8_t>(i);
        hash.byte[slot] = kTwoByte[c];
    }
    return hash;
}();

// E2 80 xx, the row of the code page's dashes and quotes: the byte of xx & 0x3F, 0 for none,
// as xored steps.
inline constexpr auto kE2Row0Steps = XorSteps<4>([] {
    std::array<std::uint8_t, 64> entries{};
    for (std::size_t i = 0; i < 64; ++i)
        entries[i] = kE2[i];
    return entries;
}());

// The other rows of kE2 hold one character each at most (the euro sign, the trade mark sign).
struct E2Single {
    std::uint8_t second, third, byte;
};
inline constexpr std::size_t kE2SingleCount = [] {
    std::size_t count = 0;
    for (std::size_t i = 64; i < kE2.size(); ++i)
        count += kE2[i] != 0;
    return count;
}();
inline constexpr std::array<E2Single, kE2SingleCount> kE2Singles = [] {
    std::array<E2Single, kE2SingleCount> singles{};
    std::size_t k = 0;
    for (std::size_t row = 1; row < kE2Rows; ++row) {
        std::size_t inRow = 0;
        for (std::size_t j = 0; j < 64; ++j)
            if (kE2[row * 64 + j]) {
                singles[k++] = {static_cast<std::uint8_t>(0x80 + row),
                                static_cast<std::uint8_t>(0x80 + j), kE2[row * 64 + j]};
                ++inRow;
            }
        if (inRow > 1)
            throw "a row of E2 with more than one character";
    }
    return singles;
}();

// The bytes the vector loops leave to the portable ones on the way to UTF-8: 0x80 to 0x9F
// (mostly three-byte characters) and the five whose lead is CB (U+02C7 and the like). Bit
// (b >> 4) & 7 of row b & 15 for the byte b of 0x80 or above.
inline constexpr std::array<std::uint8_t, 16> kLeftRows = [] {
    std::array<std::uint8_t, 16> rows{};
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        const char16_t c = cp1250::HighCodePoints[b - 0x80];
        if (b < 0xA0 || (c >> 6) > 0x05)
            rows[b & 15] = static_cast<std::uint8_t>(rows[b & 15] | 1u << ((b >> 4) & 7));
    }
    return rows;
}();

// For the bytes 0xA0 to 0xFF that the vector loops take, by b - 0xA0: their UTF-8 lead less
// 0xC2 (0 to 3) in the top two bits, the low six bits of their code point below, as xored
// steps.
inline constexpr auto kPairSteps = XorSteps<6>([] {
    std::array<std::uint8_t, 96> entries{};
    for (std::size_t i = 0; i < 96; ++i) {
        const char16_t c = cp1250::HighCodePoints[0x20 + i];
        if ((c >> 6) <= 0x05)
            entries[i] = static_cast<std::uint8_t>(((c >> 6) - 2) << 6 | (c & 0x3F));
    }
    return entries;
}());

} // namespace transcode
