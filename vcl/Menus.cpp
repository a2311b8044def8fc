#include "vcl/Menus.h"

#include "vcl/Forms.h"
#include "vcl/QtText.h"

#include <QAction>
#include <QMenuBar>

#include <algorithm>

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

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), bar_(new QMenuBar) {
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
