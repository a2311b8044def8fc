#include "vcl/Progress.h"

#include "vcl/QtText.h"
#include "vcl/core/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Events are let through at most this often, so that a step of many small pieces does not
// spend its time in the event loop.
constexpr int kEventMilliseconds = 30;

// How long a closed dialog waits at most for the window behind it to be drawn again.
constexpr int kRedrawMilliseconds = 100;

// Ends `loop` once a window is told to draw itself again, after that window has done so.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Expose && object->isWindowType())
            loop_.quit(); // the loop ends after this event is handled
        return false;
    }

private:
    QEventLoop& loop_;
};

// Closes `dialog` and lets the window it covered draw itself again there. On X11 without a
// compositor nothing else does: the step's caller may go on for seconds without events (setting
// a large text into a box), and the last picture of the dialog would stay on screen meanwhile.
void Close(QProgressDialog* dialog) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        delete dialog;
        return;
    }
    QEventLoop loop;
    ExposeWatch watch(loop);
    QCoreApplication::instance()->installEventFilter(&watch);
    delete dialog;
    // A compositor keeps what the window showed and sends nothing: then the wait runs out.
    QTimer::singleShot(kRedrawMilliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeEventFilter(&watch);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // and sent out
}

ProgressScope::Watcher* watcher = nullptr;

} // namespace

ProgressScope::Watcher* ProgressScope::Watch(Watcher* next) {
    Watcher* previous = watcher;
    watcher = next;
    return previous;
}

ProgressScope::ProgressScope(AnsiString caption) : caption_(std::move(caption)) {
    started_.start();
    events_.start();
}

ProgressScope::~ProgressScope() {
    if (dialog_)
        Close(dialog_.data());
    if (cursor_)
        QGuiApplication::restoreOverrideCursor();
}

void ProgressScope::Show() {
    // No parent: application modal, so the window behind takes no click meanwhile.
    dialog_ = new QProgressDialog(ToQString(caption_), QStringLiteral("Mégse"), 0, 0);
    dialog_->setObjectName(QStringLiteral("ProgressDialog"));
    dialog_->setWindowTitle(ToQString(ApplicationTitle()));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    // The command's busy cursor would say that "Mégse" cannot be pressed.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    cursor_ = true;
    dialog_->show();
}

bool ProgressScope::Step(std::uint64_t done, std::uint64_t total) {
    return Advance(done, total, false);
}

bool ProgressScope::StepWithoutEvents(std::uint64_t done, std::uint64_t total) {
    return Advance(done, total, true);
}

bool ProgressScope::Advance(std::uint64_t done, std::uint64_t total, bool holdEvents) {
    if (cancelled_)
        return false;
    if (watcher && !watcher->Stepped(caption_, done, total)) {
        cancelled_ = true;
        return false;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true; // no window to show anything in
    if (events_.elapsed() < kEventMilliseconds)
        return true;
    if (holdEvents) {
        held_ = true;
        return false;
    }
    events_.restart();
    if (!dialog_ && started_.elapsed() >= DelayMilliseconds)
        Show();
    if (dialog_) {
        if (total > 0) {
            dialog_->setMaximum(1000);
            dialog_->setValue(
                static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total));
        } else {
            dialog_->setMaximum(0); // a busy bar: how far it is is not known
        }
        QCoreApplication::processEvents();
        cancelled_ = !dialog_ || dialog_->wasCanceled();
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !cancelled_;
}
