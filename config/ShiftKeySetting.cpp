#include "config/ShiftKeySetting.h"

#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <limits.h>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The file is read as QSettings reads its INI format, without Qt: the command line starts in
// a fraction of the time when it does not load Qt. Only what a key of digits can need is
// decoded; a value in QSettings' escaped or typed forms ("\x31", "@String(1)") is refused,
// never misread.

namespace {

std::string SettingsFile() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/skalmo/skalmo.conf";
}

// The whole file; std::nullopt when it does not exist, `error` set when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path, int& error) {
    error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        error = errno;
        return std::string();
    }
    std::string data;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        data.append(buf, static_cast<std::size_t>(got));
    }
    close(fd);
    return data;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// One logical line of the file, as QSettings splits them: a line break inside double quotes,
// or after a backslash, does not end it; a ";" outside quotes starts a comment.
struct Line {
    std::string_view text;
    std::size_t equals; // position of the first "=" outside quotes, or npos
};

class Lines {
public:
    explicit Lines(std::string_view data) : data_(data) {
        if (data_.substr(0, 3) == "\xEF\xBB\xBF")
            data_.remove_prefix(3);
    }

    bool Next(Line& line) {
        const std::size_t n = data_.size();
        std::size_t start = pos_;
        while (start < n && IsSpace(data_[start]))
            ++start;
        std::size_t equals = std::string_view::npos;
        bool quoted = false;
        std::size_t i = start;
        while (i < n) {
            const char c = data_[i++];
            if (c == '=') {
                if (!quoted && equals == std::string_view::npos)
                    equals = i - 1;
            } else if (c == '\n' || c == '\r') {
                if (i == start + 1) {
                    ++start;
                } else if (!quoted) {
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < n) {
                    const char next = data_[i++];
                    if (i < n &&
                        ((next == '\n' && data_[i] == '\r') || (next == '\r' && data_[i] == '\n')))
                        ++i;
                }
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';') {
                if (i == start + 1) { // a comment line: skip it and the blanks after it
                    while (i < n && data_[i] != '\n' && data_[i] != '\r')
                        ++i;
                    while (i < n && IsSpace(data_[i]))
                        ++i;
                    start = i;
                } else if (!quoted) {
                    --i;
                    break;
                }
            }
        }
        pos_ = i;
        if (i <= start)
            return false;
        line.text = data_.substr(start, i - start);
        line.equals = equals == std::string_view::npos ? equals : equals - start;
        return true;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// A key with QSettings' escapes undone: "%XX" and "%UXXXX" give that character, "\" a "/".
// Returns false when it holds a character outside ASCII (which ShiftKey does not).
bool UnescapedKey(std::string_view key, std::string& out) {
    const auto hex = [&](std::size_t at, std::size_t digits, unsigned& value) {
        if (at + digits > key.size())
            return false;
        value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = key[at + k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    out.clear();
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        unsigned value = 0;
        if (c == '%' && i + 1 < key.size() && key[i + 1] == 'U' && hex(i + 2, 4, value)) {
            i += 5;
        } else if (c == '%' && hex(i + 1, 2, value)) {
            i += 2;
        } else {
            value = c == '\\' ? '/' : static_cast<unsigned char>(c);
        }
        if (value >= 0x80)
            return false;
        out += static_cast<char>(value);
    }
    return true;
}

struct Found {
    std::string value;    // as written, double quotes removed and the ends trimmed
    bool escaped = false; // uses a backslash escape or a typed "@" form: not decoded
    bool list = false;    // a comma outside quotes makes a list
};

Found ParseValue(std::string_view raw) {
    Found found;
    bool quoted = false;
    std::size_t keepUpTo = 0; // trailing blanks outside quotes are dropped
    bool started = false;
    for (const char c : raw) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
            keepUpTo = found.value.size();
            continue;
        }
        if (!quoted && c == ',')
            found.list = true;
        if (c == '\\')
            found.escaped = true;
        if (!quoted && IsSpace(c)) {
            if (started)
                found.value += c;
            continue;
        }
        started = true;
        found.value += c;
        keepUpTo = found.value.size();
    }
    found.value.resize(keepUpTo);
    if (!found.value.empty() && found.value[0] == '@')
        found.escaped = true;
    return found;
}

std::string ToCp1250(std::string_view utf8) {
    return cp1250::FromUtf8Lossy(utf8);
}

ShiftKeySetting Refused(const std::string& utf8Message) {
    return {false, AnsiString(), AnsiString(ToCp1250(utf8Message))};
}

} // namespace

std::string SettingsFilePath() {
    return SettingsFile();
}

bool IsValidShiftKey(const AnsiString& key) {
    if (key.IsEmpty())
        return false;
    for (const char c : key.view())
        if (c < '0' || c > '9')
            return false;
    return true;
}

