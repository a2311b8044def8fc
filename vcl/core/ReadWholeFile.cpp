// ReadWholeFile apart from the rest of SysUtils: std::filesystem, for the full path in its
// message, brings the C++ library's locales with it, whose start-up and bindings a program
// that uses SysUtils but reads no file this way (the command line) need not carry.
#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <filesystem>
#include <string>
#include <system_error>

std::string ReadWholeFile(const AnsiString& fileName, std::size_t maxSize) {
    std::string bytes;
    if (const int error = ReadFileBytes(fileName.c_str(), bytes, maxSize)) {
        std::error_code ignored;
        const std::string fullPath =
            std::filesystem::absolute(std::filesystem::path(fileName.str()), ignored).string();
        // The path is native (UTF-8) bytes; the message is code page 1250.
        throw EFOpenError("Cannot open file \"" + AnsiString(cp1250::FromUtf8Lossy(fullPath)) +
                          "\". " + SysErrorMessage(error));
    }
    return bytes;
}
