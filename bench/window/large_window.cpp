// Drives the real main form offscreen with large input and reports what it did and how each
// step went: wall time, CPU time and the step's own peak RSS (a measuring tool for
// bench/large-inputs, not a test).
//   skalmo_large_window FOLDER LOAD_FILE SAVE_FILE
//       "Megnyit" loads LOAD_FILE, the three buttons encode it, "sifres" decodes its own
//       output again, and "mentes txtbe" saves the last output to SAVE_FILE. Beside each
//       code the engine's own time for the same code is given, measured in the same run.
//   skalmo_large_window FOLDER --appends COUNT PIECE WHOLE
//       "Megnyit" appends PIECE COUNT times to the empty input box, then loads WHOLE once
//       into the emptied box.
//   skalmo_large_window FOLDER --end
//       The first Ctrl+End in an input box at its limit, of prose and of a binary code.
//   skalmo_large_window FOLDER
//       Only the start-up.
// FOLDER holds the TopSecret.jpg to start with.

#include "config/ShiftKeySetting.h"
#include "files/TextFile.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/MemoLimit.h"
#include "window/MainForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace {

class Answers : public Presenter {
public:
    void Message(const AnsiString&, const AnsiString& text) override { report("message", text); }
    void Error(const AnsiString&, const AnsiString& text) override { report("error", text); }
    bool ChooseFile(const FileDialogRequest&, AnsiString& fileName) override {
        if (queue.empty())
            return false;
        fileName = queue.front();
        queue.pop_front();
        return true;
    }
    std::deque<AnsiString> queue;
    int shown = 0;

private:
    void report(const char* kind, const AnsiString& text) {
        ++shown;
        std::printf("    %s shown: %.300s\n", kind, cp1250::ToUtf8(text.view()).c_str());
    }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The peak resident set since the last reset (VmHWM), in MiB.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double highest = 0; // the highest step peak

struct Took {
    double wall, cpu;
};

// Runs `f` and prints its wall and CPU time and the peak RSS while it ran.
Took Step(const char* name, const std::function<void()>& f, bool paint = true) {
    ResetPeak();
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    if (paint)
        QApplication::processEvents(); // painted
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const Took took{wall.count(), CpuSeconds() - cpu};
    const double peak = PeakMiB();
    highest = std::max(highest, peak);
    std::printf("%-30s wall %7.3f s  CPU %7.3f s  peak RSS %6.0f MiB\n", name, took.wall, took.cpu,
                peak);
    std::fflush(stdout);
    return took;
}

// The engine alone on the same text, and the window's step beside it.
void Beside(const char* name, const Took& window, const Took& engine) {
    std::printf("    %s: engine %.3f s wall, window step %.2fx of it\n", name, engine.wall,
                engine.wall > 0 ? window.wall / engine.wall : 0.0);
}

std::size_t Hash(const AnsiString& text) {
    return std::hash<std::string_view>{}(text.view());
}

void Key(TMemo* memo, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(memo->Editor(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(memo->Editor(), &release);
}

// What the window shows after each step, for a look: SKALMO_SHOT=PREFIX saves PREFIX-1.png,
// PREFIX-2.png, ...
void Shoot() {
    static int shots = 0;
    if (const char* prefix = std::getenv("SKALMO_SHOT"))
        Form1->Window()->grab().save(
            QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(prefix)).arg(++shots));
}

void Codes(skalmo& s, Answers& answers, const char* load, const char* save) {
    answers.queue = {load, save};
    Took engine{};
    {
        AnsiString read;
        engine = Step(
            "  engine: the file read", [&] { textfile::Load(load, read); }, false);
    }
    const Took window = Step("Megnyit (load)", [&] { s.OpenItem->Click(); });
    Beside("Megnyit (load)", window, engine);
    Shoot();
    std::size_t loaded = 0;
    {
        const AnsiString text = s.InputMemo->GetText();
        loaded = Hash(text);
        std::printf("    input box holds %d bytes\n", text.Length());
    }
    s.EncodeRadio->SetChecked(true);
    const AnsiString key = ReadShiftKey().key;
    const std::function<AnsiString(const AnsiString&)> engines[] = {
        [&](const AnsiString& t) { return s.BinaryEncode(t); },
        [&](const AnsiString& t) { return s.KeypadEncode(t); },
        [&](const AnsiString& t) { return s.ShiftText(key, t, 'o'); },
    };
    TButton* buttons[] = {s.BinaryButton, s.KeypadButton, s.ShiftButton};
    for (int i = 0; i < 3; ++i) {
        TButton* button = buttons[i];
        const std::string name = "encode " + cp1250::ToUtf8(button->GetCaption().view());
        Took engine{};
        {
            const AnsiString text = s.InputMemo->GetText();
            engine = Step(
                "  engine alone", [&] { (void)engines[i](text); }, false);
        }
        const Took window = Step(name.c_str(), [&] { button->Click(); });
        Beside(name.c_str(), window, engine);
        Shoot();
        std::printf("    output box holds %d bytes\n", s.OutputMemo->GetText().Length());
    }
    Step("shifted text into the input", [&] { s.InputMemo->SetText(s.OutputMemo->GetText()); });
    s.DecodeRadio->SetChecked(true);
    {
        Took engine{};
        {
            const AnsiString text = s.InputMemo->GetText();
            engine = Step(
                "  engine alone", [&] { (void)s.ShiftText(key, text, 'v'); }, false);
        }
        const Took window = Step("decode sifres", [&] { s.ShiftButton->Click(); });
        Beside("decode sifres", window, engine);
    }
    std::printf("    decoded text %s the loaded text\n",
                Hash(s.OutputMemo->GetText()) == loaded ? "equals" : "DIFFERS FROM");
    Step("mentes txtbe (save)", [&] { s.SaveButton->Click(); });
    std::error_code error;
    std::printf("    saved file holds %lld bytes\n",
                static_cast<long long>(std::filesystem::file_size(save, error)));
}

void Appends(skalmo& s, Answers& answers, int count, const char* piece, const char* whole) {
    // The engine alone: the same reads, the texts dropped.
    Step(
        "  engine: the pieces read",
        [&] {
            for (int i = 0; i < count; ++i) {
                AnsiString read;
                textfile::Load(piece, read);
            }
        },
        false);
    Step(
        "  engine: the whole read",
        [&] {
            AnsiString read;
            textfile::Load(whole, read);
        },
        false);
    s.InputMemo->SetText("");
    char name[64];
    std::snprintf(name, sizeof name, "%d loads appended", count);
    Step(name, [&] {
        for (int i = 0; i < count; ++i) {
            answers.queue = {piece};
            s.OpenItem->Click();
            QApplication::processEvents();
        }
    });
    std::printf("    input box holds %d bytes\n", s.InputMemo->GetText().Length());
    s.InputMemo->SetText("");
    QApplication::processEvents();
    answers.queue = {whole};
    Step("one load of the whole", [&] { s.OpenItem->Click(); });
    std::printf("    input box holds %d bytes\n", s.InputMemo->GetText().Length());
}

void End(skalmo& s) {
    // Prose of several paragraphs, and a binary code with a line break every 4000 digits.
    const std::string paragraph =
        "Titkos \xFCzenet \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p, k\xE9k-feh\xE9r "
        "szavakkal (z\xE1r\xF3jel) \xE9s hossz\xFAs\xE1g\xFA mondatokkal: Tal\xE1n Tam\xE1s, "
        "Vilma vagy \xD6"
        "d\xF6n olvassa el el\xF5sz\xF6r a lev\xE9lt, amelyet a "
        "hegyekb\xF5l k\xFCldtek.\r\n";
    std::string digits(4000, '0');
    for (std::size_t i = 0; i < digits.size(); i += 3)
        digits[i] = '1';
    digits += "\r\n";
    const std::pair<const char*, const std::string*> texts[] = {{"prose", &paragraph},
                                                                {"binary code", &digits}};
    for (const auto& [what, unit] : texts) {
        {
            std::string text;
            text.reserve(memo::MaxLength + unit->size());
            while (text.size() < memo::MaxLength)
                text += *unit;
            text.resize(memo::MaxLength);
            std::string name = std::string("set ") + what + " at the limit";
            Step(name.c_str(), [&] { s.InputMemo->SetText(AnsiString(std::move(text))); });
        }
        s.InputMemo->Editor()->setFocus();
        std::string name = std::string("first Ctrl+End, ") + what;
        Step(name.c_str(), [&] { Key(s.InputMemo, Qt::Key_End, Qt::ControlModifier); });
        name = std::string("Ctrl+Home, ") + what;
        Step(name.c_str(), [&] { Key(s.InputMemo, Qt::Key_Home, Qt::ControlModifier); });
        s.InputMemo->SetText("");
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const bool codes = argc == 4 && std::strncmp(argv[2], "--", 2) != 0;
    const bool appends = argc == 6 && std::strcmp(argv[2], "--appends") == 0;
    const bool end = argc == 3 && std::strcmp(argv[2], "--end") == 0;
    if (argc != 2 && !codes && !appends && !end) {
        std::fprintf(stderr,
                     "usage: %s FOLDER [LOAD_FILE SAVE_FILE | --appends COUNT PIECE WHOLE | "
                     "--end]\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    Answers answers;
    const ScopedPresenter installed(&answers);
    // Relative file names stay what they were before the change into FOLDER.
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i)
        files.push_back(argv[i][0] == '-' || std::isdigit(static_cast<unsigned char>(argv[i][0]))
                            ? std::string(argv[i])
                            : std::filesystem::absolute(argv[i]).string());
    std::filesystem::current_path(argv[1]);
    Application->Initialize();

    Step("start-up with the picture", [] {
        Application->CreateForm(Form1);
        Form1->Show();
        QApplication::processEvents();
    });
    // A picture that cannot be loaded ends the building with an exception: the form keeps
    // its menu bar and no object.
    if (!Form1->SkalmoObject) {
        std::printf("    no picture: the window holds its menu bar only\n");
    } else {
        const TPicture* picture = Form1->SkalmoObject->Background->Picture;
        std::printf("    picture %d x %d, every control built\n", picture->GetWidth(),
                    picture->GetHeight());
    }
    if (Form1->SkalmoObject) {
        skalmo& s = *Form1->SkalmoObject;
        if (codes)
            Codes(s, answers, files[0].c_str(), files[1].c_str());
        else if (appends)
            Appends(s, answers, std::atoi(files[1].c_str()), files[2].c_str(), files[3].c_str());
        else if (end)
            End(s);
    }
    std::printf("highest step peak RSS %.0f MiB; messages shown: %d\n", highest, answers.shown);
    Application->DestroyComponents();
    return 0;
}
