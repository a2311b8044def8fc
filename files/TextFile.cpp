#include "files/TextFile.h"

#include "vcl/core/MemoLimit.h"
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
#include <sys/file.h>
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
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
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

// Writes `bytes` through a stream on `fd`, which it takes over, cuts the file to their length
// when `cut` is set (a file written in place without emptying it first), syncs it when `sync`
// is set, and closes it. Every step is checked: a short write, a failed flush, cut, sync or
// close fails.
Result WriteThrough(int fd, std::string_view bytes, bool sync, Slot& slot, bool cut = false) {
    std::FILE* raw = ::fdopen(fd, "wb");
    if (!raw) {
        ::close(fd);
        return Result::WriteFailed;
    }
    slot.Set(raw);
    FilePtr file(raw);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    ok = std::fflush(raw) == 0 && ok;
    if (ok && cut)
        ok = ::ftruncate(::fileno(raw), static_cast<off_t>(bytes.size())) == 0;
    if (ok && sync)
        ok = ::fsync(::fileno(raw)) == 0;
    slot.Set(nullptr);
    ok = std::fclose(file.release()) == 0 && ok;
    return ok ? Result::Ok : Result::WriteFailed;
}

// Where a file system cannot reserve room (no fallocate: ramfs, NFS before 4.2), the room the
// file grows by is taken by writing a zero byte into each of its blocks past the old end
// (`block` bytes apart at most): the old bytes are neither written nor read (glibc's
// posix_fallocate reads them to keep them, which a file open only for writing does not allow).
// 0 or the error.
int GrowByBlocks(int fd, off_t from, off_t to, off_t block) {
    for (off_t at = from; at < to;) {
        if (::pwrite(fd, "", 1, at) != 1) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        at = at == to - 1 ? to : std::min(to - 1, (at / block + 1) * block);
    }
    return 0;
}

// Makes sure that `size` bytes from the start of the open file `fd` have room on the disk, so
// that writing them over the old contents cannot run out of space part way. False when there
// is no room, or the file may not grow so far: it then holds what it held.
bool ReserveRoom(int fd, std::size_t size) {
    struct stat st;
    if (size == 0)
        return true;
    if (::fstat(fd, &st) != 0)
        return false;
    const auto length = static_cast<off_t>(size);
    int error = 0;
    while (::fallocate(fd, 0, 0, length) != 0 && (error = errno) == EINTR)
        error = 0;
    if (error == EOPNOTSUPP || error == EINVAL)
        error = GrowByBlocks(fd, st.st_size, length, std::clamp<off_t>(st.st_blksize, 512, 4096));
    if (error == 0)
        return true;
    // A reservation that failed part way may have made the file longer: give the old length back.
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_size != st.st_size)
        (void)::ftruncate(fd, st.st_size);
    return false;
}

// An existing file that is open for writing in `fd` (not truncated): room for the new contents
// is reserved first, then they are written over the old ones and the file is cut to their
// length. When there is no room, the file is left as it was.
Result OverwriteOpenFile(Fd& fd, std::string_view bytes, Slot& slot) {
    if (!ReserveRoom(fd.get(), bytes.size()))
        return Result::WriteFailed;
    return WriteThrough(fd.release(), bytes, true, slot, true);
}

