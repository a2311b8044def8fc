// The command-line tool in process: any arguments, any key, any setting, any input on standard
// input or in a file. The status is 0, 1 or 2, nothing reaches standard output unless it is 0,
// and for well-formed commands the output is exactly what the engine's own operations give.
//
// Input: a flags byte, then (structured) a key length byte and the key, a setting length byte
// and the setting, or (free form) an argument count and length-prefixed arguments; the rest is
// the input text. The high bits of the key length byte add --lines, -i (decoding) or --strict
// (encoding), and repeat the text past the edges of the pieces the tool reads. Every command
// runs on every kernel target the processor has.

#include "cli/Cli.h"
#include "config/ShiftKeySetting.h"
#include "engine/skalmo.h"
#include "fuzz/EveryTarget.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingPresenter.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// An in-memory file standing in for a standard stream.
class MemFile {
public:
    MemFile() : fd_(::memfd_create("skalmo-cli-fuzz", MFD_CLOEXEC)) { FUZZ_CHECK(fd_ >= 0); }
    ~MemFile() { ::close(fd_); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    int fd() const { return fd_; }
    void Fill(std::string_view bytes) {
        FUZZ_CHECK(::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
        FUZZ_CHECK(::lseek(fd_, 0, SEEK_SET) == 0);
    }
    std::string Contents() const {
        std::string all;
        char buffer[65536];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd_, buffer, sizeof buffer, at)) > 0; at += n)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

private:
    int fd_;
};

std::string withoutFinalLineBreak(std::string_view s) {
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n")
        s.remove_suffix(2);
    else if (!s.empty() && s.back() == '\n')
        s.remove_suffix(1);
    return std::string(s);
}

// The setting lives in a folder of its own for every run, holding any bytes as the value of
// ShiftKey; the reader the tool shares with the window says which key the tool must use.
class Setting {
public:
    explicit Setting(std::optional<std::string_view> value) {
        static const std::string base = [] {
            const char* home = std::getenv("XDG_CONFIG_HOME");
            return std::string(home ? home : "/tmp") + "/cli-fuzz-" + std::to_string(::getpid());
        }();
        static unsigned long run = 0;
        dir_ = base + "/" + std::to_string(++run);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        if (!value)
            return;
        std::filesystem::create_directories(dir_ + "/skalmo");
        value_ = std::string(*value);
        std::ofstream(dir_ + "/skalmo/skalmo.conf") << "[General]\nShiftKey=" << *value_ << "\n";
    }
    ~Setting() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    // The key the tool must use for the shift cipher, or nothing when it must refuse.
    std::optional<std::string> Key() const {
        const ShiftKeySetting read = ReadShiftKey();
        // A plain value of digits is that key; no value is the default one.
        if (!value_)
            FUZZ_CHECK(read.ok && read.key.view() == kDefaultShiftKey);
        else if (value_->find_first_not_of("0123456789") == std::string::npos)
            FUZZ_CHECK(read.ok == !value_->empty() &&
                       (value_->empty() || read.key.view() == *value_));
        if (!read.ok)
            return std::nullopt;
        return std::string(read.key.view());
    }

private:
    std::string dir_;
    std::optional<std::string> value_;
};

