#pragma once
// Text boxes, push buttons, the group box and radio buttons.

#include "vcl/Controls.h"

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class QRadioButton;

// A multi-line edit box: wraps at its width, no scroll bars, Tab moves the focus on.
// Its text is code page 1250 bytes with CR LF line breaks; a lone LF and a lone CR are
// kept, the text ends at its first NUL, and a character the code page lacks reads as "?".
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);

    AnsiString GetText() const;
    void SetText(const AnsiString& text);
    // Takes the text's buffer: a large text is held in it.
    void SetText(AnsiString&& text);
    // SetText(GetText() + more), at the cost of `more` alone in a large box.
    void AppendText(const AnsiString& more);
    // The same, taking the buffer of `more` into an empty box.
    void AppendText(AnsiString&& more);
    // AppendText of what `read` appends to the string it is given (false: nothing, and nothing
    // changes). A large box gives its own text, so that nothing is copied, with the most bytes
    // it still takes as `room` (else npos and an empty string): `read` must then let no event
    // through, since the box would be drawn or read with part of it.
    bool AppendRead(const std::function<bool(std::string& into, std::size_t room)>& read);

    QPlainTextEdit* Editor() const;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);

    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& caption);
    TNotifyEvent OnClick;
    // Runs OnClick through the guard, as a click does.
    void Click();
};

// A frame with its caption on the top edge; it holds no controls.
class TGroupBox : public TControl {
public:
    explicit TGroupBox(TComponent* AOwner);

    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& caption);
};

// Radio buttons with the same parent form one group: checking one unchecks the others.
// Only the checked one of a group is a Tab stop.
class TRadioButton : public TControl {
public:
    explicit TRadioButton(TComponent* AOwner);

    AnsiString GetCaption() const;
    void SetCaption(const AnsiString& caption);
    bool GetChecked() const;
    void SetChecked(bool checked);

protected:
    void ParentChanged() override;
};
