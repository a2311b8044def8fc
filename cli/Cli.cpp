#include "Cli.h"

#include "Coders.h"
#include "Dialogs.h"
#include "EngineMessages.h"
#include "Io.h"
#include "ShiftKeySetting.h"
#include "SysUtils.h"
#include "Text.h"
#include "skalmo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SKALMO_VERSION
#define SKALMO_VERSION "0"
#endif

namespace {

// The tool's own texts are UTF-8; the engine's are code page 1250 and converted on the way.
constexpr char kHelp[] =
    "Használat: skalmo encode|decode binary|shift|keypad [--key SZÁMJEGYEK] [--cp1250] [FÁJL]\n"
    "\n"
    "Szöveget kódol (encode) vagy dekódol (decode) a három kód egyikével:\n"
    "  binary   bináris kód: a szöveg minden bájtja nyolc bináris számjegy\n"
    "  shift    sifrés kód: minden karakter a kulcs egy számjegyével tolódik el\n"
    "  keypad   telo kódolás: minden karakter egy ismételt számjegy sorozata, utána „|”\n"
    "\n"
    "A szöveget a FÁJL-ból olvassa egészben, vagy a szabványos bemenetről, ha a FÁJL\n"
    "hiányzik vagy „-”. A bemenet legvégén álló egyetlen sortörés (LF vagy CR LF) nem\n"
    "tartozik a szöveghez. Az eredményt egy LF zárja; üres eredmény esetén semmi sem íródik ki.\n"
    "\n"
    "Kapcsolók:\n"
    "  --key SZÁMJEGYEK  a shift kód kulcsa; alapértelmezés a ShiftKey beállítás\n"
    "                    ($XDG_CONFIG_HOME/skalmo/skalmo.conf, [General] szakasz),\n"
    "                    ennek hiányában 9381\n"
    "  --cp1250          a be- és a kimenet 1250-es kódlapú bájtsor, átalakítás nélkül;\n"
    "                    e nélkül mindkettő UTF-8\n"
    "  --help            ez a súgó\n"
    "  --version         a program változata\n"
    "\n"
    "Kilépési kód: 0 siker; 1 a kódoló elutasította a bemenetet vagy hibát jelzett;\n"
    "2 hibás használat, olvashatatlan fájl, érvénytelen kulcs vagy át nem alakítható bemenet.\n"
    "Hiba esetén a szabványos kimenetre semmi sem íródik.\n";

constexpr std::size_t kBinaryChunk = std::size_t{16} << 10;
constexpr std::size_t kKeypadChunk = std::size_t{32} << 10;
constexpr std::size_t kShiftChunk = std::size_t{64} << 10;

enum class Code { Binary, Shift, Keypad };

struct Options {
    bool encode = true;
    Code code = Code::Binary;
    bool cp1250 = false;
    std::optional<std::string> key;
    std::optional<std::string> file; // absent or "-": standard input
};

// Best effort: there is nowhere left to report a failure to write a message.
void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Writes whole lines to the error descriptor.
class ErrorLines {
public:
    explicit ErrorLines(int fd) : fd_(fd) {}
    void Line(std::string text) const { WriteText(fd_, text += '\n'); }
    void Own(const std::string& text) const { Line("skalmo: " + text); }

private:
    int fd_;
};

// ShowMessage and the exception display write one line each; every message is a refusal.
class ErrorPresenter final : public Presenter {
public:
    explicit ErrorPresenter(const ErrorLines& lines) : lines_(lines) {}
    void Message(const AnsiString&, const AnsiString& text) override { show(text); }
    void Error(const AnsiString&, const AnsiString& text) override { show(text); }
    bool ChooseFile(const FileDialogRequest&, AnsiString&) override { return false; }
    bool shown = false;

private:
    void show(const AnsiString& text) {
        shown = true;
        lines_.Line(MessageLine(text.view()));
    }
    const ErrorLines& lines_;
};

class PresenterScope {
public:
    explicit PresenterScope(Presenter* presenter) : previous_(SetPresenter(presenter)) {}
    ~PresenterScope() { SetPresenter(previous_); }
    PresenterScope(const PresenterScope&) = delete;
    PresenterScope& operator=(const PresenterScope&) = delete;

private:
    Presenter* previous_;
};

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "”";
}

