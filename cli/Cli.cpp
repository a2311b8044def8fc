#include "cli/Cli.h"

#include "cli/Io.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Outside.h"
#include "cli/Text.h"
#include "config/ShiftKeySetting.h"
#include "engine/Coders.h"
#include "engine/EngineMessages.h"
#include "engine/skalmo.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBinaryChunk = std::size_t{16} << 10;
constexpr std::size_t kKeypadChunk = std::size_t{32} << 10;
constexpr std::size_t kShiftChunk = std::size_t{64} << 10;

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
        lines_.Own(MessageLine(text.view()));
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

std::string InvalidKey(const std::string& key) {
    return "érvénytelen kulcs: " + Quoted(key) +
           "; a kulcs csak decimális számjegyekből állhat, és nem lehet üres";
}

// An error of the engine with the place where it arose, on a line of its own.
int Raised(const ErrorLines& errors, const Exception& e, const Place& place) {
    errors.Own(MessageLine(e.Message.view()));
    errors.Own(PlaceText(place));
    return kRefused;
}

// --- what is coded: the text, its lines, and with -i the code without its blanks ---

// One unit of coding: the whole text, or with --lines one line without its break. With -i the
// decoder reads `code`, the unit with its blanks dropped; else `code` is the unit itself.
struct Unit {
    std::size_t begin = 0;                          // where the unit starts in the whole text
    std::string_view text;                          // the unit as it was read
    std::string_view code;                          // what the coder reads
    const std::array<bool, 256>* dropped = nullptr; // the characters -i dropped, if any

    // The index in the whole text of code[k].
    std::size_t TextIndex(std::size_t k) const {
        if (!dropped)
            return begin + k;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(*dropped)[static_cast<unsigned char>(text[i])] && k-- == 0)
                return begin + i;
        return begin + text.size();
    }
};

// The whole text as units: one, or one per line (a LF or CR LF ends a line and belongs to
// none); an empty text has none.
std::vector<Unit> UnitsOf(std::string_view text, bool lines) {
    std::vector<Unit> units;
    if (text.empty())
        return units;
    if (!lines)
        return {Unit{0, text, text}};
    for (std::size_t begin = 0;;) {
        const std::size_t lf = text.find('\n', begin);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (lf != std::string_view::npos && end > begin && text[end - 1] == '\r')
            --end;
        units.push_back({begin, text.substr(begin, end - begin), text.substr(begin, end - begin)});
        if (lf == std::string_view::npos)
            return units;
        begin = lf + 1;
    }
}

// With -i: the blanks and line breaks that are not characters of the code are dropped from
// every unit, into one buffer.
void DropBlanks(std::vector<Unit>& units, std::size_t size, Code code, ByteBuffer& buffer,
                std::array<bool, 256>& dropped) {
    dropped.fill(false);
    for (const unsigned char c : {' ', '\t', '\r', '\n'})
        dropped[c] = true;
    if (code == Code::Shift)
        dropped[' '] = false; // the space is a character of the shift alphabet
    buffer.Reserve(size + 1);
    char* out = buffer.data();
    for (Unit& unit : units) {
        char* const start = out;
        for (const char c : unit.text) {
            *out = c;
            out += !dropped[static_cast<unsigned char>(c)];
        }
        unit.code = {start, static_cast<std::size_t>(out - start)};
        unit.dropped = &dropped;
    }
}

// --- characters a code cannot give back ---

struct Lost {
    OutsideTally tally;
    bool known = false; // counted before coding (--strict)

    void Add(const OutsideFinder& finder, const Unit& unit, std::size_t at,
             std::string_view piece) {
        const std::size_t before = tally.count;
        tally.Add(finder, piece, at);
        if (!before && tally.count)
            tally.first = unit.TextIndex(tally.first);
    }
};

