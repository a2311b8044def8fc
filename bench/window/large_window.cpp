// Drives the real main form offscreen with large input and reports what it did and how long
// each step took (a measuring tool for bench/large-inputs, not a test):
//   skalmo_large_window FOLDER [LOAD_FILE SAVE_FILE]
// FOLDER holds the TopSecret.jpg to start with. With LOAD_FILE, "Megnyit" loads it, the three
// buttons encode it, "sifres" decodes its own output again, and "mentes txtbe" saves the last
// output to SAVE_FILE.

#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/Dialogs.h"
#include "window/MainForm.h"

#include <QApplication>
#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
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

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class F> void step(const char* name, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    QApplication::processEvents(); // painted
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%-28s %8.2f s   peak RSS so far %7.0f MiB\n", name, took.count(), peakMiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER [LOAD_FILE SAVE_FILE]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    Answers answers;
    const ScopedPresenter installed(&answers);
    std::filesystem::current_path(argv[1]);
    Application->Initialize();

    step("start-up with the picture", [] {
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

    // What the window shows after each step, for a look: SKALMO_SHOT=PREFIX saves
    // PREFIX-1.png, PREFIX-2.png, ...
    int shots = 0;
    const auto shoot = [&shots] {
        if (const char* prefix = std::getenv("SKALMO_SHOT"))
            Form1->Window()->grab().save(
                QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(prefix)).arg(++shots));
    };
    if (argc == 4 && Form1->SkalmoObject) {
        skalmo& s = *Form1->SkalmoObject;
        answers.queue = {argv[2], argv[3]};
        step("Megnyit (load)", [&] { s.OpenItem->Click(); });
        shoot();
        const AnsiString loaded = s.InputMemo->GetText();
        std::printf("    input box holds %d bytes\n", loaded.Length());
        s.EncodeRadio->SetChecked(true);
        for (TButton* button : {s.BinaryButton, s.KeypadButton, s.ShiftButton}) {
            const std::string name = "encode " + cp1250::ToUtf8(button->GetCaption().view());
            step(name.c_str(), [&] { button->Click(); });
            shoot();
            std::printf("    output box holds %d bytes\n", s.OutputMemo->GetText().Length());
        }
        const AnsiString shifted = s.OutputMemo->GetText();
        s.InputMemo->SetText(shifted);
        s.DecodeRadio->SetChecked(true);
        step("decode sifres", [&] { s.ShiftButton->Click(); });
        std::printf("    decoded text %s the loaded text\n",
                    s.OutputMemo->GetText() == loaded ? "equals" : "DIFFERS FROM");
        step("mentes txtbe (save)", [&] { s.SaveButton->Click(); });
        std::error_code error;
        std::printf("    saved file holds %lld bytes\n",
                    static_cast<long long>(std::filesystem::file_size(argv[3], error)));
    }
    std::printf("messages shown: %d\n", answers.shown);
    Application->DestroyComponents();
    return 0;
}
