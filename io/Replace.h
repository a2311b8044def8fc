#pragma once
// Replacing a file's contents so that no failure and no kill leaves it torn without a whole
// copy of its old bytes, and no stray file beside it.

#include "io/Read.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace io {

// The step of a replace that failed.
enum class Step {
    None,    // nothing failed
    Open,    // the target (or the new file) could not be opened or made; it is as it was
    Copy,    // the whole copy of the old bytes that an in-place write needs could not be made
    Reserve, // no room for the new contents; the target is as it was
    Write,   // a write, or its wait (ECANCELED when the caller stopped it)
    Sync,
    Close,
    Rename,
};

struct Replaced {
    Step failed = Step::None;
    int error = 0; // errno's value for the failed step
    explicit operator bool() const { return failed == Step::None; }
};

struct ReplaceOptions {
    mode_t newFileMode = 0666; // the mode a new file is made with (less the umask)
    // A new file takes the owner and group of its folder (where the process may give it them:
    // a program run as root writing into a user's folder), not the process's.
    bool newFileOwnedAsFolder = false;
    // Where the copy of the old bytes goes when the target's own folder takes none (it may be
    // written but not added to, or is append-only); made (0700) when missing. Empty: nowhere.
    std::string spareFolder;
    Progress progress;              // told while a write waits; may stop it
    std::FILE** stream = nullptr;   // holds a stream on the open target while it is written
    bool unnamedTemporaries = true; // false: as on a file system without O_TMPFILE
};

// Replaces the contents of the file at `path` with `bytes`, creating it when it does not exist
// (a dangling symbolic link's target is made). An existing regular file is first opened for
// writing (the permission check of a plain "w" open) and checked to be the file that was
// looked at. Its new contents go to a temporary file beside it, unnamed while written
// (O_TMPFILE), carrying the target's owner, mode and extended attributes (its ACL among
// them), synced and renamed over it; a symbolic link is followed so that it stays a link.
// Where that cannot keep the file as it is (hard links, an owner or attribute that cannot be
// carried, a folder that takes no new file or is append-only, a mount point), the file is
// written in place: a whole copy of its old bytes is made and synced first (beside it, or in
// the spare folder), room for the new bytes is reserved, they are written over the old ones
// and the file cut to their length; the copy is removed once the file is synced. A FIFO or a
// device is written as a "w" open would, with waits that `progress` may stop. A new file that
// cannot be written whole is removed. While it works SIGXFSZ is ignored.
Replaced ReplaceContents(const std::string& path, std::string_view bytes,
                         const ReplaceOptions& options = {});

// The names of the temporary files that replace `name` in its folder, one for each of
// TemporarySlots replaces at the same time (used where there are no unnamed files): short, and
// the same in every run, so that a later replace finds and removes a stale one.
constexpr int TemporarySlots = 4;
std::string TemporaryName(std::string_view name, int slot);

// The names of the copies of the old bytes of the file whose real path is `realPath`, the
// same beside it and in the spare folder.
std::string CopyName(std::string_view realPath, int slot);

// The copies of the old bytes of the file at `path` that an in-place replace killed on its way
// left (in its folder and in `spareFolder`): paths of files that no replace holds. The file
// may hold part new and part old bytes; each copy holds its whole old bytes.
std::vector<std::string> LeftoverCopies(const std::string& path, const std::string& spareFolder);

// Makes the folder `path` and every missing folder above it with `mode` (less the umask): 0,
// or errno's value. With `ownedAsParent` each folder made takes the owner of the one above it
// (as ReplaceOptions::newFileOwnedAsFolder).
int MakeFolders(const std::string& path, mode_t mode, bool ownedAsParent = false);

} // namespace io