std::string LostText(const OutsideTally& tally, std::string_view text, bool encode, bool fromUtf8) {
    const bool one = tally.count == 1;
    std::string why;
    if (encode)
        why = one ? "így a dekódolás nem adja vissza" : "így a dekódolás nem adja vissza őket";
    else
        why = one ? "ilyet a kódolás nem ír, a dekódolása értelmetlen"
                  : "ilyet a kódolás nem ír, a dekódolásuk értelmetlen";
    return std::to_string(tally.count) + " karakter nincs a kód ábécéjében, " + why +
           (one ? ": " : "; az első: ") +
           CharacterText(static_cast<unsigned char>(text[tally.first]), fromUtf8);
}

// Counts before anything is written when --strict refuses them; false after the refusal.
bool CountFirst(const Options& options, const OutsideFinder& finder, const std::vector<Unit>& units,
                std::string_view text, Lost& lost, const ErrorLines& errors) {
    if (!options.strict)
        return true;
    for (const Unit& unit : units)
        lost.Add(finder, unit, 0, unit.code);
    lost.known = true;
    if (!lost.tally.count)
        return true;
    errors.Own("elutasítva (--strict): " +
               LostText(lost.tally, text, options.encode, !options.cp1250));
    errors.Own(PlaceText(PlaceOf(text, lost.tally.first)));
    return false;
}

void WarnLost(const Options& options, const Lost& lost, std::string_view text,
              const ErrorLines& errors) {
    if (lost.tally.count)
        errors.Own("figyelem: " + LostText(lost.tally, text, options.encode, !options.cp1250) +
                   ", " + PlaceText(PlaceOf(text, lost.tally.first)));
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

bool EncodeKeypad(const KeypadCoder& coder, const OutsideFinder& finder, const Unit& unit,
                  Lost& lost, ResultWriter& writer) {
    ByteBuffer out;
    out.Reserve(kKeypadChunk * coder.MaxRunLength() + 16);
    const std::string_view text = unit.code;
    for (std::size_t at = 0; at < text.size(); at += kKeypadChunk) {
        const std::string_view chunk = text.substr(at, kKeypadChunk);
        const char* end = coder.EncodeInto(chunk, out.data());
        if (!lost.known) // while the chunk is still in the cache
            lost.Add(finder, unit, at, chunk);
        if (!writer.WriteAscii({out.data(), static_cast<std::size_t>(end - out.data())}))
            return false;
    }
    return true;
}

// Piece by piece through one reused buffer.
bool Shift(const ShiftCoder& coder, const OutsideFinder& finder, const Unit& unit, Lost& lost,
           ResultWriter& writer) {
    ByteBuffer out;
    out.Reserve(kShiftChunk);
    const std::string_view text = unit.code;
    for (std::size_t at = 0; at < text.size(); at += kShiftChunk) {
        const std::string_view chunk = text.substr(at, kShiftChunk);
        coder.Apply(chunk, at, out.data());
        if (!lost.known) // while the chunk is still in the cache
            lost.Add(finder, unit, at, chunk);
        if (!writer.Write({out.data(), chunk.size()}))
            return false;
    }
    return true;
}

// A forward shift by a digit 0 fails on a character outside the alphabet, anywhere: then the
// whole text is tried before anything is written. False after reporting the error.
bool ShiftWouldSucceed(const ShiftCoder& coder, const std::vector<Unit>& units,
                       std::string_view text, const ErrorLines& errors, int& status) {
    ByteBuffer out;
    out.Reserve(kShiftChunk);
    for (const Unit& unit : units)
        for (std::size_t at = 0; at < unit.code.size(); at += kShiftChunk) {
            std::size_t failedAt = 0;
            try {
                coder.Apply(unit.code.substr(at, kShiftChunk), at, out.data(), &failedAt);
            } catch (const Exception& e) {
                status = Raised(errors, e, PlaceOf(text, unit.TextIndex(failedAt)));
                return false;
            }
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

// The index of the first character of `code` other than "0" and "1", or code.size().
std::size_t FirstNonBinary(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] != '0' && code[i] != '1')
            return i;
    return code.size();
}

// Decodes the binary code read from `fd` into `result`; false with `error` on a read failure.
// Sets `verdict` like CheckBinaryCode on the whole code, and `bad` to the index of the first
// character other than "0" and "1".
bool DecodeBinaryStream(int fd, ByteBuffer& result, BinaryVerdict& verdict, std::size_t& bad,
                        int& error) {
    ByteBuffer chunk;
    chunk.Reserve(kReadChunk + 16);
    // A file's result fits at once; a pipe's grows.
    std::size_t capacity = 0, produced = 0, carry = 0, total = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 8 + 16);
    bool good = true;
    const auto decode = [&](std::size_t n) {
        if (!BinaryDecodeInto({chunk.data(), n}, result.data() + produced) && good) {
            good = false;
            bad = total + FirstNonBinary({chunk.data(), n});
        }
    };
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
        decode(usable);
        produced += usable / 8;
        total += usable;
        carry = have - usable;
        std::memmove(chunk.data(), chunk.data() + usable, carry);
    }
    carry = WithoutFinalLineBreak({chunk.data(), carry});
    if ((total + carry) % 8 != 0) {
        verdict = BinaryVerdict::WrongLength;
        return true;
    }
    EnsureRoom(result, capacity, produced + carry / 8);
    decode(carry);
    produced += carry / 8;
    verdict = good ? BinaryVerdict::Ok : BinaryVerdict::BadCharacter;
    result.Resize(produced);
    return true;
}

