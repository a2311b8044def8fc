#include "files/TextFile.h"

#include "io/Replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

namespace {

constexpr char CR = '\x0D';
constexpr char LF = '\x0A';
constexpr char SUB = '\x1A';

// Whether a replaced file's new contents may be put together in a file without a name.
bool unnamedTemporaries = true;

// Publishes a stream on the file being read in the caller's slot, and clears the slot on the
// way out, however the call ends.
class Slot {
public:
    explicit Slot(std::FILE** slot) : slot_(slot) {}
    ~Slot() {
        if (file_)
            std::fclose(file_);
        if (slot_)
            *slot_ = nullptr;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    void Set(int fd) {
        if (!slot_)
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0 && !(file_ = ::fdopen(copy, "rb")))
            ::close(copy);
        *slot_ = file_;
    }

private:
    std::FILE** slot_;
    std::FILE* file_ = nullptr;
};

// A path that the system would read only up to its first NUL is not the path that was asked.
bool UsablePath(const AnsiString& path) {
    return !path.IsEmpty() && path.view().find('\0') == std::string_view::npos;
}

Result Failed(Result result, int error, const Options& options) {
    if (options.error)
        *options.error = error;
    return result;
}

} // namespace

void AllowUnnamedTemporaryFiles(bool allow) {
    unnamedTemporaries = allow;
}

bool AppendFromFile(std::string_view bytes, std::string& out) {
    const std::size_t end = bytes.find(SUB);
    const std::string_view kept = bytes.substr(0, end);
    out.reserve(out.size() + kept.size());
    // Runs between the dropped bytes go in whole: a text file has a CR a line at most, and
    // mostly none, so this is a copy at memory speed where a byte-by-byte filter was not.
    const char* p = kept.data();
    const char* const stop = p + kept.size();
    const auto next = [stop](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(stop - from));
        return found ? static_cast<const char*>(found) : stop;
    };
    const char* cr = next(p, CR);
    const char* nul = next(p, '\0');
    while (p < stop) {
        const char* const cut = std::min(cr, nul);
        out.append(p, static_cast<std::size_t>(cut - p));
        if (cut == stop)
            break;
        p = cut + 1;
        if (cut == cr)
            cr = next(p, CR);
        else
            nul = next(p, '\0');
    }
    return end == std::string_view::npos;
}

std::string FromFileBytes(std::string_view bytes) {
    std::string out;
    AppendFromFile(bytes, out);
    return out;
}

void AppendToFile(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (const char c : text) {
        if (c == LF)
            out += CR;
        out += c;
    }
}

std::string ToFileBytes(std::string_view text) {
    std::string out;
    AppendToFile(text, out);
    return out;
}

std::string SpareFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/skalmo";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.local/state/skalmo";
}

std::vector<std::string> LeftoverCopies(const AnsiString& path) {
    if (!UsablePath(path))
        return {};
    return io::LeftoverCopies(path.str(), SpareFolder());
}

Result Load(const AnsiString& path, AnsiString& text, std::FILE** current) {
    Options options;
    options.current = current;
    return Load(path, text, options);
}

Result Save(const AnsiString& path, const AnsiString& text, std::FILE** current) {
    Options options;
    options.current = current;
    return Save(path, text, options);
}

Result Load(const AnsiString& path, AnsiString& text, const Options& options) {
    std::string loaded;
    const Result result = LoadAppending(path, loaded, options);
    if (result == Result::Ok)
        text = AnsiString(std::move(loaded));
    return result;
}

Result LoadAppending(const AnsiString& path, std::string& out, const Options& options) {
    Slot slot(options.current);
    if (!UsablePath(path))
        return Failed(Result::OpenFailed, path.IsEmpty() ? ENOENT : EINVAL, options);
    // Opened without waiting, and read through waits that the caller may stop.
    io::Fd fd;
    struct stat st;
    if (const int error = io::OpenForReading(path.c_str(), fd, st))
        return Failed(Result::OpenFailed, error, options);
    const bool roomed = options.room != std::numeric_limits<std::size_t>::max();
    if (roomed && !S_ISREG(st.st_mode))
        return Result::Declined;

    char buffer[1 << 16];
    std::size_t got = 0; // bytes in `buffer` not yet translated
    if (S_ISFIFO(st.st_mode)) {
        // An empty FIFO that nobody writes to reads as its end at once: it has no partner, and
        // nothing will ever come. With a writer it is read like any pipe, waiting for it.
        ssize_t n;
        do
            n = ::read(fd.Get(), buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n == 0)
            return Failed(Result::OpenFailed, ENXIO, options);
        if (n < 0 && errno != EAGAIN)
            return Failed(Result::ReadFailed, errno, options);
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    slot.Set(fd.Get());

    const std::uint64_t total = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    // A file longer than a box can hold is refused before it is read, however large.
    if (total > options.maxLength)
        return Failed(Result::TooLong, EFBIG, options);
    if (total > options.room)
        return Result::Declined;
    const std::size_t from = out.size();
    if (out.capacity() < from + total)
        out.reserve(from + static_cast<std::size_t>(total));
    // What a failure read is cut off again.
    struct CutBack {
        std::string& text;
        std::size_t size;
        bool keep = false;
        ~CutBack() {
            if (!keep)
                text.resize(size);
        }
    } cutBack{out, from};

    std::uint64_t taken = 0; // bytes read, before the translation
    for (;;) {
        if (got == 0) {
            const ssize_t n =
                io::ReadPiece(fd.Get(), buffer, sizeof buffer, options.progress, taken, total);
            if (n < 0)
                return Failed(errno == ECANCELED ? Result::Cancelled : Result::ReadFailed, errno,
                              options);
            if (n == 0)
                break;
            got = static_cast<std::size_t>(n);
        }
        taken += got;
        // A file that grew while it is read: its text may not fit any more.
        if (out.size() - from + got > options.room)
            return Result::Declined;
        if (!AppendFromFile({buffer, std::exchange(got, 0)}, out))
            break;
        if (out.size() - from > options.maxLength)
            return Failed(Result::TooLong, EFBIG, options);
        // No more than a box holds is read from a file that never ends, even when its bytes
        // add nothing to the text (/dev/zero's NULs) and no 0x1A ever comes.
        if (taken > options.maxLength)
            return Failed(Result::ReadFailed, EFBIG, options);
        if (options.progress && !options.progress(taken, total))
            return Failed(Result::Cancelled, ECANCELED, options);
    }
    cutBack.keep = true;
    return Result::Ok;
}

Result Save(const AnsiString& path, const AnsiString& text, const Options& options) {
    if (!UsablePath(path))
        return Failed(Result::OpenFailed, path.IsEmpty() ? ENOENT : EINVAL, options);
    io::ReplaceOptions replace;
    replace.spareFolder = SpareFolder();
    replace.progress = options.progress;
    replace.stream = options.current;
    replace.unnamedTemporaries = unnamedTemporaries;
    const io::Replaced done = io::ReplaceContents(path.str(), ToFileBytes(text.view()), replace);
    if (done)
        return Result::Ok;
    if (done.failed == io::Step::Open)
        return Failed(Result::OpenFailed, done.error, options);
    return Failed(done.error == ECANCELED ? Result::Cancelled : Result::WriteFailed, done.error,
                  options);
}

} // namespace textfile
