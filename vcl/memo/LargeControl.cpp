#include "vcl/memo/LargeControl.h"

#include "vcl/memo/MemoText.h"
#include "vcl/memo/Units.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace memo {

namespace {

// A text typed or pasted, as the user's own, packed: CR LF, CR, LF, U+2028 and U+2029 all
// start a new paragraph (see LineBreaks.h). A character outside the code page becomes "?",
// as saving would write it.
std::string AsTyped(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const std::u16string_view units = View(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
            continue;
        if (utf16::PairAt(units, i))
            ++i, out += '?';
        else
            out += c == u'\r' || c == u'\n' || c == LineBreak ? PackedParagraphBreak : PackChar(c);
    }
    return out;
}

// What copying a selection puts on the clipboard, as the document's plain text does.
QString AsPlainText(std::string_view text) {
    QString out = ToQString(text);
    for (QChar& c : out) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return out;
}

} // namespace

LargeControl::LargeControl(QPlainTextEdit& editor, std::string text)
    : e_(editor), model_(std::move(text)), view_(editor, model_) {
    model_.AddObserver(this);
}

LargeControl::~LargeControl() {
    model_.RemoveObserver(this);
}

void LargeControl::TextChanged(const TextModel::Change& change) {
    emit Edited(change.position, change.removed.size(), change.added.size());
}

void LargeControl::CursorChanged(std::size_t oldCursor, std::size_t oldAnchor) {
    if (model_.Cursor() != oldCursor)
        emit CursorMoved();
    const bool had = oldCursor != oldAnchor;
    if ((had || model_.HasSelection()) &&
        (std::min(oldCursor, oldAnchor) != model_.SelectionStart() ||
         std::max(oldCursor, oldAnchor) != model_.SelectionEnd()))
        emit SelectionChanged();
}

void LargeControl::Refresh(bool cursorLineOnly) {
    view_.SetCursorShown(true);
    if (e_.hasFocus())
        blink_.start(std::max(1, QApplication::cursorFlashTime() / 2), this);
    if (cursorLineOnly)
        view_.UpdateLine(view_.Wrap().LineOf(model_.Cursor()));
    else
        view_.Update();
}

void LargeControl::Append(std::string text) {
    model_.SetText(std::move(text));
    view_.SetTop(0);
    Refresh();
}

void LargeControl::Appended(std::size_t from) {
    // An append leaves the view at the top and the cursor at the start. Where they stand
    // there already and the text goes on below the lines in view, what is drawn stays as it
    // is, but for the cursor shown at once: a run of loads repaints no box.
    const bool drawnAsIs = view_.Top() == 0 && model_.Cursor() == 0 && !model_.HasSelection() &&
                           view_.Preedit().isEmpty() && !view_.Draws(from);
    model_.Appended(from);
    view_.SetTop(0);
    Refresh(drawnAsIs);
}

