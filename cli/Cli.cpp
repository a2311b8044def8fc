#include "cli/Cli.h"

#include "cli/Key.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/PieceCoders.h"
#include "cli/Pipeline.h"
#include "cli/Progress.h"
#include "cli/Stream.h"
#include "cli/Text.h"
#include "cli/Utf8.h"
#include "crack/Crack.h"
#include "crack/Detect.h"
#include "crack/Report.h"
#include "engine/Coders.h"
#include "engine/skalmo.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ShowMessage and the exception display write one line each; every message is a refusal.
class ErrorPresenter final : public Presenter {
public:
    explicit ErrorPresenter(const ErrorLines& lines) : lines_(lines) {}
    void Message(const AnsiString&, const AnsiString& text) override { show(text); }
    void Error(const AnsiString&, const AnsiString& text) override { show(text); }
    bool ChooseFile(const FileDialogRequest&, AnsiString&) override { return false; }

private:
    void show(const AnsiString& text) { lines_.Own(MessageLine(text.view())); }
    const ErrorLines& lines_;
};

int Unreadable(const Options& options, const ErrorLines& errors, int error) {
    if (options.file)
        errors.Own("a fájl nem olvasható: " + QuotedPath(*options.file) + ": " +
                   SystemReason(error));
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

// What an encoder of UTF-8 text reads before it writes anything: a text that fails to convert
// within it leaves nothing on standard output.
constexpr std::size_t kLookAhead = std::size_t{4} << 20;

std::unique_ptr<PieceCoder> MakeCoder(const CoderContext& context, const skalmo& engine,
                                      const ShiftCoder* shift, bool write) {
    const Options& options = context.options;
    switch (options.code) {
    case Code::Binary:
        if (options.encode)
            return std::make_unique<BinaryEncoder>(context);
        return std::make_unique<BinaryDecoder>(context);
    case Code::Shift:
        return std::make_unique<ShiftEncoder>(context, *shift, engine.ShiftPositionTable(), write);
    case Code::Keypad:
        if (options.encode)
            return std::make_unique<KeypadEncoder>(context, engine.KeypadLoops(), write);
        return std::make_unique<KeypadDecoder>(context, engine.KeypadLoops());
    }
    return nullptr;
}

// The first pass over a text held whole: --strict refuses a character the code cannot give
// back, and a shift that can fail is tried, before anything is written. False after reporting
// a refusal.
bool TriedWhole(const Options& options, const skalmo& engine, const ShiftCoder* shift,
                ResultWriter& writer, std::string_view text, const ErrorLines& errors) {
    Tracker tracker;
    Verdict verdict;
    const CoderContext context{options, writer, tracker, verdict};
    const std::unique_ptr<PieceCoder> coder = MakeCoder(context, engine, shift, false);
    Splitter splitter(options, *coder, tracker);
    splitter.Text(text);
    splitter.Finish();
    if (options.strict && tracker.lost()) {
        errors.Own("elutasítva (--strict): " + tracker.LostText(options));
        errors.Own(PlaceText(tracker.firstLost()));
        return false;
    }
    if (shift) {
        const auto& tried = static_cast<const ShiftEncoder&>(*coder);
        if (tried.Failed()) {
            for (const std::string& line : tried.Failure())
                errors.Own(line);
            return false;
        }
    }
    return true;
}

int Run(const Options& options, int in, int out, const ErrorLines& errors) {
    // The key first: an invalid one is refused before any input is read.
    KeyChoice key;
    if (!ChooseKey(options, options.code == Code::Shift, key, errors))
        return kFailure;
    const Input input(options, in);
    if (input.fd() < 0)
        return Unreadable(options, errors, errno);

    const skalmo engine;
    std::optional<ShiftCoder> shift;
    if (options.code == Code::Shift)
        shift.emplace(engine.ShiftAlphabet, engine.ShiftPositionTable(), key.key.view(),
                      options.encode ? 'o' : 'v');
    // --strict counts only for the codes that lose characters; a forward shift by a digit 0
    // fails on a character outside the alphabet, anywhere.
    const bool strict = options.strict && (options.code == Code::Shift ||
                                           (options.code == Code::Keypad && options.encode));
    const bool whole = strict || (shift && !shift->CannotFail());

    ResultWriter writer(out, !options.cp1250, options.wrap, options.lines);
    Tracker tracker;
    Verdict verdict;
    struct stat st {};
    const std::size_t inputSize =
        fstat(input.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
            ? static_cast<std::size_t>(st.st_size)
            : 0;
    const CoderContext context{options, writer, tracker, verdict, inputSize};
    const std::unique_ptr<PieceCoder> coder =
        MakeCoder(context, engine, shift ? &*shift : nullptr, true);
    Splitter splitter(options, *coder, tracker);
    transcode::Utf8ToCp1250 utf8;
    transcode::Utf8ToCp1250* const conversion = options.cp1250 ? nullptr : &utf8;
    // Decoders hold their result anyway; encoders of UTF-8 text look ahead.
    const bool writesAsItGoes = options.encode || options.code == Code::Shift;
    Collector collector(conversion && writesAsItGoes ? kLookAhead : 0, whole ? nullptr : &splitter);

    // The conversion counts the lines of each piece, the tracker then takes them.
    CountedPiece counted;
    tracker.Reuse(&counted);
    int error = 0;
    std::string message;
    switch (ReadText(input.fd(), conversion, collector, verdict, error, message, &counted)) {
    case ReadEnd::Failed:
        return Unreadable(options, errors, error);
    case ReadEnd::NotConverted:
        errors.Own(message);
        return kFailure;
    case ReadEnd::Stopped:
        verdict.Report(errors);
        return verdict.status;
    case ReadEnd::Done:
        break;
    }
    if (whole) {
        if (!TriedWhole(options, engine, shift ? &*shift : nullptr, writer, collector.view(),
                        errors))
            return kRefused;
        splitter.Text(collector.view());
    } else {
        collector.Flush();
    }
    if (verdict.status == kSuccess)
        splitter.Finish();
    if (verdict.status != kSuccess) {
        verdict.Report(errors);
        return verdict.status;
    }
    if (!writer.Finish()) {
        ReportUnwritten(errors, writer.error());
        return kFailure;
    }
    // After the result, which a terminal shows first.
    if (tracker.lost())
        errors.Own("figyelem: " + tracker.LostText(options) + ", " +
                   PlaceText(tracker.firstLost()));
    return kSuccess;
}

// crack shift and detect: the text read whole as the decoders read it, then the library's
// answer, standard output first.
int Analyse(const Options& options, int in, int out, int err, const ErrorLines& errors) {
    const Input input(options, in);
    if (input.fd() < 0)
        return Unreadable(options, errors, errno);
    transcode::Utf8ToCp1250 utf8;
    Collector collector(0, nullptr);
    const Verdict verdict;
    int error = 0;
    std::string message;
    switch (ReadText(input.fd(), options.cp1250 ? nullptr : &utf8, collector, verdict, error,
                     message)) {
    case ReadEnd::Failed:
        return Unreadable(options, errors, error);
    case ReadEnd::NotConverted:
        errors.Own(message);
        return kFailure;
    case ReadEnd::Stopped: // a collector that hands nothing on takes every piece
    case ReadEnd::Done:
        break;
    }
    const std::string_view text = collector.view();
    ProgressDisplay progress(err);
    const crack::ProgressFn show = [&progress](double share) { progress.Show(share); };
    const crack::CommandOutput answer =
        options.command == Options::Command::Crack
            ? crack::CrackOutput(crack::CrackShift(text, show), text.size())
            : crack::DetectOutput(crack::Detect(text, show), {options.cp1250, options.file});
    progress.Clear();
    if (!answer.out.empty() && !WriteOutput(out, answer.out, errors))
        return kFailure;
    for (const std::string& line : answer.report)
        errors.Own(line);
    return answer.status;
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
        if (options.command == Options::Command::Crack ||
            options.command == Options::Command::Detect)
            return Analyse(options, in, out, err, errors);
        return Run(options, in, out, errors);
    } catch (const Exception& e) {
        errors.Own(MessageLine(e.Message.view()));
    } catch (const std::bad_alloc&) {
        errors.Own(MessageLine(EOutOfMemory().Message.view()));
    }
    return kRefused;
}
