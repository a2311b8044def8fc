#pragma once
// A long step shows itself: after about half a second a progress dialog with "Mégse" (or, for
// a step that cannot say how far it is, a busy bar), the window kept drawn meanwhile, all on
// the GUI thread. The step calls Step() as it goes, and stops when it returns false.
//
//     ProgressScope progress(Cp1250("A filé beolvasása…"));
//     for (...) { ...; if (!progress.Step(done, total)) return; }

#include "vcl/core/AnsiString.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>

class QProgressDialog;

class ProgressScope {
public:
    // `caption`: what the step does (code page 1250), shown in the dialog.
    explicit ProgressScope(AnsiString caption);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // The step goes on: `done` of `total` (0: not known). Lets the window repaint (no user
    // input reaches it until the dialog is up, which then takes the clicks as a modal dialog)
    // and shows the dialog once the step has taken the delay. False once "Mégse" was pressed.
    bool Step(std::uint64_t done = 0, std::uint64_t total = 0);
    bool Cancelled() const { return cancelled_; }
    // As Step, for a step during which nothing may be drawn: where Step would let events
    // through (or show the dialog), it returns false instead, and EventsHeld() tells why.
    bool StepWithoutEvents(std::uint64_t done, std::uint64_t total);
    bool EventsHeld() const { return held_; }

    // How long a step runs before the dialog shows, in milliseconds.
    static constexpr int DelayMilliseconds = 500;

    // What tests see of every step: each Step() call of every scope, with its caption, before
    // anything else; `Stepped` returning false stops the step as "Mégse" does.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual bool Stepped(const AnsiString& caption, std::uint64_t done,
                             std::uint64_t total) = 0;
    };
    // Installs `watcher` (nullptr: none) and returns the one it replaces.
    static Watcher* Watch(Watcher* watcher);

private:
    void Show();
    bool Advance(std::uint64_t done, std::uint64_t total, bool holdEvents);

    AnsiString caption_;
    QElapsedTimer started_, events_;
    QPointer<QProgressDialog> dialog_;
    bool cursor_ = false;
    bool cancelled_ = false;
    bool held_ = false;
};
