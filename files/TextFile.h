#pragma once
// Text files in text mode: the byte translation of both directions, and loading and saving a
// whole text by path over the I/O library (io/). No Qt here; the file commands of the window
// sit on top of this.

#include "io/Read.h"
#include "vcl/core/AnsiString.h"

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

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
    WriteFailed, // a copy, reservation, write, sync, close or the final rename failed
    TooLong,     // the text would be longer than `maxLength`; nothing was read or changed
    Cancelled,   // a wait for a FIFO's or device's partner was stopped through `progress`
    Declined,    // with `room`: not a regular file, or too long for it; nothing was changed
};

struct Options {
    // The longest text a load takes (a box's limit); a longer file is TooLong, before it is
    // read when its size is known, and a device that gives more bytes than this without ending
    // (/dev/zero, whose NULs add nothing to the text) is ReadFailed once it has.
    std::size_t maxLength = std::numeric_limits<std::size_t>::max();
    io::Progress progress;         // told while the file is read or written; may stop a wait
    std::FILE** current = nullptr; // holds a stream on the open file while the call works on it
    int* error = nullptr;          // errno's value of a failure, when given
    // For LoadAppending: the most it may append. A longer file, or one that is not a regular
    // file (which could not be read again), is Declined, so that nothing grows `out` beyond it.
    std::size_t room = std::numeric_limits<std::size_t>::max();
};

// Reads the whole file at `path` and returns its translated text in `text` (only on Ok; on
// any failure `text` is left as it was). The open does not wait: a FIFO that no one writes to
// is OpenFailed; one with a writer is read until the writer closes it or a 0x1A comes, and
// its waits may be stopped (Cancelled).
Result Load(const AnsiString& path, AnsiString& text, const Options& options);
Result Load(const AnsiString& path, AnsiString& text, std::FILE** current = nullptr);
// The same, appending the text to `out`; on any failure `out` is cut back to its size before.
// `maxLength` counts what is appended.
Result LoadAppending(const AnsiString& path, std::string& out, const Options& options);

// Writes the translation of `text` to `path`, created or emptied first, through
// io::ReplaceContents: a failure leaves the old contents whole (or a whole copy of them, see
// LeftoverCopies), a new file that cannot be written whole is removed, and the file keeps its
// owner, mode, ACL and other extended attributes, its hard links and symbolic links. A FIFO or
// a device is written as a "w" open would; its waits may be stopped (Cancelled).
Result Save(const AnsiString& path, const AnsiString& text, const Options& options);
Result Save(const AnsiString& path, const AnsiString& text, std::FILE** current = nullptr);

// The copies of the old bytes of `path` that a save killed while it wrote the file in place
// left: the file may be torn, each copy holds its old bytes whole. Beside the file, or in the
// spare folder (SpareFolder) when its own folder takes no new file.
std::vector<std::string> LeftoverCopies(const AnsiString& path);

// $XDG_STATE_HOME/skalmo (~/.local/state/skalmo when the variable is unset or not absolute).
std::string SpareFolder();

// For tests: with false, saves put their temporary files under a name from the start, as on a
// file system without unnamed files.
void AllowUnnamedTemporaryFiles(bool allow);

} // namespace textfile
