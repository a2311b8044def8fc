#include "vcl/MemoEditor.h"

#include "vcl/LineBreaks.h"
#include "vcl/MemoAccessible.h"
#include "vcl/WrapIndex.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/MemoText.h"

#include <QAccessible>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Qt's word wrapping searches a run without a break opportunity to its end for every line,
// which is quadratic in the run: a binary code of 64 KiB took half a minute to show. Boxes
// that hold such a run break their lines anywhere, as they would within that run anyway.
constexpr std::size_t kLongRun = 256;

bool IsSpace(char16_t c) {
    return QChar::isSpace(c);
}

bool HasLongRun(std::u16string_view text) {
    std::size_t run = 0;
    for (const char16_t c : text) {
        run = IsSpace(c) ? 0 : run + 1;
        if (run > kLongRun)
            return true;
    }
    return false;
}

bool IsBreak(char16_t c) {
    return c == memo::ParagraphBreak || c == memo::LineBreak;
}
bool IsWordChar(char16_t c) {
    return QChar::isLetterOrNumber(c) || c == u'_' || utf16::IsSurrogate(c);
}

QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// A view of a QString's UTF-16 units, for as long as the string lives.
std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::u16string FromQString(const QString& text) {
    return std::u16string(View(text));
}

// A text typed or pasted, as the user's own: CR LF, CR, LF, U+2028 and U+2029 all start a
// new paragraph (see LineBreaks.h).
std::u16string AsTyped(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        out += c == u'\r' || c == u'\n' || c == memo::LineBreak ? memo::ParagraphBreak : c;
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

void ChooseWrap(QPlainTextEdit* editor, bool longRun) {
    const auto mode =
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (editor->wordWrapMode() != mode)
        editor->setWordWrapMode(mode);
}

} // namespace

// The text held outside the document, its lines, cursor, view and history.
struct MemoEditor::Large final : memo::LargeTextAccess {
    Large(MemoEditor& editor, std::u16string t) : e(editor), text(std::move(t)), wrap(text) {
        wrap.SetMode(HasLongRun(text) ? memo::WrapIndex::Mode::Anywhere
                                      : memo::WrapIndex::Mode::WordOrAnywhere);
        Measure();
    }

    enum class Kind { Other, Typing, Backspace, Delete };
    struct Edit {
        std::size_t position;
        std::u16string removed, inserted;
        std::size_t cursorBefore, anchorBefore;
    };

    MemoEditor& e;
    std::u16string text;
    memo::WrapIndex wrap;
    std::size_t cursor = 0, anchor = 0;
    std::size_t top = 0;        // first line shown
    qreal lineHeight = 16;      // as the document's layout gives it
    qreal inkHeight = 15;       // ascent, descent and leading: the height before rounding up
    qreal desiredX = -1;        // kept by Up and Down
    qreal pageY = -1;           // where page moves keep the cursor in the view, while they go on
    std::size_t firstBreak = 0; // the first paragraph break, once looked for
    bool firstBreakKnown = false;
    std::vector<Edit> undo, redo;
    Kind lastKind = Kind::Other; // typing and deleting merge into one step, as in the document
    QString preedit;
    int preeditCursor = 0;
    QBasicTimer blink, autoScroll, tripleClick;
    bool cursorShown = true;
    bool selecting = false;
    QPoint mouse, tripleClickAt;
    std::size_t toldCursor = 0, toldAnchor = 0; // as the accessible events last told them

    std::size_t SelectionStart() const { return std::min(cursor, anchor); }
    std::size_t SelectionEnd() const { return std::max(cursor, anchor); }
    bool HasSelection() const { return cursor != anchor; }

    // --- geometry, as QPlainTextEdit's document layout places its lines ---

    qreal Margin() const { return e.document()->documentMargin(); }
    // The width of the document's lines: inside both margins, less the cursor's width. (Lines
    // break at the width inside the margins; a selection that goes on past a wrapped line
    // fills it to this one.)
    qreal LineWidth() const { return e.viewport()->width() - 2 * Margin() - e.cursorWidth(); }

    QTextOption Option() const {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(e.tabStopDistance());
        return option;
    }

    void Measure() {
        const QFont font = e.font();
        QTextLayout probe(QStringLiteral("X"), font);
        probe.setTextOption(Option());
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLeadingIncluded(true);
        probe.endLayout();
        lineHeight = line.height() > 0 ? line.height() : QFontMetricsF(font).lineSpacing();
        inkHeight = line.ascent() + line.descent() + std::max<qreal>(0, line.leading());
        const qreal width = e.viewport()->width() - 2 * Margin();
        const QTextOption option = Option();
        wrap.SetMetrics(
            [font, option](char32_t c) {
                QTextLayout one(QString::fromUcs4(&c, 1), font);
                one.setTextOption(option);
                one.beginLayout();
                QTextLine l = one.createLine();
                one.endLayout();
                return static_cast<double>(l.horizontalAdvance());
            },
            width, e.tabStopDistance());
    }

