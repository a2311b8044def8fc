#include "StdCtrls.h"

#include "LineBreaks.h"
#include "MemoText.h"
#include "QtText.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The platform's default sizes.
constexpr int kMemoWidth = 185, kMemoHeight = 89;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kGroupBoxWidth = 185, kGroupBoxHeight = 105;
constexpr int kRadioWidth = 113, kRadioHeight = 17;

// Qt's word wrapping searches a run without a break opportunity to its end for every line,
// which is quadratic in the run: a binary code of 64 KiB took half a minute to show. Boxes
// that hold such a run break their lines anywhere, as they would within that run anyway.
constexpr qsizetype kLongRun = 256;

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongRun)
            return true;
    }
    return false;
}

void ChooseWrap(QPlainTextEdit* editor, bool longRun) {
    const auto mode =
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (editor->wordWrapMode() != mode)
        editor->setWordWrapMode(mode);
}

QPlainTextEdit* NewEditor() {
    auto* editor = new QPlainTextEdit;
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setTabChangesFocus(true);
    TypeLineBreaksAsParagraphs(editor);
    // Typed or pasted text: look at the paragraphs the change touched.
    QObject::connect(
        editor->document(), &QTextDocument::contentsChange, editor,
        [editor](int position, int, int added) {
            if (added <= 0 || editor->wordWrapMode() == QTextOption::WrapAnywhere)
                return;
            const QTextDocument* document = editor->document();
            const QTextBlock last = document->findBlock(position + added);
            for (QTextBlock b = document->findBlock(position); b.isValid(); b = b.next()) {
                if (HasLongRun(b.text())) {
                    // Not inside the document's change: queued.
                    QMetaObject::invokeMethod(
                        editor, [editor] { ChooseWrap(editor, true); }, Qt::QueuedConnection);
                    return;
                }
                if (b == last)
                    break;
            }
        });
    return editor;
}

// Only the checked radio button of a group is a Tab stop (every one when none is checked).
void UpdateTabStops(QWidget* parent) {
    if (!parent)
        return;
    const auto buttons = parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    bool anyChecked = false;
    for (const QRadioButton* b : buttons)
        anyChecked = anyChecked || b->isChecked();
    for (QRadioButton* b : buttons)
        b->setFocusPolicy(b->isChecked() || !anyChecked ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner, NewEditor(), kMemoWidth, kMemoHeight) {}

QPlainTextEdit* TMemo::Editor() const {
    return static_cast<QPlainTextEdit*>(Widget());
}

AnsiString TMemo::GetText() const {
    // The raw text keeps paragraph and line breaks apart, which toPlainText() folds.
    const QString raw = Editor()->document()->toRawText();
    return AnsiString(memo::FromEditorText(std::u16string_view(
        reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<std::size_t>(raw.size()))));
}

void TMemo::SetText(const AnsiString& text) {
    const std::u16string editorText = memo::ToEditorText(text.view());
    const QString shown(reinterpret_cast<const QChar*>(editorText.data()),
                        static_cast<qsizetype>(editorText.size()));
    // Chosen before the text goes in, and with the old text gone, so that nothing is laid
    // out twice or under the quadratic wrap.
    const auto mode =
        HasLongRun(shown) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (Editor()->wordWrapMode() != mode) {
        Editor()->clear();
        Editor()->setWordWrapMode(mode);
    }
    Editor()->setPlainText(shown);
}

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new QPushButton, kButtonWidth, kButtonHeight) {
    static_cast<QPushButton*>(Widget())->setAutoDefault(true); // Enter presses it, like Space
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
    // Qt keeps the checked button of an exclusive group checked; the platform lets it go.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

void TRadioButton::ParentChanged() {
    UpdateTabStops(Widget()->parentWidget());
}