// The open used for anything that is not an existing regular file, and for a file made
// between the look at the path and the open. A regular file found there is written like every
// other in place (room reserved first, cut after), never emptied before it is written.
Result WriteInPlace(const AnsiString& path, std::string_view bytes, Slot& slot) {
    // O_NONBLOCK: a FIFO without a reader is an open failure (ENXIO) instead of a wait for ever.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd)
        return Result::OpenFailed;
    if (!ClearNonBlocking(fd.get()))
        return Result::WriteFailed;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        return OverwriteOpenFile(fd, bytes, slot);
    return WriteThrough(fd.release(), bytes, false, slot);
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

// Whether a replaced file's new contents may be put together in a file without a name.
bool unnamedTemporaries = true;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock that marks a temporary file as in use by a save; the system drops it when the
// saving process ends, however it ends.
bool Lock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A temporary file that no save holds locked was left by a save that did not finish (the
// process was killed, the machine went down) and is removed. Only a regular file under one of
// the target's own temporary names is, never what a symbolic link there points to.
void RemoveStaleTemporaries(int dir, std::string_view name) {
    for (int slot = 0; slot < TemporarySlots; ++slot) {
        const std::string stale = TemporaryName(name, slot);
        struct stat named;
        if (::fstatat(dir, stale.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        Fd held(::openat(dir, stale.c_str(), O_RDONLY | flags));
        if (!held)
            held = Fd(::openat(dir, stale.c_str(), O_WRONLY | flags)); // a write-only mode
        struct stat opened;
        if (held && Lock(held.get()) && ::fstat(held.get(), &opened) == 0 &&
            ::fstatat(dir, stale.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            ::unlinkat(dir, stale.c_str(), 0);
    }
}

// Creates a temporary file under the first free one of the target's temporary names, and
// locks it; `tempName` is then its name. Another save's sweep may take a file between its
// creation and its lock: it is left to that save, which removes it.
Fd CreateNamedTemporary(int dir, std::string_view name, std::string& tempName) {
    for (int slot = 0; slot < TemporarySlots; ++slot) {
        tempName = TemporaryName(name, slot);
        Fd temp(::openat(dir, tempName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!temp) {
            if (errno == EEXIST)
                continue;
            break;
        }
        struct stat opened, named;
        if (Lock(temp.get()) && ::fstat(temp.get(), &opened) == 0 &&
            ::fstatat(dir, tempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            return temp;
    }
    tempName.clear();
    return Fd();
}

// Gives the complete, locked, unnamed temporary file `fd` the first free one of the target's
// temporary names, through /proc or, without it, AT_EMPTY_PATH. False when it cannot be named.
bool NameUnnamedTemporary(int fd, int dir, std::string_view name, std::string& tempName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int slot = 0; slot < TemporarySlots; ++slot) {
        tempName = TemporaryName(name, slot);
        if (::linkat(AT_FDCWD, self.c_str(), dir, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && ::linkat(fd, "", dir, tempName.c_str(), AT_EMPTY_PATH) == 0))
            return true;
        if (errno != EEXIST)
            break;
    }
    tempName.clear();
    return false;
}

// The file being replaced: its path as given, open for writing, its status, and the folder
// (open as a path) and name it has once symbolic links are followed.
struct Target {
    const AnsiString& path;
    int fd;
    const struct stat& st;
    std::string folder;
    int dir;
    std::string name;
};

enum class Replaced {
    Done,
    Failed,   // the old contents are whole
    InPlace,  // no temporary file can carry the target as it is: write it in place
    TryNamed, // no unnamed temporary file here
};

// Puts the new contents together in a temporary file beside the target, unnamed while they
// are written (a save that is killed then leaves nothing) or, where that is not possible,
// under one of the target's temporary names; then renames it over the target.
Replaced ReplaceThroughTemporary(const Target& target, bool unnamed, std::string_view bytes,
                                 Slot& slot) {
    std::string tempName;
    Fd temp;
    if (unnamed) {
        temp = Fd(::openat(target.dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!temp || !Lock(temp.get()))
            return Replaced::TryNamed;
    } else {
        temp = CreateNamedTemporary(target.dir, target.name, tempName);
        if (!temp)
            return Replaced::InPlace;
    }
    const auto removeName = [&] {
        if (!tempName.empty())
            ::unlinkat(target.dir, tempName.c_str(), 0);
    };

    const struct stat& st = target.st;
    struct stat tempSt;
    const bool keepsOwner = ::fstat(temp.get(), &tempSt) == 0 &&
                            ((tempSt.st_uid == st.st_uid && tempSt.st_gid == st.st_gid) ||
                             ::fchown(temp.get(), st.st_uid, st.st_gid) == 0);
    const std::string tempPath = target.folder + "/" + tempName;
    if (!keepsOwner || ::fchmod(temp.get(), st.st_mode & 07777) != 0 ||
        !CarryAttributes(target.path, target.fd, tempPath, temp.get(), st)) {
        removeName();
        return Replaced::InPlace;
    }

    // Written through a second descriptor, so that the file stays open and locked until it
    // has taken the target's place.
    if (WriteThrough(::fcntl(temp.get(), F_DUPFD_CLOEXEC, 0), bytes, true, slot) != Result::Ok) {
        removeName();
        return Replaced::Failed;
    }
    if (unnamed && !NameUnnamedTemporary(temp.get(), target.dir, target.name, tempName))
        return Replaced::TryNamed;
    if (::renameat(target.dir, tempName.c_str(), target.dir, target.name.c_str()) != 0) {
        // A target that is a mount point (a bind-mounted file) cannot be renamed over.
        const bool busy = errno == EBUSY;
        removeName();
        return busy ? Replaced::InPlace : Replaced::Failed;
    }
    Fd folder(::openat(target.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get()); // best effort: the rename has already taken place
    return Replaced::Done;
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
    // Only a path: a folder that may be written but not listed still takes the temporary file.
    Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return OverwriteOpenFile(target, bytes, slot);
    const Target replaced{path, target.get(), st, folder, dir.get(), finalPath.substr(slash + 1)};
    RemoveStaleTemporaries(dir.get(), replaced.name);

    Replaced done = Replaced::TryNamed;
    if (unnamedTemporaries)
        done = ReplaceThroughTemporary(replaced, true, bytes, slot);
    if (done == Replaced::TryNamed)
        done = ReplaceThroughTemporary(replaced, false, bytes, slot);
    switch (done) {
    case Replaced::Done:
        return Result::Ok;
    case Replaced::InPlace:
        return OverwriteOpenFile(target, bytes, slot);
    default:
        return Result::WriteFailed;
    }
}

} // namespace

std::string TemporaryName(std::string_view name, int slot) {
    // FNV-1a: short, and the same for the same name in every run.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    return ".skalmo-" + hex + "." + std::to_string(slot) + ".tmp";
}

void AllowUnnamedTemporaryFiles(bool allow) {
    unnamedTemporaries = allow;
}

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
