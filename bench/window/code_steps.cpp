// The code step of each button, in the real main form offscreen, as it ran before (one call of
// the whole-text member) beside as it runs now (in pieces under a progress scope), interleaved
// round by round; and what reading the input box and setting the output box cost around it:
//   skalmo_code_steps FOLDER [MiB=50] [ROUNDS=5]
// FOLDER holds the TopSecret.jpg to start with. Prints the median wall and CPU seconds of each
// and the ratio of the medians, new over old. "Old" is what the button did before: the member
// took its own copy of the text (a by-value parameter), and the keypad encoder's length was
// counted once more for the limit.

#include "engine/CodePieces.h"
#include "vcl/Progress.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/Dialogs.h"
#include "window/MainForm.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

class Quiet : public Presenter {
public:
    void Message(const AnsiString&, const AnsiString& text) override { complain(text); }
    void Error(const AnsiString&, const AnsiString& text) override { complain(text); }
    bool ChooseFile(const FileDialogRequest&, AnsiString&) override { return false; }

private:
    static void complain(const AnsiString& text) {
        std::fprintf(stderr, "unexpected message: %.200s\n", text.c_str());
        std::exit(1);
    }
};

struct Took {
    double wall = 0, cpu = 0;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Took Time(const std::function<void()>& f) {
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), CpuSeconds() - cpu};
}

Took Median(std::vector<Took> runs) {
    const auto middle = [&](auto field) {
        std::vector<double> v;
        v.reserve(runs.size());
        for (const Took& t : runs)
            v.push_back(t.*field);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {middle(&Took::wall), middle(&Took::cpu)};
}

PieceRun::Between Shown(ProgressScope& scope) {
    return [&scope](std::uint64_t done, std::uint64_t total) { return scope.Step(done, total); };
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER [MiB=50] [ROUNDS=5]\n", argv[0]);
        return 2;
    }
    const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    Quiet quiet;
    const ScopedPresenter installed(&quiet);
    std::filesystem::current_path(argv[1]);
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    QApplication::processEvents();
    if (!Form1->SkalmoObject) {
        std::fprintf(stderr, "the window has no controls (no TopSecret.jpg?)\n");
        return 1;
    }
    skalmo& s = *Form1->SkalmoObject;

    // Alphabet characters only, so every code decodes; each decoder gets about as many bytes
    // as the encoders, cut from a code at a group's end.
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> pick(1, s.ShiftAlphabet.Length());
    std::string bytes(mib << 20, '\0');
    for (char& c : bytes)
        c = s.ShiftAlphabet[pick(rng)];
    const AnsiString text(std::move(bytes));
    const AnsiString key = "9381";
    AnsiString binary = s.BinaryEncode(text);
    binary.SetLength(text.view().size() / 8 * 8);
    AnsiString keypad = s.KeypadEncode(text);
    keypad.SetLength(keypad.view().rfind('|', text.view().size()) + 1);
    const AnsiString shifted = s.ShiftText(key, text, 'o');

    struct Step {
        const char* name;
        const AnsiString& input;
        std::function<AnsiString(const AnsiString&)> old;
        std::function<AnsiString(const AnsiString&)> now;
    };
    const auto caption = [](bool encode) {
        return encode ? AnsiString(Cp1250("Kódolás…")) : AnsiString(Cp1250("Dekódolás…"));
    };
    const std::vector<Step> steps = {
        {"binary encode", text, [&](const AnsiString& t) { return s.BinaryEncode(t); },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(true));
             PieceRun run(t.view().size(), Shown(progress));
             return *run.BinaryEncode(t);
         }},
        {"binary decode", binary, [&](const AnsiString& t) { return s.BinaryDecode(t); },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(false));
             PieceRun run(t.view().size(), Shown(progress));
             BinaryVerdict verdict;
             return *run.BinaryDecode(t, verdict);
         }},
        {"shift encode", text, [&](const AnsiString& t) { return s.ShiftText(key, t, 'o'); },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(true));
             PieceRun run(t.view().size(), Shown(progress));
             return *run.Shift(s, key.view(), t, 'o');
         }},
        {"shift decode", shifted, [&](const AnsiString& t) { return s.ShiftText(key, t, 'v'); },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(false));
             PieceRun run(t.view().size(), Shown(progress));
             return *run.Shift(s, key.view(), t, 'v');
         }},
        // Before, the button measured the code once for the limit and the member again.
        {"keypad encode", text,
         [&](const AnsiString& t) {
             volatile std::size_t length = s.KeypadLoops().EncodedLength(t.view());
             (void)length;
             return s.KeypadEncode(t);
         },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(true));
             PieceRun run(2 * std::uint64_t{t.view().size()}, Shown(progress));
             const std::size_t length = *run.KeypadLength(s, t.view());
             return *run.KeypadEncode(s, t.view(), length);
         }},
        {"keypad decode", keypad, [&](const AnsiString& t) { return s.KeypadDecode(t); },
         [&](const AnsiString& t) {
             ProgressScope progress(caption(false));
             PieceRun run(t.view().size(), Shown(progress));
             return *run.KeypadDecode(s, t);
         }},
    };

    std::printf("%zu MiB, %d rounds interleaved; medians, seconds\n", mib, rounds);
    std::printf("%-14s %8s %8s %8s %8s %7s %7s  %8s %8s\n", "step", "old wall", "old cpu",
                "new wall", "new cpu", "wall x", "cpu x", "get text", "set text");
    for (const Step& step : steps) {
        s.InputMemo->SetText(step.input);
        std::vector<Took> old, now, gets, sets;
        for (int r = 0; r < rounds; ++r) {
            AnsiString input;
            const Took get = Time([&] { input = s.InputMemo->GetText(); });
            if (r == 0)
                gets.push_back(get);
            AnsiString a, b;
            old.push_back(Time([&] { a = step.old(input); }));
            now.push_back(Time([&] { b = step.now(input); }));
            if (a != b) {
                std::fprintf(stderr, "%s: the results differ\n", step.name);
                return 1;
            }
            if (r == 0) { // the box's cost is not this step's: once is enough
                sets.push_back(Time([&] { s.OutputMemo->SetText(b); }));
                s.OutputMemo->SetText("");
            }
        }
        const Took o = Median(old), n = Median(now), g = Median(gets), t = Median(sets);
        std::printf("%-14s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f  %8.3f %8.3f\n", step.name, o.wall,
                    o.cpu, n.wall, n.cpu, n.wall / o.wall, n.cpu / o.cpu, g.wall, t.wall);
        std::fflush(stdout);
    }
    Application->DestroyComponents();
    return 0;
}
