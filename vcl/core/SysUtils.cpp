/*
 * Converts text and numbers for the component library and passes file and descriptor I/O on to io.
 * StrToInt parses a signed decimal into a 32-bit int, and TitleFromExecutable and
 * ExceptionDisplayText shape display strings. Text from the system reaches code page 1250 through
 * FromLocaleText: it reads the locale's codeset and goes through UTF-8, using iconv when the
 * codeset is not UTF-8. SysErrorMessage sends strerror's text this way.
 */
#include "vcl/core/SysUtils.h"

#include "io/Read.h"
#include "vcl/core/CodePage1250.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <iconv.h>
#include <langinfo.h>

int StrToInt(const AnsiString& text) {
    const auto fail = [&]() -> int {
        throw EConvertError("'" + text + "' is not a valid integer value");
    };
    const std::string_view s = text.view();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // An empty text or a lone sign has no digits and fails.
    if (i == s.size())
        return fail();
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < '0' || c > '9')
            return fail();
        value = value * 10 + (c - '0');
        // The limit is 2147483648 so that "-2147483648" is accepted; a positive "2147483648"
        // passes here and fails below. Stopping at the first digit past the limit also keeps the
        // int64 from overflowing on long inputs.
        if (value > std::int64_t{2147483648})
            return fail();
    }
    if (negative)
        value = -value;
    if (value > std::int64_t{2147483647})
        return fail();
    return static_cast<int>(value);
}

AnsiString TitleFromExecutable(const AnsiString& path) {
    std::string name(path.view());
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // Cuts at the first dot, so "app.tar.gz" becomes "app".
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    // Only ASCII bytes change case; code page bytes at 0x80 and above are kept as they are.
    if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x80)
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    for (std::size_t i = 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80)
            name[i] = static_cast<char>(std::tolower(c));
    }
    return AnsiString(std::move(name));
}

AnsiString ExceptionDisplayText(const AnsiString& message) {
    // "Disk full" becomes "Disk full.", while "Done." and "Why?" stay unchanged, because '.' and
    // '?' are not above '.'.
    if (!message.IsEmpty() && static_cast<unsigned char>(message[message.Length()]) > '.')
        return message + ".";
    return message;
}

namespace {

// `text` from the locale's encoding to UTF-8; a byte that does not convert becomes "?".
std::string LocaleToUtf8(std::string_view text, const char* codeset) {
    iconv_t cd = ::iconv_open("UTF-8", codeset);
    std::string out;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's failure value
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // An encoding iconv does not know: ASCII at least is ASCII everywhere.
        for (const char c : text)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        // Keeps what was converted before the error check, so a full buffer (E2BIG) loses nothing
        // and the loop goes on.
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        // An invalid or cut sequence: one "?" for its first byte, then on.
        out += '?';
        // Skips the bad byte, and the reset call below clears iconv's shift state before the next
        // try.
        ++in;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

AnsiString FromLocaleText(std::string_view text) {
    const char* codeset = ::nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0)
        return AnsiString(cp1250::FromUtf8Lossy(text));
    return AnsiString(cp1250::FromUtf8Lossy(LocaleToUtf8(text, codeset)));
}

AnsiString SysErrorMessage(int code) {
    return FromLocaleText(std::strerror(code));
}

bool WriteAll(int fd, std::string_view bytes, int* error) {
    const int failed = io::WriteAll(fd, bytes);
    // The errno is stored only on failure, and only when a place for it is given.
    if (failed && error)
        *error = failed;
    return failed == 0;
}

int ReadFileBytes(const char* path, std::string& bytes, std::size_t maxSize) {
    return io::ReadRegularFile(path, bytes, maxSize);
}
