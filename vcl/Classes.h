#pragma once
// The base of every component: owner-destroys-children ownership, names, notify events,
// and the guard that runs every event handler.

#include "vcl/core/AnsiString.h"

#include <functional>
#include <vector>

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// An event handler; its argument is the component that fired it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Binds a member handler together with its object.
template <class T> TNotifyEvent BindEvent(T* object, void (T::*handler)(TObject*)) {
    return [object, handler](TObject* sender) { (object->*handler)(sender); };
}

// A component is destroyed by its owner (when the owner is destroyed, last created first),
// or explicitly, which takes it off its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Destroys every owned component now.
    void DestroyComponents();

    // Controls and menu items give their Qt object this name, by which tests find them; the
    // other components keep none.
    virtual void SetName(const AnsiString&) {}

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// Runs an event handler under the one guard: an Exception is shown with
// Application->ShowException (EAbort silently), any other thrown object as an Exception
// with its text, and nothing escapes. Every handler the layer calls goes through here.
void RunGuarded(const std::function<void()>& handler) noexcept;

// Calls `event` with `sender` through the guard; an unset event does nothing.
void FireEvent(const TNotifyEvent& event, TObject* sender) noexcept;