// Parses the arguments; false after reporting a usage error.
bool Parse(const std::vector<std::string>& args, Options& options, const ErrorLines& errors,
           int out, int& status) {
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "--help" || a == "-h") {
            WriteText(out, kHelp);
            status = kSuccess;
            return false;
        } else if (a == "--version") {
            WriteText(out, "skalmo " SKALMO_VERSION "\n");
            status = kSuccess;
            return false;
        } else if (a == "--cp1250") {
            options.cp1250 = true;
        } else if (a == "--key") {
            if (i + 1 == args.size()) {
                errors.Own("a --key kapcsoló után meg kell adni a kulcsot");
                status = kFailure;
                return false;
            }
            options.key = args[++i];
        } else if (a.rfind("--key=", 0) == 0) {
            options.key = a.substr(6);
        } else {
            errors.Own("ismeretlen kapcsoló: " + Quoted(a));
            status = kFailure;
            return false;
        }
    }
    const auto usage = [&](const std::string& text) {
        errors.Own(text);
        errors.Own("súgó: skalmo --help");
        status = kFailure;
        return false;
    };
    if (positional.empty())
        return usage("hiányzik a művelet (encode vagy decode) és a kód (binary, shift vagy "
                     "keypad)");
    if (positional[0] == "encode")
        options.encode = true;
    else if (positional[0] == "decode")
        options.encode = false;
    else
        return usage("ismeretlen művelet: " + Quoted(positional[0]) + " (encode vagy decode)");
    if (positional.size() < 2)
        return usage("hiányzik a kód (binary, shift vagy keypad)");
    if (positional[1] == "binary")
        options.code = Code::Binary;
    else if (positional[1] == "shift")
        options.code = Code::Shift;
    else if (positional[1] == "keypad")
        options.code = Code::Keypad;
    else
        return usage("ismeretlen kód: " + Quoted(positional[1]) + " (binary, shift vagy keypad)");
    if (positional.size() > 3)
        return usage("túl sok argumentum: " + Quoted(positional[3]));
    if (positional.size() == 3 && positional[2] != "-")
        options.file = positional[2];
    return true;
}

// --- the codes, streamed where they cannot fail ---

bool EncodeBinary(std::string_view text, ResultWriter& writer) {
    ByteBuffer out;
    out.Reserve(kBinaryChunk * 8);
    for (std::size_t at = 0; at < text.size(); at += kBinaryChunk) {
        const std::string_view chunk = text.substr(at, kBinaryChunk);
        BinaryEncodeInto(chunk, out.data());
        if (!writer.WriteAscii({out.data(), chunk.size() * 8}))
            return false;
    }
    return true;
}

bool EncodeKeypad(const KeypadCoder& coder, std::string_view text, ResultWriter& writer) {
    ByteBuffer out;
    out.Reserve(kKeypadChunk * coder.MaxRunLength() + 16);
    for (std::size_t at = 0; at < text.size(); at += kKeypadChunk) {
        const std::string_view chunk = text.substr(at, kKeypadChunk);
        const char* end = coder.EncodeInto(chunk, out.data());
        if (!writer.WriteAscii({out.data(), static_cast<std::size_t>(end - out.data())}))
            return false;
    }
    return true;
}

// Shifts the text in place. A forward shift by a digit 0 can fail anywhere, so then the whole
// text is shifted before anything is written; otherwise piece by piece while it is in cache.
bool Shift(const ShiftCoder& coder, bool canFail, char* text, std::size_t size,
           ResultWriter& writer) {
    const std::size_t chunk = canFail ? size : kShiftChunk;
    if (canFail)
        coder.Apply({text, size}, 0, text);
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        if (!canFail)
            coder.Apply({text + at, n}, at, text + at);
        if (!writer.Write({text + at, n}))
            return false;
    }
    return true;
}

// --- decoding code page 1250 input piece by piece ---
// The decoders can fail at the very end, so their whole result is held before it is written;
// their input, though, passes through one reused buffer instead of being held whole.

