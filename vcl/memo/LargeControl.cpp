#include "vcl/memo/LargeControl.h"

#include "vcl/memo/MemoText.h"
#include "vcl/memo/Units.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>

namespace memo {

namespace {

// A text typed or pasted, as the user's own: CR LF, CR, LF, U+2028 and U+2029 all start a
// new paragraph (see LineBreaks.h).
std::u16string AsTyped(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        out += c == u'\r' || c == u'\n' || c == LineBreak ? ParagraphBreak : c;
    }
    return out;
}

// What copying a selection puts on the clipboard, as the document's plain text does.
QString AsPlainText(std::u16string_view text) {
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

LargeControl::LargeControl(QPlainTextEdit& editor, std::u16string text)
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

void LargeControl::Refresh() {
    view_.SetCursorShown(true);
    if (e_.hasFocus())
        blink_.start(std::max(1, QApplication::cursorFlashTime() / 2), this);
    view_.Update();
}

void LargeControl::Append(std::u16string text) {
    model_.SetText(std::move(text));
    view_.SetTop(0);
    Refresh();
}

void LargeControl::Select(std::size_t anchor, std::size_t cursor) {
    model_.Select(anchor, cursor);
    desiredX_ = -1;
    pageY_ = -1;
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

void LargeControl::Replace(std::size_t from, std::size_t to, std::u16string inserted, Kind kind) {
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
        Insert(std::u16string(1, ParagraphBreak), Kind::Other);
    } else {
        const QString typed = k->text();
        if (typed.isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        for (const QChar c : typed)
            if (c.category() == QChar::Other_Control)
                return false;
        Insert(FromQString(typed), Kind::Typing);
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
        Replace(from, to, FromQString(e->commitString()), Kind::Other);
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
            // A third click takes the whole line.
            WrapIndex& wrap = view_.Wrap();
            const std::size_t line = wrap.LineOf(view_.HitTest(point));
            model_.Select(wrap.LineStart(line), wrap.LineEnd(line));
            tripleClick_.stop();
            Refresh();
        } else {
            MoveTo(view_.HitTest(point), e->modifiers() & Qt::ShiftModifier);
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
    if (selecting_ && (e->buttons() & Qt::LeftButton)) {
        mouse_ = e->position().toPoint();
        const QRect inside = e_.viewport()->rect();
        if (!inside.contains(mouse_))
            autoScroll_.start(100, this);
        else
            autoScroll_.stop();
        model_.MoveCursor(view_.HitTest(mouse_), true);
        desiredX_ = -1;
        view_.EnsureCursorVisible();
        Refresh();
    }
    e->accept();
}

void LargeControl::MouseRelease(QMouseEvent* e) {
    selecting_ = false;
    autoScroll_.stop();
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

void LargeControl::Wheel(QWheelEvent* e) {
    const int steps = -e->angleDelta().y() / 120 * QApplication::wheelScrollLines();
    view_.ScrollBy(steps);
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

void LargeControl::Drop(QDropEvent* e) {
    if (!e->mimeData()->hasText())
        return;
    MoveTo(view_.HitTest(e->position().toPoint()), false);
    InsertTyped(e->mimeData()->text());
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
        view_.Update();
    } else if (e->timerId() == autoScroll_.timerId()) {
        const QRect inside = e_.viewport()->rect();
        if (mouse_.y() < inside.top())
            view_.ScrollBy(-1);
        else if (mouse_.y() > inside.bottom())
            view_.ScrollBy(1);
        model_.MoveCursor(view_.HitTest(mouse_), true);
        Refresh();
    } else if (e->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
    } else {
        QObject::timerEvent(e);
    }
}

} // namespace memo
