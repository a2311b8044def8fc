#include "config/ShiftKeySetting.h"

#include "io/Replace.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits.h>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The file is in QSettings' INI format and is read without Qt: the command line starts in a
// fraction of the time when it does not load Qt. The reader is strict rather than QSettings'
// twin: it takes only the plain forms a key of digits needs (see Line) and refuses the rest, so
// a key it reads is the key QSettings reads.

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

// The whole file; std::nullopt when it does not exist, `error` set when it cannot be read. Only
// a regular file of at most kMaxSettingsFileSize bytes is read: a FIFO is not waited on, and a
// link to /dev/zero is not read without end.
std::optional<std::string> ReadFile(const std::string& path, int& error) {
    std::string data;
    error = ReadFileBytes(path.c_str(), data, kMaxSettingsFileSize);
    if (error == ENOENT || error == ENOTDIR) {
        error = 0;
        return std::nullopt;
    }
    return data;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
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

// A section's or a key's name: the characters QSettings writes unescaped.
bool IsName(std::string_view s) {
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return false;
    return !s.empty();
}

// A value without its pair of double quotes, if it has them.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// A value QSettings reads as written: no other double quote, no backslash (an escape or a
// line that goes on), so it ends where its line ends.
bool IsPlain(std::string_view value) {
    return Unquoted(value).find_first_of("\"\\") == std::string_view::npos;
}

// One line of the file. The reader takes only what a key of digits needs: "[section]",
// "key=value" with blanks (space, tab) around the key and the value, a value in one pair of
// double quotes, ";" comments, blank lines, LF or CR LF line ends. Any other control
// character makes the line Bad, and so does anything else that is not of that form.
struct Line {
    enum Kind { Blank, Section, Entry, Bad } kind = Blank; // Blank: nothing but a comment
    std::string_view name;                                 // the section's or the key's
    std::string_view value;                                // an entry's, blanks around it dropped
    std::string_view text; // from the first non-blank to the comment or the line's end
};

class Lines {
public:
    explicit Lines(std::string_view data) : data_(data) {
        if (data_.substr(0, 3) == "\xEF\xBB\xBF")
            data_.remove_prefix(3);
    }

    bool Next(Line& line) {
        if (data_.empty())
            return false;
        const std::size_t end = data_.find('\n');
        std::string_view text = data_.substr(0, end);
        data_.remove_prefix(end == std::string_view::npos ? data_.size() : end + 1);
        if (end != std::string_view::npos && !text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line = Line();
        // A ";" outside double quotes starts a comment.
        bool quoted = false;
        std::size_t comment = text.size();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                line.kind = Line::Bad;
                return true;
            }
            if (c == '"')
                quoted = !quoted;
            else if (c == ';' && !quoted && comment == text.size())
                comment = i;
        }
        text = text.substr(0, comment);
        while (!text.empty() && IsBlank(text.front()))
            text.remove_prefix(1);
        line.text = text;
        const std::string_view body = Trimmed(text);
        const std::size_t equals = body.find('=');
        if (body.empty())
            return true;
        if (body.front() == '[') {
            line.name = Trimmed(body.substr(1, body.size() - 1 - (body.back() == ']')));
            line.kind = body.back() == ']' && IsName(line.name) ? Line::Section : Line::Bad;
        } else if (equals != std::string_view::npos) {
            line.name = Trimmed(body.substr(0, equals));
            line.value = Trimmed(body.substr(equals + 1));
            line.kind = IsName(line.name) ? Line::Entry : Line::Bad;
        } else {
            line.kind = Line::Bad;
        }
        return true;
    }

private:
    std::string_view data_;
};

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

std::string ShownKey(std::string_view utf8) {
    constexpr std::size_t kShown = 40;
    std::size_t end = 0;
    for (std::size_t n = 0; n < kShown && end < utf8.size(); ++n) {
        char32_t c = 0;
        end += std::max<std::size_t>(cp1250::DecodeUtf8(utf8, end, c), 1);
    }
    if (end == utf8.size())
        return std::string(utf8);
    return std::string(utf8.substr(0, end)) + "…";
}

namespace {

ShiftKeySetting ParseShiftKey(std::string_view data, const std::string& path) {
    // Keys before any section and under [General] (in any case) are the top level.
    bool general = true;
    std::optional<std::string_view> found;
    Lines lines(data);
    for (Line line; lines.Next(line);) {
        const bool ours = line.kind == Line::Entry && general && line.name == "ShiftKey";
        if (line.kind == Line::Bad || (line.kind == Line::Entry && !ours && !IsPlain(line.value)))
            return Refused("A beállításfájl (" + path +
                           ") hibás formátumú, ezért a ShiftKey kulcs nem állapítható meg.");
        if (line.kind == Line::Section)
            general = EqualsIgnoringCase(line.name, "general");
        if (ours) {
            found = line.value; // the last one counts
            if (!IsPlain(line.value))
                break; // QSettings might read the next lines into it
        }
    }
    if (!found)
        return {true, AnsiString(kDefaultShiftKey), AnsiString()};

    const std::string_view written = Unquoted(*found);
    const AnsiString value(ToCp1250(written));
    if (IsPlain(*found) && IsValidShiftKey(value))
        return {true, value, AnsiString(), true};
    return Refused("A ShiftKey beállítás értéke („" + ShownKey(written) + "”) érvénytelen a(z) " +
                   path +
                   " fájlban: a kulcs csak decimális számjegyekből állhat, és nem lehet üres.");
}

// What a save of the file under its old way of writing (a temporary copy named
// ".NAME.XXXXXX" from the start) left when it was killed: such files are removed.
void RemoveOldTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + name + ".";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view found = entry->d_name;
        if (found.size() != prefix.size() + 6 || found.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view tail = found.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            }))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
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
    for (Line line; lines.Next(line);) {
        if (line.kind == Line::Section) {
            general = EqualsIgnoringCase(line.name, "general");
            if (general && !headerEnd)
                headerEnd = offset(line.text) + line.text.size();
        } else if (line.kind == Line::Entry && general && line.name == "ShiftKey") {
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
    // A link stays a link: its target is written (and made, when it does not exist yet).
    if (char* real = realpath(result.path.c_str(), nullptr)) {
        result.path = real;
        std::free(real);
    }
    const auto failed = [&](ShiftKeyWrite::Result why, int error) {
        result.result = why;
        result.error = error ? error : EIO;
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

    // Run as root for a user (sudo keeps HOME), what is made belongs to the folder's owner.
    const std::size_t slash = result.path.rfind('/');
    const std::string folder = result.path.substr(0, slash);
    if ((error = io::MakeFolders(folder, 0700, true)) != 0)
        return failed(ShiftKeyWrite::Failed, error);
    // Replaced as a text file is: owner, mode, ACL, attributes and hard links kept, no name
    // before the bytes are written, nothing left behind.
    io::ReplaceOptions options;
    options.newFileMode = 0600;
    options.newFileOwnedAsFolder = true;
    if (const io::Replaced done = io::ReplaceContents(result.path, updated, options); !done)
        return failed(ShiftKeyWrite::Failed, done.error);
    RemoveOldTemporaries(folder, result.path.substr(slash + 1));
    return result;
}
