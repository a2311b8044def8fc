#include "vcl/Progress.h"

#include "vcl/QtText.h"
#include "vcl/core/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QProgressDialog>

#include <algorithm>
#include <utility>

namespace {

// Events are let through at most this often, so that a step of many small pieces does not
// spend its time in the event loop.
constexpr int kEventMilliseconds = 30;

} // namespace

ProgressScope::ProgressScope(AnsiString caption) : caption_(std::move(caption)) {
    started_.start();
    events_.start();
}

ProgressScope::~ProgressScope() {
    delete dialog_.data();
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
    if (cancelled_)
        return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true; // no window to show anything in
    if (events_.elapsed() < kEventMilliseconds)
        return true;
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