    // The view follows the document's layout: lines are `lineHeight` apart, rounded up to
    // whole pixels, except after the last line of a paragraph, which ends `inkHeight` below
    // its top, before that rounding. The first line shown starts below the top margin at the
    // top of the text, at the top edge when it starts a paragraph, and else where the line
    // before it ends.
    bool EndsParagraph(std::size_t line) {
        const std::size_t end = wrap.LineEnd(line);
        return end > wrap.LineStart(line) && text[end - 1] == memo::ParagraphBreak;
    }
    qreal Height(std::size_t line) { return EndsParagraph(line) ? inkHeight : lineHeight; }
    qreal FirstY() {
        if (top == 0)
            return Margin();
        return EndsParagraph(top - 1) ? 0 : lineHeight - inkHeight;
    }
    // The top of `line` in the view (negative above it); walks from the first line shown.
    qreal LineY(std::size_t line) {
        qreal y = FirstY();
        for (std::size_t k = top; k < line; ++k)
            y += Height(k);
        for (std::size_t k = line; k < top; ++k)
            y -= Height(k);
        return y;
    }
    qreal ViewHeight() const { return e.viewport()->height(); }

    // One line laid out on its own, as it is drawn; `withPreedit` adds the input method's
    // text at the cursor.
    void Layout(std::size_t line, QTextLayout& layout, bool withPreedit = false) {
        const std::size_t start = wrap.LineStart(line);
        const std::size_t end = wrap.VisibleEnd(line);
        layout.setText(ToQString(std::u16string_view(text).substr(start, end - start)));
        layout.setFont(e.font());
        layout.setTextOption(Option());
        if (withPreedit && !preedit.isEmpty() && wrap.LineOf(cursor) == line)
            layout.setPreeditArea(static_cast<int>(cursor - start), preedit);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        if (l.isValid()) {
            l.setLeadingIncluded(true);
            l.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
    }

    qreal XOf(std::size_t position) {
        const std::size_t line = wrap.LineOf(position);
        QTextLayout layout;
        Layout(line, layout);
        if (layout.lineCount() == 0)
            return 0;
        return layout.lineAt(0).cursorToX(static_cast<int>(position - wrap.LineStart(line)));
    }

    // The position nearest to `x` on `line`. As in the document's layout, a line wrapped
    // after a blank ends before that blank.
    std::size_t AtX(std::size_t line, qreal x) {
        QTextLayout layout;
        Layout(line, layout);
        const int at = layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x) : 0;
        const std::size_t end = wrap.VisibleEnd(line);
        const std::size_t found =
            std::min(wrap.LineStart(line) + static_cast<std::size_t>(std::max(at, 0)), end);
        return found == end && !wrap.EndsHard(line) && end > wrap.LineStart(line) &&
                       IsSpace(text[end - 1])
                   ? end - 1
                   : found;
    }

    std::size_t LastLine() { return wrap.LineCount() - 1; }

    std::size_t HitTest(QPoint point) override {
        std::size_t line = top;
        for (qreal y = FirstY(); wrap.HasLine(line + 1) && point.y() >= y + Height(line);
             y += Height(line), ++line) {
        }
        return AtX(line, point.x() - Margin());
    }

    QRect CursorRect() {
        const std::size_t line = wrap.LineOf(cursor);
        return QRectF(Margin() + XOf(cursor), LineY(line), e.cursorWidth(), lineHeight).toRect();
    }

    // As the document's view does: a line above comes to the top; a line below, or cut at the
    // bottom, to the bottom, with the first line that then fits whole at the top.
    void EnsureCursorVisible() {
        const std::size_t line = wrap.LineOf(cursor);
        if (line < top) {
            top = line;
            return;
        }
        const qreal height = ViewHeight();
        // LineY walks from the top line: a line far below is out of view without the walk.
        if (line - top < 4096 && LineY(line) + lineHeight <= height)
            return;
        qreal below = inkHeight; // from the top of line t to the bottom of the cursor's line
        std::size_t t = line;
        while (t > 0) {
            const qreal withPrevious = below + Height(t - 1);
            if (withPrevious + (InFirstParagraph(t - 1) ? Margin() : 0) > height)
                break;
            below = withPrevious;
            --t;
        }
        top = t;
    }
    bool InFirstParagraph(std::size_t line) {
        if (!firstBreakKnown) {
            firstBreak = text.find(memo::ParagraphBreak);
            firstBreakKnown = true;
        }
        return wrap.LineStart(line) <= firstBreak;
    }

    // The wheel: by lines, and no further than the last line at the bottom.
    void ScrollBy(long lines) {
        if (lines < 0) {
            const std::size_t up = static_cast<std::size_t>(-lines);
            top = top > up ? top - up : 0;
        } else if (lines > 0) {
            const std::size_t was = top;
            top = std::min(top + static_cast<std::size_t>(lines), LastLine());
            // No further than shows the last line at the bottom.
            const std::size_t keepCursor = cursor;
            cursor = wrap.LineStart(LastLine());
            const std::size_t wanted = top;
            top = LastLine();
            EnsureCursorVisible();
            const std::size_t lowest = top;
            cursor = keepCursor;
            top = std::max(was, std::min(wanted, lowest));
        }
        e.viewport()->update();
    }

