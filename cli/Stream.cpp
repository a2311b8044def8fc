#include "cli/Stream.h"

#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kFirstPipeBlock = std::size_t{1} << 16;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kConvertChunk = std::size_t{1} << 16;
constexpr std::size_t kBinaryChunk = std::size_t{16} << 10;
constexpr std::size_t kKeypadChunk = std::size_t{32} << 10;
constexpr std::size_t kShiftChunk = std::size_t{64} << 10;

// Large buffers are touched once from end to end: huge pages cut the page faults 512-fold.
void AdviseHugePages(char* data, std::size_t capacity) {
    if (capacity < 2 * kHugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + capacity) & ~(kHugePage - 1);
    // madvise takes the page-aligned part of the buffer as an address.
    if (last > first)
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The size of a regular file behind `fd`, else 0.
std::size_t RegularFileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
               ? static_cast<std::size_t>(st.st_size)
               : 0;
}

// Room for `need` bytes, growing geometrically.
void EnsureRoom(ByteBuffer& buffer, std::size_t& capacity, std::size_t need) {
    if (need > capacity) {
        capacity = std::max(need, capacity * 2);
        buffer.Reserve(capacity);
    }
}

// A read of up to `room` bytes; -1 with `error` set on a failure.
ssize_t ReadSome(int fd, char* to, std::size_t room, int& error) {
    for (;;) {
        const ssize_t got = read(fd, to, room);
        if (got >= 0 || errno != EINTR) {
            if (got < 0)
                error = errno;
            return got;
        }
    }
}

// Reads `fd` to its end through `chunk`, handing `code` what has been read but the last two
// bytes, which may be the final line break, cut to a multiple of `unit` and with its offset in
// the input. The bytes held back are left at the start of `chunk`, `held` of them.
template <class Code>
StreamEnd ReadHoldingBack(int fd, ByteBuffer& chunk, std::size_t unit, std::size_t& held,
                          int& error, Code code) {
    chunk.Reserve(kReadChunk + unit + 2);
    std::size_t at = 0;
    held = 0;
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data() + held, kReadChunk, error);
        if (got < 0)
            return StreamEnd::ReadFailed;
        if (got == 0)
            return StreamEnd::Done;
        const std::size_t have = held + static_cast<std::size_t>(got);
        std::size_t usable = have - std::min<std::size_t>(have, 2);
        usable -= usable % unit;
        if (usable && !code(std::string_view(chunk.data(), usable), at))
            return StreamEnd::WriteFailed;
        at += usable;
        held = have - usable;
        std::memmove(chunk.data(), chunk.data() + usable, held);
    }
}

} // namespace

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return;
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