constexpr std::size_t kReadChunk = std::size_t{128} << 10;

// The size of a regular file behind `fd`, else 0.
std::size_t RegularFileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
               ? static_cast<std::size_t>(st.st_size)
               : 0;
}

// Room for `need` bytes, growing geometrically.
void EnsureRoom(ByteBuffer& buffer, std::size_t& capacity, std::size_t need) {
    if (need > capacity) {
        capacity = std::max(need, capacity * 2);
        buffer.Reserve(capacity);
    }
}

// A read of up to `room` bytes; -1 with `error` set on a failure.
ssize_t ReadSome(int fd, char* to, std::size_t room, int& error) {
    for (;;) {
        const ssize_t got = read(fd, to, room);
        if (got >= 0 || errno != EINTR) {
            if (got < 0)
                error = errno;
            return got;
        }
    }
}

// Decodes the binary code read from `fd` into `result`; false with `error` on a read failure.
// Sets `verdict` like CheckBinaryCode on the whole code.
bool DecodeBinaryStream(int fd, ByteBuffer& result, BinaryVerdict& verdict, int& error) {
    ByteBuffer chunk;
    chunk.Reserve(kReadChunk + 16);
    // A file's result fits at once; a pipe's grows.
    std::size_t capacity = 0, produced = 0, carry = 0, total = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 8 + 16);
    bool good = true;
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data() + carry, kReadChunk, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const std::size_t have = carry + static_cast<std::size_t>(got);
        // Hold back two bytes, which may be the final line break, and any partial group.
        std::size_t usable = have >= 2 ? have - 2 : 0;
        usable -= usable % 8;
        EnsureRoom(result, capacity, produced + usable / 8);
        good = BinaryDecodeInto({chunk.data(), usable}, result.data() + produced) && good;
        produced += usable / 8;
        total += usable;
        carry = have - usable;
        std::memmove(chunk.data(), chunk.data() + usable, carry);
    }
    carry = WithoutFinalLineBreak({chunk.data(), carry});
    total += carry;
    if (total % 8 != 0) {
        verdict = BinaryVerdict::WrongLength;
        return true;
    }
    EnsureRoom(result, capacity, produced + carry / 8);
    good = BinaryDecodeInto({chunk.data(), carry}, result.data() + produced) && good;
    produced += carry / 8;
    verdict = good ? BinaryVerdict::Ok : BinaryVerdict::BadCharacter;
    result.Resize(produced);
    return true;
}

// Decodes the keypad code read from `fd` into `result`; false with `error` on a read failure.
// A final line break lies after the last bar, so it is dropped with the rest of the open group.
bool DecodeKeypadStream(const KeypadCoder& coder, int fd, ByteBuffer& result, int& error) {
    ByteBuffer chunk;
    chunk.Reserve(kReadChunk);
    KeypadCoder::OpenGroup open;
    std::size_t capacity = 0, produced = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 2 + kReadChunk);
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data(), kReadChunk, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        EnsureRoom(result, capacity, produced + n); // at most one character per bar
        produced += coder.DecodeInto({chunk.data(), n}, result.data() + produced, &open);
    }
    result.Resize(produced);
    return true;
}

