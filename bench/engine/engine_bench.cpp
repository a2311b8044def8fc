// The engine's six operations on texts of alphabet characters (bytes/s count the input), and
// the buffer loops behind them on every kernel target the processor has, beside memcpy.
//
// The loops are named LOOP/TARGET/N, N being the bytes a pass writes (about N for the keypad
// encoder, whose runs differ in length); Memcpy/N copies N bytes. Each reports "written", the
// bytes written per second, so a loop's written divided by memcpy's at the same N is the share
// of the store bandwidth it reaches. bench/engine/fractions.sh prints that table.
#include "engine/Coders.h"
#include "engine/Kernels.h"
#include "engine/Transcode.h"
#include "engine/skalmo.h"
#include "vcl/core/CodePage1250.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const skalmo& Engine() {
    static const skalmo engine;
    return engine;
}

AnsiString Text(std::size_t length) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> pick(1, 97);
    std::string text(length, ' ');
    for (char& c : text)
        c = Engine().ShiftAlphabet[pick(rng)];
    return AnsiString(std::move(text));
}

void Run(benchmark::State& state, const AnsiString& input, auto op) {
    for (auto _ : state) {
        AnsiString result = op(input);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * input.Length());
}

void BinaryEncode(benchmark::State& state) {
    Run(state, Text(state.range(0)), [](const AnsiString& t) { return Engine().BinaryEncode(t); });
}
void BinaryDecode(benchmark::State& state) {
    Run(state, Engine().BinaryEncode(Text(state.range(0) / 8)),
        [](const AnsiString& t) { return Engine().BinaryDecode(t); });
}
void ShiftEncode(benchmark::State& state) {
    Run(state, Text(state.range(0)),
        [](const AnsiString& t) { return Engine().ShiftText("9381", t, 'o'); });
}
void ShiftDecode(benchmark::State& state) {
    Run(state, Text(state.range(0)),
        [](const AnsiString& t) { return Engine().ShiftText("9381", t, 'v'); });
}
void KeypadEncode(benchmark::State& state) {
    Run(state, Text(state.range(0)), [](const AnsiString& t) { return Engine().KeypadEncode(t); });
}
void KeypadDecode(benchmark::State& state) {
    // A code of about the given length.
    Run(state, Engine().KeypadEncode(Text(state.range(0) / 6)),
        [](const AnsiString& t) { return Engine().KeypadDecode(t); });
}

// --- The buffer loops ---

// The output sizes of the loops and of memcpy: within the first caches, about a second-level
// cache, and well beyond it, where memory bounds the stores.
constexpr std::array<std::int64_t, 3> kOutputSizes = {1 << 16, 1 << 20, 1 << 24};

// A key of 37 digits, so that a position's digit is not a short repeat; no 0, so the forward
// shift cannot fail and takes its unchecked path, as a key with a 0 does not.
constexpr std::string_view kLongKey = "3141592653589793238462643383279592884";