bool ReadAll(int fd, ByteBuffer& buffer, int& error) {
    const std::size_t expected = RegularFileSize(fd);
    // One byte beyond a regular file's size, so its end is seen without growing.
    std::size_t capacity = expected ? expected + 1 : kFirstPipeBlock;
    buffer.Reserve(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            buffer.Reserve(capacity);
        }
        const ssize_t got = ReadSome(fd, buffer.data() + size, capacity - size, error);
        if (got < 0)
            return false;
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
    count_ += bytes.size();
    while (!bytes.empty()) {
        std::size_t take = bytes.size();
        if (wrap_) {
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

PieceEncoder::PieceEncoder(ResultWriter& writer, std::size_t room) : writer_(writer) {
    out_.Reserve(room);
}

BinaryEncoder::BinaryEncoder(ResultWriter& writer) : PieceEncoder(writer, kBinaryChunk * 8) {}

bool BinaryEncoder::Code(std::string_view piece, std::size_t, PieceSeen*) {
    for (std::size_t at = 0; at < piece.size(); at += kBinaryChunk) {
        const std::string_view chunk = piece.substr(at, kBinaryChunk);
        BinaryEncodeInto(chunk, out_.data());
        if (!writer_.WriteAscii({out_.data(), chunk.size() * 8}))
            return false;
    }
    return true;
}

KeypadEncoder::KeypadEncoder(const KeypadCoder& coder, ResultWriter& writer)
    : PieceEncoder(writer, kKeypadChunk * coder.MaxRunLength() + 16), coder_(coder) {}

bool KeypadEncoder::Code(std::string_view piece, std::size_t base, PieceSeen* seen) {
    for (std::size_t at = 0; at < piece.size(); at += kKeypadChunk) {
        const std::string_view chunk = piece.substr(at, kKeypadChunk);
        const char* end = coder_.EncodeInto(chunk, out_.data());
        if (seen)
            seen->Seen(base + at, chunk);
        if (!writer_.WriteAscii({out_.data(), static_cast<std::size_t>(end - out_.data())}))
            return false;
    }
    return true;
}

ShiftEncoder::ShiftEncoder(const ShiftCoder& coder, ResultWriter& writer)
    : PieceEncoder(writer, kShiftChunk), coder_(coder) {}

bool ShiftEncoder::Code(std::string_view piece, std::size_t base, PieceSeen* seen) {
    for (std::size_t at = 0; at < piece.size(); at += kShiftChunk) {
        const std::string_view chunk = piece.substr(at, kShiftChunk);
        coder_.Apply(chunk, base + at, out_.data());
        if (seen)
            seen->Seen(base + at, chunk);
        if (!writer_.Write({out_.data(), chunk.size()}))
            return false;
    }
    return true;
}

StreamEnd EncodeAsRead(int fd, PieceEncoder& encoder, PieceSeen* seen, int& error) {
    ByteBuffer chunk;
    std::size_t held = 0, total = 0;
    const StreamEnd end =
        ReadHoldingBack(fd, chunk, 1, held, error, [&](std::string_view piece, std::size_t at) {
            total = at + piece.size();
            return encoder.Code(piece, at, seen);
        });
    if (end != StreamEnd::Done)
        return end;
    const std::size_t rest = WithoutFinalLineBreak({chunk.data(), held});
    if (rest && !encoder.Code({chunk.data(), rest}, total, seen))
        return StreamEnd::WriteFailed;
    return StreamEnd::Done;
}

void TryShift(const ShiftCoder& coder, std::string_view text, std::size_t& failedAt) {
    ByteBuffer out;
    out.Reserve(kShiftChunk);
    for (std::size_t at = 0; at < text.size(); at += kShiftChunk)
        coder.Apply(text.substr(at, kShiftChunk), at, out.data(), &failedAt);
}

std::size_t FirstNonBinary(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] != '0' && code[i] != '1')
            return i;
    return code.size();
}

bool DecodeBinaryStream(int fd, ByteBuffer& result, BinaryVerdict& verdict, std::size_t& bad,
                        int& error) {
    ByteBuffer chunk;
    // A file's result fits at once; a pipe's grows.
    std::size_t capacity = 0, produced = 0, held = 0, total = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 8 + 16);
    bool good = true;
    // Whole groups of eight, `at` digits into the code.
    const auto decode = [&](std::string_view digits, std::size_t at) {
        EnsureRoom(result, capacity, produced + digits.size() / 8);
        if (!BinaryDecodeInto(digits, result.data() + produced) && good) {
            good = false;
            bad = at + FirstNonBinary(digits);
        }
        produced += digits.size() / 8;
        total = at + digits.size();
        return true;
    };
    if (ReadHoldingBack(fd, chunk, 8, held, error, decode) == StreamEnd::ReadFailed)
        return false;
    held = WithoutFinalLineBreak({chunk.data(), held});
    if ((total + held) % 8 != 0) {
        verdict = BinaryVerdict::WrongLength;
        return true;
    }
    decode({chunk.data(), held}, total);
    verdict = good ? BinaryVerdict::Ok : BinaryVerdict::BadCharacter;
    result.Resize(produced);
    return true;
}

bool DecodeKeypadStream(const KeypadCoder& coder, int fd, ByteBuffer& result, Place& failed,
                        int& error) {
    ByteBuffer chunk;
    chunk.Reserve(kReadChunk);
    KeypadCoder::OpenGroup open;
    Place openStart; // where the group left open by the pieces so far began
    LineFollower lines;
    std::size_t capacity = 0, produced = 0, base = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 2 + kReadChunk);
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data(), kReadChunk, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        const std::string_view piece(chunk.data(), n);
        EnsureRoom(result, capacity, produced + n); // at most one character per bar
        const std::size_t carried = open.count;
        std::ptrdiff_t failedAt = 0;
        try {
            produced += coder.DecodeInto(piece, result.data() + produced, &open, &failedAt);
        } catch (const Exception&) {
            failed = failedAt < 0 ? openStart
                                  : lines.At(piece, base, static_cast<std::size_t>(failedAt));
            throw;
        }
        // One pass over the piece for its line breaks, stopping where an open group began.
        if (open.count && open.count != carried + n) { // it began in this piece
            const std::size_t start = n - open.count;
            lines.Pass(piece.substr(0, start), base);
            openStart = lines.At(piece.substr(start), base + start, 0);
            lines.Pass(piece.substr(start), base + start);
        } else {
            lines.Pass(piece, base);
        }
        base += n;
    }
    result.Resize(produced);
    return true;
}
