#pragma once
// The main menu: top-level commands on the form's menu bar, no drop-downs, reached from the
// keyboard with F10 or Alt.

#include "vcl/Classes.h"

#include <memory>

class QAction;
class QMenuBar;
class TForm;
class TMainMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& caption);
    TNotifyEvent OnClick;

    // Appends `item` below this one; for a menu's Items, as a command on the bar.
    void Add(TMenuItem* item);
    int Count() const;
    // Runs OnClick through the guard, as choosing the item does.
    void Click();

    void SetName(const AnsiString& name) override;
    QAction* Action() const { return action_; }

private:
    friend class TMainMenu;
    void RemoveChild(TMenuItem* item);
    QAction* action_;
    TMenuItem* parentItem_ = nullptr;
    TMainMenu* menu_ = nullptr; // set on a menu's Items: its children are commands on the bar
    std::vector<TMenuItem*> items_;
};

// Created with a form that has no menu bar yet as its owner, it becomes that form's menu bar.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* AOwner);
    ~TMainMenu() override;

    TMenuItem* Items; // the top-level items, owned by the menu

    QMenuBar* Bar() const { return bar_; }

private:
    friend class TMenuItem;
    void Changed();
    QMenuBar* bar_;
    TForm* form_ = nullptr;
};
