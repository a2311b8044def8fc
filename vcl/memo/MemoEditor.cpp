/*
 * Keeps a memo's text either in the QPlainTextEdit document or, once it passes kLargeText
 * characters in all or kLargeParagraph in one paragraph, in a separate large control with its own
 * text model, view and history. While large_ is set, nearly every query, event and edit is
 * forwarded to that control; otherwise the base editor handles it. Text comes in through
 * SetEditorText, SetBytes, SetPacked, AppendBytes or a paste, each of which picks the store, and
 * EnterLarge and LeaveLarge swap stores while emitting LargeChanged and one Edited that covers the
 * whole swap. The document's undo history can sit below the large view's: UndoIntoDocument parks
 * the control in parked_, and RedoFromDocument brings it back while the document text still
 * matches.
 */
#include "vcl/memo/MemoEditor.h"

#include "vcl/memo/LargeControl.h"
#include "vcl/memo/LineBreaks.h"
#include "vcl/memo/MemoAccessible.h"
#include "vcl/memo/MemoText.h"
#include "vcl/memo/Units.h"
#include "vcl/memo/WrapIndex.h"

#include <QContextMenuEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

using memo::FromQString;
using memo::HasLongRun;
using memo::Pack;
using memo::ToQString;
using memo::View;

namespace {

// Only calls setWordWrapMode when the mode actually differs, so an unchanged mode causes no call.
void ChooseWrap(QPlainTextEdit* editor, bool longRun) {
    const auto mode =
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (editor->wordWrapMode() != mode)
        editor->setWordWrapMode(mode);
}

} // namespace

// Wraps at the widget width with both scroll bars off, and Tab moves focus instead of inserting a
// tab.
MemoEditor::MemoEditor() {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    TypeLineBreaksAsParagraphs(this);
    memo::MakeAccessible(*this);
    // An edit in the document ends what the large view it came back from could redo.
    QObject::connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (!large_)
            parked_.reset();
    });
    // Positions and counts are in document characters; the Edited signal reports them as size_t.
    QObject::connect(document(), &QTextDocument::contentsChange, this,
                     [this](int position, int removed, int added) {
                         if (large_) {
                             // Text put into the document itself replaces the one held
                             // outside it.
                             if (!document()->isEmpty())
                                 QMetaObject::invokeMethod(
                                     this, [this] { LeaveLarge(); }, Qt::QueuedConnection);
                             return;
                         }
                         // Only inserted text can create a long run, so removals are not checked.
                         if (added > 0)
                             CheckTypedRuns(position, added);
                         emit Edited(static_cast<std::size_t>(position),
                                     static_cast<std::size_t>(removed),
                                     static_cast<std::size_t>(added));
                     });
}

MemoEditor::~MemoEditor() = default;

// Does nothing once the box already wraps anywhere. Otherwise it walks the blocks from the one
// holding position through the one holding position + added: pasting 10 characters at 5 checks
// every block from position 5 through position 15.
void MemoEditor::CheckTypedRuns(int position, int added) {
    if (wordWrapMode() == QTextOption::WrapAnywhere)
        return;
    // Typed or pasted text: look at the paragraphs the change touched.
    const QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(position + added);
    for (QTextBlock b = doc->findBlock(position); b.isValid(); b = b.next()) {
        const QString text = b.text();
        if (HasLongRun(View(text))) {
            // Not inside the document's change: queued.
            QMetaObject::invokeMethod(
                this, [this] { ChooseWrap(this, true); }, Qt::QueuedConnection);
            return;
        }
        // The loop also ends when it runs past the last block, where b turns invalid.
        if (b == last)
            break;
    }
}

// Large when the total exceeds kLargeText, or when a paragraph runs longer than kLargeParagraph.
// The counter resets at each ParagraphBreak, so the break itself is never counted. Were
// kLargeParagraph 3, "abcd" would reach 4 and count as large, while "ab", a break and "cd" would
// never pass 2.
bool MemoEditor::IsLargeText(std::u16string_view text) {
    if (text.size() > kLargeText)
        return true;
    std::size_t paragraph = 0;
    for (const char16_t c : text) {
        paragraph = c == memo::ParagraphBreak ? 0 : paragraph + 1;
        if (paragraph > kLargeParagraph)
            return true;
    }
    return false;
}

