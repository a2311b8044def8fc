#include "io/Replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace io {

namespace {

Replaced Failed(Step step, int error) {
    return {step, error ? error : EIO};
}

// Publishes a stream on the open file in the caller's slot while it is written.
class StreamSlot {
public:
    explicit StreamSlot(std::FILE** slot) : slot_(slot) {}
    ~StreamSlot() { Clear(); }
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;
    void Set(int fd) {
        Clear();
        if (!slot_)
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0 && !(file_ = ::fdopen(copy, "wb")))
            ::close(copy);
        *slot_ = file_;
    }
    void Clear() {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
        if (slot_)
            *slot_ = nullptr;
    }

private:
    std::FILE** slot_;
    std::FILE* file_ = nullptr;
};

// Writes `bytes` to the open file `fd` from where it stands, cuts it to their length when `cut`
// is set (a file written in place without emptying it first) and syncs it when `sync` is set.
Replaced WriteOut(int fd, std::string_view bytes, bool cut, bool sync,
                  const ReplaceOptions& options, StreamSlot& slot) {
    slot.Set(fd);
    if (const int error = WriteAll(fd, bytes, options.progress))
        return Failed(Step::Write, error);
    if (cut && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        return Failed(Step::Write, errno);
    if (sync && ::fsync(fd) != 0)
        return Failed(Step::Sync, errno);
    slot.Clear();
    return {};
}

Replaced CloseChecked(Fd& fd) {
    if (const int error = fd.Close())
        return Failed(Step::Close, error);
    return {};
}

void SyncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.Get()); // best effort: what it records has already taken place
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// A folder whose entries may be added but never renamed or removed (chattr +a): a temporary
// file named in it would stay there for good.
bool AppendOnly(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    return dir && ::ioctl(dir.Get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
}

// Takes the lock that marks a temporary file or a copy as in use; the system drops it when
// the process ends, however it ends.
bool Lock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::string Hash(std::string_view text) {
    // FNV-1a: short, and the same for the same text in every run.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    return hex;
}

// ---- Room on the disk.

// Where a file system cannot reserve room (ramfs, NFS before 4.2), the room the file grows by
// is taken by writing a zero byte into each of its blocks past the old end: the old bytes are
// neither written nor read. 0 or the error.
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

// Makes sure that `size` bytes from the start of `fd` have room on the disk, so that writing
// them over the old contents cannot run out of space part way: 0, or the error, the file then
// holding what it held.
int ReserveRoom(int fd, std::size_t size) {
    struct stat st;
    if (size == 0)
        return 0;
    if (::fstat(fd, &st) != 0)
        return errno;
    const auto length = static_cast<off_t>(size);
    int error = 0;
    while (::fallocate(fd, 0, 0, length) != 0 && (error = errno) == EINTR)
        error = 0;
    if (error == EOPNOTSUPP || error == EINVAL)
        error = GrowByBlocks(fd, st.st_size, length, std::clamp<off_t>(st.st_blksize, 512, 4096));
    if (error == 0)
        return 0;
    // A reservation that failed part way may have made the file longer: give the old length back.
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_size != st.st_size && ::ftruncate(fd, st.st_size) != 0) {
        // Nothing more to do: the caller reports the failed reservation either way.
    }
    return error;
}

// ---- The copy of the old bytes that writing in place keeps until the new ones are synced.

int CopyBytes(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (const int error = WriteAll(to, {buffer.data(), static_cast<std::size_t>(got)}))
            return error;
        at += got;
    }
}

class OldCopy {
public:
    OldCopy() = default;
    OldCopy(const OldCopy&) = delete;
    OldCopy& operator=(const OldCopy&) = delete;
    ~OldCopy() = default; // a copy not removed stays: it is all that is left of the old bytes

