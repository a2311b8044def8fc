#pragma once
// Text files in text mode: the byte translation of both directions, and loading and saving a
// whole text by path. No Qt here; the file commands of the window sit on top of this.

#include "vcl/core/AnsiString.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace textfile {

// Reading: every CR is dropped, a NUL is skipped, and the first 0x1A ends the file.
// Appends the translation of `bytes` to `out`; false when a 0x1A was met, so that nothing after
// it may be read.
bool AppendFromFile(std::string_view bytes, std::string& out);
std::string FromFileBytes(std::string_view bytes);

// Writing: every LF becomes CR LF, every other byte (CR included) stays as it is.
void AppendToFile(std::string_view text, std::string& out);
std::string ToFileBytes(std::string_view text);

enum class Result {
    Ok,
    OpenFailed,  // the file could not be opened; nothing was read or changed
    ReadFailed,  // reading stopped with an error before the end
    WriteFailed, // a write, flush, sync, close or the final rename failed
};

// Reads the whole file at `path` and returns its translated text in `text` (only on Ok; on
// any failure `text` is left as it was). A file longer than a memo holds (memo::MaxLength)
// raises Exception with memo::TooLongMessage, before it is read when its size is known. The open
// does not wait: a FIFO that no one writes to is OpenFailed; one with a writer is read until the
// writer closes it. A file that gives more bytes than a memo holds without ending (a device such
// as /dev/zero, whose NULs add nothing to the text) is ReadFailed once it has. While the
// file is open, `*current` (when given) holds its stream; it is null again when the call returns.
Result Load(const AnsiString& path, AnsiString& text, std::FILE** current = nullptr);

// Writes the translation of `text` to `path`, created or emptied first.
//
// An existing regular file is first opened for writing without truncation: when the system
// refuses that (no write permission, a read-only mount, an immutable file), the save fails with
// OpenFailed and the file is untouched. The same check that a plain "w" open would make is thus
// made before anything is written, so a read-only file in a writable folder is never replaced
// by the rename below.
//
// The new contents then go to a temporary file in the target's folder, which takes the
// target's permissions, owner and extended attributes (its ACL among them), is flushed and
// synced, and is renamed over the target only when every byte is on disk: a failure leaves the
// old contents whole. The temporary file has no name while it is written (O_TMPFILE), so a save
// that is killed leaves nothing behind; it is given one of the target's temporary names
// (TemporaryName) just before the rename. Where the file system has no unnamed files, it is
// written under that name; it is locked while a save works on it, and the next save of the
// same target removes any such file that no save holds. A symbolic link is followed, so the
// link stays and its target is replaced.
//
// When that is not possible without changing the file (several hard links, an owner or an
// attribute that cannot be carried, an attribute the folder gives new files that the target
// lacks, a folder where no temporary file can be made, a target that is a mount point), the
// file is written in place: room for the new contents is reserved on the disk first, and when
// there is none the save fails with the file untouched; the new contents are then written over
// the old ones and the file cut to their length. Anything that is not a regular file (a
// device, a pipe) is written in place as a "w" open would. A new file is created in place and
// removed again if writing it fails.
//
// Every failure is reported; Ok means every byte was written and the file was closed.
Result Save(const AnsiString& path, const AnsiString& text, std::FILE** current = nullptr);

// The names a save gives the temporary file that replaces the file `name` in its folder, one
// for each of TemporarySlots saves of it at the same time: short, so that a name of any length
// can be replaced, and the same in every run, so that a later save finds a stale one.
constexpr int TemporarySlots = 4;
std::string TemporaryName(std::string_view name, int slot);

// For tests: with false, saves put their temporary files under a name from the start, as on a
// file system without unnamed files.
void AllowUnnamedTemporaryFiles(bool allow);

} // namespace textfile
