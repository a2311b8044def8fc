#include "files/TextFile.h"

#include "vcl/core/MemoText.h"
#include "vcl/core/SysUtils.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <algorithm>
#include <vector>

#include <attr/libattr.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace textfile {

namespace {

constexpr char CR = '\x0D';
constexpr char LF = '\x0A';
constexpr char SUB = '\x1A';

// Publishes the stream open at the moment in the caller's slot, and clears the slot on the way
// out, however the call ends.
class Slot {
public:
    explicit Slot(std::FILE** slot) : slot_(slot) {}
    ~Slot() { Set(nullptr); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    void Set(std::FILE* file) {
        if (slot_)
            *slot_ = file;
    }

private:
    std::FILE** slot_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Owns a descriptor that has no stream yet.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// A path that the system would read only up to its first NUL is not the path that was asked.
bool UsablePath(const AnsiString& path) {
    return !path.IsEmpty() && path.view().find('\0') == std::string_view::npos;
}

// Writes `bytes` through a stream on `fd`, which it takes over, syncs it when `sync` is set,
// and closes it. Every step is checked: a short write, a failed flush, sync or close fails.
Result WriteThrough(int fd, std::string_view bytes, bool sync, Slot& slot) {
    std::FILE* raw = ::fdopen(fd, "wb");
    if (!raw) {
        ::close(fd);
        return Result::WriteFailed;
    }
    slot.Set(raw);
    FilePtr file(raw);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    ok = std::fflush(raw) == 0 && ok;
    if (ok && sync)
        ok = ::fsync(::fileno(raw)) == 0;
    slot.Set(nullptr);
    ok = std::fclose(file.release()) == 0 && ok;
    return ok ? Result::Ok : Result::WriteFailed;
}

// The open used for anything that is not an existing regular file: "w" semantics.
Result WriteInPlace(const AnsiString& path, std::string_view bytes, Slot& slot) {
    // O_NONBLOCK: a FIFO without a reader is an open failure (ENXIO) instead of a wait for ever.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return Result::OpenFailed;
    if (!ClearNonBlocking(fd)) {
        ::close(fd);
        return Result::WriteFailed;
    }
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return WriteThrough(fd, bytes, regular, slot);
}

// An existing file that is open for writing in `fd` (not truncated yet): emptied and written.
Result OverwriteOpenFile(Fd& fd, std::string_view bytes, Slot& slot) {
    if (::ftruncate(fd.get(), 0) != 0)
        return Result::WriteFailed;
    return WriteThrough(fd.release(), bytes, true, slot);
}

// The names of the extended attributes of `fd`, sorted; an empty list where the file system
// has none. False when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        list.resize(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = list.find('\0', at);
            const std::size_t stop = end == std::string::npos ? list.size() : end;
            if (stop > at)
                names.emplace_back(list, at, stop - at);
            at = stop + 1;
        }
        std::sort(names.begin(), names.end());
        return true;
    }
}

// Gives the temporary file every extended attribute of the target, its POSIX ACL
// (system.posix_acl_access) included, and checks that it then has no other attribute (a
// default ACL of the folder that the target does not carry) and still the target's owner and
// mode. False when any of that fails: the target is then written in place, which keeps all.
bool CarryAttributes(const AnsiString& path, int target, const std::string& tempPath, int temp,
                     const struct stat& st) {
    // Every attribute is wanted, not only those libattr's default check lets pass.
    const auto every = [](const char*, struct error_context*) { return 1; };
    if (::attr_copy_fd(path.c_str(), target, tempPath.c_str(), temp, every, nullptr) != 0)
        return false;
    std::vector<std::string> had, has;
    if (!AttributeNames(target, had) || !AttributeNames(temp, has) || had != has)
        return false;
    struct stat now;
    return ::fstat(temp, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
           (now.st_mode & 07777) == (st.st_mode & 07777);
}

void SyncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get()); // best effort: the rename has already taken place
}

