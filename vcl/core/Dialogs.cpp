/*
 * Keeps the process-wide presenter pointer and the application title that ShowMessage passes to
 * it. The pointer starts at a presenter that writes each text as a UTF-8 line to standard error
 * and treats every file dialog as cancelled.
 */
#include "vcl/core/Dialogs.h"

#include "vcl/core/CodePage1250.h"

#include <cstdio>

namespace {

class StderrPresenter final : public Presenter {
public:
    void Message(const AnsiString&, const AnsiString& text) override { write(text); }
    void Error(const AnsiString&, const AnsiString& text) override { write(text); }
    // The dialog counts as cancelled, and `fileName` is left as it was.
    bool ChooseFile(const FileDialogRequest&, AnsiString&) override { return false; }

private:
    static void write(const AnsiString& text) {
        const std::string line = cp1250::ToUtf8(text.view()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        // Flushing after each message writes it out at once.
        std::fflush(stderr);
    }
};

StderrPresenter stderrPresenter;
Presenter* current = &stderrPresenter;
AnsiString title;

} // namespace

Presenter& CurrentPresenter() {
    return *current;
}

Presenter* SetPresenter(Presenter* presenter) {
    Presenter* previous = current;
    // nullptr brings back the standard-error presenter, so `current` is never null and
    // CurrentPresenter is always safe to dereference.
    current = presenter ? presenter : &stderrPresenter;
    return previous;
}

const AnsiString& ApplicationTitle() {
    return title;
}
void SetApplicationTitle(AnsiString newTitle) {
    title = std::move(newTitle);
}

void ShowMessage(const AnsiString& text) {
    current->Message(title, text);
}