    void Update() {
        if (cursor != toldCursor || anchor != toldAnchor) {
            memo::NotifyCursorChanged(&e, toldCursor, toldAnchor, cursor, anchor);
            toldCursor = cursor;
            toldAnchor = anchor;
        }
        cursorShown = true;
        if (e.hasFocus())
            blink.start(std::max(1, QApplication::cursorFlashTime() / 2), &e);
        e.viewport()->update();
    }

    // --- moving ---

    std::size_t NextChar(std::size_t p) const {
        if (p >= text.size())
            return text.size();
        return p + (utf16::PairAt(text, p) ? 2 : 1);
    }
    std::size_t PreviousChar(std::size_t p) const {
        if (p == 0)
            return 0;
        return p - (p >= 2 && utf16::PairAt(text, p - 2) ? 2 : 1);
    }
    // Word moves as the document makes them: a word is a run of characters that are neither
    // blanks nor separator punctuation, or a run of separators; the blanks after it go with
    // it. A paragraph break is one step of its own.
    static bool IsSeparator(char16_t c) {
        return std::u16string_view(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").find(c) !=
               std::u16string_view::npos;
    }
    std::size_t NextWord(std::size_t p) const {
        const std::size_t n = text.size();
        if (p >= n)
            return n;
        if (text[p] == memo::ParagraphBreak)
            return p + 1;
        const auto inside = [&](std::size_t q) { return q < n && text[q] != memo::ParagraphBreak; };
        if (IsSeparator(text[p])) {
            while (inside(p) && IsSeparator(text[p]))
                ++p;
        } else {
            while (inside(p) && !IsSpace(text[p]) && !IsSeparator(text[p]))
                ++p;
        }
        while (inside(p) && IsSpace(text[p]))
            ++p;
        return p;
    }
    std::size_t PreviousWord(std::size_t p) const {
        if (p == 0)
            return 0;
        if (text[p - 1] == memo::ParagraphBreak)
            return p - 1;
        const auto inside = [&](std::size_t q) {
            return q > 0 && text[q - 1] != memo::ParagraphBreak;
        };
        while (inside(p) && IsSpace(text[p - 1]))
            --p;
        if (inside(p) && IsSeparator(text[p - 1])) {
            while (inside(p) && IsSeparator(text[p - 1]))
                --p;
        } else {
            while (inside(p) && !IsSeparator(text[p - 1]) && !IsSpace(text[p - 1]))
                --p;
        }
        return p;
    }
    std::size_t LineEndForEnd(std::size_t line) {
        // As QTextCursor::EndOfLine: before the blank a wrapped line ends with.
        std::size_t end = wrap.VisibleEnd(line);
        if (!wrap.EndsHard(line) && end > wrap.LineStart(line) && IsSpace(text[end - 1]))
            --end;
        return end;
    }

    void MoveTo(std::size_t position, bool keepAnchor, bool keepX = false) {
        cursor = std::min(position, text.size());
        if (!keepAnchor)
            anchor = cursor;
        if (!keepX)
            desiredX = -1;
        pageY = -1;
        lastKind = Kind::Other;
        EnsureCursorVisible();
        Update();
    }

    void MoveLines(long lines, bool keepAnchor) {
        const std::size_t line = wrap.LineOf(cursor);
        if (desiredX < 0)
            desiredX = XOf(cursor);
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
                const std::size_t last = LastLine();
                if (line == last) {
                    MoveTo(cursor, keepAnchor, true);
                    return;
                }
                target = last;
            }
        }
        MoveTo(AtX(target, desiredX), keepAnchor, true);
    }

    // One line down or up at the kept x; false at the last or first line.
    bool StepLine(bool down, bool keepAnchor) {
        const std::size_t line = wrap.LineOf(cursor);
        if (down ? !wrap.HasLine(line + 1) : line == 0)
            return false;
        if (desiredX < 0)
            desiredX = XOf(cursor);
        cursor = AtX(down ? line + 1 : line - 1, desiredX);
        if (!keepAnchor)
            anchor = cursor;
        return true;
    }

    // A page down: the line that did not fit whole comes to the top, and the cursor moves
    // down, as Down does, to where it was in the view or just below.
    void PageDown(bool keepAnchor) {
        EnsureCursorVisible();
        const std::size_t from = wrap.LineOf(cursor);
        qreal wanted = pageY >= 0 ? pageY : LineY(from);
        const qreal keep = wanted;
        const qreal height = ViewHeight();
        std::size_t line = top;
        qreal y = FirstY();
        while (y + inkHeight <= height && wrap.HasLine(line + 1))
            y += Height(line), ++line;
        if (y + inkHeight > height)
            top = line;
        else
            wanted = height; // the end is in view: to the last line
        // Line by line as Down goes, which from the end of a wrapped line lands one further;
        // a step that stays on its line would stay there for ever, and ends the page.
        for (std::size_t at = wrap.LineOf(cursor);
             StepLine(true, keepAnchor) && wrap.LineOf(cursor) > at &&
             LineY(wrap.LineOf(cursor)) + 0.5 < wanted;
             at = wrap.LineOf(cursor)) {
        }
        lastKind = Kind::Other;
        EnsureCursorVisible();
        Update();
        pageY = keep;
    }

    // A page up: the first line that lies no more than a view's height above comes to the top,
    // and the cursor moves up to where it was in the view or just above.
    void PageUp(bool keepAnchor) {
        EnsureCursorVisible();
        const std::size_t from = wrap.LineOf(cursor);
        qreal wanted = pageY >= 0 ? pageY : LineY(from);
        if (top == 0)
            wanted = 0; // already at the top: to the first line
        const qreal keep = wanted;
        const qreal height = ViewHeight();
        std::size_t line = top;
        qreal y = FirstY();
        while (line > 0 && y - Height(line - 1) >= -height)
            y -= Height(line - 1), --line;
        top = line;
        // A step that stays on its line (the end of the line above is the start of this one)
        // would stay there for ever, and ends the page.
        for (std::size_t at = wrap.LineOf(cursor);
             StepLine(false, keepAnchor) && wrap.LineOf(cursor) < at &&
             LineY(wrap.LineOf(cursor)) - 0.5 > wanted;
             at = wrap.LineOf(cursor)) {
        }
        lastKind = Kind::Other;
        EnsureCursorVisible();
        Update();
        pageY = keep;
    }

    // --- editing ---

    // Replaces [from, to) with `inserted`: the one way the text changes.
    void Replace(std::size_t from, std::size_t to, std::u16string inserted, Kind kind) {
        if (from == to && inserted.empty())
            return;
        const std::size_t limit = memo::MaxLength;
        if (text.size() - (to - from) + inserted.size() > limit) {
            QApplication::beep();
            return;
        }
        std::u16string removed = text.substr(from, to - from);
        const bool merge = kind != Kind::Other && kind == lastKind && !undo.empty() && [&] {
            const Edit& last = undo.back();
            switch (kind) {
            case Kind::Typing:
                return last.removed.empty() && removed.empty() &&
                       last.position + last.inserted.size() == from;
            case Kind::Backspace:
                return last.inserted.empty() && inserted.empty() && to == last.position;
            case Kind::Delete:
                return last.inserted.empty() && inserted.empty() && from == last.position;
            default:
                return false;
            }
        }();
        if (merge) {
            Edit& last = undo.back();
            if (kind == Kind::Typing)
                last.inserted += inserted;
            else if (kind == Kind::Backspace)
                last.removed.insert(0, removed), last.position = from;
            else
                last.removed += removed;
        } else {
            undo.push_back(Edit{from, removed, inserted, cursor, anchor});
        }
        redo.clear();
        Apply(from, to - from, inserted);
        cursor = anchor = from + inserted.size();
        desiredX = -1;
        pageY = -1;
        lastKind = kind;
        EnsureCursorVisible();
        Update();
    }

    void Apply(std::size_t from, std::size_t count, const std::u16string& inserted) {
        const std::u16string removed =
            QAccessible::isActive() ? text.substr(from, count) : std::u16string();
        text.replace(from, count, inserted);
        memo::NotifyTextChanged(&e, from, removed, inserted);
        if (from <= firstBreak)
            firstBreakKnown = false;
        wrap.Changed(from);
        if (wrap.GetMode() == memo::WrapIndex::Mode::WordOrAnywhere && !inserted.empty()) {
            // The run the insertion sits in, with its neighbours on both sides.
            std::size_t a = from, b = from + inserted.size();
            while (a > 0 && !IsSpace(text[a - 1]) && b - a <= kLongRun)
                --a;
            while (b < text.size() && !IsSpace(text[b]) && b - a <= kLongRun)
                ++b;
            if (HasLongRun(std::u16string_view(text).substr(a, b - a)))
                wrap.SetMode(memo::WrapIndex::Mode::Anywhere);
        }
    }

    void Insert(std::u16string inserted, Kind kind) {
        Replace(SelectionStart(), SelectionEnd(), std::move(inserted), kind);
    }

    // Takes the last step of `from` back (undo) or again (redo) and hands it to `to`.
    void Replay(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
        if (from.empty())
            return;
        Edit edit = std::move(from.back());
        from.pop_back();
        const std::u16string& gone = back ? edit.inserted : edit.removed;
        const std::u16string& comes = back ? edit.removed : edit.inserted;
        Apply(edit.position, gone.size(), comes);
        cursor = anchor = edit.position + comes.size();
        to.push_back(std::move(edit));
        lastKind = Kind::Other;
        desiredX = -1;
        pageY = -1;
        EnsureCursorVisible();
        Update();
    }
    void Undo() { Replay(undo, redo, true); }
    void Redo() { Replay(redo, undo, false); }

    std::u16string_view Selected() const {
        return std::u16string_view(text).substr(SelectionStart(),
                                                SelectionEnd() - SelectionStart());
    }

    void Copy(QClipboard::Mode mode = QClipboard::Clipboard) {
        if (HasSelection())
            QGuiApplication::clipboard()->setText(AsPlainText(Selected()), mode);
    }

    void Paste(QClipboard::Mode mode = QClipboard::Clipboard) {
        const QString pasted = QGuiApplication::clipboard()->text(mode);
        if (!pasted.isEmpty())
            Insert(AsTyped(pasted), Kind::Other);
    }

    void SelectWordAt(std::size_t p) {
        std::size_t a = p, b = p;
        if (p < text.size() && IsWordChar(text[p])) {
            while (a > 0 && IsWordChar(text[a - 1]))
                --a;
            while (b < text.size() && IsWordChar(text[b]))
                ++b;
        } else if (p < text.size() && !IsBreak(text[p])) {
            b = NextChar(p);
        }
        anchor = a;
        cursor = b;
        Update();
    }

    bool Key(QKeyEvent* k) {
        if (k == QKeySequence::SelectAll) {
            anchor = 0;
            cursor = text.size();
            Update();
        } else if (k == QKeySequence::Copy) {
            Copy();
        } else if (k == QKeySequence::Cut) {
            Copy();
            if (HasSelection())
                Insert({}, Kind::Other);
        } else if (k == QKeySequence::Paste) {
            Paste();
        } else if (k == QKeySequence::Undo) {
            Undo();
        } else if (k == QKeySequence::Redo) {
            Redo();
        } else if (k == QKeySequence::MoveToNextChar || k == QKeySequence::SelectNextChar) {
            const bool sel = k == QKeySequence::SelectNextChar;
            MoveTo(HasSelection() && !sel ? SelectionEnd() : NextChar(cursor), sel);
        } else if (k == QKeySequence::MoveToPreviousChar || k == QKeySequence::SelectPreviousChar) {
            const bool sel = k == QKeySequence::SelectPreviousChar;
            MoveTo(HasSelection() && !sel ? SelectionStart() : PreviousChar(cursor), sel);
        } else if (k == QKeySequence::MoveToNextWord || k == QKeySequence::SelectNextWord) {
            MoveTo(NextWord(cursor), k == QKeySequence::SelectNextWord);
        } else if (k == QKeySequence::MoveToPreviousWord || k == QKeySequence::SelectPreviousWord) {
            MoveTo(PreviousWord(cursor), k == QKeySequence::SelectPreviousWord);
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
            MoveTo(LineEndForEnd(wrap.LineOf(cursor)),
                   k == QKeySequence::SelectEndOfLine || k == QKeySequence::SelectEndOfBlock);
        } else if (k == QKeySequence::MoveToStartOfDocument ||
                   k == QKeySequence::SelectStartOfDocument) {
            MoveTo(0, k == QKeySequence::SelectStartOfDocument);
        } else if (k == QKeySequence::MoveToEndOfDocument ||
                   k == QKeySequence::SelectEndOfDocument) {
            MoveTo(text.size(), k == QKeySequence::SelectEndOfDocument);
        } else if (k == QKeySequence::DeleteStartOfWord) {
            if (HasSelection())
                Insert({}, Kind::Other);
            else
                Replace(PreviousWord(cursor), cursor, {}, Kind::Other);
        } else if (k == QKeySequence::DeleteEndOfWord) {
            if (HasSelection())
                Insert({}, Kind::Other);
            else
                Replace(cursor, NextWord(cursor), {}, Kind::Other);
        } else if (k == QKeySequence::Delete) {
            if (HasSelection())
                Insert({}, Kind::Other);
            else
                Replace(cursor, NextChar(cursor), {}, Kind::Delete);
        } else if (k->key() == Qt::Key_Backspace &&
                   !(k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            if (HasSelection())
                Insert({}, Kind::Other);
            else
                Replace(PreviousChar(cursor), cursor, {}, Kind::Backspace);
        } else if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                   !(k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            // Enter starts a new paragraph, with or without Shift: every typed break is one.
            Insert(std::u16string(1, memo::ParagraphBreak), Kind::Other);
        } else {
            const QString typed = k->text();
            if (typed.isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
                return false;
            for (const QChar c : typed)
                if (c.category() == QChar::Other_Control)
                    return false;
            Insert(FromQString(typed), Kind::Typing);
        }
        return true;
    }

    // --- what the accessible interface reads and edits ---

    std::size_t Size() const override { return text.size(); }
    std::u16string_view Range(std::size_t from, std::size_t to) const override {
        return std::u16string_view(text).substr(from, to - from);
    }
    std::size_t Cursor() const override { return cursor; }
    std::size_t Anchor() const override { return anchor; }
    void Select(std::size_t a, std::size_t c) override {
        anchor = std::min(a, text.size());
        MoveTo(c, true);
    }
    void ReplaceTyped(std::size_t from, std::size_t to, const QString& typed) override {
        Replace(from, to, AsTyped(typed), Kind::Other);
    }
    std::pair<std::size_t, std::size_t> LineAt(std::size_t position) override {
        const std::size_t line = wrap.LineOf(position);
        return {wrap.LineStart(line), LineEndForEnd(line)};
    }
    QRect CharacterRect(std::size_t position) override {
        const std::size_t line = wrap.LineOf(position);
        QTextLayout layout;
        Layout(line, layout);
        if (layout.lineCount() == 0)
            return {};
        const QTextLine l = layout.lineAt(0);
        const auto at = static_cast<int>(position - wrap.LineStart(line));
        const qreal x = l.cursorToX(at);
        const bool onLine = position < wrap.VisibleEnd(line) && !IsBreak(text[position]);
        const qreal next = onLine ? std::max(l.cursorToX(at + 1), x) : x;
        // Edges rounded as the cursor's x is, so that one box ends where the next begins.
        const int left = qRound(Margin() + x), right = qRound(Margin() + next);
        const QRect row = QRectF(0, LineY(line), 1, lineHeight).toRect();
        return {left, row.y(), right - left, row.height()};
    }

    void Paint(QPaintEvent* event) {
        QPainter painter(e.viewport());
        const QRect area = event->rect();
        const QPalette::ColorGroup group = e.hasFocus() ? QPalette::Active : QPalette::Inactive;
        const QPalette& pal = e.palette();
        painter.setPen(pal.color(group, QPalette::Text));
        const std::size_t cursorLine = wrap.LineOf(cursor);
        const qreal bottom = ViewHeight();
        qreal next = FirstY();
        for (std::size_t line = top; wrap.HasLine(line); ++line) {
            const qreal y = next;
            if (y >= bottom)
                break;
            next += Height(line);
            if (y + lineHeight < area.top())
                continue;
            QTextLayout layout;
            Layout(line, layout, true);
            const std::size_t start = wrap.LineStart(line);
            const std::size_t end = wrap.LineEnd(line);
            QList<QTextLayout::FormatRange> selections;
            const std::size_t s = std::max(SelectionStart(), start);
            const std::size_t t = std::min(SelectionEnd(), end);
            if (HasSelection() && s < t) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(s - start);
                // A selection that goes on past a wrapped line fills it to the width.
                range.length = static_cast<int>(t - s);
                range.format.setBackground(pal.brush(group, QPalette::Highlight));
                range.format.setForeground(pal.brush(group, QPalette::HighlightedText));
                selections.append(range);
            }
            const QPointF at(Margin(), y);
            layout.draw(&painter, at, selections);
            if (HasSelection() && s < t && SelectionEnd() > end && !wrap.EndsHard(line)) {
                // Past a wrapped line the selection fills the line to its width.
                const qreal from =
                    at.x() + layout.lineAt(0).cursorToX(static_cast<int>(end - start));
                const qreal to = Margin() + LineWidth();
                if (to > from)
                    painter.fillRect(QRectF(from, y, to - from, lineHeight),
                                     pal.brush(group, QPalette::Highlight));
            }
            if (line == cursorLine && cursorShown && e.hasFocus() && !e.isReadOnly()) {
                int position = static_cast<int>(cursor - start);
                if (!preedit.isEmpty())
                    position += preeditCursor;
                layout.drawCursor(&painter, at, position, e.cursorWidth());
            }
        }
    }
};

