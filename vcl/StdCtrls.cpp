/*
 * Wraps Qt widgets as TMemo, TButton, TGroupBox and TRadioButton controls. Each constructor hands
 * its new widget and default size to TControl, and each accessor casts Widget() back to that
 * widget type. Captions pass through the code page 1250 conversions. The memo checks
 * memo::MaxLength on every set or append and throws TooLongMessage past it. Radio buttons
 * recompute their siblings' Tab stops whenever one toggles or changes parent.
 */
#include "vcl/StdCtrls.h"

#include "vcl/QtText.h"
#include "vcl/core/MemoLimit.h"
#include "vcl/core/SysUtils.h"
#include "vcl/memo/MemoEditor.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The size of a control created without one, in pixels.
constexpr int kMemoWidth = 185, kMemoHeight = 89;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kGroupBoxWidth = 185, kGroupBoxHeight = 105;
constexpr int kRadioWidth = 113, kRadioHeight = 17;

// Only the checked radio button of a group is a Tab stop (every one when none is checked).
void UpdateTabStops(QWidget* parent) {
    // A button with no parent widget has no group to update.
    if (!parent)
        return;
    // Direct children only: buttons under another parent widget form a separate group.
    const auto buttons = parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    bool anyChecked = false;
    for (const QRadioButton* b : buttons)
        anyChecked = anyChecked || b->isChecked();
    // Example: with three buttons and the second one checked, only the second gets StrongFocus and
    // the others get ClickFocus, so Tab enters the group at the checked one. With none checked,
    // all three get StrongFocus.
    for (QRadioButton* b : buttons)
        b->setFocusPolicy(b->isChecked() || !anyChecked ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner, new MemoEditor, kMemoWidth, kMemoHeight) {}

QPlainTextEdit* TMemo::Editor() const {
    return static_cast<QPlainTextEdit*>(Widget());
}

AnsiString TMemo::GetText() const {
    return AnsiString(static_cast<MemoEditor*>(Widget())->Bytes());
}

void TMemo::SetText(const AnsiString& text) {
    // Copies the text so that the moving overload does the length check and takes over the copy's
    // buffer.
    SetText(AnsiString(text));
}

void TMemo::SetText(AnsiString&& text) {
    // The check comes before SetBytes, so the box is not changed before the exception.
    if (text.view().size() > memo::MaxLength)
        throw Exception(memo::TooLongMessage);
    static_cast<MemoEditor*>(Widget())->SetBytes(std::move(text).str());
}

void TMemo::AppendText(const AnsiString& more) {
    // AppendBytes is given the limit and reports false when the appended text would pass it.
    if (!static_cast<MemoEditor*>(Widget())->AppendBytes(more.view(), memo::MaxLength))
        throw Exception(memo::TooLongMessage);
}

void TMemo::AppendText(AnsiString&& more) {
    // An empty box takes the whole buffer of `more` through SetText instead of copying its bytes.
    if (static_cast<MemoEditor*>(Widget())->CharacterCount() == 0)
        return SetText(std::move(more));
    // A box that already has text gets the bytes copied onto its end through the const overload.
    AppendText(static_cast<const AnsiString&>(more));
}

bool TMemo::AppendRead(const std::function<bool(std::string& into, std::size_t room)>& read) {
    auto* editor = static_cast<MemoEditor*>(Widget());
    std::size_t room = 0;
    // A non-null pointer is the box's own text, with `room` set to the bytes it still takes;
    // `read` appends to it in place.
    if (std::string* text = editor->AppendRoom(memo::MaxLength, room)) {
        // EndAppend is told where the appended bytes begin and whether `read` succeeded.
        const std::size_t from = text->size();
        const bool ok = read(*text, room);
        if (!editor->EndAppend(from, ok, memo::MaxLength))
            throw Exception(memo::TooLongMessage);
        return ok;
    }
    // Otherwise `read` fills a separate string, with npos for no limit, and AppendText checks the
    // length afterwards.
    std::string more;
    if (!read(more, std::string::npos))
        return false;
    // An empty successful read changes nothing and still returns true.
    if (!more.empty())
        AppendText(AnsiString(std::move(more)));
    return true;
}

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new QPushButton, kButtonWidth, kButtonHeight) {
    static_cast<QPushButton*>(Widget())->setAutoDefault(true); // Enter presses it, like Space
    // The signal goes through Click, so a user's click and a call from the program both reach
    // OnClick through FireEvent.
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked,
                     [this] { Click(); });
}

AnsiString TButton::GetCaption() const {
    return FromQString(static_cast<QPushButton*>(Widget())->text());
}
void TButton::SetCaption(const AnsiString& caption) {
    static_cast<QPushButton*>(Widget())->setText(ToQString(caption));
}
void TButton::Click() {
    FireEvent(OnClick, this);
}

TGroupBox::TGroupBox(TComponent* AOwner)
    : TControl(AOwner, new QGroupBox, kGroupBoxWidth, kGroupBoxHeight) {
    // A frame only: the radio buttons drawn inside it belong to the form.
    Widget()->setFocusPolicy(Qt::NoFocus);
}

AnsiString TGroupBox::GetCaption() const {
    return FromQString(static_cast<QGroupBox*>(Widget())->title());
}
void TGroupBox::SetCaption(const AnsiString& caption) {
    static_cast<QGroupBox*>(Widget())->setTitle(ToQString(caption));
}

TRadioButton::TRadioButton(TComponent* AOwner)
    : TControl(AOwner, new QRadioButton, kRadioWidth, kRadioHeight) {
    auto* button = static_cast<QRadioButton*>(Widget());
    // Both checking and unchecking recompute the Tab stops of the button's current parent.
    QObject::connect(button, &QRadioButton::toggled,
                     [button] { UpdateTabStops(button->parentWidget()); });
}

AnsiString TRadioButton::GetCaption() const {
    return FromQString(static_cast<QRadioButton*>(Widget())->text());
}
void TRadioButton::SetCaption(const AnsiString& caption) {
    static_cast<QRadioButton*>(Widget())->setText(ToQString(caption));
}
bool TRadioButton::GetChecked() const {
    return static_cast<QRadioButton*>(Widget())->isChecked();
}
void TRadioButton::SetChecked(bool checked) {
    auto* button = static_cast<QRadioButton*>(Widget());
    if (checked) {
        button->setChecked(true);
        return;
    }
    // The program may uncheck the checked button, leaving none checked; Qt keeps the checked
    // button of an exclusive group checked unless exclusivity is off meanwhile.
    button->setAutoExclusive(false);
    button->setChecked(false);
    // Exclusivity comes back at once, so later clicks uncheck the siblings again.
    button->setAutoExclusive(true);
}

void TRadioButton::ParentChanged() {
    // A button moved to a new parent joins that parent's group, whose Tab stops are recomputed.
    UpdateTabStops(Widget()->parentWidget());
}
