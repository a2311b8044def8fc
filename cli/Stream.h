#pragma once
// The command line's input and output over plain descriptors: reading a whole input, writing
// the result, and the codes streamed through reused buffers.

#include "cli/Text.h"
#include "engine/Coders.h"

#include <cstddef>
#include <string>
#include <string_view>

// The size of the pieces that input read piece by piece is read in. Encoders measured as fast
// with 256 KiB or 512 KiB, a little slower with 1 MiB.
inline constexpr std::size_t kReadChunk = std::size_t{128} << 10;

// A growable byte buffer on malloc/realloc: large blocks grow in place by remapping instead
// of copying, so reading a pipe never holds the text twice.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }

    void Reserve(std::size_t capacity); // throws std::bad_alloc
    void Resize(std::size_t size);      // within or beyond the capacity; new bytes undefined

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads everything from `fd` into `buffer`. False with errno's value in `error` on a failure.
bool ReadAll(int fd, ByteBuffer& buffer, int& error);

// Writes the result to a descriptor, converting code page 1250 to UTF-8 unless told not to,
// through one reused buffer. Counts what it was given, so the caller knows whether the result
// was empty. With `wrap`, a LF follows every `wrap` characters; with `lines`, the result is a
// series of lines, each closed by EndLine(). Either way small pieces are gathered before they
// are written.
class ResultWriter {
public:
    ResultWriter(int fd, bool toUtf8, std::size_t wrap = 0, bool lines = false)
        : fd_(fd), toUtf8_(toUtf8), wrap_(wrap), gather_(wrap || lines), lines_(lines) {}

    // Bytes of the result (code page 1250). False with `error` set when writing failed.
    bool Write(std::string_view bytes);
    // Bytes that are ASCII in both encodings (digits and bars), written as they are.
    bool WriteAscii(std::string_view bytes);
    // The closing LF when anything was written (none in lines mode); writes what is gathered.
    bool Finish();
    // Closes one line of the result in lines mode.
    bool EndLine();

    int error() const { return error_; }

private:
    bool writeRaw(std::string_view bytes);
    bool gather(std::string_view bytes, bool convert);
    bool flushGathered();

    int fd_;
    bool toUtf8_;
    std::size_t wrap_;
    bool gather_;
    bool lines_;
    std::size_t count_ = 0;
    std::size_t column_ = 0; // characters on the current wrapped line
    int error_ = 0;
    std::string converted_;
};

// --- the codes, streamed ---

// Told of every piece of a text as it is coded, while the piece is still in the cache: where it
// starts in the text, and its bytes.
class PieceSeen {
public:
    virtual void Seen(std::size_t at, std::string_view piece) = 0;

protected:
    ~PieceSeen() = default;
};

// The encoders, over one text or over consecutive pieces of one, each through an output buffer
// of its own that is reused from piece to piece. Code() writes the code of `piece`, which
// starts at `at` in the text, as it goes, tells `seen` (which may be null) of every part of it,
// and returns false when writing failed.
class PieceEncoder {
public:
    virtual bool Code(std::string_view piece, std::size_t at, PieceSeen* seen) = 0;

protected:
    // `room`: the size of the output buffer.
    PieceEncoder(ResultWriter& writer, std::size_t room);
    ~PieceEncoder() = default;

    ResultWriter& writer_;
    ByteBuffer out_;
};

// The binary code loses no character: it tells nobody.
class BinaryEncoder final : public PieceEncoder {
public:
    explicit BinaryEncoder(ResultWriter& writer);
    bool Code(std::string_view piece, std::size_t at, PieceSeen* seen) override;
};

class KeypadEncoder final : public PieceEncoder {
public:
    KeypadEncoder(const KeypadCoder& coder, ResultWriter& writer);
    bool Code(std::string_view piece, std::size_t at, PieceSeen* seen) override;

private:
    const KeypadCoder& coder_;
};

// The shift cipher writes as it goes too, so the text must be known to pass (TryShift) unless
// the coder cannot fail. `at` is the text position that picks the key digit.
class ShiftEncoder final : public PieceEncoder {
public:
    ShiftEncoder(const ShiftCoder& coder, ResultWriter& writer);
    bool Code(std::string_view piece, std::size_t at, PieceSeen* seen) override;

private:
    const ShiftCoder& coder_;
};

// How reading and coding a text as it is read ended.
enum class StreamEnd { Done, ReadFailed, WriteFailed };

// Reads the text from `fd` through one reused buffer and codes it with `encoder` piece by piece
// as it is read, writing as it goes. The input's final line break (WithoutFinalLineBreak) is
// held back from piece to piece and never coded. ReadFailed sets `error` to errno's value; the
// code of the pieces before it may have been written by then.
StreamEnd EncodeAsRead(int fd, PieceEncoder& encoder, PieceSeen* seen, int& error);

// Runs the shift over `text` without keeping the result: raises what ShiftEncoder would raise,
// with the index in `text` of the failing character in `failedAt`.
void TryShift(const ShiftCoder& coder, std::string_view text, std::size_t& failedAt);

// The index of the first character of `code` other than "0" and "1", or code.size().
std::size_t FirstNonBinary(std::string_view code);

// The decoders can fail at the very end, so their whole result is held before it is written;
// their code page 1250 input, though, passes through one reused buffer instead of being held
// whole.

// Decodes the binary code read from `fd` into `result`; false with `error` on a read failure.
// Sets `verdict` like CheckBinaryCode on the whole code, and `bad` to the index of the first
// character other than "0" and "1".
bool DecodeBinaryStream(int fd, ByteBuffer& result, BinaryVerdict& verdict, std::size_t& bad,
                        int& error);

// Decodes the keypad code read from `fd` into `result`; false with `error` on a read failure.
// A final line break lies after the last bar, so it is dropped with the rest of the open group.
// When the code raises an error, `failed` gets the place of the offending group first.
bool DecodeKeypadStream(const KeypadCoder& coder, int fd, ByteBuffer& result, Place& failed,
                        int& error);
