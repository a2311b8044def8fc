#pragma once
// The view of a large box: where its lines fall and how they are drawn, as the document's
// layout would place and draw them in the editor's viewport. Only the lines asked for are
// laid out (a QTextLayout each), from the wrap index's line starts; the first line shown is
// the view's scroll position.

#include "vcl/memo/TextModel.h"
#include "vcl/memo/WrapIndex.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QPaintEvent;
class QPlainTextEdit;
class QTextLayout;
class QTextOption;

namespace memo {

class LargeView final : private TextModel::Observer {
public:
    // Shows `model` in `editor`'s viewport with its font, margins and palette.
    LargeView(QPlainTextEdit& editor, TextModel& model);
    ~LargeView();
    LargeView(const LargeView&) = delete;
    LargeView& operator=(const LargeView&) = delete;

    // Measures the font and the width again (after a resize or a change of font).
    void Measure();

    WrapIndex& Wrap() { return wrap_; }
    std::size_t Top() const { return top_; }
    void SetTop(std::size_t line) { top_ = line; }
    std::size_t LastLine() { return wrap_.LineCount() - 1; }

    qreal LineHeight() const { return lineHeight_; }
    qreal InkHeight() const { return inkHeight_; }
    qreal Margin() const;
    qreal ViewHeight() const;
    // The height `line` takes: the line height, or the exact height after a paragraph's last.
    qreal Height(std::size_t line);
    // Where the first line shown starts.
    qreal FirstY();
    // The top of `line` in the viewport (negative above it); walks from the first line shown.
    qreal LineY(std::size_t line);
    bool InFirstParagraph(std::size_t line);

    // The x of `position` within its line, from the left margin.
    qreal XOf(std::size_t position);
    // The position nearest to `x` on `line`.
    std::size_t AtX(std::size_t line, qreal x);
    // The position nearest to a point of the viewport.
    std::size_t HitTest(QPoint point);
    // The cursor's rectangle in the viewport.
    QRect CursorRect();
    // The rectangle of the character at `position` in the viewport (empty width at a line's
    // end or a break), as the document's layout would give it.
    QRect CharacterRect(std::size_t position);
    // As QTextCursor::EndOfLine: before the blank a wrapped line ends with.
    std::size_t LineEndForEnd(std::size_t line);

    // Brings the cursor's line into view as the document's view does.
    void EnsureCursorVisible();
    // The first line shown once `line` is brought into view.
    std::size_t TopShowing(std::size_t line);
    // By whole lines, and no further than shows the last line at the bottom; false when the
    // view did not move.
    bool ScrollBy(long lines);
    // Whether the view shows the last line at the bottom and goes no further down.
    bool AtBottom();
    // The lines a page holds, as the document's scroll bar counts its page step.
    long PageLines() const;
    // The most lines the view can show at once.
    std::size_t LinesInView() const;

    // The input method's text at the cursor, drawn but not yet part of the text.
    const QString& Preedit() const { return preedit_; }
    void SetPreedit(QString text, int cursor);
    void SetCursorShown(bool shown) { cursorShown_ = shown; }
    bool CursorShown() const { return cursorShown_; }

    void Paint(QPaintEvent* event);
    void Update();
    // Repaints only the band `line` is drawn in, when it is in view.
    void UpdateLine(std::size_t line);
    // Whether a change at `position` can change what is drawn: the line that holds it, or the
    // one before it (which can take back a word), is among the lines in view.
    bool Draws(std::size_t position);

private:
    void TextChanged(const TextModel::Change& change) override;
    void CursorChanged(std::size_t, std::size_t) override {}

    QTextOption Option() const;
    qreal LineWidth() const;
    bool EndsParagraph(std::size_t line);
    // One line laid out on its own, as it is drawn; `withPreedit` adds the input method's
    // text at the cursor.
    void Layout(std::size_t line, QTextLayout& layout, bool withPreedit = false);

    QPlainTextEdit& e_;
    TextModel& model_;
    WrapIndex wrap_;
    std::size_t top_ = 0;   // first line shown
    qreal lineHeight_ = 16; // a line's height in the document's layout (the cursor's)
    qreal inkHeight_ = 15;  // its natural height: ascent, descent and leading, not rounded
    qreal pitch_ = 16;      // from one line's top to the next one's in a paragraph
    qreal lastHeight_ = 16; // from the top of a paragraph's last line to the paragraph's end
    QString preedit_;
    int preeditCursor_ = 0;
    bool cursorShown_ = true;
};

} // namespace memo
