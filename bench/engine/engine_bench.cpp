// The engine's six operations on texts of alphabet characters; bytes/s count the input.
#include "engine/skalmo.h"

#include <benchmark/benchmark.h>

#include <random>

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

// The loops behind them, into a buffer reused across iterations as the command line does.
void RunInto(benchmark::State& state, const AnsiString& input, std::size_t room, auto op) {
    std::string out(room, '\0');
    for (auto _ : state) {
        op(input.view(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * input.Length());
}

void BinaryEncodeLoop(benchmark::State& state) {
    const AnsiString text = Text(state.range(0));
    RunInto(state, text, static_cast<std::size_t>(text.Length()) * 8,
            [](std::string_view t, char* out) { BinaryEncodeInto(t, out); });
}
void BinaryDecodeLoop(benchmark::State& state) {
    const AnsiString code = Engine().BinaryEncode(Text(state.range(0) / 8));
    RunInto(state, code, code.Length() / 8,
            [](std::string_view t, char* out) { BinaryDecodeInto(t, out); });
}
void ShiftLoop(benchmark::State& state) {
    const ShiftCoder coder(Engine().ShiftAlphabet, PositionsOf(Engine().ShiftAlphabet), "9381",
                           'o');
    const AnsiString text = Text(state.range(0));
    RunInto(state, text, text.Length(),
            [&](std::string_view t, char* out) { coder.Apply(t, 0, out); });
}
void KeypadEncodeLoop(benchmark::State& state) {
    const KeypadCoder coder(Engine().KeypadAlphabet, Engine().KeypadGroupWidth);
    const AnsiString text = Text(state.range(0));
    RunInto(state, text, text.Length() * coder.MaxRunLength() + 16,
            [&](std::string_view t, char* out) { coder.EncodeInto(t, out); });
}
void KeypadDecodeLoop(benchmark::State& state) {
    const KeypadCoder coder(Engine().KeypadAlphabet, Engine().KeypadGroupWidth);
    const AnsiString code = Engine().KeypadEncode(Text(state.range(0) / 6));
    RunInto(state, code, code.Length(),
            [&](std::string_view t, char* out) { coder.DecodeInto(t, out); });
}

} // namespace

BENCHMARK(BinaryEncodeLoop)->Arg(1 << 16);
BENCHMARK(BinaryDecodeLoop)->Arg(1 << 16);
BENCHMARK(ShiftLoop)->Arg(1 << 16);
BENCHMARK(KeypadEncodeLoop)->Arg(1 << 16);
BENCHMARK(KeypadDecodeLoop)->Arg(1 << 16);

BENCHMARK(BinaryEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BinaryDecode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ShiftEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(ShiftDecode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(KeypadEncode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(KeypadDecode)->Arg(1 << 10)->Arg(1 << 20);
