#pragma once
// The application object and the form.

#include "vcl/Classes.h"
#include "vcl/core/SysUtils.h"

class QWidget;
class QMenuBar;
class TForm;
class TMainMenu;
class FormWindow;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Takes the title from the executable's file name, gives Qt's own texts in Hungarian,
    // and prepares the Qt application (which the entry point creates) for the message loop.
    void Initialize();

    // Creates a form owned by the application and stores it in `Reference`; the first
    // form so created is the main form. On failure `Reference` is null and the exception
    // passes on.
    template <class T> void CreateForm(T*& Reference) {
        Reference = nullptr;
        Reference = new T(this);
        if (!mainForm_)
            mainForm_ = Reference;
    }

    // Shows the main form, then handles messages until Terminate.
    void Run();
    // Asks the loop to end after the message in hand; returns at once.
    void Terminate();

    // The exception display: a critical box titled with the title, the message with a "."
    // added after a last character above "."; EAbort is not shown.
    void ShowException(const Exception* E);

    TForm* GetMainForm() const { return mainForm_; }
    const AnsiString& GetTitle() const;

private:
    friend class TForm;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

// A top-level window: a client area at absolute positions, and the menu bar of the
// TMainMenu it owns above it. The client area shrinks by the bar; the outer size stays.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Fired each time the form turns from hidden to shown, before it becomes visible.
    TNotifyEvent OnShow;

    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& caption);

    // ClientWidth plus a sizeable border of 4 pixels a side, whatever the window manager draws.
    int GetWidth() const { return GetClientWidth() + 2 * BorderWidth; }
    int GetClientWidth() const;
    void SetClientWidth(int width);
    int GetClientHeight() const;
    void SetClientHeight(int height);

    // `family` (or the nearest installed font) at `pixels` high; Tahoma from fonts-wine when
    // fontconfig has none.
    void SetFont(const AnsiString& family, int pixels);

    TMainMenu* GetMenu() const { return menu_; }

    void Show();
    bool GetVisible() const;

    // The top-level Qt window, and the widget that is the client area (controls' parent).
    QWidget* Window() const;
    QWidget* ClientArea() const;

    static constexpr int BorderWidth = 4;

private:
    friend class TMainMenu;
    friend class FormWindow;
    void AttachMenu(TMainMenu* menu);
    void DetachMenu(TMainMenu* menu);
    void MenuChanged();
    void HandleShow();
    void HandleClose();

    FormWindow* window_;
    QWidget* client_;
    TMainMenu* menu_ = nullptr;
};
