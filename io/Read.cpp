#include "io/Read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace io {

namespace {

// How long one poll waits before the caller is told again.
constexpr int kWaitMilliseconds = 50;

// The most WriteAll hands to one write when it has a caller to tell.
constexpr std::size_t kPiece = std::size_t{4} << 20;

// Waits until `fd` is ready for `events`: 0, or errno's value (ECANCELED when `progress`
// stopped the wait).
int WaitFor(int fd, short events, const Progress& progress, std::uint64_t done,
            std::uint64_t total) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, progress ? kWaitMilliseconds : -1);
        if (ready > 0)
            return 0; // ready, or an error or hang-up that the next call reports
        if (ready < 0 && errno != EINTR)
            return errno;
        if (progress && !progress(done, total))
            return ECANCELED;
    }
}

} // namespace

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int OpenForReading(const char* path, Fd& fd, struct stat& st) {
    fd = Fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return errno;
    if (::fstat(fd.Get(), &st) != 0) {
        const int error = errno;
        fd.Reset();
        return error;
    }
    return 0;
}

ssize_t ReadPiece(int fd, char* buffer, std::size_t size, const Progress& progress,
                  std::uint64_t done, std::uint64_t total) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (const int error = WaitFor(fd, POLLIN, progress, done, total)) {
            errno = error;
            return -1;
        }
    }
}

int WriteAll(int fd, std::string_view bytes, const Progress& progress, std::uint64_t* done) {
    std::uint64_t written = 0;
    const std::uint64_t total = bytes.size();
    int error = 0;
    while (!bytes.empty()) {
        // In pieces when someone is told, so that a long write shows how far it is.
        const std::size_t piece = progress ? std::min(bytes.size(), kPiece) : bytes.size();
        const ssize_t put = ::write(fd, bytes.data(), piece);
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            written += static_cast<std::uint64_t>(put);
            if (progress && !bytes.empty() && !progress(written, total)) {
                error = ECANCELED;
                break;
            }
            continue;
        }
        if (put == 0) {
            error = EIO;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            break;
        }
        if ((error = WaitFor(fd, POLLOUT, progress, written, total)) != 0)
            break;
    }
    if (done)
        *done = written;
    return error;
}

int ReadRegularFile(const char* path, std::string& bytes, std::size_t maxSize) {
    bytes.clear();
    Fd fd;
    struct stat st {};
    int error = OpenForReading(path, fd, st);
    if (error == 0) {
        if (S_ISDIR(st.st_mode))
            error = EISDIR;
        else if (!S_ISREG(st.st_mode)) // a FIFO or a device may never end or never begin
            error = EINVAL;
        else if (static_cast<std::uintmax_t>(st.st_size) > maxSize)
            error = EFBIG;
    }
    if (error == 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ReadPiece(fd.Get(), buffer, sizeof buffer);
            if (got < 0)
                error = errno;
            if (got <= 0)
                break;
            // A file that grows while it is read is held to the same bound.
            if (static_cast<std::size_t>(got) > maxSize - bytes.size()) {
                error = EFBIG;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (error)
        std::string().swap(bytes);
    return error;
}

SizeLimitSignalIgnored::SizeLimitSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
}

SizeLimitSignalIgnored::~SizeLimitSignalIgnored() {
    if (restore_)
        ::sigaction(SIGXFSZ, &previous_, nullptr);
}

} // namespace io
