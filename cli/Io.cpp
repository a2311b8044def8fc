/*
 * Reads a descriptor whole into a growing malloc block and writes the code page 1250 result,
 * converted to UTF-8 unless toUtf8_ is false. ReadAll sizes its buffer from fstat for a regular
 * file and doubles it whenever reads fill it. ResultWriter writes each call straight through, or,
 * with wrap or lines, gathers into converted_ and writes that out once it reaches 64 KiB. Finish
 * must come last to write what is still gathered.
 */
#include "cli/Io.h"

#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kFirstPipeBlock = std::size_t{1} << 16;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kConvertChunk = std::size_t{1} << 16;

// Large buffers are touched once from end to end: huge pages cut the page faults 512-fold.
void AdviseHugePages(char* data, std::size_t capacity) {
    if (capacity < 2 * kHugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end rounded down to 2 MiB boundaries: a 5 MiB block at 1 MiB
    // advises 2 MiB to 6 MiB, two whole huge pages.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + capacity) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return;
    // On failure realloc leaves the old block, which data_ still owns, so the buffer is unchanged
    // when bad_alloc is thrown.
    void* grown = std::realloc(data_, capacity);
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    // Advised again after each growth, as realloc may move the block.
    AdviseHugePages(data_, capacity_);
}

void ByteBuffer::Resize(std::size_t size) {
    Reserve(size);
    size_ = size;
}

bool ReadAll(int fd, ByteBuffer& buffer, int& error) {
    struct stat st {};
    std::size_t expected = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        expected = static_cast<std::size_t>(st.st_size);
    // One byte beyond a regular file's size, so its end is seen without growing.
    buffer.Reserve(expected ? expected + 1 : kFirstPipeBlock);
    std::size_t size = 0;
    // A 10-byte file gets 11 bytes, so the read after the tenth byte returns 0 with room left and
    // no doubling.
    std::size_t capacity = expected ? expected + 1 : kFirstPipeBlock;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            buffer.Reserve(capacity);
        }
        const ssize_t got = read(fd, buffer.data() + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    buffer.Resize(size);
    return true;
}

bool ResultWriter::writeRaw(std::string_view bytes) {
    return WriteAll(fd_, bytes, &error_);
}

bool ResultWriter::flushGathered() {
    const bool ok = writeRaw(converted_);
    converted_.clear();
    return ok;
}

bool ResultWriter::gather(std::string_view bytes, bool convert) {
    // count_ counts the code page 1250 input, not the UTF-8 bytes written.
    count_ += bytes.size();
    while (!bytes.empty()) {
        std::size_t take = bytes.size();
        if (wrap_) {
            // The LF goes in before the next byte, so a result ending exactly at the wrap column
            // gets none here: wrap 4 over 10 bytes gives abcd, LF, efgh, LF, ij.
            if (column_ == wrap_) {
                converted_ += '\n';
                column_ = 0;
            }
            take = std::min(take, wrap_ - column_);
            column_ += take;
        }
        take = std::min(take, kConvertChunk);
        if (convert)
            cp1250::AppendUtf8(bytes.substr(0, take), converted_);
        else
            converted_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (converted_.size() >= kConvertChunk && !flushGathered())
            return false;
    }
    return true;
}

bool ResultWriter::WriteAscii(std::string_view bytes) {
    if (gather_)
        return gather(bytes, false);
    count_ += bytes.size();
    return writeRaw(bytes);
}

bool ResultWriter::Write(std::string_view bytes) {
    if (gather_)
        return gather(bytes, toUtf8_);
    if (!toUtf8_)
        return WriteAscii(bytes);
    count_ += bytes.size();
    while (!bytes.empty()) {
        const std::string_view chunk = bytes.substr(0, kConvertChunk);
        bytes.remove_prefix(chunk.size());
        converted_.clear();
        cp1250::AppendUtf8(chunk, converted_);
        if (!writeRaw(converted_))
            return false;
    }
    return true;
}

bool ResultWriter::Finish() {
    if (gather_) {
        // In lines mode the lines are closed by EndLine, so no LF is added here; an empty result
        // gets none either.
        if (!lines_ && count_ != 0)
            converted_ += '\n';
        return flushGathered();
    }
    return count_ == 0 || writeRaw("\n");
}

bool ResultWriter::EndLine() {
    converted_ += '\n';
    return converted_.size() < kConvertChunk || flushGathered();
}
