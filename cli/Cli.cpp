#include "cli/Cli.h"

#include "cli/Key.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Outside.h"
#include "cli/Stream.h"
#include "cli/Text.h"
#include "cli/Units.h"
#include "engine/Coders.h"
#include "engine/skalmo.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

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

// An error of the engine with the place where it arose, on a line of its own.
int Raised(const ErrorLines& errors, const Exception& e, const Place& place) {
    errors.Own(MessageLine(e.Message.view()));
    errors.Own(PlaceText(place));
    return kRefused;
}

int Unreadable(const Options& options, const ErrorLines& errors, int error) {
    if (options.file)
        errors.Own("a fájl nem olvasható: " + Quoted(*options.file) + ": " + SystemReason(error));
    else
        errors.Own("a szabványos bemenet nem olvasható: " + SystemReason(error));
    return kFailure;
}

// Standard input, or the file named, closed at the end of the run.
class Input {
public:
    Input(const Options& options, int in)
        : fd_(options.file ? open(options.file->c_str(), O_RDONLY | O_CLOEXEC) : in),
          own_(options.file.has_value()) {}
    ~Input() {
        if (own_ && fd_ >= 0)
            close(fd_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    bool own_;
};

int Finish(ResultWriter& writer, bool written, const ErrorLines& errors) {
    if (!written || !writer.Finish()) {
        ReportUnwritten(errors, writer.error());
        return kFailure;
    }
    return kSuccess;
}

// --- decoding code page 1250 input as it is read ---

// Whether the decoder reads its input piece by piece instead of whole.
bool DecodesAsRead(const Options& options) {
    return options.cp1250 && !options.encode && options.code != Code::Shift &&
           !options.ignoreSpace && !options.lines;
}

int DecodeAsRead(const Options& options, const skalmo& engine, int fd, ResultWriter& writer,
                 const ErrorLines& errors, const ErrorPresenter& presenter) {
    ByteBuffer result;
    int error = 0;
    if (options.code == Code::Binary) {
        BinaryVerdict verdict = BinaryVerdict::Ok;
        std::size_t bad = 0;
        if (!DecodeBinaryStream(fd, result, verdict, bad, error))
            return Unreadable(options, errors, error);
        if (verdict != BinaryVerdict::Ok)
            ShowMessage(BinaryVerdictMessage(verdict));
        // Everything before it is "0" or "1", so it stands on the first line.
        if (verdict == BinaryVerdict::BadCharacter)
            errors.Own(PlaceText({1, bad + 1, bad + 1}));
    } else {
        Place failed;
        try {
            if (!DecodeKeypadStream(engine.KeypadLoops(), fd, result, failed, error))
                return Unreadable(options, errors, error);
        } catch (const Exception& e) {
            return Raised(errors, e, failed);
        }
    }
    if (presenter.shown)
        return kRefused;
    return Finish(writer, writer.Write(result.view()), errors);
}

// --- encoding code page 1250 input as it is read ---

// Whether the encoder may read its input piece by piece: the text is coded as it was read, whole
// (no UTF-8 conversion, no lines) and with nothing to refuse before writing. The shift cipher
// asks its coder too.
// The encoders, and the shift both ways: what they write does not depend on what follows.
bool EncodesAsRead(const Options& options) {
    return (options.encode || (options.code == Code::Shift && !options.ignoreSpace)) &&
           options.cp1250 && !options.lines && !options.strict;
}

int StreamEncoded(const Options& options, int fd, PieceEncoder& encoder, LostAsRead* lost,
                  ResultWriter& writer, const ErrorLines& errors) {
    int error = 0;
    switch (EncodeAsRead(fd, encoder, lost, error)) {
    case StreamEnd::ReadFailed:
        return Unreadable(options, errors, error);
    case StreamEnd::WriteFailed:
        return Finish(writer, false, errors);
    case StreamEnd::Done:
        break;
    }
    const int status = Finish(writer, true, errors);
    if (status == kSuccess && lost)
        lost->Warn(options, errors);
    return status;
}

// The run's status, or nothing when the text must be read whole after all.
std::optional<int> EncodeAsRead(const Options& options, const skalmo& engine, const AnsiString& key,
                                int fd, ResultWriter& writer, const ErrorLines& errors) {
    switch (options.code) {
    case Code::Binary: {
        BinaryEncoder encoder(writer);
        return StreamEncoded(options, fd, encoder, nullptr, writer, errors);
    }
    case Code::Keypad: {
        const KeypadCoder& coder = engine.KeypadLoops();
        KeypadEncoder encoder(coder, writer);
        const OutsideFinder finder(coder.Positions());
        LostAsRead lost(finder);
        return StreamEncoded(options, fd, encoder, &lost, writer, errors);
    }
    case Code::Shift: {
        const ShiftCoder coder(engine.ShiftAlphabet, engine.ShiftPositionTable(), key.view(),
                               options.encode ? 'o' : 'v');
        // A forward shift by a digit 0 fails on a character outside the alphabet: the whole text
        // is tried first.
        if (!coder.CannotFail())
            return std::nullopt;
        ShiftEncoder encoder(coder, writer);
        const OutsideFinder finder(engine.ShiftPositionTable());
        LostAsRead lost(finder);
        return StreamEncoded(options, fd, encoder, &lost, writer, errors);
    }
    }
    return std::nullopt;
}

// --- coding the whole text ---

// What the coders of a whole text share.
struct Whole {
    const Options& options;
    const skalmo& engine;
    std::string_view text;
    const std::vector<Unit>& units;
    char* writable; // the text's own bytes, which a decoder may take for its result
    char* decoded;  // where a decoder's result goes: the copy -i made, else not yet chosen
    ResultWriter& writer;
    const ErrorLines& errors;
    Lost lost;                     // warned about after the result, which a terminal shows first
    std::vector<std::size_t> ends; // where each unit's decoded result ends

    bool EndUnit() { return !options.lines || writer.EndLine(); }
    // The decoded result, a line per unit with --lines.
    bool WriteDecoded() {
        std::size_t from = 0;
        for (const std::size_t end : ends) {
            if (!writer.Write({decoded + from, end - from}) || !EndUnit())
                return false;
            from = end;
        }
        return true;
    }
};

// Each of these returns a refusal's status, or kSuccess with `written` false when writing
// failed.

int CodeBinary(Whole& w, bool& written) {
    if (w.options.encode) {
        BinaryEncoder encoder(w.writer);
        for (const Unit& unit : w.units)
            written = written && encoder.Code(unit.code, 0, nullptr) && w.EndUnit();
        return kSuccess;
    }
    // Every unit is checked before any is decoded.
    for (const Unit& unit : w.units) {
        const BinaryVerdict verdict = CheckBinaryCode(unit.code);
        if (verdict == BinaryVerdict::Ok)
            continue;
        ShowMessage(BinaryVerdictMessage(verdict));
        if (verdict == BinaryVerdict::BadCharacter)
            w.errors.Own(PlaceText(PlaceOf(w.text, unit.TextIndex(FirstNonBinary(unit.code)))));
        else if (w.options.lines)
            w.errors.Own("hely: " + std::to_string(PlaceOf(w.text, unit.begin).line) + ". sor");
        return kRefused;
    }
    // Every place is named by now, so the text itself may take the result.
    if (!w.decoded)
        w.decoded = w.writable;
    for (const Unit& unit : w.units) {
        const std::size_t from = w.ends.empty() ? 0 : w.ends.back();
        BinaryDecodeInto(unit.code, w.decoded + from);
        w.ends.push_back(from + unit.code.size() / 8);
    }
    written = w.WriteDecoded();
    return kSuccess;
}

int CodeShift(Whole& w, const AnsiString& key, bool& written) {
    const ShiftCoder coder(w.engine.ShiftAlphabet, w.engine.ShiftPositionTable(), key.view(),
                           w.options.encode ? 'o' : 'v');
    const OutsideFinder finder(w.engine.ShiftPositionTable());
    if (!CountFirst(w.options, finder, w.units, w.text, w.lost, w.errors))
        return kRefused;
    // A forward shift by a digit 0 fails on a character outside the alphabet, anywhere: then
    // the whole text is tried before anything is written.
    if (!coder.CannotFail())
        for (const Unit& unit : w.units) {
            std::size_t failedAt = 0;
            try {
                TryShift(coder, unit.code, failedAt);
            } catch (const Exception& e) {
                return Raised(w.errors, e, PlaceOf(w.text, unit.TextIndex(failedAt)));
            }
        }
    ShiftEncoder encoder(coder, w.writer);
    for (const Unit& unit : w.units) {
        LostCounter counter(w.lost, finder, unit);
        written = written && encoder.Code(unit.code, 0, counter.IfNeeded()) && w.EndUnit();
    }
    return kSuccess;
}

int CodeKeypad(Whole& w, ByteBuffer& result, bool& written) {
    const KeypadCoder& coder = w.engine.KeypadLoops();
    if (w.options.encode) {
        const OutsideFinder finder(coder.Positions());
        if (!CountFirst(w.options, finder, w.units, w.text, w.lost, w.errors))
            return kRefused;
        KeypadEncoder encoder(coder, w.writer);
        for (const Unit& unit : w.units) {
            LostCounter counter(w.lost, finder, unit);
            written = written && encoder.Code(unit.code, 0, counter.IfNeeded()) && w.EndUnit();
        }
        return kSuccess;
    }
    // An error names its place in the text, so the text is kept whole unless -i made a copy.
    if (!w.decoded) {
        result.Reserve(w.text.size() / 2 + 1); // every group is two characters at least
        w.decoded = result.data();
    }
    for (const Unit& unit : w.units) {
        const std::size_t from = w.ends.empty() ? 0 : w.ends.back();
        std::ptrdiff_t failedAt = 0;
        try {
            w.ends.push_back(from +
                             coder.DecodeInto(unit.code, w.decoded + from, nullptr, &failedAt));
        } catch (const Exception& e) {
            return Raised(w.errors, e,
                          PlaceOf(w.text, unit.TextIndex(static_cast<std::size_t>(failedAt))));
        }
    }
    written = w.WriteDecoded();
    return kSuccess;
}

// --- one run ---

int Run(const Options& options, int in, int out, const ErrorLines& errors,
        const ErrorPresenter& presenter) {
    // The key first: an invalid one is refused before any input is read.
    KeyChoice key;
    if (!ChooseKey(options, options.code == Code::Shift, key, errors))
        return kFailure;
    const Input input(options, in);
    if (input.fd() < 0)
        return Unreadable(options, errors, errno);

    const skalmo engine;
    ResultWriter writer(out, !options.cp1250, options.wrap, options.lines);
    if (DecodesAsRead(options))
        return DecodeAsRead(options, engine, input.fd(), writer, errors, presenter);
    if (EncodesAsRead(options))
        if (const std::optional<int> status =
                EncodeAsRead(options, engine, key.key, input.fd(), writer, errors))
            return *status;

    ByteBuffer bytes;
    int error = 0;
    if (!ReadAll(input.fd(), bytes, error))
        return Unreadable(options, errors, error);
    std::size_t size = WithoutFinalLineBreak(bytes.view());
    if (!options.cp1250) {
        std::string message;
        if (!Utf8ToCp1250InPlace(bytes.data(), size, message)) {
            errors.Own(message);
            return kFailure;
        }
    }
    bytes.Resize(size);
    const std::string_view text = bytes.view();
    std::vector<Unit> units = UnitsOf(text, options.lines);
    ByteBuffer compact;
    std::array<bool, 256> dropped{};
    if (options.ignoreSpace)
        DropBlanks(units, size, options.code, compact, dropped);

    Whole whole{
        options, engine, text, units, bytes.data(), options.ignoreSpace ? compact.data() : nullptr,
        writer,  errors, {},   {}};
    ByteBuffer result;
    bool written = true;
    int status = kSuccess;
    switch (options.code) {
    case Code::Binary:
        status = CodeBinary(whole, written);
        break;
    case Code::Shift:
        status = CodeShift(whole, key.key, written);
        break;
    case Code::Keypad:
        status = CodeKeypad(whole, result, written);
        break;
    }
    if (status != kSuccess)
        return status;
    if (presenter.shown)
        return kRefused;
    status = Finish(writer, written, errors);
    if (status == kSuccess)
        WarnLost(options, whole.lost, text, errors);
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
    const ScopedPresenter installed(&presenter);
    try {
        return Run(options, in, out, errors, presenter);
    } catch (const Exception& e) {
        errors.Own(MessageLine(e.Message.view()));
    } catch (const std::bad_alloc&) {
        errors.Own(MessageLine(EOutOfMemory().Message.view()));
    }
    return kRefused;
}