// What the engine's own operations make of `text`: the result, or nothing when they refuse.
std::optional<std::string> engineResult(bool encode, int code, const AnsiString& key,
                                        const std::string& text) {
    static const skalmo s;
    RecordingPresenter shown;
    AnsiString result;
    try {
        switch (code) {
        case 0:
            result = encode ? s.BinaryEncode(text) : s.BinaryDecode(text);
            break;
        case 1:
            result = s.ShiftText(key, text, encode ? 'o' : 'v');
            break;
        default:
            result = encode ? s.KeypadEncode(text) : s.KeypadDecode(text);
            break;
        }
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (!shown.messages.empty())
        return std::nullopt;
    return std::string(result.view());
}

// The options beyond the code, from the high bits of the key length byte.
struct Extra {
    bool lines = false;
    bool ignoreSpace = false; // decoding
    bool strict = false;      // encoding
    bool longer = false;      // the text repeated past the edges of the pieces read
};

// What the command must write with those options, or nothing when it must refuse.
std::optional<std::string> expectedResult(bool encode, int code, const AnsiString& key,
                                          const std::string& text, const Extra& extra) {
    static const skalmo s;
    std::vector<std::string> units;
    if (!extra.lines) {
        units.push_back(text);
    } else if (!text.empty()) {
        for (std::size_t from = 0;;) {
            const std::size_t lf = text.find('\n', from);
            std::size_t end = lf == std::string::npos ? text.size() : lf;
            if (lf != std::string::npos && end > from && text[end - 1] == '\r')
                --end;
            units.push_back(text.substr(from, end - from));
            if (lf == std::string::npos)
                break;
            from = lf + 1;
        }
    }
    if (extra.ignoreSpace)
        for (std::string& unit : units)
            std::erase_if(unit, [&](char c) {
                return c == '\t' || c == '\r' || c == '\n' || (c == ' ' && code != 1);
            });
    if (extra.strict && code != 0) {
        const PositionTable& positions =
            code == 1 ? s.ShiftPositionTable() : s.KeypadLoops().Positions();
        for (const std::string& unit : units)
            for (const char c : unit)
                if (!positions[static_cast<unsigned char>(c)])
                    return std::nullopt;
    }
    std::string all;
    for (const std::string& unit : units) {
        const std::optional<std::string> one = engineResult(encode, code, key, unit);
        if (!one)
            return std::nullopt;
        all += *one;
        if (extra.lines)
            all += '\n';
    }
    return all;
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& args, std::string_view stdinBytes) {
    MemFile in, out, err;
    in.Fill(stdinBytes);
    const int status = RunCli(args, in.fd(), out.fd(), err.fd());
    return {status, out.Contents(), err.Contents()};
}

void checkAlways(const Outcome& o) {
    FUZZ_CHECK(o.status == kSuccess || o.status == kRefused || o.status == kFailure);
    if (o.status != kSuccess)
        FUZZ_CHECK(o.out.empty());
    else
        FUZZ_CHECK(o.out.empty() || o.out.back() == '\n');
    // Messages are whole lines.
    FUZZ_CHECK(o.err.empty() || o.err.back() == '\n');
}

// Free-form arguments may name files; they stay inside the working folder.
std::string localArgument(std::string_view bytes) {
    std::string a(bytes);
    for (char& c : a)
        if (c == '/')
            c = '_';
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const unsigned flags = in.Byte();

    if (flags & 0x80) {
        std::vector<std::string> args;
        for (unsigned n = in.Byte() % 6; n > 0; --n)
            args.push_back(localArgument(in.Bytes(in.Byte() % 32)));
        const Setting setting(std::nullopt);
        checkAlways(run(args, in.Rest()));
        return 0;
    }

    const bool cp1250 = flags & 1;
    const bool encode = flags & 2;
    const int code = static_cast<int>((flags >> 2) & 3) % 3;
    const bool giveKey = flags & 0x10;
    const bool fromFile = flags & 0x20;
    const unsigned keyByte = in.Byte();
    Extra extra;
    extra.lines = keyByte & 0x10;
    extra.ignoreSpace = (keyByte & 0x20) && !encode;
    extra.strict = (keyByte & 0x20) && encode;
    extra.longer = keyByte & 0x40;
    std::string key(in.Bytes(keyByte % 16));
    for (char& c : key)
        if (static_cast<unsigned char>(c) < 0xF0)
            c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    const std::string_view settingBytes = in.Bytes(in.Byte() % 16);
    const Setting setting(flags & 0x40 ? std::optional<std::string_view>(settingBytes)
                                       : std::nullopt);
    const std::string input =
        extra.longer ? fuzz::Repeated(in.Rest(), 300 << 10) : std::string(in.Rest());

    static const char* const codes[] = {"binary", "shift", "keypad"};
    std::vector<std::string> args = {encode ? "encode" : "decode", codes[code]};
    if (cp1250)
        args.push_back("--cp1250");
    if (extra.lines)
        args.push_back("--lines");
    if (extra.ignoreSpace)
        args.push_back("-i");
    if (extra.strict)
        args.push_back("--strict");
    if (giveKey)
        args.insert(args.begin(), {"--key", key});
    // A name with a space and accented letters, as users give them.
    const std::string fileName = "be menet \xC5\x91.txt";
    if (fromFile) {
        std::ofstream(fileName, std::ios::binary) << input;
        args.push_back(fileName);
    }
    fuzz::OnEveryTarget([&] {
        const Outcome o = run(args, fromFile ? std::string_view("ignored") : input);
        checkAlways(o);

        // The key the command must use, and whether it may be used at all.
        AnsiString useKey;
        if (giveKey) {
            if (!IsValidShiftKey(AnsiString(key))) {
                FUZZ_CHECK(o.status == kFailure);
                return;
            }
            useKey = AnsiString(key);
        } else if (code == 1) {
            const std::optional<std::string> fromSetting = setting.Key();
            if (!fromSetting) {
                FUZZ_CHECK(o.status == kFailure);
                return;
            }
            useKey = AnsiString(*fromSetting);
        }

        std::string text = withoutFinalLineBreak(input);
        if (!cp1250) {
            std::string converted;
            if (!cp1250::FromUtf8(text, converted)) {
                FUZZ_CHECK(o.status == kFailure);
                return;
            }
            text = converted;
        }
        const std::optional<std::string> expected =
            expectedResult(encode, code, useKey, text, extra);
        if (!expected) {
            FUZZ_CHECK(o.status == kRefused);
            FUZZ_CHECK(!o.err.empty());
            return;
        }
        FUZZ_CHECK(o.status == kSuccess);
        // At most the one warning about characters the code cannot give back.
        FUZZ_CHECK(o.err.empty() || (code != 0 && o.err.rfind("skalmo: figyelem: ", 0) == 0 &&
                                     o.err.find('\n') == o.err.size() - 1));
        const std::string shown = cp1250 ? *expected : cp1250::ToUtf8(*expected);
        FUZZ_CHECK(o.out == (shown.empty() || extra.lines ? shown : shown + "\n"));
    });
    return 0;
}
