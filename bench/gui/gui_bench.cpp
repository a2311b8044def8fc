// From a click on a code button to the result shown in the output box, offscreen, for
// inputs of 1 KiB, 64 KiB and 1 MiB, beside a bare QPlainTextEdit::setPlainText of the same
// result in a box of the same size: with Qt's default word wrap (quadratic in a run without a
// break opportunity, so only up to 64 KiB of input) and with the layer's WrapAnywhere.
//   QT_QPA_PLATFORM=offscreen build/bench/gui/gui_bench

#include "Forms.h"
#include "StdCtrls.h"
#include "Unit1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Hungarian text in lines of about 60 characters, CR LF between them.
AnsiString Sample(std::size_t size) {
    const std::string line =
        "Titkos \xFCzenet: \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p 0123456789\r\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.resize(size);
    return AnsiString(std::move(text));
}

struct Window {
    Window() {
        std::filesystem::current_path(SKALMO_RUN_DIR);
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Show();
        QApplication::processEvents();
    }
    ~Window() {
        delete Form1;
        Form1 = nullptr;
    }
};

Window& TheWindow() {
    static Window window;
    return window;
}

const char* const kButtons[] = {"BinaryButton", "ShiftButton", "KeypadButton"};

void Click(benchmark::State& state) {
    TheWindow();
    skalmo& s = *Form1->SkalmoObject;
    auto* button = Form1->Window()->findChild<QPushButton*>(kButtons[state.range(0)]);
    s.EncodeRadio->SetChecked(true);
    s.InputMemo->SetText(Sample(static_cast<std::size_t>(state.range(1))));
    QApplication::processEvents();
    for (auto _ : state) {
        s.OutputMemo->SetText("");
        QApplication::processEvents();
        button->click();
        QApplication::processEvents(); // layout and paint of the result
    }
    state.counters["result_bytes"] = s.OutputMemo->GetText().Length();
}

void BarePlainText(benchmark::State& state) {
    const bool anywhere = state.range(2) != 0;
    if (!anywhere && state.range(0) != 1 && state.range(1) > (64 << 10)) {
        state.SkipWithError("quadratic with Qt's default wrap: minutes");
        return;
    }
    TheWindow();
    skalmo& s = *Form1->SkalmoObject;
    const AnsiString input = Sample(static_cast<std::size_t>(state.range(1)));
    AnsiString result;
    switch (state.range(0)) {
    case 0:
        result = s.BinaryEncode(input);
        break;
    case 1:
        result = s.ShiftText("9381", input, 'o');
        break;
    default:
        result = s.KeypadEncode(input);
        break;
    }
    // The same text as the box shows it, made before the clock starts.
    s.OutputMemo->SetText(result);
    const QString shown = s.OutputMemo->Editor()->document()->toPlainText();
    s.OutputMemo->SetText("");
    QPlainTextEdit bare(Form1->ClientArea());
    if (anywhere)
        bare.setWordWrapMode(QTextOption::WrapAnywhere);
    bare.setGeometry(460, 32, 316, 300);
    bare.show();
    QApplication::processEvents();
    for (auto _ : state) {
        bare.setPlainText(QString());
        QApplication::processEvents();
        bare.setPlainText(shown);
        QApplication::processEvents();
    }
    state.counters["result_bytes"] = static_cast<double>(result.Length());
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int button = 0; button < 3; ++button)
        for (int size : {1 << 10, 64 << 10, 1 << 20})
            b->Args({button, size});
    b->ArgNames({"button", "bytes"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BareSizes(benchmark::internal::Benchmark* b) {
    for (int wrap : {0, 1})
        for (int button = 0; button < 3; ++button)
            for (int size : {1 << 10, 64 << 10, 1 << 20})
                b->Args({button, size, wrap});
    b->ArgNames({"button", "bytes", "anywhere"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Click)->Apply(Sizes);
BENCHMARK(BarePlainText)->Apply(BareSizes);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