    // Copies the old bytes of the target `real` (open for writing in `target`, described by
    // `st`), beside it or in the spare folder, and syncs the copy and its folder.
    Replaced Make(const std::string& real, const struct stat& st, const std::string& spare) {
        Fd old(::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (!old)
            return Failed(Step::Copy, errno);
        if (::fstat(old.Get(), &opened) != 0 || !SameFile(opened, st))
            return Failed(Step::Copy, ::fstat(old.Get(), &opened) != 0 ? errno : ESTALE);
        // Beside the file, unless its folder is append-only (the copy could not be removed
        // there); else, or when there is no room for it there, in the spare folder.
        const std::string beside = FolderOf(real);
        int error = EPERM;
        for (const std::string& folder : {beside, spare}) {
            if (folder.empty() || (folder == beside && AppendOnly(beside)))
                continue;
            if (folder != beside && (error = MakeFolders(folder, 0700)) != 0)
                continue;
            if ((error = Create(folder, real)) != 0)
                continue;
            if ((error = CopyBytes(old.Get(), fd_.Get())) == 0 && ::fsync(fd_.Get()) == 0)
                break;
            error = error ? error : errno;
            Remove();
        }
        if (error)
            return Failed(Step::Copy, error);
        SyncFolder(FolderOf(path_));
        return {};
    }

    // Writes the old bytes back over the target and cuts it to their length: 0 or the error.
    int Restore(int target) {
        if (!fd_)
            return 0;
        std::vector<char> buffer(1 << 20);
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(fd_.Get(), buffer.data(), buffer.size(), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            if (got == 0)
                break;
            for (ssize_t put = 0; put < got;) {
                const ssize_t n = ::pwrite(target, buffer.data() + put,
                                           static_cast<std::size_t>(got - put), at + put);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n < 0 ? errno : EIO;
                put += n;
            }
            at += got;
        }
        return ::ftruncate(target, at) == 0 && ::fsync(target) == 0 ? 0 : errno;
    }

    void Remove() {
        if (!path_.empty())
            ::unlink(path_.c_str());
        path_.clear();
        fd_.Reset();
    }

private:
    int Create(const std::string& folder, const std::string& real) {
        int error = EEXIST;
        for (int slot = 0; slot < TemporarySlots && error == EEXIST; ++slot) {
            const std::string path = folder + "/" + CopyName(real, slot);
            Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd) {
                error = errno;
                continue;
            }
            if (!Lock(fd.Get())) {
                error = errno;
                ::unlink(path.c_str());
                break;
            }
            fd_ = std::move(fd);
            path_ = path;
            return 0;
        }
        return error;
    }

    Fd fd_;
    std::string path_;
};

// An existing regular file, open for writing in `target` and described by `st`, written in
// place: a whole copy of the old bytes first, room reserved, the new bytes over the old ones,
// the file cut and synced, the copy removed. A failure after the first byte is written puts
// the old bytes back from the copy; only when that fails too is the copy kept.
Replaced OverwriteInPlace(Fd& target, const std::string& path, const struct stat& st,
                          std::string_view bytes, const ReplaceOptions& options, StreamSlot& slot) {
    OldCopy copy;
    if (st.st_size > 0) {
        std::string real = RealPath(path);
        if (real.empty())
            return Failed(Step::Copy, errno);
        if (Replaced made = copy.Make(real, st, options.spareFolder); !made)
            return made;
    }
    if (const int error = ReserveRoom(target.Get(), bytes.size())) {
        copy.Remove();
        return Failed(Step::Reserve, error);
    }
    Replaced written = WriteOut(target.Get(), bytes, true, true, options, slot);
    if (!written) {
        if (copy.Restore(target.Get()) == 0)
            copy.Remove();
        return written;
    }
    copy.Remove();
    return CloseChecked(target);
}

// Anything that is not an existing regular file when it is opened: a FIFO or a device is
// written as a "w" open would, waiting as the caller allows; a regular file found there (made
// meanwhile, or the target of a symbolic link) is written in place, never emptied first; a
// file this call makes (a dangling link's target) is removed when it cannot be written whole.
Replaced WriteInPlace(const std::string& path, std::string_view bytes,
                      const ReplaceOptions& options, StreamSlot& slot) {
    constexpr int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // O_NONBLOCK: a FIFO without a reader is an open failure (ENXIO), not a wait for ever.
    Fd fd(::open(path.c_str(), flags));
    bool made = false;
    if (!fd && errno == ENOENT) {
        fd = Fd(::open(path.c_str(), flags | O_CREAT, options.newFileMode));
        made = static_cast<bool>(fd);
    }
    struct stat st;
    if (!fd)
        return Failed(Step::Open, errno);
    if (::fstat(fd.Get(), &st) != 0)
        return Failed(Step::Open, errno);
    if (!S_ISREG(st.st_mode)) {
        Replaced written = WriteOut(fd.Get(), bytes, false, false, options, slot);
        return written ? CloseChecked(fd) : written;
    }
    if (!made && st.st_size > 0)
        return OverwriteInPlace(fd, path, st, bytes, options, slot);
    Replaced written = WriteOut(fd.Get(), bytes, true, true, options, slot);
    if (written)
        written = CloseChecked(fd);
    if (!written && made) {
        const std::string real = RealPath(path);
        ::unlink(real.empty() ? path.c_str() : real.c_str());
    }
    return written;
}