MemoEditor::MemoEditor() {
    memo::InstallAccessible();
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    TypeLineBreaksAsParagraphs(this);
    QObject::connect(document(), &QTextDocument::contentsChange, this,
                     [this](int position, int, int added) {
                         if (large_) {
                             // Text put into the document itself replaces the one held
                             // outside it.
                             if (!document()->isEmpty())
                                 QMetaObject::invokeMethod(
                                     this, [this] { LeaveLarge(); }, Qt::QueuedConnection);
                             return;
                         }
                         if (added > 0)
                             CheckTypedRuns(position, added);
                     });
}

MemoEditor::~MemoEditor() = default;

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
        if (b == last)
            break;
    }
}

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

void MemoEditor::EnterLarge(std::u16string text) {
    if (!document()->isEmpty()) {
        large_.reset();
        clear();
    } else if (large_) {
        memo::NotifyTextChanged(this, 0, large_->text, {});
    }
    large_ = std::make_unique<Large>(*this, std::move(text));
    memo::NotifyTextChanged(this, 0, {}, large_->text);
    large_->Update();
}

void MemoEditor::LeaveLarge() {
    if (!large_)
        return;
    memo::NotifyTextChanged(this, 0, large_->text, {});
    large_.reset();
    viewport()->update();
}

void MemoEditor::SetEditorText(std::u16string text) {
    if (IsLargeText(text)) {
        // A text that goes on from the one held is appended: loading many files one after
        // the other costs each file, not the whole box again.
        if (large_ && text.size() >= large_->text.size() &&
            std::u16string_view(text).substr(0, large_->text.size()) == large_->text) {
            Large& l = *large_;
            const std::size_t from = l.text.size();
            l.Apply(from, 0, text.substr(from));
            l.cursor = l.anchor = 0;
            l.top = 0;
            l.undo.clear();
            l.redo.clear();
            l.Update();
            return;
        }
        EnterLarge(std::move(text));
        return;
    }
    LeaveLarge();
    const QString shown = ToQString(text);
    // Chosen before the text goes in, and with the old text gone, so that nothing is laid
    // out twice or under the quadratic wrap.
    const auto mode =
        HasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode) {
        clear();
        setWordWrapMode(mode);
    }
    setPlainText(shown);
}

