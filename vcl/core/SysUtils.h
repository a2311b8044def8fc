#pragma once
// The exception classes and the conversions of the component library.

#include "vcl/core/AnsiString.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message; // code page 1250 bytes
};

// The silent abort: handlers drop it without showing anything.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A stream that cannot open its file.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Reads the whole regular file at `path` (native bytes) into `bytes`: 0, or errno's value
// (io::ReadRegularFile: a folder is EISDIR, anything else that is not a regular file EINVAL, a
// file longer than `maxSize` EFBIG).
int ReadFileBytes(const char* path, std::string& bytes, std::size_t maxSize);

// Reads a whole regular file of at most `maxSize` bytes (ReadFileBytes); EFOpenError "Cannot
// open file \"%s\". %s" with the full path and the system's text on failure.
std::string ReadWholeFile(const AnsiString& fileName, std::size_t maxSize);

// A text of the system or of a library (strerror, an exception's what()), which comes in the
// encoding of the locale (UTF-8 under hu_HU.UTF-8), as code page 1250; "?" for what the code
// page lacks.
AnsiString FromLocaleText(std::string_view text);

// The system's text for the error number `code`, in code page 1250.
AnsiString SysErrorMessage(int code);

// Writes all of `bytes` to the descriptor `fd` (io::WriteAll, waiting on a non-blocking one);
// false when a write fails (its errno in `*error` when given) or writes nothing.
bool WriteAll(int fd, std::string_view bytes, int* error = nullptr);

// A text of decimal digits with an optional sign, within 32 bits; anything else raises
// EConvertError "'%s' is not a valid integer value".
int StrToInt(const AnsiString& text);

// The title rule: file name without folder and without everything from its
// first "."; first character in upper case, the rest in lower ("skalmo_prj" -> "Skalmo_prj").
AnsiString TitleFromExecutable(const AnsiString& path);

// The exception display's text: a "." is added when the last character is above ".".
AnsiString ExceptionDisplayText(const AnsiString& message);
