#pragma once
// UTF-8 and code page 1250 converted into each other piece by piece, for texts streamed through
// buffers (the command line). Every byte of the code page has a character and back: the five
// bytes it leaves unassigned are U+0081, U+0083, U+0088, U+0090 and U+0098.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace transcode {

// Why converting UTF-8 stopped.
struct Utf8Fault {
    enum Kind : std::uint8_t {
        None,
        // Bytes that are not UTF-8: `bytes` holds the lead byte and the continuation bytes that
        // could still have followed it (1 to 3 bytes), so a byte that starts something new is
        // not blamed.
        NotUtf8,
        // A character the code page lacks: `bytes` holds its whole sequence (2 to 4 bytes).
        NotInCodePage,
    };
    Kind kind = None;
    std::uint8_t length = 0;
    char bytes[4] = {};
    char32_t codePoint = 0; // NotInCodePage only
    // Where the sequence starts in the piece that stopped: negative when it began in the held
    // bytes of earlier pieces (-1 is the last byte before the piece). After Finish() it is
    // counted back from the end of the last piece the same way.
    std::ptrdiff_t at = 0;

    std::string_view Bytes() const { return {bytes, length}; }
};

// UTF-8 to code page 1250 over consecutive pieces of one text. Whole characters only: each
// becomes one byte, so the output is never longer than the input read. A sequence cut at a
// piece's end is held (at most three bytes) and finished by the next piece.
class Utf8ToCp1250 {
public:
    // Converts `piece` to `out`, which may be piece.data(), and returns the number of bytes
    // written. On bytes that are not UTF-8 or a character the code page lacks it stops before
    // that character, returns what it wrote up to there, and fault() tells what and where;
    // call it no more then.
    std::size_t Convert(std::string_view piece, char* out);
    // The end of the text: false, with fault() set, when a cut sequence is still held.
    bool Finish();

    bool Failed() const { return fault_.kind != Utf8Fault::None; }
    const Utf8Fault& Fault() const { return fault_; }
    // The characters converted so far over all pieces: the faulty one is number Converted()+1.
    std::uint64_t Converted() const { return converted_; }
    // How many bytes of a cut sequence are held for the next piece.
    std::size_t Held() const { return held_; }

private:
    // Finishes the held sequence from the front of `piece`; returns how many bytes it took, and
    // whether a byte is written in `byte`.
    std::size_t finishHeld(std::string_view piece, char& byte, bool& done);

    Utf8Fault fault_;
    std::uint64_t converted_ = 0;
    char hold_[4] = {};
    std::size_t held_ = 0;
};

// Converts the whole text `in` at once (Convert and Finish): false with `fault` on a fault,
// whose `at` is then its offset in `in`; `written` counts the bytes before it either way.
bool Utf8ToCp1250Whole(std::string_view in, char* out, std::size_t& written, Utf8Fault& fault);

// The most UTF-8 bytes one byte of the code page becomes (the euro sign and the like).
inline constexpr std::size_t kMaxUtf8PerByte = 3;

// Writes the UTF-8 form of the code page 1250 text `in` to `out`, which needs room for
// kMaxUtf8PerByte * in.size() bytes and must not overlap `in`, and returns the number of bytes
// written. Pieces of a text may be converted one by one: nothing is held between them.
std::size_t Cp1250ToUtf8(std::string_view in, char* out);

} // namespace transcode
