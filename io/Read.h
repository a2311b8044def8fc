#pragma once
// Opening and reading without a wait that cannot end: every open is non-blocking and looked at
// with fstat before anything is read; a read that has to wait tells its caller while it waits,
// and the caller may stop it.

#include "io/Fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>

namespace io {

// Told how far a transfer has come, `done` bytes of `total` (0 when not known), after each
// piece and about every 50 ms while it waits for a partner that gives or takes nothing.
// Returning false stops the transfer: the call fails with ECANCELED. An empty function never
// stops it and the transfer waits as long as it has to (a filter waiting on its input).
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Opens `path` for reading with O_NONBLOCK (the open of a FIFO does not wait for a writer) and
// looks at what was opened: 0, or errno's value. The descriptor stays non-blocking: ReadPiece
// waits on it through poll.
int OpenForReading(const char* path, Fd& fd, struct stat& st);

// Whether `a` and `b` describe the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// One read of at most `size` bytes from `fd`, blocking or not (a file, a pipe, standard
// input): the bytes read, 0 at the end, -1 with errno on failure. Interrupted reads are
// retried; a descriptor that has nothing yet is waited on with poll, `progress` (when given)
// being told `done`/`total` while it waits.
ssize_t ReadPiece(int fd, char* buffer, std::size_t size, const Progress& progress = {},
                  std::uint64_t done = 0, std::uint64_t total = 0);

// Writes all of `bytes` to `fd`, blocking or not, waiting as ReadPiece does: 0, or errno's
// value (EIO for a write that took nothing). With `progress`, a long write goes in pieces of
// a few MiB and it is told after each. `done` counts what was written.
int WriteAll(int fd, std::string_view bytes, const Progress& progress = {},
             std::uint64_t* done = nullptr);

// Reads the whole regular file at `path` into `bytes`: 0, or errno's value. Only a regular
// file of at most `maxSize` bytes is read: EISDIR for a folder, EINVAL for anything else that
// is not a regular file (a FIFO, a device, a link to /dev/zero), EFBIG for a file longer than
// `maxSize`, before or while it is read. On failure `bytes` is empty.
int ReadRegularFile(const char* path, std::string& bytes, std::size_t maxSize);

// While it lives, a write past the process's file size limit (RLIMIT_FSIZE, what a quota
// does) fails with EFBIG instead of killing the process with SIGXFSZ; the disposition before
// it comes back afterwards. A program that writes files ignores the signal for its whole run.
class SizeLimitSignalIgnored {
public:
    SizeLimitSignalIgnored();
    ~SizeLimitSignalIgnored();
    SizeLimitSignalIgnored(const SizeLimitSignalIgnored&) = delete;
    SizeLimitSignalIgnored& operator=(const SizeLimitSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool restore_ = false;
};

} // namespace io