std::string MemoEditor::Bytes() const {
    if (large_)
        return memo::FromEditorText(large_->text);
    // The raw text keeps paragraph and line breaks apart, which toPlainText() folds.
    const QString raw = document()->toRawText();
    return memo::FromEditorText(View(raw));
}

std::size_t MemoEditor::CursorPosition() const {
    return large_ ? large_->cursor : static_cast<std::size_t>(textCursor().position());
}

memo::LargeTextAccess* MemoEditor::LargeAccess() const {
    return large_.get();
}

std::size_t MemoEditor::AnchorPosition() const {
    return large_ ? large_->anchor : static_cast<std::size_t>(textCursor().anchor());
}

std::u16string MemoEditor::EditorText() const {
    if (large_)
        return large_->text;
    // The raw text keeps paragraph and line breaks apart, which toPlainText() folds.
    return FromQString(document()->toRawText());
}

void MemoEditor::paintEvent(QPaintEvent* e) {
    if (large_)
        large_->Paint(e);
    else
        QPlainTextEdit::paintEvent(e);
}

void MemoEditor::keyPressEvent(QKeyEvent* e) {
    if (!large_)
        return QPlainTextEdit::keyPressEvent(e);
    if (large_->Key(e))
        e->accept();
    else
        e->ignore();
}