// ---- Replacing through a temporary file.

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
bool CarryAttributes(const std::string& path, int target, const std::string& tempPath, int temp,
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

// A temporary file that no replace holds locked was left by one that did not finish and is
// removed. Only a regular file under one of the target's own temporary names is, never what a
// symbolic link there points to.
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
        if (held && Lock(held.Get()) && ::fstat(held.Get(), &opened) == 0 &&
            ::fstatat(dir, stale.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            ::unlinkat(dir, stale.c_str(), 0);
    }
}

// Creates a temporary file under the first free one of the target's temporary names, and
// locks it; `tempName` is then its name.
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
        if (Lock(temp.Get()) && ::fstat(temp.Get(), &opened) == 0 &&
            ::fstatat(dir, tempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            return temp;
    }
    tempName.clear();
    return Fd();
}

// Gives the complete, locked, unnamed temporary file `fd` the first free one of the target's
// temporary names, through /proc or, without it, AT_EMPTY_PATH.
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
    const std::string& path;
    int fd;
    const struct stat& st;
    std::string folder;
    int dir;
    std::string name;
};

enum class Route {
    Done,
    Failed,   // the old contents are whole
    InPlace,  // no temporary file can carry the target as it is: write it in place
    TryNamed, // no unnamed temporary file here
};

Route ThroughTemporary(const Target& target, bool unnamed, std::string_view bytes,
                       const ReplaceOptions& options, StreamSlot& slot, Replaced& failure) {
    std::string tempName;
    Fd temp;
    if (unnamed) {
        temp = Fd(::openat(target.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!temp || !Lock(temp.Get()))
            return Route::TryNamed;
    } else {
        temp = CreateNamedTemporary(target.dir, target.name, tempName);
        if (!temp)
            return Route::InPlace;
    }
    const auto removeName = [&] {
        if (!tempName.empty())
            ::unlinkat(target.dir, tempName.c_str(), 0);
    };

    const struct stat& st = target.st;
    struct stat tempSt;
    const bool keepsOwner = ::fstat(temp.Get(), &tempSt) == 0 &&
                            ((tempSt.st_uid == st.st_uid && tempSt.st_gid == st.st_gid) ||
                             ::fchown(temp.Get(), st.st_uid, st.st_gid) == 0);
    const std::string tempPath = target.folder + "/" + tempName;
    if (!keepsOwner || ::fchmod(temp.Get(), st.st_mode & 07777) != 0 ||
        !CarryAttributes(target.path, target.fd, tempPath, temp.Get(), st)) {
        removeName();
        return Route::InPlace;
    }

    // Written through a second descriptor, so that the file stays open and locked until it
    // has taken the target's place.
    Fd writer(::fcntl(temp.Get(), F_DUPFD_CLOEXEC, 0));
    failure = writer ? WriteOut(writer.Get(), bytes, false, true, options, slot)
                     : Failed(Step::Write, errno);
    if (failure)
        failure = CloseChecked(writer);
    if (!failure) {
        removeName();
        return Route::Failed;
    }
    if (unnamed && !NameUnnamedTemporary(temp.Get(), target.dir, target.name, tempName))
        return Route::TryNamed;
    if (::renameat(target.dir, tempName.c_str(), target.dir, target.name.c_str()) != 0) {
        const int error = errno;
        removeName();
        // A target that is a mount point (a bind-mounted file) cannot be renamed over.
        if (error == EBUSY)
            return Route::InPlace;
        failure = Failed(Step::Rename, error);
        return Route::Failed;
    }
    SyncFolder(target.folder);
    return Route::Done;
}

Replaced ReplaceRegularFile(const std::string& path, struct stat st, std::string_view bytes,
                            const ReplaceOptions& options, StreamSlot& slot) {
    // The write check: the same permission test as a "w" open, without emptying the file.
    // O_NONBLOCK, and a look at what was opened: a FIFO put in its place meanwhile is not
    // waited on here.
    Fd target(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target)
        return Failed(Step::Open, errno);
    struct stat opened;
    if (::fstat(target.Get(), &opened) != 0)
        return Failed(Step::Open, errno);
    if (!S_ISREG(opened.st_mode)) {
        Replaced written = WriteOut(target.Get(), bytes, false, false, options, slot);
        return written ? CloseChecked(target) : written;
    }
    if (!SameFile(opened, st))
        st = opened; // another file took the name meanwhile: that one is replaced

    const auto inPlace = [&] { return OverwriteInPlace(target, path, st, bytes, options, slot); };
    // Other names of the file would keep the old contents after a rename.
    if (st.st_nlink > 1)
        return inPlace();
    // The rename goes to the file itself, so that a symbolic link stays a link.
    const std::string finalPath = RealPath(path);
    if (finalPath.empty())
        return inPlace();
    const std::size_t slash = finalPath.rfind('/');
    const std::string folder = FolderOf(finalPath);
    // Only a path: a folder that may be written but not listed still takes the temporary file.
    Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir || AppendOnly(folder))
        return inPlace();
    const Target replaced{path, target.Get(), st, folder, dir.Get(), finalPath.substr(slash + 1)};
    RemoveStaleTemporaries(dir.Get(), replaced.name);

    Replaced failure;
    Route route = Route::TryNamed;
    if (options.unnamedTemporaries)
        route = ThroughTemporary(replaced, true, bytes, options, slot, failure);
    if (route == Route::TryNamed)
        route = ThroughTemporary(replaced, false, bytes, options, slot, failure);
    switch (route) {
    case Route::Done:
        return {};
    case Route::InPlace:
        return inPlace();
    default:
        return failure ? Failed(Step::Write, EIO) : failure;
    }
}

} // namespace