// Applies the same two tests to packed text, cutting it at each PackedParagraphBreak; end - start
// leaves the break out. An empty string finds no break, measures 0 and returns false.
bool MemoEditor::IsLargeText(std::string_view packed) {
    if (packed.size() > kLargeText)
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = packed.find(memo::PackedParagraphBreak, start);
        if ((end == std::string_view::npos ? packed.size() : end) - start > kLargeParagraph)
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

void MemoEditor::EnterLarge(std::string text, bool keepHistory) {
    // The size of any large text being replaced, so that Edited can report its removal.
    const std::size_t removed = large_ ? large_->Model().Size() : 0;
    // A new large text ends anything a parked control could still redo.
    parked_.reset();
    if (!keepHistory && !document()->isEmpty()) {
        // The old control is dropped before the clear, so the clear is handled as an ordinary
        // document edit.
        large_.reset();
        clear();
    }
    large_ = std::make_unique<memo::LargeControl>(*this, std::move(text));
    memo::LargeControl* control = large_.get();
    connect(control, &memo::LargeControl::CursorMoved, this, &MemoEditor::cursorPositionChanged);
    connect(control, &memo::LargeControl::SelectionChanged, this, &MemoEditor::selectionChanged);
    connect(control, &memo::LargeControl::Edited, this, &MemoEditor::Edited);
    // The document's undo steps stay reachable beneath the new control's history only when the
    // document is kept.
    if (keepHistory && document()->isUndoAvailable())
        control->SetHistoryBelow([this] { UndoIntoDocument(); });
    // The caret starts at the beginning of the new text.
    large_->Select(0, 0);
    emit LargeChanged(true);
    if (removed > 0 || control->Model().Size() > 0)
        emit Edited(0, removed, control->Model().Size());
}

// parked_ is cleared even when the box is not in large mode.
void MemoEditor::LeaveLarge() {
    parked_.reset();
    if (!large_)
        return;
    const std::size_t removed = large_->Model().Size();
    large_.reset();
    // Repaints, because the viewport now shows the document rather than the control's view.
    viewport()->update();
    emit LargeChanged(false);
    // Edited reports the large text being replaced by whatever the document holds.
    const std::size_t added = CharacterCount();
    if (removed > 0 || added > 0)
        emit Edited(0, removed, added);
}

// Runs as the callback that the large control receives through SetHistoryBelow. The control moves
// into parked_ so RedoFromDocument can restore it. The caret is clamped to the document's length.
// undo() comes last, after LargeChanged and Edited, so its change reaches contentsChange as a
// document edit.
void MemoEditor::UndoIntoDocument() {
    // The large view's steps are all undone: its text is the document's again.
    const std::size_t size = large_->Model().Size();
    const std::size_t cursor = large_->Model().Cursor();
    parked_ = std::move(large_);
    large_.reset();
    QTextCursor c = textCursor();
    c.setPosition(static_cast<int>(std::min(cursor, CharacterCount())));
    setTextCursor(c);
    viewport()->update();
    emit LargeChanged(false);
    emit Edited(0, size, CharacterCount());
    undo();
}

// Restores the parked control only if the document has no redo of its own and its raw text,
// packed, equals the parked text, meaning the document is exactly as UndoIntoDocument left it. The
// control then redoes its own step.
bool MemoEditor::RedoFromDocument() {
    if (!parked_ || document()->isRedoAvailable() ||
        Pack(View(document()->toRawText())) != parked_->Model().Text())
        return false;
    large_ = std::move(parked_);
    emit LargeChanged(true);
    emit Edited(0, CharacterCount(), large_->Model().Size());
    large_->Redo();
    return true;
}

// Large text goes to the large control through SetPacked. Smaller text goes into the document,
// with the wrap mode chosen from the text.
void MemoEditor::SetEditorText(std::u16string_view text) {
    if (IsLargeText(text))
        return SetPacked(Pack(text));
    SetInDocument(ToQString(text), HasLongRun(text));
}

void MemoEditor::SetBytes(std::string bytes) {
    SetPacked(memo::PackBytes(std::move(bytes)));
}

// limit bounds the total in bytes. In document mode the whole text is rebuilt, and nothing changes
// if it would exceed the limit. In large mode the bytes are written straight into the model's
// storage, and EndAppend checks and finishes them. With a limit of 100 and 90 bytes held, room is
// 10, so 11 more bytes are refused.
bool MemoEditor::AppendBytes(std::string_view more, std::size_t limit) {
    if (!large_) {
        std::string all = Bytes();
        if (all.size() + more.size() > limit)
            return false;
        SetBytes(all.append(more));
        return true;
    }
    std::size_t room = 0;
    std::string& text = *AppendRoom(limit, room);
    if (more.size() > room)
        return false;
    // An empty append still resets the text, so it clears history as any set does.
    if (more.empty()) {
        SetBytes(Bytes()); // set anew, as SetBytes(Bytes() + more)
        return true;
    }
    const std::size_t from = text.size();
    text.append(more);
    return EndAppend(from, true, limit);
}

// The model's Size counts a paragraph break once, but in bytes it is two, so each break is added
// once more. With Size 10 and 2 breaks the text is 12 bytes, and a limit of 20 leaves room for 8.
// The returned string is the model's raw storage; the caller writes past its old end and must then
// call EndAppend.
std::string* MemoEditor::AppendRoom(std::size_t limit, std::size_t& room) {
    if (!large_)
        return nullptr;
    // Counted now, while the text holds only what was told; a paragraph break is CR LF.
    const memo::TextModel& held = large_->Model();
    const std::size_t bytes = held.Size() + held.ParagraphBreaks();
    room = limit > bytes ? limit - bytes : 0;
    return &large_->Model().Room();
}

bool MemoEditor::EndAppend(std::size_t from, bool keep, std::size_t limit) {
    std::string& room = large_->Model().Room();
    // Nothing kept or nothing written: the storage is cut back to its old end.
    if (!keep || room.size() == from) {
        room.resize(from);
        return true;
    }
    // The bytes held, a paragraph break being CR LF.
    if (from + large_->Model().ParagraphBreaks() + (room.size() - from) > limit) {
        room.resize(from);
        return false;
    }
    // The text ends at a NUL. A lone CR at the end and an LF to come make a paragraph break
    // together: set anew.
    if (const auto nul = room.find('\0', from); nul != std::string::npos)
        room.resize(nul);
    // Nothing left after the NUL, or a CR at the join followed by an LF, falls back to setting the
    // whole text again, so the pair is packed together.
    if (room.size() == from ||
        (from > 0 && room[from - 1] == memo::PackedCarriageReturn && room[from] == '\n')) {
        std::string more = room.substr(from);
        room.resize(from);
        SetBytes(Bytes().append(more));
        return true;
    }
    // Setting a text clears the history, the document's below it too.
    large_->SetHistoryBelow(nullptr);
    if (!document()->isEmpty())
        clear();
    // Otherwise the model takes the bytes from from onward as appended text.
    large_->Appended(from);
    return true;
}

// Large text either continues the held text, in which case it goes to the control's Append with
// history and document cleared, or it replaces the held text through EnterLarge. Smaller text goes
// into the document.
void MemoEditor::SetPacked(std::string text) {
    if (IsLargeText(text)) {
        // A text that goes on from the one held is appended: loading many files one after
        // the other costs each file, not the whole box again.
        if (large_) {
            const std::string& held = large_->Model().Text();
            if (text.size() >= held.size() &&
                std::string_view(text).substr(0, held.size()) == held) {
                // Setting a text clears the history, the document's below it too.
                large_->SetHistoryBelow(nullptr);
                if (!document()->isEmpty())
                    clear();
                large_->Append(std::move(text));
                return;
            }
        }
        EnterLarge(std::move(text));
        return;
    }
    SetInDocument(ToQString(text), HasLongRun(text));
}

void MemoEditor::SetInDocument(const QString& shown, bool longRun) {
    // Leaves large mode first, so the document is what is shown and edited.
    LeaveLarge();
    // Chosen before the text goes in, and with the old text gone, so that nothing is laid
    // out twice or under the quadratic wrap.
    const auto mode =
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode) {
        clear();
        setWordWrapMode(mode);
    }
    setPlainText(shown);
}