void MemoEditor::inputMethodEvent(QInputMethodEvent* e) {
    if (!large_)
        return QPlainTextEdit::inputMethodEvent(e);
    Large& l = *large_;
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        std::size_t from = l.SelectionStart(), to = l.SelectionEnd();
        if (!l.HasSelection() && (e->replacementStart() != 0 || e->replacementLength() > 0)) {
            const long start = static_cast<long>(l.cursor) + e->replacementStart();
            from =
                static_cast<std::size_t>(std::clamp(start, 0L, static_cast<long>(l.text.size())));
            to = std::min(l.text.size(), from + static_cast<std::size_t>(e->replacementLength()));
        }
        l.Replace(from, to, FromQString(e->commitString()), Large::Kind::Other);
    }
    l.preedit = e->preeditString();
    l.preeditCursor = static_cast<int>(l.preedit.size());
    for (const QInputMethodEvent::Attribute& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            l.preeditCursor = a.start;
    l.Update();
    e->accept();
}

QVariant MemoEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (!large_)
        return QPlainTextEdit::inputMethodQuery(query);
    Large& l = *large_;
    const std::size_t line = l.wrap.LineOf(l.cursor);
    const std::size_t start = l.wrap.LineStart(line);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return l.CursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(l.cursor - start);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(l.anchor, start, l.wrap.LineEnd(line)) - start);
    case Qt::ImSurroundingText:
        return ToQString(
            std::u16string_view(l.text).substr(start, l.wrap.VisibleEnd(line) - start));
    case Qt::ImCurrentSelection:
        return ToQString(l.Selected());
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QPlainTextEdit::inputMethodQuery(query);
    }
}

