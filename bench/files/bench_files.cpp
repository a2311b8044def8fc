// Loading and saving a text file of growing size: both should grow linearly.
#include "files/TextFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

// Lines of printable text with CR LF breaks, as a saved file holds them.
std::string SampleText(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text += (text.size() % 64 == 62) ? '\n' : static_cast<char>('a' + text.size() % 26);
    return text;
}

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/skalmo-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path_ = name;
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_Load(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    TempFile file;
    if (textfile::Save(file.path(), SampleText(size)) != textfile::Result::Ok) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    for (auto _ : state) {
        AnsiString text;
        benchmark::DoNotOptimize(textfile::Load(file.path(), text));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Load)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Complexity(benchmark::oN);

void BM_Translate(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string file = textfile::ToFileBytes(SampleText(size));
    for (auto _ : state)
        benchmark::DoNotOptimize(textfile::FromFileBytes(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Translate)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Complexity(benchmark::oN);

// Saving includes the sync to disk, so it measures the disk as much as the code.
void BM_Save(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const AnsiString text(SampleText(size));
    TempFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(textfile::Save(file.path(), text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Save)->RangeMultiplier(16)->Range(1 << 12, 1 << 24)->UseRealTime();

// A file with a second hard link is written in place: what the safety of that route costs (a
// synced copy of the old bytes first) shows beside BM_Save.
void BM_SaveInPlace(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const AnsiString text(SampleText(size));
    TempFile file;
    const std::string second = file.path() + ".link";
    if (textfile::Save(file.path(), text) != textfile::Result::Ok ||
        ::link(file.path().c_str(), second.c_str()) != 0) {
        state.SkipWithError("cannot make the linked sample file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(textfile::Save(file.path(), text));
    ::unlink(second.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_SaveInPlace)->RangeMultiplier(16)->Range(1 << 12, 1 << 24)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