// The large view returns its model unpacked; the document converts its raw text.
std::string MemoEditor::Bytes() const {
    if (large_)
        return memo::UnpackBytes(large_->Model().Text());
    // The raw text keeps paragraph and line breaks apart, which toPlainText() folds.
    const QString raw = document()->toRawText();
    return memo::FromEditorText(View(raw));
}

std::u16string MemoEditor::EditorText() const {
    if (large_)
        return memo::Unpack(large_->Model().Text());
    // The raw text keeps paragraph and line breaks apart, which toPlainText() folds.
    return FromQString(document()->toRawText());
}

// The document's characterCount includes one final paragraph separator, so 1 is taken off; an
// empty document gives 1 - 1 = 0, and max guards against a negative result.
std::size_t MemoEditor::CharacterCount() const {
    if (large_)
        return large_->Model().Size();
    return static_cast<std::size_t>(std::max(0, document()->characterCount() - 1));
}

// In the document, both ends are clamped into the text with to never below from: with size 5, from
// 7 and to 3 become 5 and 5, giving an empty string.
QString MemoEditor::TextRange(std::size_t from, std::size_t to) const {
    if (large_)
        return ToQString(large_->Model().Range(from, to));
    const QString raw = document()->toRawText();
    const auto size = static_cast<std::size_t>(raw.size());
    from = std::min(from, size);
    to = std::clamp(to, from, size);
    return raw.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
}

