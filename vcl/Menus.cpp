#include "vcl/Menus.h"

#include "vcl/Forms.h"
#include "vcl/QtText.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// The form's menu bar, reached from the keyboard as the platform's main menu is: F10, or Alt
// pressed and released alone, puts the focus on its first command; Left and Right move
// between the commands, Enter (or Space) chooses one, and Escape, F10 or Alt goes back to the
// control that had the focus. The same in every style: the chosen command is drawn as the
// style draws an open menu's title.
class MenuBar final : public QMenuBar {
public:
    MenuBar() : keys_(this) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(&keys_);
    }

    bool InKeyboardMode() const { return keyboard_; }

    void Enter() {
        QAction* first = Next(nullptr, +1);
        if (!first)
            return;
        previous_ = QApplication::focusWidget();
        keyboard_ = true;
        setFocus(Qt::MenuBarFocusReason);
        setActiveAction(first);
        update();
    }

    void Leave() {
        keyboard_ = false;
        setActiveAction(nullptr);
        if (previous_ && previous_->window() == window())
            previous_->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
        previous_ = nullptr;
        update();
    }

protected:
    // Alt is handled here alone, whatever the style says of Alt.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (IsKey(event) && IsAlt(static_cast<QKeyEvent*>(event)->key()))
            return false;
        return QMenuBar::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!keyboard_) {
            QMenuBar::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Backtab:
        case Qt::Key_Right:
        case Qt::Key_Tab: {
            const bool back = event->key() == Qt::Key_Left || event->key() == Qt::Key_Backtab;
            if (QAction* next = Next(activeAction(), back != isRightToLeft() ? -1 : +1))
                setActiveAction(next);
            update();
            break;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Down: {
            QPointer<QAction> chosen = activeAction();
            Leave();
            if (chosen)
                chosen->activate(QAction::Trigger);
            break;
        }
        case Qt::Key_Escape:
            Leave();
            break;
        default:
            break; // other keys do nothing while the bar has the focus
        }
        event->accept();
    }

    void focusOutEvent(QFocusEvent* event) override {
        // A click elsewhere ends the keyboard's visit.
        if (keyboard_ && event->reason() != Qt::MenuBarFocusReason) {
            keyboard_ = false;
            previous_ = nullptr;
            setActiveAction(nullptr);
        }
        QMenuBar::focusOutEvent(event);
    }

    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenuBar::initStyleOption(option, action);
        if (keyboard_ && action == activeAction())
            option->state |= QStyle::State_Selected | QStyle::State_Sunken;
    }

private:
    static bool IsKey(const QEvent* event) {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }
    static bool IsAlt(int key) { return key == Qt::Key_Alt || key == Qt::Key_AltGr; }

    // The visible, enabled command after `from` in `step`'s direction, round the ends.
    QAction* Next(QAction* from, int step) const {
        const QList<QAction*> all = actions();
        const qsizetype n = all.size();
        qsizetype at = from ? all.indexOf(from) : (step > 0 ? -1 : n);
        for (qsizetype i = 0; i < n; ++i) {
            at = (at + step + n) % n;
            if (all[at]->isVisible() && all[at]->isEnabled() && !all[at]->isSeparator())
                return all[at];
        }
        return nullptr;
    }

    // Sees the keys of the bar's window before its controls do: F10 and a lone Alt.
    class Keys final : public QObject {
    public:
        explicit Keys(MenuBar* bar) : bar_(bar) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            // A click, or the window losing the keyboard (Alt+Tab to another window), ends a
            // lone Alt.
            if (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::WindowDeactivate)
                altAlone_ = false;
            if (!IsKey(event))
                return false;
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !bar_->isVisible() || widget->window() != bar_->window())
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::AltModifier;
            if (event->type() == QEvent::KeyPress) {
                if (IsAlt(key->key()) && key->key() != Qt::Key_AltGr && !others) {
                    if (!key->isAutoRepeat())
                        altAlone_ = true;
                    return false;
                }
                altAlone_ = false;
                if (key->key() == Qt::Key_F10 && !key->modifiers()) {
                    Toggle();
                    return true;
                }
                return false;
            }
            if (IsAlt(key->key()) && altAlone_) {
                altAlone_ = false;
                Toggle();
                return true;
            }
            return false;
        }

    private:
        void Toggle() {
            if (bar_->InKeyboardMode())
                bar_->Leave();
            else
                bar_->Enter();
        }
        MenuBar* bar_;
        bool altAlone_ = false;
    };

    Keys keys_;
    QPointer<QWidget> previous_;
    bool keyboard_ = false;
};

} // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), action_(new QAction) {
    QObject::connect(action_, &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
    if (parentItem_)
        parentItem_->RemoveChild(this);
    for (TMenuItem* child : items_)
        child->parentItem_ = nullptr;
    delete action_;
    if (parentItem_ && parentItem_->menu_)
        parentItem_->menu_->Changed();
}

AnsiString TMenuItem::GetCaption() const {
    return FromQString(action_->text());
}
void TMenuItem::SetCaption(const AnsiString& caption) {
    action_->setText(ToQString(caption));
    if (parentItem_ && parentItem_->menu_)
        parentItem_->menu_->Changed();
}

void TMenuItem::Add(TMenuItem* item) {
    if (item->parentItem_)
        item->parentItem_->RemoveChild(item);
    items_.push_back(item);
    item->parentItem_ = this;
    // Only top-level commands are shown: the program has no drop-downs.
    if (menu_) {
        menu_->Bar()->addAction(item->action_);
        menu_->Changed();
    }
}

int TMenuItem::Count() const {
    return static_cast<int>(items_.size());
}

void TMenuItem::Click() {
    FireEvent(OnClick, this);
}

void TMenuItem::SetName(const AnsiString& name) {
    action_->setObjectName(ToQString(name));
}

void TMenuItem::RemoveChild(TMenuItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    if (menu_)
        menu_->Bar()->removeAction(item->action_);
    item->parentItem_ = nullptr;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), bar_(new MenuBar) {
    bar_->setNativeMenuBar(false);
    Items = new TMenuItem(this);
    Items->menu_ = this;
    if (auto* form = dynamic_cast<TForm*>(AOwner); form && !form->GetMenu()) {
        form_ = form;
        form->AttachMenu(this);
    }
}

TMainMenu::~TMainMenu() {
    DestroyComponents();
    if (form_)
        form_->DetachMenu(this);
    delete bar_;
}

void TMainMenu::Changed() {
    if (form_)
        form_->MenuChanged();
}
