#pragma once
// Reading a whole input and writing the result for the command line, over plain descriptors.

#include <cstddef>
#include <string>
#include <string_view>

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

    std::size_t written() const { return count_; }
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