std::size_t MemoEditor::CursorPosition() const {
    return large_ ? large_->Model().Cursor() : static_cast<std::size_t>(textCursor().position());
}

std::size_t MemoEditor::AnchorPosition() const {
    return large_ ? large_->Model().Anchor() : static_cast<std::size_t>(textCursor().anchor());
}

// Each end is capped at INT_MAX before the int cast, so a huge size_t cannot wrap negative, and
// then capped at the text's end. The anchor is placed first and the cursor second with KeepAnchor.
void MemoEditor::SetSelection(std::size_t anchor, std::size_t cursor) {
    if (large_)
        return large_->Select(anchor, cursor);
    const auto last = static_cast<int>(CharacterCount());
    QTextCursor c = textCursor();
    c.setPosition(std::min(static_cast<int>(std::min<std::size_t>(anchor, INT_MAX)), last));
    c.setPosition(std::min(static_cast<int>(std::min<std::size_t>(cursor, INT_MAX)), last),
                  QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// The range is clamped as in SetSelection, and the new text goes through PastedAsParagraphs before
// insertion.
void MemoEditor::ReplaceRange(std::size_t from, std::size_t to, const QString& text) {
    if (large_)
        return large_->ReplaceTyped(from, to, text);
    const auto last = static_cast<int>(CharacterCount());
    QTextCursor c = textCursor();
    c.setPosition(std::min(static_cast<int>(std::min<std::size_t>(from, INT_MAX)), last));
    c.setPosition(std::min(static_cast<int>(std::min<std::size_t>(to, INT_MAX)), last),
                  QTextCursor::KeepAnchor);
    c.insertText(PastedAsParagraphs(text));
    setTextCursor(c);
}

// Finds the block of the clamped position and the laid-out line within it. The width runs to the x
// of the next position when the character lies on this line and is not the block's last position;
// otherwise the rect has zero width. min and abs keep the width positive when next lies left of x,
// as in right-to-left text. Returns an empty rect when no block, layout or line is found.
QRect MemoEditor::CharacterRect(std::size_t position) const {
    if (large_)
        return large_->View().CharacterRect(position);
    const QTextBlock block =
        document()->findBlock(static_cast<int>(std::min(position, CharacterCount())));
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout)
        return {};
    const int inBlock = static_cast<int>(position) - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    // Viewport coordinates: the block's geometry shifted by the scroll offset, plus the layout's
    // own position.
    const QPointF origin =
        blockBoundingGeometry(block).translated(contentOffset()).topLeft() + layout->position();
    const qreal x = line.cursorToX(inBlock);
    const qreal next =
        inBlock < line.textStart() + line.textLength() && inBlock + 1 < block.length()
            ? line.cursorToX(inBlock + 1)
            : x;
    return QRectF(origin.x() + std::min(x, next), origin.y() + line.y(), std::abs(next - x),
                  line.height())
        .toRect();
}

std::size_t MemoEditor::CharacterAt(QPoint viewportPoint) const {
    if (large_)
        return large_->View().HitTest(viewportPoint);
    return static_cast<std::size_t>(cursorForPosition(viewportPoint).position());
}

// In large mode, a keyboard context menu is rebuilt at the centre of the cursor rect, in both
// viewport and global coordinates, after making the cursor visible.
bool MemoEditor::event(QEvent* e) {
    // The Menu key opens the menu at the cursor, as the document's editor does for its own.
    if (large_ && e->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard) {
        large_->ShowCursor();
        const QPoint at = large_->View().CursorRect().center();
        QContextMenuEvent atCursor(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at),
                                   static_cast<QContextMenuEvent*>(e)->modifiers());
        large_->ContextMenu(&atCursor);
        e->accept();
        return true;
    }
    return QPlainTextEdit::event(e);
}

