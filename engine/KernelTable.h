#pragma once
// The buffer loops of one kernel target, behind the codes' loops in Coders.h. Each target
// does whole blocks with vectors; the callers keep the portable loops for the rest, for the
// cases a target leaves to them, and for reporting an error at its exact place.

#include "engine/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace kernels {

// What the shift loop reads: the alphabet's positions and characters, when its length is
// 1 to 127, and the shift of every key position.
struct ShiftTables {
    std::uint8_t positions[256]; // 1-based, 0 outside the alphabet
    std::uint8_t alphabet[128];  // the character at position q in [q - 1]
    std::uint8_t length;
    // shifts[i] = the shift of key position i mod k (kBadShift for a non-digit), for i up to
    // period + 64, where the period is a multiple of the key's length of at least 64.
    const std::uint8_t* shifts;
    std::size_t period;
};
constexpr std::uint8_t kBadShift = 0xFF;

// What the keypad decoder reads, when the alphabet has 1 to 128 characters and the group
// width is 1 to 15.
struct KeypadTables {
    std::uint8_t alphabet[128];
    std::uint8_t length;
    std::uint8_t width;
};

// What the count of the characters outside an alphabet reads.
struct OutsideTables {
    std::uint8_t outside[256]; // 1 for a byte outside the alphabet
    // For every low nibble, a bit for every high nibble whose byte is in the alphabet: bytes
    // 0x00 to 0x7F in the first table, 0x80 to 0xFF in the second.
    alignas(16) std::uint8_t lowHalf[16];
    alignas(16) std::uint8_t highHalf[16];
};

struct KernelTable {
    Target target;
    // The eight digits of each byte of whole blocks of `in`; returns how many bytes it did.
    std::size_t (*binaryEncode)(const char* in, std::size_t n, char* out);
    // Decodes whole blocks of 64 digits to 8 bytes each (`out` may be `in`); returns how many
    // digits it did, and sets `bad` when one of them was no "0" or "1".
    std::size_t (*binaryDecode)(const char* in, std::size_t n, char* out, bool& bad);
    // Sets `bad` when a character of whole blocks of 64 is no "0" or "1"; returns how many
    // it read.
    std::size_t (*binaryCheck)(const char* in, std::size_t n, bool& bad);
    // Shifts blocks of 64 characters from text position `phase` (mod the period) on while
    // none of them fails; returns how many characters it did.
    std::size_t (*shift)(const ShiftTables& t, const char* in, std::size_t n, std::size_t phase,
                         char* out);
    // Decodes the groups of blocks of 64 characters from `i`, where every group that ends in
    // them starts at `start` or later (no group is carried in); stops before a block with a
    // group that fails. Returns the index it reached, with `start` and `o` moved on.
    std::size_t (*keypadDecode)(const KeypadTables& t, const char* in, std::size_t n, std::size_t i,
                                std::size_t& start, char*& o);
    // Counts the bytes outside the alphabet in whole blocks of `in`, adding to `count` and
    // setting `first` to the index of the first one when `count` was 0; returns how many bytes
    // it read.
    std::size_t (*countOutside)(const OutsideTables& t, const char* in, std::size_t n,
                                std::size_t& count, std::size_t& first);
    // Converts whole blocks of UTF-8 to code page 1250 at `out` (which may be `in`) while each
    // block holds only characters the loop takes and the code page has; never stops inside a
    // character. Returns how many bytes it read, and adds the bytes it wrote to `written`.
    std::size_t (*utf8ToCp1250)(const char* in, std::size_t n, char* out, std::size_t& written);
    // Converts whole blocks of code page 1250 to UTF-8 at `out` (room for three bytes per byte)
    // while each block holds only bytes the loop takes; returns how many bytes it read, and
    // adds the bytes it wrote to `written`.
    std::size_t (*cp1250ToUtf8)(const char* in, std::size_t n, char* out, std::size_t& written);
};

// The loops of the target in use, or null for the portable loops.
const KernelTable* ActiveTable();

#if defined(__x86_64__)
extern const KernelTable kAvx2Table;
extern const KernelTable kAvx512Table;
#endif

} // namespace kernels