void MemoEditor::mousePressEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mousePressEvent(e);
    Large& l = *large_;
    const QPoint point = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (l.tripleClick.isActive() &&
            (point - l.tripleClickAt).manhattanLength() < QApplication::startDragDistance()) {
            // A third click takes the whole line.
            const std::size_t line = l.wrap.LineOf(l.HitTest(point));
            l.anchor = l.wrap.LineStart(line);
            l.cursor = l.wrap.LineEnd(line);
            l.tripleClick.stop();
            l.Update();
        } else {
            l.MoveTo(l.HitTest(point), e->modifiers() & Qt::ShiftModifier);
            l.selecting = true;
        }
    } else if (e->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        l.MoveTo(l.HitTest(point), false);
        l.Paste(QClipboard::Selection);
    }
    e->accept();
}

void MemoEditor::mouseMoveEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseMoveEvent(e);
    Large& l = *large_;
    if (l.selecting && (e->buttons() & Qt::LeftButton)) {
        l.mouse = e->position().toPoint();
        const QRect inside = viewport()->rect();
        if (!inside.contains(l.mouse))
            l.autoScroll.start(100, this);
        else
            l.autoScroll.stop();
        l.cursor = l.HitTest(l.mouse);
        l.desiredX = -1;
        l.EnsureCursorVisible();
        l.Update();
    }
    e->accept();
}

