#pragma once
// Message boxes and file dialogs go through one replaceable presenter, so that the program
// shows real Qt dialogs, the command line writes to standard error, and tests script answers.

#include "vcl/core/AnsiString.h"

struct FileDialogRequest {
    AnsiString FileName;   // the name the dialog starts with (native path bytes)
    AnsiString DefaultExt; // appended, after a ".", to a name typed without an extension
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // ShowMessage: a modal box without icon and with one button "OK".
    virtual void Message(const AnsiString& title, const AnsiString& text) = 0;
    // The exception display: a modal box with the error icon; `text` is final.
    virtual void Error(const AnsiString& title, const AnsiString& text) = 0;
    // A file-open dialog: true with `fileName` (a full native path) when a file was chosen,
    // false when the dialog was cancelled.
    virtual bool ChooseFile(const FileDialogRequest& request, AnsiString& fileName) = 0;
};

// The presenter in use; until one is installed, messages go to standard error and every
// file dialog counts as cancelled.
Presenter& CurrentPresenter();
// Installs `presenter` (nullptr: the standard error one again) and returns the previous one.
Presenter* SetPresenter(Presenter* presenter);

// Installs a presenter for as long as it lives, then the one before it again.
class ScopedPresenter {
public:
    explicit ScopedPresenter(Presenter* presenter) : previous_(SetPresenter(presenter)) {}
    ~ScopedPresenter() { SetPresenter(previous_); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

private:
    Presenter* previous_;
};

// The application's title, which captions every message box.
const AnsiString& ApplicationTitle();
void SetApplicationTitle(AnsiString title);

void ShowMessage(const AnsiString& text);