void MemoEditor::paintEvent(QPaintEvent* e) {
    if (large_)
        large_->View().Paint(e);
    else
        QPlainTextEdit::paintEvent(e);
}

// In document mode the Redo key first tries to bring back a parked large view. In large mode an
// unhandled key is ignored, so it passes on to the parent.
void MemoEditor::keyPressEvent(QKeyEvent* e) {
    if (!large_) {
        if (e == QKeySequence::Redo && RedoFromDocument())
            return e->accept();
        return QPlainTextEdit::keyPressEvent(e);
    }
    if (large_->Key(e))
        e->accept();
    else
        e->ignore();
}

void MemoEditor::inputMethodEvent(QInputMethodEvent* e) {
    if (!large_)
        return QPlainTextEdit::inputMethodEvent(e);
    large_->InputMethod(e);
}

// Falls back to the base editor for any query the large control leaves unanswered.
QVariant MemoEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (large_)
        if (std::optional<QVariant> answer = large_->InputMethodQuery(query))
            return *answer;
    return QPlainTextEdit::inputMethodQuery(query);
}

void MemoEditor::mousePressEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mousePressEvent(e);
    large_->MousePress(e);
}

void MemoEditor::mouseMoveEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseMoveEvent(e);
    large_->MouseMove(e);
}

void MemoEditor::mouseReleaseEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseReleaseEvent(e);
    large_->MouseRelease(e);
}

void MemoEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseDoubleClickEvent(e);
    large_->MouseDoubleClick(e);
}

void MemoEditor::wheelEvent(QWheelEvent* e) {
    if (!large_)
        return QPlainTextEdit::wheelEvent(e);
    large_->Wheel(e);
}

void MemoEditor::contextMenuEvent(QContextMenuEvent* e) {
    if (!large_)
        return QPlainTextEdit::contextMenuEvent(e);
    large_->ContextMenu(e);
}

// In large mode, a drag is accepted only when it carries text.
void MemoEditor::dragEnterEvent(QDragEnterEvent* e) {
    if (!large_)
        return QPlainTextEdit::dragEnterEvent(e);
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void MemoEditor::dragMoveEvent(QDragMoveEvent* e) {
    if (!large_)
        return QPlainTextEdit::dragMoveEvent(e);
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void MemoEditor::dropEvent(QDropEvent* e) {
    if (!large_)
        return QPlainTextEdit::dropEvent(e);
    large_->Drop(e);
}

// The base editor handles focus first, then the control is told.
void MemoEditor::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (large_)
        large_->FocusIn();
}

void MemoEditor::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    if (large_)
        large_->FocusOut();
}

// The large view measures itself again after the base editor resizes or changes font.
void MemoEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    if (large_)
        large_->View().Measure();
}

void MemoEditor::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    if (large_ && e->type() == QEvent::FontChange)
        large_->View().Measure();
}

// Sizes are compared in UTF-16 units. characterCount and the block length each include a trailing
// separator, so both limits are checked one unit early. A paste that fits goes to the base editor,
// with line separators turned into paragraph breaks first. A larger paste moves the document's
// text into a large view that keeps the document's history, restores the caret and selection
// there, and inserts into it.
void MemoEditor::insertFromMimeData(const QMimeData* source) {
    if (!large_) {
        // A paste that makes the text large moves it out of the document first.
        const QTextCursor c = textCursor();
        const std::size_t pasted =
            source->hasText() ? static_cast<std::size_t>(source->text().size()) : 0;
        const std::size_t size = static_cast<std::size_t>(document()->characterCount());
        const std::size_t paragraph = static_cast<std::size_t>(c.block().length());
        if (pasted == 0 || (size + pasted <= kLargeText && paragraph + pasted <= kLargeParagraph)) {
            if (!source->hasText() || !source->text().contains(QChar::LineSeparator))
                return QPlainTextEdit::insertFromMimeData(source);
            QMimeData typed;
            typed.setText(PastedAsParagraphs(source->text()));
            return QPlainTextEdit::insertFromMimeData(&typed);
        }
        // Read before EnterLarge, while the cursor still refers to the document.
        const auto position = static_cast<std::size_t>(c.position());
        const auto anchor = static_cast<std::size_t>(c.anchor());
        // The document keeps its text and history below the large view's.
        EnterLarge(Pack(View(document()->toRawText())), true);
        large_->Model().Select(anchor, position);
    }
    if (source->hasText())
        large_->InsertTyped(source->text());
}
