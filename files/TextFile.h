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
// The new contents then go to a temporary file beside the target, which takes the target's
// permissions, owner and extended attributes (its ACL among them), is flushed and synced, and
// is renamed over the target only when every byte is on disk: a failure leaves the old
// contents whole. A symbolic link is followed, so the link stays and its target is replaced.
// When that is not possible without changing the file (several hard links, an owner or an
// attribute that cannot be carried, an attribute the folder gives new files that the target
// lacks, a folder where no temporary file can be made), the file is written in place, as it
// is for anything that is not a regular file (a device, a pipe). A new file is created in
// place and removed again if writing it fails.
//
// Every failure is reported; Ok means every byte was written and the file was closed.
Result Save(const AnsiString& path, const AnsiString& text, std::FILE** current = nullptr);

} // namespace textfile
