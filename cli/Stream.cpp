/*
 * Implements a malloc-backed growable buffer and a writer that sends result bytes to a descriptor
 * in one of three ways: as they are, converted chunk by chunk, or gathered with optional wrapping.
 * Write and WriteAscii pick the way from gather_ and toUtf8_. Both gather and the direct
 * conversion fill out_ from used_ through append and empty it with flushGathered. Finish must come
 * last, so that the gathered tail and the closing LF are written.
 */
#include "cli/Stream.h"

#include "cli/Utf8.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kConvertChunk = std::size_t{1} << 16;

// Large buffers are touched once from end to end: huge pages cut the page faults 512-fold.
void AdviseHugePages(char* data, std::size_t capacity) {
    if (capacity < 2 * kHugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // first rounds the start up and last rounds the end down to 2 MiB. A 6 MiB buffer at 0x1000
    // yields 0x200000 to 0x600000, so only whole huge pages inside the buffer are advised.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + capacity) & ~(kHugePage - 1);
    // madvise takes the page-aligned part of the buffer as an address.
    if (last > first)
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return;
    // realloc leaves the old block in place on failure, so data_ and capacity_ still describe it
    // when bad_alloc is thrown.
    void* grown = std::realloc(data_, capacity);
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    AdviseHugePages(data_, capacity_);
}

void ByteBuffer::Resize(std::size_t size) {
    Reserve(size);
    size_ = size;
}

ResultWriter::ResultWriter(int fd, bool toUtf8, std::size_t wrap, bool lines)
    : fd_(fd), toUtf8_(toUtf8), wrap_(wrap), gather_(wrap || lines), lines_(lines) {
    // A chunk converted, and one chunk gathered before it, and a line feed.
    out_.Reserve(kConvertChunk * (transcode::kMaxUtf8PerByte + 1) + 16);
}

bool ResultWriter::writeRaw(std::string_view bytes) {
    return WriteAll(fd_, bytes, &error_);
}

bool ResultWriter::flushGathered() {
    const bool ok = writeRaw({out_.data(), used_});
    used_ = 0;
    return ok;
}

void ResultWriter::append(std::string_view bytes, bool convert) {
    if (convert) {
        used_ += transcode::Cp1250ToUtf8(bytes, out_.data() + used_);
    } else {
        std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
}

bool ResultWriter::gather(std::string_view bytes, bool convert) {
    // count_ counts the bytes given, not converted bytes or added LFs, so Finish can tell whether
    // the result was empty.
    count_ += bytes.size();
    while (!bytes.empty()) {
        std::size_t take = bytes.size();
        if (wrap_) {
            // The LF for a full line is written only when more bytes arrive. A result ending
            // exactly at the wrap width therefore gets just Finish's LF.
            if (column_ == wrap_) {
                out_.data()[used_++] = '\n';
                column_ = 0;
            }
            // With wrap 4 and column 3, only one byte is taken, and the next pass of the loop
            // breaks the line.
            take = std::min(take, wrap_ - column_);
            column_ += take;
        }
        take = std::min(take, kConvertChunk);
        append(bytes.substr(0, take), convert);
        bytes.remove_prefix(take);
        // Flushing once used_ reaches one chunk keeps out_ within its reserve: less than one chunk
        // gathered, plus one converted chunk, plus an LF.
        if (used_ >= kConvertChunk && !flushGathered())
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
        // The direct path refills out_ from its start for each chunk of at most kConvertChunk
        // bytes and writes it at once.
        used_ = 0;
        append(chunk, true);
        if (!flushGathered())
            return false;
    }
    return true;
}

bool ResultWriter::Finish() {
    if (gather_) {
        if (!lines_ && count_ != 0)
            out_.data()[used_++] = '\n';
        return flushGathered();
    }
    // Without gathering, the closing LF is written on its own, and only when some byte was
    // counted.
    return count_ == 0 || writeRaw("\n");
}

bool ResultWriter::EndLine() {
    out_.data()[used_++] = '\n';
    // Short lines are batched; a write happens only once a chunk's worth has gathered.
    return used_ < kConvertChunk || flushGathered();
}