std::string TemporaryName(std::string_view name, int slot) {
    return ".skalmo-" + Hash(name) + "." + std::to_string(slot) + ".tmp";
}

std::string CopyName(std::string_view realPath, int slot) {
    return ".skalmo-" + Hash(realPath) + "." + std::to_string(slot) + ".old";
}

int MakeFolders(const std::string& path, mode_t mode, bool ownedAsParent) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder.empty()) {
            if (::mkdir(folder.c_str(), mode) == 0) {
                struct stat parent;
                if (ownedAsParent && ::stat(FolderOf(folder).c_str(), &parent) == 0 &&
                    ::chown(folder.c_str(), parent.st_uid, parent.st_gid) != 0) {
                    // Only where it may: a folder the caller cannot give away stays its own.
                }
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        if (slash == std::string::npos)
            return 0;
    }
}

std::vector<std::string> LeftoverCopies(const std::string& path, const std::string& spareFolder) {
    std::vector<std::string> found;
    const std::string real = RealPath(path);
    if (real.empty())
        return found;
    std::vector<std::string> folders{FolderOf(real)};
    if (!spareFolder.empty() && spareFolder != folders[0])
        folders.push_back(spareFolder);
    for (const std::string& folder : folders) {
        for (int slot = 0; slot < TemporarySlots; ++slot) {
            const std::string copy = folder + "/" + CopyName(real, slot);
            Fd fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat st;
            if (fd && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && Lock(fd.Get()))
                found.push_back(copy);
        }
    }
    return found;
}

Replaced ReplaceContents(const std::string& path, std::string_view bytes,
                         const ReplaceOptions& options) {
    const SizeLimitSignalIgnored sizeLimitIsAFailure;
    StreamSlot slot(options.stream);
    // A path that the system would read only up to its first NUL is not the path that was asked.
    if (path.empty() || path.find('\0') != std::string::npos)
        return Failed(Step::Open, path.empty() ? ENOENT : EINVAL);

    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Failed(Step::Open, errno);
        // A new file: nothing old to keep, so it is written where it stands and taken away
        // again when it could not be written whole.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.newFileMode));
        if (!fd) {
            // Made meanwhile, or a link to a file that does not exist yet.
            if (errno == EEXIST)
                return WriteInPlace(path, bytes, options, slot);
            return Failed(Step::Open, errno);
        }
        struct stat folder;
        if (options.newFileOwnedAsFolder && ::stat(FolderOf(path).c_str(), &folder) == 0 &&
            ::fchown(fd.Get(), folder.st_uid, folder.st_gid) != 0) {
            // Only where it may: a file the caller cannot give away stays its own.
        }
        Replaced written = WriteOut(fd.Get(), bytes, false, true, options, slot);
        if (written)
            written = CloseChecked(fd);
        if (!written)
            ::unlink(path.c_str());
        return written;
    }
    if (!S_ISREG(st.st_mode))
        return WriteInPlace(path, bytes, options, slot);
    return ReplaceRegularFile(path, st, bytes, options, slot);
}

} // namespace io