void CountWritten(benchmark::State& state, std::size_t written) {
    state.counters["written"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(written),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// Runs `op`, which returns the bytes it wrote, into a buffer reused across iterations as the
// command line does.
void RunInto(benchmark::State& state, const AnsiString& input, std::size_t room, auto op) {
    std::string out(room, '\0');
    std::size_t written = 0;
    for (auto _ : state) {
        written = op(input.view(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * input.Length());
    CountWritten(state, written);
}

auto OutputSize(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void BinaryEncodeLoop(benchmark::State& state) {
    const AnsiString text = Text(OutputSize(state) / 8);
    RunInto(state, text, static_cast<std::size_t>(text.Length()) * 8,
            [](std::string_view t, char* out) {
                BinaryEncodeInto(t, out);
                return t.size() * 8;
            });
}
void BinaryDecodeLoop(benchmark::State& state) {
    const AnsiString code = Engine().BinaryEncode(Text(OutputSize(state)));
    RunInto(state, code, code.Length() / 8, [&](std::string_view t, char* out) {
        if (!BinaryDecodeInto(t, out))
            state.SkipWithError("the binary code did not decode");
        return t.size() / 8;
    });
}
void RunShift(benchmark::State& state, std::string_view key, char direction) {
    const ShiftCoder coder(Engine().ShiftAlphabet, PositionsOf(Engine().ShiftAlphabet), key,
                           direction);
    // Every text of alphabet characters is also a code the shift decodes.
    const AnsiString text = Text(OutputSize(state));
    RunInto(state, text, text.Length(), [&](std::string_view t, char* out) {
        coder.Apply(t, 0, out);
        return t.size();
    });
}
void ShiftEncodeLoop(benchmark::State& state) {
    RunShift(state, "9381", 'o');
}
void ShiftDecodeLoop(benchmark::State& state) {
    RunShift(state, "9381", 'v');
}
void ShiftLongKeyLoop(benchmark::State& state) {
    RunShift(state, kLongKey, 'o');
}
void KeypadEncodeLoop(benchmark::State& state) {
    const KeypadCoder coder(Engine().KeypadAlphabet, Engine().KeypadGroupWidth);
    // The longest text whose code fits the output size; every character codes to 2 bytes or more.
    const AnsiString all = Text(OutputSize(state) / 2);
    std::size_t length = 0;
    for (std::size_t i = 0, used = 0; i < all.view().size(); ++i) {
        used += coder.EncodedLength(all.view().substr(i, 1));
        if (used > OutputSize(state))
            break;
        length = i + 1;
    }
    const AnsiString text(all.view().substr(0, length));
    RunInto(state, text, coder.EncodedLength(text.view()) + 16, [&](std::string_view t, char* out) {
        return static_cast<std::size_t>(coder.EncodeInto(t, out) - out);
    });
}
void KeypadDecodeLoop(benchmark::State& state) {
    const KeypadCoder coder(Engine().KeypadAlphabet, Engine().KeypadGroupWidth);
    const AnsiString code = Engine().KeypadEncode(Text(OutputSize(state)));
    RunInto(state, code, code.Length(),
            [&](std::string_view t, char* out) { return coder.DecodeInto(t, out); });
}

// Hungarian-like text in code page 1250: letters, spaces and punctuation, about 7% of them
// accented letters (two UTF-8 bytes) and `typography` per thousand typographic dashes and
// quotes (three).
std::string HungarianText(std::size_t length, int typography = 3) {
    std::mt19937 rng(7);
    const std::string_view plain = "eeeaaattnnlllkkssrriioozzmmggbdvhjfypuc    ,.";
    const std::string_view accents = "\xE1\xE1\xE9\xE9\xF3\xF6\xF5\xED\xFC\xFA\xFB\xC1\xC9";
    const std::string_view dashes = "\x96\x84\x94";
    std::uniform_int_distribution<int> dice(0, 999);
    std::string text(length, ' ');
    for (char& c : text) {
        const int d = dice(rng);
        const std::string_view from = d < typography        ? dashes
                                      : d < 70 + typography ? accents
                                                            : plain;
        c = from[static_cast<std::size_t>(dice(rng)) % from.size()];
    }
    return text;
}

// The text of about N bytes of code page 1250, as UTF-8.
void Utf8ToCp1250Loop(benchmark::State& state) {
    const AnsiString utf8(cp1250::ToUtf8(HungarianText(OutputSize(state))));
    RunInto(state, utf8, utf8.Length(), [&](std::string_view t, char* out) {
        std::size_t written = 0;
        transcode::Utf8Fault fault;
        if (!transcode::Utf8ToCp1250Whole(t, out, written, fault))
            state.SkipWithError("the text did not convert");
        return written;
    });
}
// About N bytes of UTF-8 from code page 1250.
void Cp1250ToUtf8Loop(benchmark::State& state) {
    const AnsiString text(HungarianText(OutputSize(state) * 100 / 108));
    RunInto(state, text, text.Length() * transcode::kMaxUtf8PerByte,
            [](std::string_view t, char* out) { return transcode::Cp1250ToUtf8(t, out); });
}
// A text far larger than the caches converted as the command line reads it: each 128 KiB piece
// copied into one reused buffer (as read() leaves it) and converted there once, so that no
// pass sees the same blocks again and the branch predictor cannot learn them. Bytes/s count
// the input; CopyStream does the copies alone. The argument is the dashes and quotes per
// thousand characters: 0 as in the command line's benchmark, 3 as in the loops'.
constexpr std::size_t kStreamSize = std::size_t{64} << 20;
constexpr std::size_t kPiece = std::size_t{128} << 10;

void RunStream(benchmark::State& state, const std::string& input, std::size_t room, auto op) {
    std::string piece(kPiece + 8, '\0');
    std::string out(room, '\0');
    std::size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, input.size() - at);
            std::memcpy(piece.data(), input.data() + at, n);
            written += op(std::string_view(piece.data(), n), out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
    CountWritten(state, written);
}

void Utf8ToCp1250Stream(benchmark::State& state) {
    const std::string utf8 =
        cp1250::ToUtf8(HungarianText(kStreamSize, static_cast<int>(state.range(0))));
    transcode::Utf8ToCp1250 converter;
    RunStream(state, utf8, 0, [&](std::string_view t, char*) {
        // In place, as the command line converts.
        const std::size_t n = converter.Convert(t, const_cast<char*>(t.data()));
        if (converter.Failed())
            state.SkipWithError("the text did not convert");
        return n;
    });
}
void Cp1250ToUtf8Stream(benchmark::State& state) {
    const std::string text = HungarianText(kStreamSize, static_cast<int>(state.range(0)));
    RunStream(state, text, kPiece * transcode::kMaxUtf8PerByte,
              [](std::string_view t, char* out) { return transcode::Cp1250ToUtf8(t, out); });
}
void CopyStream(benchmark::State& state) {
    const std::string text = HungarianText(kStreamSize);
    RunStream(state, text, 0, [](std::string_view t, char*) { return t.size(); });
}

// Counts the characters outside the shift alphabet (none) in N bytes; writes nothing, so its
// "written" counts the bytes read.
void OutsideCountLoop(benchmark::State& state) {
    const kernels::OutsideTables tables = OutsideTablesOf(Engine().ShiftPositionTable());
    const AnsiString text = Text(OutputSize(state));
    RunInto(state, text, 1, [&](std::string_view t, char*) {
        std::size_t first = 0;
        benchmark::DoNotOptimize(CountOutside(tables, t, first));
        return t.size();
    });
}

void Memcpy(benchmark::State& state) {
    const std::string from(Text(OutputSize(state)).view());
    std::string to(from.size(), '\0');
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(from.size()));
    CountWritten(state, from.size());
}

// Makes the loops use one kernel target while it lives, and the one before afterwards.
class TargetInUse {
public:
    explicit TargetInUse(kernels::Target target)
        : before_(kernels::Active()), ok_(kernels::Use(target)) {}
    ~TargetInUse() { kernels::Use(before_); }
    TargetInUse(const TargetInUse&) = delete;
    TargetInUse& operator=(const TargetInUse&) = delete;
    bool Ok() const { return ok_; }

private:
    kernels::Target before_;
    bool ok_;
};

void RegisterLoops() {
    struct Loop {
        const char* name;
        void (*run)(benchmark::State&);
    };
    const std::array loops = {
        Loop{"BinaryEncodeLoop", BinaryEncodeLoop}, Loop{"BinaryDecodeLoop", BinaryDecodeLoop},
        Loop{"ShiftEncodeLoop", ShiftEncodeLoop},   Loop{"ShiftDecodeLoop", ShiftDecodeLoop},
        Loop{"ShiftLongKeyLoop", ShiftLongKeyLoop}, Loop{"KeypadEncodeLoop", KeypadEncodeLoop},
        Loop{"KeypadDecodeLoop", KeypadDecodeLoop}, Loop{"Utf8ToCp1250Loop", Utf8ToCp1250Loop},
        Loop{"Cp1250ToUtf8Loop", Cp1250ToUtf8Loop}, Loop{"OutsideCountLoop", OutsideCountLoop},
    };
    const std::vector<kernels::Target> targets = kernels::Available();
    for (const Loop& loop : loops) {
        for (const kernels::Target target : targets) {
            const std::string name =
                std::string(loop.name) + "/" + std::string(kernels::Name(target));
            auto* b = benchmark::RegisterBenchmark(
                name.c_str(), [run = loop.run, target](benchmark::State& state) {
                    const TargetInUse in_use(target);
                    if (!in_use.Ok()) {
                        state.SkipWithError("the processor lacks this kernel target");
                        return;
                    }
                    run(state);
                });
            for (const std::int64_t n : kOutputSizes)
                b->Arg(n);
        }
    }
    for (const Loop& loop : {Loop{"Utf8ToCp1250Stream", Utf8ToCp1250Stream},
                             Loop{"Cp1250ToUtf8Stream", Cp1250ToUtf8Stream}})
        for (const kernels::Target target : targets) {
            const std::string name =
                std::string(loop.name) + "/" + std::string(kernels::Name(target));
            benchmark::RegisterBenchmark(name.c_str(),
                                         [run = loop.run, target](benchmark::State& state) {
                                             const TargetInUse in_use(target);
                                             if (!in_use.Ok()) {
                                                 state.SkipWithError(
                                                     "the processor lacks this kernel target");
                                                 return;
                                             }
                                             run(state);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Arg(0)
                ->Arg(3);
        }
    benchmark::RegisterBenchmark("CopyStream", CopyStream)->Unit(benchmark::kMillisecond);
    auto* b = benchmark::RegisterBenchmark("Memcpy", Memcpy);
    for (const std::int64_t n : kOutputSizes)
        b->Arg(n);
}

} // namespace

BENCHMARK(BinaryEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BinaryDecode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ShiftEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ShiftDecode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(KeypadEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(KeypadDecode)->Arg(1 << 10)->Arg(1 << 20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterLoops();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
