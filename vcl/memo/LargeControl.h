#pragma once
// The control of a large box: turns keys, the mouse, the input method, the clipboard and the
// context menu into edits of its text model and moves of its view, as QWidgetTextControl
// does for a document. It owns the model and the view; the editor widget hands it its events.

#include "vcl/memo/LargeView.h"
#include "vcl/memo/TextModel.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QObject>
#include <QPoint>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QPlainTextEdit;
class QWheelEvent;

namespace memo {

class LargeControl final : public QObject, private TextModel::Observer {
    Q_OBJECT

public:
    // `text` is packed (MemoText.h).
    LargeControl(QPlainTextEdit& editor, std::string text);
    ~LargeControl() override;

    TextModel& Model() { return model_; }
    const TextModel& Model() const { return model_; }
    LargeView& View() { return view_; }

    // Appends the rest of a text that goes on from the one held, outside the history, which it
    // clears; the cursor goes to the start and the view to the top.
    void Append(std::string text);
    // The same given only the rest, as code page 1250 bytes without NUL, already written into
    // Model().Room() from `from` on.
    void Appended(std::size_t from);
    // Selects from `anchor` to `cursor` and brings the cursor into view.
    void Select(std::size_t anchor, std::size_t cursor);
    // Replaces [from, to) as one step of the history; every break in `text` is a paragraph
    // break, as in typed text. Beeps when the text would pass the box's limit.
    void ReplaceTyped(std::size_t from, std::size_t to, const QString& text);
    // A paste or a drop at the selection.
    void InsertTyped(const QString& text);
    // Called by an undo with no step of its own left, when the steps before the large view
    // live elsewhere (the document the text came from); null when there are none.
    void SetHistoryBelow(std::function<void()> undoBelow) { undoBelow_ = std::move(undoBelow); }
    bool HasHistoryBelow() const { return static_cast<bool>(undoBelow_); }
    // Brings the cursor into view.
    void ShowCursor();
    // Undo and Redo as the keys do.
    void Undo();
    void Redo();

    // The editor's events; false where the key is not the box's.
    bool Key(QKeyEvent* event);
    void InputMethod(QInputMethodEvent* event);
    // The answer to an input method query, or nothing where the editor's own stands.
    std::optional<QVariant> InputMethodQuery(Qt::InputMethodQuery query);
    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void MouseDoubleClick(QMouseEvent* event);
    void Wheel(QWheelEvent* event);
    void ContextMenu(QContextMenuEvent* event);
    void Drop(QDropEvent* event);
    void FocusIn();
    void FocusOut();

signals:
    // The cursor moved (after every edit too), the selection changed, or the text changed at
    // `position`, `removed` units replaced by `added`.
    void CursorMoved();
    void SelectionChanged();
    void Edited(std::size_t position, std::size_t removed, std::size_t added);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    using Kind = TextModel::Kind;

    void TextChanged(const TextModel::Change& change) override;
    void CursorChanged(std::size_t oldCursor, std::size_t oldAnchor) override;

    // Shows the cursor at once, restarts its blinking, and repaints the view, or with
    // `cursorLineOnly` the cursor's line alone.
    void Refresh(bool cursorLineOnly = false);
    void MoveTo(std::size_t position, bool keepAnchor, bool keepX = false);
    void MoveLines(long lines, bool keepAnchor);
    // One line down or up from `position` at the kept x; false at the last or first line.
    bool StepLine(std::size_t& position, bool down);
    void PageDown(bool keepAnchor);
    void PageUp(bool keepAnchor);
    void Replace(std::size_t from, std::size_t to, std::string inserted, Kind kind);
    void Insert(std::string inserted, Kind kind) {
        Replace(model_.SelectionStart(), model_.SelectionEnd(), std::move(inserted), kind);
    }
    void Copy(QClipboard::Mode mode = QClipboard::Clipboard);
    void Paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // Makes the selection, if any, the X11 selection (PRIMARY).
    void SetPrimary();
    void SelectAll();
    void StartDrag();
    // Moves the selection's cursor end to `position` with the mouse: by whole paragraphs
    // after a triple click.
    void ExtendTo(std::size_t position);

    QPlainTextEdit& e_;
    TextModel model_;
    LargeView view_;
    qreal desiredX_ = -1; // kept by Up and Down
    qreal pageY_ = -1;    // where page moves keep the cursor in the view, while they go on
    QBasicTimer blink_, autoScroll_, tripleClick_;
    bool selecting_ = false;
    QPoint mouse_, tripleClickAt_;
    std::function<void()> undoBelow_;
    std::optional<std::pair<std::size_t, std::size_t>> tripleSelection_;
    qreal wheelRest_ = 0;
    bool mightStartDrag_ = false; // pressed inside the selection
    bool dragging_ = false;       // the selection is being dragged off
    QPoint pressAt_;              // wheel turns of less than a line, added up
};

} // namespace memo
