#include "vcl/Classes.h"

#include "vcl/Forms.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <exception>
#include <new>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::DestroyComponents() {
    // Last created first; each one takes itself off the list as it goes.
    while (!components_.empty())
        delete components_.back();
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    const auto show = [](const Exception& e) {
        try {
            Application->ShowException(&e);
        } catch (...) {
            // The display itself failed: there is nothing left to show it with.
        }
    };
    // A command can take a while on a large text: the busy cursor shows until it returns.
    // Dialogs it opens show the normal cursor (QtPresenter).
    struct BusyCursor {
        BusyCursor() : on(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (on)
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        ~BusyCursor() {
            if (on)
                QGuiApplication::restoreOverrideCursor();
        }
        bool on;
    } busy;
    try {
        handler();
    } catch (const Exception& e) {
        show(e);
    } catch (const std::bad_alloc&) {
        show(EOutOfMemory());
    } catch (const std::exception& e) {
        // The standard library's texts (a system_error's) are in the locale's encoding.
        show(Exception(FromLocaleText(e.what())));
    } catch (...) {
        show(Exception(""));
    }
}

void FireEvent(const TNotifyEvent& event, TObject* sender) noexcept {
    if (event)
        RunGuarded([&] { event(sender); });
}
