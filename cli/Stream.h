#pragma once
// The command line's buffers and its result writer over a plain descriptor.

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

// Writes the result to a descriptor, converting code page 1250 to UTF-8 unless told not to,
// through one reused buffer. Counts what it was given, so the caller knows whether the result
// was empty. With `wrap`, a LF follows every `wrap` characters; with `lines`, the result is a
// series of lines, each closed by EndLine(). Either way small pieces are gathered before they
// are written.
class ResultWriter {
public:
    ResultWriter(int fd, bool toUtf8, std::size_t wrap = 0, bool lines = false);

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
    void append(std::string_view bytes, bool convert);

    int fd_;
    bool toUtf8_;
    std::size_t wrap_;
    bool gather_;
    bool lines_;
    std::size_t count_ = 0;
    std::size_t column_ = 0; // characters on the current wrapped line
    int error_ = 0;
    ByteBuffer out_; // converted or gathered bytes not yet written
    std::size_t used_ = 0;
};