Result ReplaceRegularFile(const AnsiString& path, const struct stat& st, std::string_view bytes,
                          Slot& slot) {
    // The write check: the same permission test as a "w" open, without emptying the file.
    Fd target(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!target)
        return Result::OpenFailed;

    // Other names of the file would keep the old contents after a rename.
    if (st.st_nlink > 1)
        return OverwriteOpenFile(target, bytes, slot);

    // The rename goes to the file itself, so that a symbolic link stays a link.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return OverwriteOpenFile(target, bytes, slot);
    const std::string finalPath = real.get();
    const std::size_t slash = finalPath.rfind('/');
    const std::string folder = slash == 0 ? "/" : finalPath.substr(0, slash);
    std::string tempPath = folder + "/." + finalPath.substr(slash + 1) + ".XXXXXX";

    Fd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!temp)
        return OverwriteOpenFile(target, bytes, slot);
    struct stat tempSt;
    const bool keepsOwner = ::fstat(temp.get(), &tempSt) == 0 &&
                            ((tempSt.st_uid == st.st_uid && tempSt.st_gid == st.st_gid) ||
                             ::fchown(temp.get(), st.st_uid, st.st_gid) == 0);
    if (!keepsOwner || ::fchmod(temp.get(), st.st_mode & 07777) != 0 ||
        !CarryAttributes(path, target.get(), tempPath, temp.get(), st)) {
        ::unlink(tempPath.c_str());
        return OverwriteOpenFile(target, bytes, slot);
    }

    if (WriteThrough(temp.release(), bytes, true, slot) != Result::Ok ||
        ::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return Result::WriteFailed;
    }
    SyncFolder(folder);
    return Result::Ok;
}

} // namespace

bool AppendFromFile(std::string_view bytes, std::string& out) {
    const std::size_t end = bytes.find(SUB);
    const std::string_view kept = bytes.substr(0, end);
    out.reserve(out.size() + kept.size());
    for (const char c : kept) {
        if (c != CR && c != '\0')
            out += c;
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

Result Load(const AnsiString& path, AnsiString& text, std::FILE** current) {
    Slot slot(current);
    if (!UsablePath(path))
        return Result::OpenFailed;
    // O_NONBLOCK: the open of a FIFO without a writer would wait for one for ever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return Result::OpenFailed;

    char buffer[1 << 16];
    std::size_t got = 0; // bytes in `buffer` not yet translated
    if (S_ISFIFO(st.st_mode)) {
        // An empty FIFO that nobody writes to reads as its end at once: it has no partner, and
        // nothing will ever come. With a writer it is read like any pipe, waiting for it.
        ssize_t n;
        do
            n = ::read(fd.get(), buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n == 0)
            return Result::OpenFailed;
        if (n < 0 && errno != EAGAIN)
            return Result::ReadFailed;
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (!ClearNonBlocking(fd.get()))
        return Result::ReadFailed;
    FilePtr file(::fdopen(fd.get(), "rb"));
    if (!file)
        return Result::OpenFailed;
    fd.release();
    slot.Set(file.get());

    std::string loaded;
    // A file longer than a box can hold is refused before it is read, however large.
    const auto tooLong = [] { return Exception(memo::TooLongMessage); };
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<std::uintmax_t>(st.st_size) > memo::MaxLength)
            throw tooLong();
        loaded.reserve(static_cast<std::size_t>(st.st_size));
    }

    // Read straight from the descriptor, so that a pipe or a terminal is not waited on
    // after the 0x1A that ends the text.
    const int in = ::fileno(file.get());
    std::uintmax_t taken = 0; // bytes read, before the translation
    for (;;) {
        if (got == 0) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Result::ReadFailed;
            }
            if (n == 0)
                break;
            got = static_cast<std::size_t>(n);
        }
        taken += got;
        if (!AppendFromFile({buffer, std::exchange(got, 0)}, loaded))
            break;
        if (loaded.size() > memo::MaxLength)
            throw tooLong();
        // No more than a box holds is read from a file that never ends, even when its bytes
        // add nothing to the text (/dev/zero's NULs) and no 0x1A ever comes.
        if (taken > memo::MaxLength)
            return Result::ReadFailed;
    }
    slot.Set(nullptr);
    file.reset();
    text = AnsiString(std::move(loaded));
    return Result::Ok;
}

Result Save(const AnsiString& path, const AnsiString& text, std::FILE** current) {
    Slot slot(current);
    if (!UsablePath(path))
        return Result::OpenFailed;
    const std::string bytes = ToFileBytes(text.view());

    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Result::OpenFailed;
        // A new file: nothing old to keep, so it is written where it stands and taken away
        // again when it could not be written whole.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Made meanwhile, or a link to a file that does not exist yet.
            if (errno == EEXIST)
                return WriteInPlace(path, bytes, slot);
            return Result::OpenFailed;
        }
        const Result result = WriteThrough(fd, bytes, true, slot);
        if (result != Result::Ok)
            ::unlink(path.c_str());
        return result;
    }
    if (!S_ISREG(st.st_mode))
        return WriteInPlace(path, bytes, slot);
    return ReplaceRegularFile(path, st, bytes, slot);
}

} // namespace textfile
