#pragma once
// Keeps every message a fuzz target provokes instead of writing it to standard error, and
// answers every file dialog with a cancel.

#include "vcl/core/Dialogs.h"

#include <vector>

class RecordingPresenter : public Presenter {
public:
    void Message(const AnsiString&, const AnsiString& text) override { messages.push_back(text); }
    void Error(const AnsiString&, const AnsiString& text) override { errors.push_back(text); }
    bool ChooseFile(const FileDialogRequest&, AnsiString&) override { return false; }

    std::vector<AnsiString> messages;
    std::vector<AnsiString> errors;

private:
    ScopedPresenter installed_{this};
};