void LargeControl::Select(std::size_t anchor, std::size_t cursor) {
    model_.Select(anchor, cursor);
    desiredX_ = -1;
    pageY_ = -1;
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::ShowCursor() {
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::ReplaceTyped(std::size_t from, std::size_t to, const QString& text) {
    to = std::min(to, model_.Size());
    Replace(std::min(from, to), to, AsTyped(text), Kind::Other);
}

void LargeControl::InsertTyped(const QString& text) {
    Insert(AsTyped(text), Kind::Other);
}

// --- moving ---

void LargeControl::MoveTo(std::size_t position, bool keepAnchor, bool keepX) {
    model_.MoveCursor(position, keepAnchor);
    if (!keepX)
        desiredX_ = -1;
    pageY_ = -1;
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::MoveLines(long lines, bool keepAnchor) {
    WrapIndex& wrap = view_.Wrap();
    const std::size_t cursor = model_.Cursor();
    const std::size_t line = wrap.LineOf(cursor);
    if (desiredX_ < 0)
        desiredX_ = view_.XOf(cursor);
    std::size_t target;
    if (lines < 0) {
        const std::size_t up = static_cast<std::size_t>(-lines);
        if (line == 0) {
            MoveTo(cursor, keepAnchor, true);
            return;
        }
        target = line > up ? line - up : 0;
    } else {
        target = line + static_cast<std::size_t>(lines);
        if (!wrap.HasLine(target)) {
            const std::size_t last = view_.LastLine();
            if (line == last) {
                MoveTo(cursor, keepAnchor, true);
                return;
            }
            target = last;
        }
    }
    MoveTo(view_.AtX(target, desiredX_), keepAnchor, true);
}

bool LargeControl::StepLine(std::size_t& position, bool down) {
    WrapIndex& wrap = view_.Wrap();
    const std::size_t line = wrap.LineOf(position);
    if (down ? !wrap.HasLine(line + 1) : line == 0)
        return false;
    if (desiredX_ < 0)
        desiredX_ = view_.XOf(position);
    position = view_.AtX(down ? line + 1 : line - 1, desiredX_);
    return true;
}

// A page down: the line that did not fit whole comes to the top, and the cursor moves down,
// as Down does, to where it was in the view or just below.
void LargeControl::PageDown(bool keepAnchor) {
    WrapIndex& wrap = view_.Wrap();
    view_.EnsureCursorVisible();
    std::size_t position = model_.Cursor();
    const std::size_t from = wrap.LineOf(position);
    qreal wanted = pageY_ >= 0 ? pageY_ : view_.LineY(from);
    const qreal keep = wanted;
    const qreal height = view_.ViewHeight();
    std::size_t line = view_.Top();
    qreal y = view_.FirstY();
    while (y + view_.InkHeight() <= height && wrap.HasLine(line + 1))
        y += view_.Height(line), ++line;
    if (y + view_.InkHeight() > height)
        view_.SetTop(line);
    else
        wanted = height; // the end is in view: to the last line
    // Line by line as Down goes, which from the end of a wrapped line lands one further; a
    // step that stays on its line would stay there for ever, and ends the page.
    for (std::size_t at = wrap.LineOf(position);
         StepLine(position, true) && wrap.LineOf(position) > at &&
         view_.LineY(wrap.LineOf(position)) + 0.5 < wanted;
         at = wrap.LineOf(position)) {
    }
    model_.MoveCursor(position, keepAnchor);
    view_.EnsureCursorVisible();
    Refresh();
    pageY_ = keep;
}

// A page up: the first line that lies no more than a view's height above comes to the top,
// and the cursor moves up to where it was in the view or just above.
void LargeControl::PageUp(bool keepAnchor) {
    WrapIndex& wrap = view_.Wrap();
    view_.EnsureCursorVisible();
    std::size_t position = model_.Cursor();
    const std::size_t from = wrap.LineOf(position);
    qreal wanted = pageY_ >= 0 ? pageY_ : view_.LineY(from);
    if (view_.Top() == 0)
        wanted = 0; // already at the top: to the first line
    const qreal keep = wanted;
    const qreal height = view_.ViewHeight();
    std::size_t line = view_.Top();
    qreal y = view_.FirstY();
    while (line > 0 && y - view_.Height(line - 1) >= -height)
        y -= view_.Height(line - 1), --line;
    view_.SetTop(line);
    // A step that stays on its line (the end of the line above is the start of this one)
    // would stay there for ever, and ends the page.
    for (std::size_t at = wrap.LineOf(position);
         StepLine(position, false) && wrap.LineOf(position) < at &&
         view_.LineY(wrap.LineOf(position)) - 0.5 > wanted;
         at = wrap.LineOf(position)) {
    }
    model_.MoveCursor(position, keepAnchor);
    view_.EnsureCursorVisible();
    Refresh();
    pageY_ = keep;
}

// --- editing ---

void LargeControl::Replace(std::size_t from, std::size_t to, std::string inserted, Kind kind) {
    if (from == to && inserted.empty())
        return;
    if (!model_.Replace(from, to, std::move(inserted), kind)) {
        QApplication::beep();
        return;
    }
    desiredX_ = -1;
    pageY_ = -1;
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::Undo() {
    if (!model_.CanUndo()) {
        if (undoBelow_)
            undoBelow_();
        return;
    }
    model_.Undo();
    desiredX_ = -1;
    pageY_ = -1;
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::Redo() {
    if (!model_.CanRedo())
        return;
    model_.Redo();
    desiredX_ = -1;
    pageY_ = -1;
    view_.EnsureCursorVisible();
    Refresh();
}

void LargeControl::Copy(QClipboard::Mode mode) {
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setText(AsPlainText(model_.Selected()), mode);
}

void LargeControl::Paste(QClipboard::Mode mode) {
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (!pasted.isEmpty())
        InsertTyped(pasted);
}

void LargeControl::SetPrimary() {
    if (model_.HasSelection() && QGuiApplication::clipboard()->supportsSelection())
        Copy(QClipboard::Selection);
}

void LargeControl::SelectAll() {
    model_.Select(0, model_.Size());
    Refresh();
}

bool LargeControl::Key(QKeyEvent* k) {
    WrapIndex& wrap = view_.Wrap();
    const std::size_t cursor = model_.Cursor();
    if (k == QKeySequence::SelectAll) {
        SelectAll();
    } else if (k == QKeySequence::Copy) {
        Copy();
        return true;
    } else if (k == QKeySequence::Cut) {
        Copy();
        if (model_.HasSelection())
            Insert({}, Kind::Other);
    } else if (k == QKeySequence::Paste) {
        Paste();
    } else if (k == QKeySequence::Undo) {
        Undo();
    } else if (k == QKeySequence::Redo) {
        Redo();
    } else if (k == QKeySequence::MoveToNextChar || k == QKeySequence::SelectNextChar) {
        const bool sel = k == QKeySequence::SelectNextChar;
        MoveTo(model_.HasSelection() && !sel ? model_.SelectionEnd() : model_.NextChar(cursor),
               sel);
    } else if (k == QKeySequence::MoveToPreviousChar || k == QKeySequence::SelectPreviousChar) {
        const bool sel = k == QKeySequence::SelectPreviousChar;
        MoveTo(model_.HasSelection() && !sel ? model_.SelectionStart()
                                             : model_.PreviousChar(cursor),
               sel);
    } else if (k == QKeySequence::MoveToNextWord || k == QKeySequence::SelectNextWord) {
        MoveTo(model_.NextWord(cursor), k == QKeySequence::SelectNextWord);
    } else if (k == QKeySequence::MoveToPreviousWord || k == QKeySequence::SelectPreviousWord) {
        MoveTo(model_.PreviousWord(cursor), k == QKeySequence::SelectPreviousWord);
    } else if (k == QKeySequence::MoveToNextLine || k == QKeySequence::SelectNextLine) {
        MoveLines(1, k == QKeySequence::SelectNextLine);
    } else if (k == QKeySequence::MoveToPreviousLine || k == QKeySequence::SelectPreviousLine) {
        MoveLines(-1, k == QKeySequence::SelectPreviousLine);
    } else if (k == QKeySequence::MoveToNextPage || k == QKeySequence::SelectNextPage) {
        PageDown(k == QKeySequence::SelectNextPage);
    } else if (k == QKeySequence::MoveToPreviousPage || k == QKeySequence::SelectPreviousPage) {
        PageUp(k == QKeySequence::SelectPreviousPage);
    } else if (k == QKeySequence::MoveToStartOfLine || k == QKeySequence::SelectStartOfLine ||
               k == QKeySequence::MoveToStartOfBlock || k == QKeySequence::SelectStartOfBlock) {
        MoveTo(wrap.LineStart(wrap.LineOf(cursor)),
               k == QKeySequence::SelectStartOfLine || k == QKeySequence::SelectStartOfBlock);
    } else if (k == QKeySequence::MoveToEndOfLine || k == QKeySequence::SelectEndOfLine ||
               k == QKeySequence::MoveToEndOfBlock || k == QKeySequence::SelectEndOfBlock) {
        MoveTo(view_.LineEndForEnd(wrap.LineOf(cursor)),
               k == QKeySequence::SelectEndOfLine || k == QKeySequence::SelectEndOfBlock);
    } else if (k == QKeySequence::MoveToStartOfDocument ||
               k == QKeySequence::SelectStartOfDocument) {
        MoveTo(0, k == QKeySequence::SelectStartOfDocument);
    } else if (k == QKeySequence::MoveToEndOfDocument || k == QKeySequence::SelectEndOfDocument) {
        MoveTo(model_.Size(), k == QKeySequence::SelectEndOfDocument);
    } else if (k == QKeySequence::DeleteStartOfWord) {
        if (model_.HasSelection())
            Insert({}, Kind::Other);
        else
            Replace(model_.PreviousWord(cursor), cursor, {}, Kind::Other);
    } else if (k == QKeySequence::DeleteEndOfWord) {
        if (model_.HasSelection())
            Insert({}, Kind::Other);
        else
            Replace(cursor, model_.NextWord(cursor), {}, Kind::Other);
    } else if (k == QKeySequence::Delete) {
        if (model_.HasSelection())
            Insert({}, Kind::Other);
        else
            Replace(cursor, model_.NextChar(cursor), {}, Kind::Delete);
    } else if (k->key() == Qt::Key_Backspace &&
               !(k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (model_.HasSelection())
            Insert({}, Kind::Other);
        else
            Replace(model_.PreviousChar(cursor), cursor, {}, Kind::Backspace);
    } else if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
               !(k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // Enter starts a new paragraph, with or without Shift: every typed break is one.
        Insert(std::string(1, PackedParagraphBreak), Kind::Other);
    } else {
        const QString typed = k->text();
        if (typed.isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        for (const QChar c : typed)
            if (c.category() == QChar::Other_Control)
                return false;
        Insert(Pack(memo::View(typed)), Kind::Typing);
    }
    // As in a plain box, every key that leaves a selection makes it the X11 selection.
    SetPrimary();
    return true;
}

// --- the input method ---

void LargeControl::InputMethod(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        std::size_t from = model_.SelectionStart(), to = model_.SelectionEnd();
        if (!model_.HasSelection() && (e->replacementStart() != 0 || e->replacementLength() > 0)) {
            const long start = static_cast<long>(model_.Cursor()) + e->replacementStart();
            from =
                static_cast<std::size_t>(std::clamp(start, 0L, static_cast<long>(model_.Size())));
            to = std::min(model_.Size(), from + static_cast<std::size_t>(e->replacementLength()));
        }
        Replace(from, to, Pack(memo::View(e->commitString())), Kind::Other);
    }
    int preeditCursor = static_cast<int>(e->preeditString().size());
    for (const QInputMethodEvent::Attribute& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor = a.start;
    view_.SetPreedit(e->preeditString(), preeditCursor);
    Refresh();
    e->accept();
}

std::optional<QVariant> LargeControl::InputMethodQuery(Qt::InputMethodQuery query) {
    WrapIndex& wrap = view_.Wrap();
    const std::size_t cursor = model_.Cursor();
    const std::size_t line = wrap.LineOf(cursor);
    const std::size_t start = wrap.LineStart(line);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return view_.CursorRect();
    case Qt::ImFont:
        return e_.font();
    case Qt::ImCursorPosition:
        return static_cast<int>(cursor - start);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(model_.Anchor(), start, wrap.LineEnd(line)) - start);
    case Qt::ImSurroundingText:
        return ToQString(model_.Range(start, wrap.VisibleEnd(line)));
    case Qt::ImCurrentSelection:
        return ToQString(model_.Selected());
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return std::nullopt;
    }
}

// --- the mouse ---

void LargeControl::MousePress(QMouseEvent* e) {
    const QPoint point = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (tripleClick_.isActive() &&
            (point - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
            // A third click takes the paragraph, its break included; dragging on takes whole
            // paragraphs.
            const auto paragraph = model_.ParagraphAt(view_.HitTest(point));
            model_.Select(paragraph.first, paragraph.second);
            tripleSelection_ = paragraph;
            tripleClick_.stop();
            selecting_ = true;
            Refresh();
        } else {
            tripleSelection_.reset();
            const std::size_t at = view_.HitTest(point);
            if (!(e->modifiers() & Qt::ShiftModifier) && model_.HasSelection() &&
                at >= model_.SelectionStart() && at <= model_.SelectionEnd()) {
                // Inside the selection: a drag may start from here.
                mightStartDrag_ = true;
                pressAt_ = point;
                e->accept();
                return;
            }
            MoveTo(at, e->modifiers() & Qt::ShiftModifier);
            selecting_ = true;
        }
    } else if (e->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        MoveTo(view_.HitTest(point), false);
        Paste(QClipboard::Selection);
    }
    e->accept();
}

void LargeControl::MouseMove(QMouseEvent* e) {
    if (mightStartDrag_ && (e->buttons() & Qt::LeftButton)) {
        if ((e->position().toPoint() - pressAt_).manhattanLength() >
            QApplication::startDragDistance())
            StartDrag();
        e->accept();
        return;
    }
    if (selecting_ && (e->buttons() & Qt::LeftButton)) {
        mouse_ = e->position().toPoint();
        const QRect inside = e_.viewport()->rect();
        if (inside.contains(mouse_))
            autoScroll_.stop();
        else if (!autoScroll_.isActive())
            autoScroll_.start(100, this);
        // As in the document's editor, the view does not follow the cursor here (auto-scroll
        // does, outside the view).
        ExtendTo(view_.HitTest(mouse_));
        desiredX_ = -1;
        Refresh();
    }
    e->accept();
}

void LargeControl::ExtendTo(std::size_t position) {
    if (!tripleSelection_)
        return model_.MoveCursor(position, true);
    const auto [from, to] = *tripleSelection_;
    if (position >= from && position <= to)
        model_.Select(from, to);
    else if (position < from)
        model_.Select(to, model_.ParagraphAt(position).first);
    else
        model_.Select(from, model_.ParagraphAt(position).second);
}

void LargeControl::MouseRelease(QMouseEvent* e) {
    if (mightStartDrag_ && e->button() == Qt::LeftButton) {
        // A click inside the selection that did not drag: the cursor goes there.
        mightStartDrag_ = false;
        MoveTo(view_.HitTest(e->position().toPoint()), false);
    }
    selecting_ = false;
    if (autoScroll_.isActive()) {
        autoScroll_.stop();
        view_.EnsureCursorVisible();
    }
    SetPrimary();
    e->accept();
}

void LargeControl::MouseDoubleClick(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const auto [from, to] = model_.WordAt(view_.HitTest(e->position().toPoint()));
        model_.Select(from, to);
        SetPrimary();
        Refresh();
        tripleClickAt_ = e->position().toPoint();
        tripleClick_.start(QApplication::doubleClickInterval(), this);
    }
    e->accept();
}

// As the document's scroll bar takes the wheel: by wheelScrollLines lines a notch, partial
// notches (touchpads, fine wheels) added up until they make a line, a page at most at a time,
// and a page a notch with Ctrl or Shift.
void LargeControl::Wheel(QWheelEvent* e) {
    const QPoint angle = e->angleDelta();
    if (std::abs(angle.x()) > std::abs(angle.y())) {
        e->ignore(); // no horizontal scrolling: the lines wrap
        return;
    }
    const int delta = e->inverted() ? -angle.y() : angle.y();
    const qreal notches = delta / 120.0;
    const long page = view_.PageLines();
    long lines;
    if (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        lines = std::clamp(static_cast<long>(notches * static_cast<qreal>(page)), -page, page);
        wheelRest_ = 0;
    } else {
        const qreal wanted = QApplication::wheelScrollLines() * notches;
        if (wheelRest_ != 0 && notches / wheelRest_ < 0)
            wheelRest_ = 0; // the wheel turned back
        wheelRest_ += wanted;
        lines = std::clamp(static_cast<long>(wheelRest_), -page, page);
        wheelRest_ -= std::trunc(wheelRest_);
        if (lines == 0) {
            // Less than a line: kept for the next turn, unless the view is at that end.
            if ((wheelRest_ > 0 && view_.Top() == 0) || (wheelRest_ < 0 && view_.AtBottom()))
                wheelRest_ = 0;
            e->accept();
            return;
        }
    }
    // A turn away from the user (a positive delta) scrolls up.
    if (!view_.ScrollBy(-lines))
        wheelRest_ = 0;
    e->accept();
}

void LargeControl::ContextMenu(QContextMenuEvent* e) {
    // The document's own menu, with its translated texts.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    const auto shortcut = [](QKeySequence::StandardKey key) {
        const QString s = QKeySequence(key).toString(QKeySequence::NativeText);
        return s.isEmpty() ? QString() : QLatin1Char('\t') + s;
    };
    QMenu menu(&e_);
    QAction* undo = menu.addAction(tr("&Undo") + shortcut(QKeySequence::Undo));
    undo->setEnabled(model_.CanUndo() || HasHistoryBelow());
    QAction* redo = menu.addAction(tr("&Redo") + shortcut(QKeySequence::Redo));
    redo->setEnabled(model_.CanRedo());
    menu.addSeparator();
    QAction* cut = menu.addAction(tr("Cu&t") + shortcut(QKeySequence::Cut));
    cut->setEnabled(model_.HasSelection());
    QAction* copy = menu.addAction(tr("&Copy") + shortcut(QKeySequence::Copy));
    copy->setEnabled(model_.HasSelection());
    QAction* paste = menu.addAction(tr("&Paste") + shortcut(QKeySequence::Paste));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QAction* del = menu.addAction(tr("Delete"));
    del->setEnabled(model_.HasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All") + shortcut(QKeySequence::SelectAll));
    all->setEnabled(model_.Size() > 0);
    // The box may leave the large view while the menu is open.
    const QPointer<LargeControl> alive(this);
    QAction* chosen = menu.exec(e->globalPos());
    if (!alive || !chosen)
        return;
    if (chosen == undo)
        Undo();
    else if (chosen == redo)
        Redo();
    else if (chosen == cut)
        Copy(), Insert({}, Kind::Other);
    else if (chosen == copy)
        Copy();
    else if (chosen == paste)
        Paste();
    else if (chosen == del)
        Insert({}, Kind::Other);
    else if (chosen == all)
        SelectAll();
}

// The selection dragged off, as the document's editor drags it: copied, or moved when it
// lands elsewhere (a move within the box is the drop's).
void LargeControl::StartDrag() {
    mightStartDrag_ = false;
    selecting_ = false;
    auto* data = new QMimeData;
    data->setText(AsPlainText(model_.Selected()));
    auto* drag = new QDrag(e_.viewport());
    drag->setMimeData(data);
    const QPointer<LargeControl> alive(this);
    dragging_ = true;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    const QObject* target = drag->target();
    drag->deleteLater();
    if (!alive)
        return;
    dragging_ = false;
    if (action == Qt::MoveAction && target != e_.viewport() && target != &e_ &&
        model_.HasSelection())
        Insert({}, Kind::Other);
}

void LargeControl::Drop(QDropEvent* e) {
    if (!e->mimeData()->hasText())
        return;
    const std::size_t at = view_.HitTest(e->position().toPoint());
    std::string moved = AsTyped(e->mimeData()->text());
    if (dragging_ && e->dropAction() == Qt::MoveAction && model_.HasSelection()) {
        // The selection moves to where it is dropped, in one step: the text between goes
        // round it.
        const std::size_t from = model_.SelectionStart(), to = model_.SelectionEnd();
        const std::size_t size = moved.size();
        if (at < from) {
            std::string text = std::move(moved);
            text += model_.Range(at, from);
            Replace(at, to, std::move(text), Kind::Other);
            model_.Select(at + size, at + size);
        } else if (at > to) {
            std::string text(model_.Range(to, at));
            text += moved;
            Replace(from, at, std::move(text), Kind::Other);
        } else {
            Replace(from, to, std::move(moved), Kind::Other);
        }
        dragging_ = false; // nothing left for the drag to remove
    } else {
        MoveTo(at, false);
        Insert(std::move(moved), Kind::Other);
    }
    e->acceptProposedAction();
}

void LargeControl::FocusIn() {
    Refresh();
}

void LargeControl::FocusOut() {
    blink_.stop();
    view_.Update();
}

void LargeControl::timerEvent(QTimerEvent* e) {
    if (e->timerId() == blink_.timerId()) {
        view_.SetCursorShown(!view_.CursorShown());
        view_.UpdateLine(view_.Wrap().LineOf(model_.Cursor()));
    } else if (e->timerId() == autoScroll_.timerId()) {
        // As the document's editor scrolls past the edge of a drag: the selection follows the
        // mouse, then the view moves a line, sooner the further the mouse is outside (every
        // 100 ms up to 7 pixels out, 4900 / distance² ms beyond).
        ExtendTo(view_.HitTest(mouse_));
        desiredX_ = -1;
        const QRect visible = e_.viewport()->rect();
        const int deltaY =
            std::max(mouse_.y() - visible.top(), visible.bottom() - mouse_.y()) - visible.height();
        const int deltaX =
            std::max(mouse_.x() - visible.left(), visible.right() - mouse_.x()) - visible.width();
        const int delta = std::max(deltaX, deltaY);
        if (delta >= 0) {
            const int distance = std::max(delta, 7);
            autoScroll_.start(4900 / (distance * distance), this);
            if (deltaY > 0)
                view_.ScrollBy(mouse_.y() < visible.center().y() ? -1 : 1);
        }
        Refresh();
    } else if (e->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
    } else {
        QObject::timerEvent(e);
    }
}

} // namespace memo
