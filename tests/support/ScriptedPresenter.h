#pragma once
// A presenter for tests: file dialogs take their answers from a first-in-first-out queue,
// and every message is recorded. A dialog with no answer queued fails the test at once.

#include "vcl/core/Dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class ScriptedPresenter : public Presenter {
public:
    struct Shown {
        enum Kind { Message, Error } kind;
        AnsiString title;
        AnsiString text;
    };

    // Queues the answer for the next file dialog: a path, or std::nullopt for a cancel.
    void Answer(std::optional<AnsiString> fileName) { answers_.push_back(std::move(fileName)); }

    void Message(const AnsiString& title, const AnsiString& text) override {
        shown.push_back({Shown::Message, title, text});
    }
    void Error(const AnsiString& title, const AnsiString& text) override {
        shown.push_back({Shown::Error, title, text});
    }
    bool ChooseFile(const FileDialogRequest& request, AnsiString& fileName) override {
        requests.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "a file dialog was shown with no answer queued";
            return false;
        }
        auto answer = std::move(answers_.front());
        answers_.pop_front();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    // The texts shown so far, in order; clears the record.
    std::vector<std::string> Take() {
        std::vector<std::string> texts;
        for (const auto& s : shown)
            texts.emplace_back(s.text.view());
        shown.clear();
        return texts;
    }
    std::size_t PendingAnswers() const { return answers_.size(); }

    std::vector<Shown> shown;
    std::vector<FileDialogRequest> requests;

private:
    ScopedPresenter installed_{this};
    std::deque<std::optional<AnsiString>> answers_;
};
