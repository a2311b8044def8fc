// The window's boxes, offscreen, beside a bare QPlainTextEdit of the same size holding the
// same text:
// - Click: from a click on a code button to the result shown in the output box, for inputs of
//   1 KiB, 64 KiB and 1 MiB; BarePlainText: setPlainText of the same result in the bare box,
//   with Qt's default word wrap (quadratic in a run without a break opportunity, so only up to
//   64 KiB of input) and with WrapAnywhere.
// - Type / BareType: one key typed, until painted, into the output box holding the "bineris"
//   result of 1 MiB (8 MiB), or into the input box after a 10 MiB file of lines was loaded.
// - Scroll / BareScroll: Ctrl+End and back with Ctrl+Home in the same boxes, until painted;
//   FirstScroll: the first Ctrl+End after the text was set.
//   build/bench/gui/gui_bench

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/memo/MemoText.h"
#include "window/MainForm.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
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

QString Shown(const AnsiString& text) {
    const std::u16string units = memo::ToEditorText(text.view());
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// The loaded form of a file of Hungarian lines: LF between them, as loading leaves it.
AnsiString Lines(std::size_t size) {
    std::string text = Sample(size).str();
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r')
            out += c;
    return AnsiString(std::move(out));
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

// Made on first use and destroyed by main() while the application still exists: a static
// window would be torn down after QApplication, with its widgets' platform state gone.
std::unique_ptr<Window> theWindow;

Window& TheWindow() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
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
    const QString shown = Shown(result);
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

// The text of case `which`: 0 the binary code of 1 MiB in the output box, 1 a 10 MiB file
// of lines in the input box.
TMemo* Holding(int which, AnsiString& text) {
    TheWindow();
    skalmo& s = *Form1->SkalmoObject;
    text = which == 0 ? s.BinaryEncode(Sample(1 << 20)) : Lines(10 << 20);
    TMemo* memo = which == 0 ? s.OutputMemo : s.InputMemo;
    memo->SetText(text);
    return memo;
}

void PlaceBare(QPlainTextEdit& bare, TMemo* memo, const AnsiString& text, bool anywhere) {
    bare.setGeometry(memo->GetLeft(), memo->GetTop(), memo->GetWidth(), memo->GetHeight());
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (anywhere)
        bare.setWordWrapMode(QTextOption::WrapAnywhere);
    bare.setPlainText(Shown(text));
    bare.show();
    bare.raise();
    QApplication::processEvents();
}

void TypeInto(benchmark::State& state, QWidget* box) {
    QTest::keyClick(box, Qt::Key_End);
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(box, Qt::Key_1);
        QApplication::processEvents();
    }
}

void ScrollThrough(benchmark::State& state, QWidget* box) {
    for (auto _ : state) {
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QApplication::processEvents();
    }
}

void Type(benchmark::State& state) {
    AnsiString text;
    TMemo* memo = Holding(static_cast<int>(state.range(0)), text);
    TypeInto(state, memo->Editor());
    memo->SetText("");
}

void BareType(benchmark::State& state) {
    AnsiString text;
    TMemo* memo = Holding(static_cast<int>(state.range(0)), text);
    QPlainTextEdit bare(Form1->ClientArea());
    PlaceBare(bare, memo, text, state.range(0) == 0);
    memo->SetText("");
    TypeInto(state, &bare);
}

void Scroll(benchmark::State& state) {
    AnsiString text;
    TMemo* memo = Holding(static_cast<int>(state.range(0)), text);
    ScrollThrough(state, memo->Editor());
    memo->SetText("");
}

// The first Ctrl+End after the text was set, which wraps it to its end.
void FirstScroll(benchmark::State& state) {
    AnsiString text;
    TMemo* memo = Holding(static_cast<int>(state.range(0)), text);
    for (auto _ : state) {
        state.PauseTiming();
        memo->SetText(text);
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(memo->Editor(), Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
    }
    memo->SetText("");
}

void BareScroll(benchmark::State& state) {
    AnsiString text;
    TMemo* memo = Holding(static_cast<int>(state.range(0)), text);
    QPlainTextEdit bare(Form1->ClientArea());
    PlaceBare(bare, memo, text, state.range(0) == 0);
    memo->SetText("");
    ScrollThrough(state, &bare);
}

void Boxes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The bare box takes seconds a step: a few of them are enough.
void BareBoxes(benchmark::internal::Benchmark* b) {
    Boxes(b);
    b->Iterations(3);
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
BENCHMARK(Type)->Apply(Boxes);
BENCHMARK(BareType)->Apply(BareBoxes);
BENCHMARK(Scroll)->Apply(Boxes);
BENCHMARK(FirstScroll)->Apply(Boxes);
BENCHMARK(BareScroll)->Apply(BareBoxes);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
