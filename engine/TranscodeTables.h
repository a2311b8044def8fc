#pragma once
// The tables the transcoding loops of every kernel target share, built from the code page's
// own table at compile time.

#include "vcl/core/CodePage1250.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

} // namespace transcode
