#pragma once
// The pipeline's conversions between UTF-8 and code page 1250, piece by piece, and the message
// for input that does not convert.

#include "cli/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Why converting UTF-8 stopped.
struct Utf8Fault {
    enum Kind : std::uint8_t { None, NotUtf8, NotInCodePage };
    Kind kind = None;
    std::uint8_t length = 0; // NotUtf8: the bad part (BadUtf8Length); else the whole sequence
    char bytes[4] = {};
    char32_t codePoint = 0; // NotInCodePage only

    std::string_view Bytes() const { return {bytes, length}; }
};

// UTF-8 to code page 1250 over consecutive pieces of one text, one byte per character. A
// sequence cut at a piece's end is held (at most three bytes) and finished by the next piece.
class Utf8ToCp1250 {
public:
    // Converts `piece` to `out` (which may be piece.data()) and returns the bytes written. At a
    // fault it stops before the offending character and Failed() turns true.
    std::size_t Convert(std::string_view piece, char* out);
    // The end of the text: false, with the fault set, when a cut sequence is still held.
    bool Finish();

    bool Failed() const { return fault_.kind != Utf8Fault::None; }
    const Utf8Fault& Fault() const { return fault_; }
    // The characters converted so far: the offending one is number Converted() + 1.
    std::uint64_t Converted() const { return converted_; }

private:
    Utf8Fault fault_;
    std::uint64_t converted_ = 0;
    char hold_[4] = {};
    std::size_t held_ = 0;
};

// The most UTF-8 bytes that one byte of the code page becomes.
inline constexpr std::size_t kMaxUtf8PerByte = 3;

// Writes the UTF-8 form of `in` to `out`, which has room for kMaxUtf8PerByte * in.size()
// bytes; returns the bytes written.
std::size_t Cp1250ToUtf8(std::string_view in, char* out);

// The message (UTF-8, possibly two lines) for a fault at `place`, the place of the offending
// character in the converted text.
std::string Utf8FaultMessage(const Utf8Fault& fault, const Place& place);