int Run(const Options& options, int in, int out, const ErrorLines& errors,
        ErrorPresenter& presenter) {
    // The key first: an invalid one is refused before any input is read.
    AnsiString key;
    if (options.key) {
        key = AnsiString(*options.key);
        if (!IsValidShiftKey(key)) {
            errors.Own("érvénytelen kulcs: " + Quoted(*options.key) +
                       "; a kulcs csak decimális számjegyekből állhat, és nem lehet üres");
            return kFailure;
        }
    } else if (options.code == Code::Shift) {
        const ShiftKeySetting setting = ReadShiftKey();
        if (!setting.ok) {
            errors.Line(MessageLine(setting.message.view()));
            return kFailure;
        }
        key = setting.key;
    }

    const auto unreadable = [&](int error) {
        if (options.file)
            errors.Own("a fájl nem olvasható: " + Quoted(*options.file) + ": " +
                       std::strerror(error));
        else
            errors.Own(std::string("a szabványos bemenet nem olvasható: ") + std::strerror(error));
        return kFailure;
    };
    int fd = in;
    if (options.file) {
        fd = open(options.file->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return unreadable(errno);
    }
    struct Closer {
        int fd;
        bool own;
        ~Closer() {
            if (own)
                close(fd);
        }
    } closer{fd, options.file.has_value()};

    const skalmo engine;
    ResultWriter writer(out, !options.cp1250);
    int error = 0;
    if (options.cp1250 && !options.encode && options.code != Code::Shift) {
        ByteBuffer result;
        if (options.code == Code::Binary) {
            BinaryVerdict verdict = BinaryVerdict::Ok;
            if (!DecodeBinaryStream(fd, result, verdict, error))
                return unreadable(error);
            if (verdict == BinaryVerdict::WrongLength)
                ShowMessage(kBinaryLengthMessage);
            else if (verdict == BinaryVerdict::BadCharacter)
                ShowMessage(kBinaryCharacterMessage);
        } else {
            const KeypadCoder coder(engine.KeypadAlphabet, engine.KeypadGroupWidth);
            if (!DecodeKeypadStream(coder, fd, result, error))
                return unreadable(error);
        }
        if (presenter.shown)
            return kRefused;
        if (!writer.Write(result.view()) || !writer.Finish()) {
            errors.Own(std::string("nem sikerült írni a szabványos kimenetre: ") +
                       std::strerror(writer.error()));
            return kFailure;
        }
        return kSuccess;
    }

    ByteBuffer input;
    if (!ReadAll(fd, input, error))
        return unreadable(error);

    std::size_t size = WithoutFinalLineBreak(input.view());
    if (!options.cp1250) {
        std::string message;
        if (!Utf8ToCp1250InPlace(input.data(), size, message)) {
            errors.Own(message);
            return kFailure;
        }
    }
    input.Resize(size);
    const std::string_view text = input.view();

    bool written = true;
    switch (options.code) {
    case Code::Binary:
        if (options.encode) {
            written = EncodeBinary(text, writer);
        } else if (CheckBinaryCode(text) == BinaryVerdict::WrongLength) {
            ShowMessage(kBinaryLengthMessage);
        } else if (!BinaryDecodeInto(text, input.data())) {
            ShowMessage(kBinaryCharacterMessage);
        } else {
            written = writer.Write({input.data(), size / 8});
        }
        break;
    case Code::Shift: {
        const char direction = options.encode ? 'o' : 'v';
        const ShiftCoder coder(engine.ShiftAlphabet, PositionsOf(engine.ShiftAlphabet), key.view(),
                               direction);
        const bool canFail = direction == 'o' && key.view().find('0') != std::string_view::npos;
        written = Shift(coder, canFail, input.data(), size, writer);
        break;
    }
    case Code::Keypad: {
        const KeypadCoder coder(engine.KeypadAlphabet, engine.KeypadGroupWidth);
        if (options.encode) {
            written = EncodeKeypad(coder, text, writer);
        } else {
            const std::size_t n = coder.DecodeInto(text, input.data());
            written = writer.Write({input.data(), n});
        }
        break;
    }
    }
    if (presenter.shown)
        return kRefused;
    if (!written || !writer.Finish()) {
        errors.Own(std::string("nem sikerült írni a szabványos kimenetre: ") +
                   std::strerror(writer.error()));
        return kFailure;
    }
    return kSuccess;
}

} // namespace

int RunCli(const std::vector<std::string>& args, int in, int out, int err) {
    const ErrorLines errors(err);
    Options options;
    int status = kSuccess;
    if (!Parse(args, options, errors, out, status))
        return status;

    ErrorPresenter presenter(errors);
    const PresenterScope scope(&presenter);
    try {
        return Run(options, in, out, errors, presenter);
    } catch (const Exception& e) {
        errors.Line(MessageLine(e.Message.view()));
    } catch (const std::bad_alloc&) {
        errors.Line(MessageLine(EOutOfMemory().Message.view()));
    }
    return kRefused;
}