// Decodes the keypad code read from `fd` into `result`; false with `error` on a read failure.
// A final line break lies after the last bar, so it is dropped with the rest of the open group.
// When the code raises an error, `failed` gets the place of the offending group first.
bool DecodeKeypadStream(const KeypadCoder& coder, int fd, ByteBuffer& result, Place& failed,
                        int& error) {
    ByteBuffer chunk;
    chunk.Reserve(kReadChunk);
    KeypadCoder::OpenGroup open;
    Place openStart; // where the group left open by the pieces so far began
    LineFollower lines;
    std::size_t capacity = 0, produced = 0, base = 0;
    EnsureRoom(result, capacity, RegularFileSize(fd) / 2 + kReadChunk);
    for (;;) {
        const ssize_t got = ReadSome(fd, chunk.data(), kReadChunk, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        const std::string_view piece(chunk.data(), n);
        EnsureRoom(result, capacity, produced + n); // at most one character per bar
        const std::size_t carried = open.count;
        std::ptrdiff_t failedAt = 0;
        try {
            produced += coder.DecodeInto(piece, result.data() + produced, &open, &failedAt);
        } catch (const Exception&) {
            failed = failedAt < 0 ? openStart
                                  : lines.At(piece, base, static_cast<std::size_t>(failedAt));
            throw;
        }
        // One pass over the piece for its line breaks, stopping where an open group began.
        if (open.count && open.count != carried + n) { // it began in this piece
            const std::size_t start = n - open.count;
            lines.Pass(piece.substr(0, start), base);
            openStart = lines.At(piece.substr(start), base + start, 0);
            lines.Pass(piece.substr(start), base + start);
        } else {
            lines.Pass(piece, base);
        }
        base += n;
    }
    result.Resize(produced);
    return true;
}

// --- the key ---

int ShowKey(const Options& options, int out, const ErrorLines& errors) {
    std::string line;
    if (options.key) {
        if (!IsValidShiftKey(AnsiString(*options.key))) {
            errors.Own(InvalidKey(*options.key));
            return kFailure;
        }
        line = *options.key + " (a --key kapcsolóból)\n";
    } else {
        const ShiftKeySetting setting = ReadShiftKey();
        if (!setting.ok) {
            errors.Own(MessageLine(setting.message.view()));
            return kFailure;
        }
        line = std::string(setting.key.view()) +
               (setting.fromFile ? " (a beállításfájlból: "
                                 : " (alapértelmezés; a beállításfájlban nincs megadva: ") +
               SettingsFilePath() + ")\n";
    }
    WriteText(out, line);
    return kSuccess;
}

int SetKey(const Options& options, const ErrorLines& errors) {
    const AnsiString key(options.newKey);
    if (!IsValidShiftKey(key)) {
        errors.Own(InvalidKey(options.newKey));
        return kFailure;
    }
    const ShiftKeyWrite written = WriteShiftKey(key);
    switch (written.result) {
    case ShiftKeyWrite::Ok:
        return kSuccess;
    case ShiftKeyWrite::Unreadable:
        errors.Own("a beállításfájl nem olvasható: " + Quoted(written.path) + ": " +
                   SystemReason(written.error));
        break;
    case ShiftKeyWrite::Malformed:
        errors.Own("a beállításfájl hibás formátumú, ezért a kulcs nem írható bele: " +
                   Quoted(written.path));
        break;
    case ShiftKeyWrite::Failed:
        errors.Own("a beállításfájl nem írható: " + Quoted(written.path) + ": " +
                   SystemReason(written.error));
        break;
    }
    return kFailure;
}

// --- one run ---

int Run(const Options& options, int in, int out, const ErrorLines& errors,
        ErrorPresenter& presenter) {
    // The key first: an invalid one is refused before any input is read.
    AnsiString key;
    if (options.key) {
        key = AnsiString(*options.key);
        if (!IsValidShiftKey(key)) {
            errors.Own(InvalidKey(*options.key));
            return kFailure;
        }
    } else if (options.code == Code::Shift) {
        const ShiftKeySetting setting = ReadShiftKey();
        if (!setting.ok) {
            errors.Own(MessageLine(setting.message.view()));
            return kFailure;
        }
        key = setting.key;
    }

    const auto unreadable = [&](int error) {
        if (options.file)
            errors.Own("a fájl nem olvasható: " + Quoted(*options.file) + ": " +
                       SystemReason(error));
        else
            errors.Own("a szabványos bemenet nem olvasható: " + SystemReason(error));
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
    ResultWriter writer(out, !options.cp1250, options.wrap, options.lines);
    const auto finish = [&](bool written) {
        if (!written || !writer.Finish()) {
            errors.Own("nem sikerült írni a szabványos kimenetre: " + SystemReason(writer.error()));
            return kFailure;
        }
        return kSuccess;
    };
    int error = 0;
    if (options.cp1250 && !options.encode && options.code != Code::Shift && !options.ignoreSpace &&
        !options.lines) {
        ByteBuffer result;
        if (options.code == Code::Binary) {
            BinaryVerdict verdict = BinaryVerdict::Ok;
            std::size_t bad = 0;
            if (!DecodeBinaryStream(fd, result, verdict, bad, error))
                return unreadable(error);
            if (verdict == BinaryVerdict::WrongLength) {
                ShowMessage(kBinaryLengthMessage);
            } else if (verdict == BinaryVerdict::BadCharacter) {
                ShowMessage(kBinaryCharacterMessage);
                // Everything before it is "0" or "1", so it stands on the first line.
                errors.Own(PlaceText({1, bad + 1, bad + 1}));
            }
        } else {
            const KeypadCoder coder(engine.KeypadAlphabet, engine.KeypadGroupWidth);
            Place failed;
            try {
                if (!DecodeKeypadStream(coder, fd, result, failed, error))
                    return unreadable(error);
            } catch (const Exception& e) {
                return Raised(errors, e, failed);
            }
        }
        if (presenter.shown)
            return kRefused;
        return finish(writer.Write(result.view()));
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
    std::vector<Unit> units = UnitsOf(text, options.lines);
    ByteBuffer compact;
    std::array<bool, 256> dropped{};
    if (options.ignoreSpace)
        DropBlanks(units, size, options.code, compact, dropped);

    // Decoders hold their whole result, a line per unit with --lines. It lies at `decoded`,
    // where it may take the place of the code it came from: each unit's result is no longer than
    // its code and starts no later.
    ByteBuffer result;
    char* decoded = options.ignoreSpace ? compact.data() : nullptr;
    std::vector<std::size_t> ends;
    const auto writeResult = [&] {
        std::size_t from = 0;
        for (const std::size_t end : ends) {
            if (!writer.Write({decoded + from, end - from}) || (options.lines && !writer.EndLine()))
                return false;
            from = end;
        }
        return true;
    };

    bool written = true;
    Lost lost; // warned about after the result, which a terminal shows first
    switch (options.code) {
    case Code::Binary:
        if (options.encode) {
            for (const Unit& unit : units)
                written = written && EncodeBinary(unit.code, writer) &&
                          (!options.lines || writer.EndLine());
            break;
        }
        // Every unit is checked before any is decoded.
        for (const Unit& unit : units) {
            const BinaryVerdict verdict = CheckBinaryCode(unit.code);
            if (verdict == BinaryVerdict::WrongLength) {
                ShowMessage(kBinaryLengthMessage);
                if (options.lines)
                    errors.Own("hely: " + std::to_string(PlaceOf(text, unit.begin).line) + ". sor");
                return kRefused;
            }
            if (verdict == BinaryVerdict::BadCharacter) {
                ShowMessage(kBinaryCharacterMessage);
                errors.Own(PlaceText(PlaceOf(text, unit.TextIndex(FirstNonBinary(unit.code)))));
                return kRefused;
            }
        }
        // Every place is named by now, so the text itself may take the result.
        if (!decoded)
            decoded = input.data();
        for (const Unit& unit : units) {
            const std::size_t from = ends.empty() ? 0 : ends.back();
            BinaryDecodeInto(unit.code, decoded + from);
            ends.push_back(from + unit.code.size() / 8);
        }
        written = writeResult();
        break;
    case Code::Shift: {
        const char direction = options.encode ? 'o' : 'v';
        const PositionTable positions = PositionsOf(engine.ShiftAlphabet);
        const ShiftCoder coder(engine.ShiftAlphabet, positions, key.view(), direction);
        const OutsideFinder finder(positions);
        if (!CountFirst(options, finder, units, text, lost, errors))
            return kRefused;
        int status = kSuccess;
        if (!coder.CannotFail() && !ShiftWouldSucceed(coder, units, text, errors, status))
            return status;
        for (const Unit& unit : units)
            written = written && Shift(coder, finder, unit, lost, writer) &&
                      (!options.lines || writer.EndLine());
        break;
    }
    case Code::Keypad: {
        const KeypadCoder coder(engine.KeypadAlphabet, engine.KeypadGroupWidth);
        if (options.encode) {
            const OutsideFinder finder(PositionsOf(engine.KeypadAlphabet));
            if (!CountFirst(options, finder, units, text, lost, errors))
                return kRefused;
            for (const Unit& unit : units)
                written = written && EncodeKeypad(coder, finder, unit, lost, writer) &&
                          (!options.lines || writer.EndLine());
            break;
        }
        // An error names its place in the text, so the text is kept whole unless -i made a copy.
        if (!decoded) {
            result.Reserve(size / 2 + 1); // every group is two characters at least
            decoded = result.data();
        }
        for (const Unit& unit : units) {
            const std::size_t from = ends.empty() ? 0 : ends.back();
            std::ptrdiff_t failedAt = 0;
            try {
                ends.push_back(from +
                               coder.DecodeInto(unit.code, decoded + from, nullptr, &failedAt));
            } catch (const Exception& e) {
                return Raised(errors, e,
                              PlaceOf(text, unit.TextIndex(static_cast<std::size_t>(failedAt))));
            }
        }
        written = writeResult();
        break;
    }
    }
    if (presenter.shown)
        return kRefused;
    const int status = finish(written);
    if (status == kSuccess)
        WarnLost(options, lost, text, errors);
    return status;
}

} // namespace

int RunCli(const std::vector<std::string>& args, int in, int out, int err) {
    const ErrorLines errors(err);
    Options options;
    int status = kSuccess;
    if (!Parse(args, options, errors, out, status))
        return status;
    if (options.command == Options::Command::ShowKey)
        return ShowKey(options, out, errors);
    if (options.command == Options::Command::SetKey)
        return SetKey(options, errors);

    ErrorPresenter presenter(errors);
    const PresenterScope scope(&presenter);
    try {
        return Run(options, in, out, errors, presenter);
    } catch (const Exception& e) {
        errors.Own(MessageLine(e.Message.view()));
    } catch (const std::bad_alloc&) {
        errors.Own(MessageLine(EOutOfMemory().Message.view()));
    }
    return kRefused;
}