void MemoEditor::mouseReleaseEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseReleaseEvent(e);
    Large& l = *large_;
    l.selecting = false;
    l.autoScroll.stop();
    if (QGuiApplication::clipboard()->supportsSelection())
        l.Copy(QClipboard::Selection);
    e->accept();
}

void MemoEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!large_)
        return QPlainTextEdit::mouseDoubleClickEvent(e);
    Large& l = *large_;
    if (e->button() == Qt::LeftButton) {
        l.SelectWordAt(l.HitTest(e->position().toPoint()));
        l.tripleClickAt = e->position().toPoint();
        l.tripleClick.start(QApplication::doubleClickInterval(), this);
    }
    e->accept();
}

void MemoEditor::wheelEvent(QWheelEvent* e) {
    if (!large_)
        return QPlainTextEdit::wheelEvent(e);
    const int steps = -e->angleDelta().y() / 120 * QApplication::wheelScrollLines();
    large_->ScrollBy(steps);
    e->accept();
}

void MemoEditor::contextMenuEvent(QContextMenuEvent* e) {
    if (!large_)
        return QPlainTextEdit::contextMenuEvent(e);
    Large& l = *large_;
    // The document's own menu, with its translated texts.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    const auto shortcut = [](QKeySequence::StandardKey key) {
        const QString s = QKeySequence(key).toString(QKeySequence::NativeText);
        return s.isEmpty() ? QString() : QLatin1Char('\t') + s;
    };
    QMenu menu(this);
    QAction* undo = menu.addAction(tr("&Undo") + shortcut(QKeySequence::Undo));
    undo->setEnabled(!l.undo.empty());
    QAction* redo = menu.addAction(tr("&Redo") + shortcut(QKeySequence::Redo));
    redo->setEnabled(!l.redo.empty());
    menu.addSeparator();
    QAction* cut = menu.addAction(tr("Cu&t") + shortcut(QKeySequence::Cut));
    cut->setEnabled(l.HasSelection());
    QAction* copy = menu.addAction(tr("&Copy") + shortcut(QKeySequence::Copy));
    copy->setEnabled(l.HasSelection());
    QAction* paste = menu.addAction(tr("&Paste") + shortcut(QKeySequence::Paste));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QAction* del = menu.addAction(tr("Delete"));
    del->setEnabled(l.HasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All") + shortcut(QKeySequence::SelectAll));
    all->setEnabled(!l.text.empty());
    QAction* chosen = menu.exec(e->globalPos());
    if (!large_ || !chosen)
        return;
    if (chosen == undo)
        l.Undo();
    else if (chosen == redo)
        l.Redo();
    else if (chosen == cut)
        l.Copy(), l.Insert({}, Large::Kind::Other);
    else if (chosen == copy)
        l.Copy();
    else if (chosen == paste)
        l.Paste();
    else if (chosen == del)
        l.Insert({}, Large::Kind::Other);
    else if (chosen == all)
        l.anchor = 0, l.cursor = l.text.size(), l.Update();
}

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
    Large& l = *large_;
    if (!e->mimeData()->hasText())
        return;
    l.MoveTo(l.HitTest(e->position().toPoint()), false);
    l.Insert(AsTyped(e->mimeData()->text()), Large::Kind::Other);
    e->acceptProposedAction();
}

void MemoEditor::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (large_)
        large_->Update();
}

void MemoEditor::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    if (large_) {
        large_->blink.stop();
        viewport()->update();
    }
}

void MemoEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    if (large_)
        large_->Measure();
}

void MemoEditor::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    if (large_ && e->type() == QEvent::FontChange)
        large_->Measure();
}

void MemoEditor::timerEvent(QTimerEvent* e) {
    if (large_) {
        Large& l = *large_;
        if (e->timerId() == l.blink.timerId()) {
            l.cursorShown = !l.cursorShown;
            viewport()->update();
            return;
        }
        if (e->timerId() == l.autoScroll.timerId()) {
            const QRect inside = viewport()->rect();
            if (l.mouse.y() < inside.top())
                l.ScrollBy(-1);
            else if (l.mouse.y() > inside.bottom())
                l.ScrollBy(1);
            l.cursor = l.HitTest(l.mouse);
            l.Update();
            return;
        }
        if (e->timerId() == l.tripleClick.timerId()) {
            l.tripleClick.stop();
            return;
        }
    }
    QPlainTextEdit::timerEvent(e);
}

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
        const auto position = static_cast<std::size_t>(c.position());
        const auto anchor = static_cast<std::size_t>(c.anchor());
        EnterLarge(EditorText());
        large_->cursor = position;
        large_->anchor = anchor;
    }
    if (source->hasText())
        large_->Insert(AsTyped(source->text()), Large::Kind::Other);
}
