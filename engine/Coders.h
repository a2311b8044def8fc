#pragma once
// The three codes as loops over plain byte buffers, for callers that stream large texts
// through buffers of their own (the command line). The skalmo members are built on them, so
// both give the same bytes and raise the same errors; each code's loops are defined beside its
// members (BinaryCode.cpp, ShiftCipher.cpp, KeypadCode.cpp).

#include "engine/KernelTable.h"
#include "vcl/core/AnsiString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Position of every byte value in an alphabet, 1-based; 0 when the byte does not occur.
using PositionTable = std::array<std::uint8_t, 256>;
PositionTable PositionsOf(const AnsiString& alphabet);

// --- Characters outside an alphabet ---

// The tables of the count below for the alphabet of `positions`.
kernels::OutsideTables OutsideTablesOf(const PositionTable& positions);
// The number of bytes of `text` outside the alphabet; `first` gets the index of the first of
// them when there is one.
std::size_t CountOutside(const kernels::OutsideTables& tables, std::string_view text,
                         std::size_t& first);

// --- Binary code ---

// Writes the eight digits of every byte of `text` to `out` (8 * text.size() bytes).
void BinaryEncodeInto(std::string_view text, char* out);

enum class BinaryVerdict { Ok, WrongLength, BadCharacter };
// The two checks of the binary decoder, the length first.
BinaryVerdict CheckBinaryCode(std::string_view code);
// The message the decoder shows for a verdict (code page 1250), nullptr for Ok.
const char* BinaryVerdictMessage(BinaryVerdict verdict);

// Decodes a code that passed CheckBinaryCode into code.size() / 8 bytes at `out`. `out` may
// be code.data(): every byte is written behind the digits still to be read. Returns false,
// with `out` holding garbage, when a character other than "0" or "1" was met; the caller then
// refuses the whole code (the length must already be a multiple of 8).
bool BinaryDecodeInto(std::string_view code, char* out);

// --- Shift cipher ---

// One key and one direction ('o' forward, 'v' back) over an alphabet. Apply() may be called
// on consecutive pieces of one text; `position` is the 0-based text position of the piece's
// first character, which picks the key digit. The key is not copied: it must outlive the coder.
class ShiftCoder {
public:
    // `direction` must be 'o' or 'v'. The key is read lazily: a non-digit raises the
    // conversion error only when a text position that uses it is reached.
    ShiftCoder(const AnsiString& alphabet, const PositionTable& positions, std::string_view key,
               char direction);
    ShiftCoder(const ShiftCoder&) = delete;
    ShiftCoder& operator=(const ShiftCoder&) = delete;

    // Writes text.size() shifted bytes to `out` (which may be text.data()). Raises, like
    // ShiftText, the conversion error for a non-digit key character and the range error for a
    // character outside the alphabet under the digit 0 forward, at the first such position;
    // `out` then holds garbage. An empty key with a non-empty piece raises the range error.
    // With `failedAt`, an error also stores the text position (0-based, like `position`) of
    // the character at which it arose.
    void Apply(std::string_view text, std::size_t position, char* out,
               std::size_t* failedAt = nullptr) const;

    // False when some key position may raise an error (a non-digit, or a 0 forward).
    bool CannotFail() const { return !mayFail_; }

private:
    using Map = std::array<std::uint8_t, 256>;
    static constexpr std::uint8_t kNotADigit = 10;
    static constexpr std::size_t kMaxTabledKey = 4096;

    void applyTabled(const char* in, std::size_t n, std::size_t position, char* out) const;
    void applyChecked(const char* in, std::size_t n, std::size_t position, char* out,
                      std::size_t* failedAt) const;

    std::string_view key_;
    bool mayFail_ = false;
    std::array<Map, 11> maps_{};  // target bytes for the digits 0 to 9
    std::array<Map, 11> fails_{}; // 1 where a digit raises an error; every byte for a non-digit
    std::array<std::uint8_t, 256> digitOf_{};
    // For short keys that cannot fail: the map of every key position, repeated over a period
    // of at least 64 positions so the inner loop runs long.
    std::vector<const std::uint8_t*> tables_;
    // For the vector loops, when the alphabet has 10 to 127 characters: every digit's shift
    // then lies between 1 and the length, or is 0.
    kernels::ShiftTables vector_{};
    std::vector<std::uint8_t> shifts_;
};

// --- Keypad code ---

class KeypadCoder {
public:
    KeypadCoder() = default;
    // The alphabet's width must leave every run with its bar within 16 characters (any width up
    // to 15; the cipher alphabet's is 10).
    KeypadCoder(const AnsiString& alphabet, std::int32_t width);

    // The alphabet's position table.
    const PositionTable& Positions() const { return positions_; }
    // The longest code of one character, bar included.
    std::size_t MaxRunLength() const { return maxRun_; }
    // The exact length of the code of `text`.
    std::size_t EncodedLength(std::string_view text) const;
    // Writes the code of `text` at `out` and returns its end. `out` needs room for
    // EncodedLength(text) bytes plus 16 of slack.
    char* EncodeInto(std::string_view text, char* out) const;

    // The group still open at the end of a piece of code: its first character and length.
    struct OpenGroup {
        char first = 0;
        std::size_t count = 0;
    };

    // Decodes `code` to `out` and returns the number of bytes written. `out` may be
    // code.data(): every group is at least two characters and yields one. Raises the range
    // error or the conversion error like KeypadDecode, at the first bad group; `out` then holds
    // garbage. With `open`, the code is one piece of a longer one: the group left open by the
    // previous piece continues, and the one this piece leaves open is stored back. With
    // `failedAt`, an error also stores the offset in `code` of the failing group's first
    // character (of its bar when the group is empty); it is negative when that character lay in
    // an earlier piece.
    std::size_t DecodeInto(std::string_view code, char* out, OpenGroup* open = nullptr,
                           std::ptrdiff_t* failedAt = nullptr) const;

private:
    static constexpr std::size_t kRunStride = 16;

    AnsiString alphabet_;
    std::int64_t width_ = 0;
    std::size_t maxRun_ = 0;
    std::array<std::array<char, kRunStride>, 256> runs_{};
    std::array<std::uint8_t, 256> runLengths_{};
    // The decoder's digit * width for each first character of a group; kNoDigit otherwise, so
    // that any length added still leaves the position past the alphabet.
    static constexpr std::uint64_t kNoDigit = std::uint64_t{1} << 62;
    std::array<std::uint64_t, 256> groupBase_{};
    PositionTable positions_{}; // after the tables the loops read, which keep their places
    kernels::KeypadTables vector_{};
    bool vectorFits_ = false; // the alphabet and width suit the vector loops
};