namespace {

ShiftKeySetting ParseShiftKey(std::string_view data, const std::string& path) {
    // Keys before any section and under [General] (in any case) are the top level.
    bool general = true;
    bool malformed = false;
    std::optional<Found> found;
    Lines lines(data);
    std::string key;
    for (Line line; lines.Next(line);) {
        if (line.text.front() == '[') {
            const std::size_t close = line.text.find(']');
            malformed = malformed || close == std::string_view::npos;
            general = EqualsIgnoringCase(Trimmed(line.text.substr(1, close - 1)), "general");
            continue;
        }
        if (!general)
            continue;
        if (line.equals == std::string_view::npos) {
            malformed = malformed || line.text.front() != ';';
            continue;
        }
        if (UnescapedKey(Trimmed(line.text.substr(0, line.equals)), key) && key == "ShiftKey")
            found = ParseValue(line.text.substr(line.equals + 1)); // the last one counts
    }
    if (malformed)
        return Refused("A beállításfájl (" + path +
                       ") hibás formátumú, ezért a ShiftKey kulcs nem állapítható meg.");
    if (!found)
        return {true, AnsiString(kDefaultShiftKey), AnsiString()};

    const AnsiString value(ToCp1250(found->value));
    if (!found->escaped && !found->list && IsValidShiftKey(value))
        return {true, value, AnsiString(), true};
    return Refused("A ShiftKey beállítás értéke („" + found->value + "”) érvénytelen a(z) " + path +
                   " fájlban: a kulcs csak decimális számjegyekből állhat, és nem lehet üres.");
}

// Makes the folders of `path` that are missing, readable by their owner alone.
bool MakeFolders(const std::string& path, int& error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    return true;
}

} // namespace

ShiftKeySetting ReadShiftKey() {
    const std::string path = SettingsFile();
    int error = 0;
    const std::optional<std::string> data = ReadFile(path, error);
    if (error)
        return Refused("A beállításfájl (" + path +
                       ") nem olvasható, ezért a ShiftKey kulcs nem állapítható meg.");
    if (!data)
        return {true, AnsiString(kDefaultShiftKey), AnsiString()};
    return ParseShiftKey(*data, path);
}

std::string WithShiftKey(std::string_view data, std::string_view key) {
    std::size_t bom = data.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::string eol = data.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string entry = "ShiftKey=" + std::string(key);
    const auto offset = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - data.data());
    };
    bool general = true;
    std::optional<std::size_t> keyStart, keyEnd, headerEnd;
    Lines lines(data);
    std::string name;
    for (Line line; lines.Next(line);) {
        if (line.text.front() == '[') {
            const std::size_t close = line.text.find(']');
            general = EqualsIgnoringCase(Trimmed(line.text.substr(1, close - 1)), "general");
            if (general && !headerEnd)
                headerEnd = offset(line.text) + line.text.size();
            continue;
        }
        if (general && line.equals != std::string_view::npos &&
            UnescapedKey(Trimmed(line.text.substr(0, line.equals)), name) && name == "ShiftKey") {
            keyStart = offset(line.text);
            keyEnd = *keyStart + line.text.size();
        }
    }
    std::string out(data);
    if (keyStart) {
        // The value and any blanks before a comment go; the comment stays.
        out.replace(*keyStart, *keyEnd - *keyStart, entry);
    } else if (headerEnd) {
        const std::size_t lineEnd = data.find('\n', *headerEnd);
        if (lineEnd == std::string_view::npos)
            out += eol + entry + eol;
        else
            out.insert(lineEnd + 1, entry + eol);
    } else {
        std::string head = "[General]" + eol + entry + eol;
        if (data.size() > bom)
            head += eol;
        out.insert(bom, head);
    }
    return out;
}

ShiftKeyWrite WriteShiftKey(const AnsiString& key) {
    ShiftKeyWrite result;
    result.path = SettingsFile();
    // A link stays a link: its target is written.
    if (char* real = realpath(result.path.c_str(), nullptr)) {
        result.path = real;
        std::free(real);
    }
    const auto failed = [&](ShiftKeyWrite::Result why, int error) {
        result.result = why;
        result.error = error;
        return result;
    };
    int error = 0;
    const std::optional<std::string> data = ReadFile(result.path, error);
    if (error)
        return failed(ShiftKeyWrite::Unreadable, error);
    const std::string updated = WithShiftKey(data ? *data : std::string(), key.view());
    const ShiftKeySetting check = ParseShiftKey(updated, result.path);
    if (!check.ok || check.key != key)
        return failed(ShiftKeyWrite::Malformed, 0);

    if (!MakeFolders(result.path, error))
        return failed(ShiftKeyWrite::Failed, error);
    const std::size_t slash = result.path.rfind('/');
    const std::string folder = result.path.substr(0, slash);
    std::string temp = folder + "/." + result.path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(ShiftKeyWrite::Failed, errno);
    struct stat st {};
    const mode_t mode = stat(result.path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, updated) && fsync(fd) == 0;
    error = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), result.path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return failed(ShiftKeyWrite::Failed, error ? error : EIO);
    }
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir); // best effort: the rename has taken place
        close(dir);
    }
    return result;
}
