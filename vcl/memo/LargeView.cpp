#include "vcl/memo/LargeView.h"

#include "vcl/memo/MemoText.h"
#include "vcl/memo/Units.h"

#include <QApplication>
#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace memo {

namespace {

bool IsSpace(char16_t c) {
    return QChar::isSpace(c);
}

// What was measured of each font, shared by every large view in it: a new view (each new
// result in a box) would otherwise lay out its characters and their pairs anew.
std::shared_ptr<WrapIndex::Measures> MeasuresOf(const QFont& font) {
    static std::map<QString, std::shared_ptr<WrapIndex::Measures>> cache;
    // The font as resolved, not only as asked for.
    const QFontInfo info(font);
    const QString key = font.key() + u'|' + info.family() + u'|' + info.styleName() + u'|' +
                        QString::number(info.pointSizeF()) + u'|' +
                        QString::number(info.pixelSize());
    std::shared_ptr<WrapIndex::Measures>& measures = cache[key];
    if (!measures)
        measures = std::make_shared<WrapIndex::Measures>();
    return measures;
}

} // namespace

LargeView::LargeView(QPlainTextEdit& editor, TextModel& model)
    : e_(editor), model_(model), wrap_(model.Text()) {
    wrap_.SetMode(HasLongRun(model.Text()) ? WrapIndex::Mode::Anywhere
                                           : WrapIndex::Mode::WordOrAnywhere);
    model_.AddObserver(this);
    Measure();
}

LargeView::~LargeView() {
    model_.RemoveObserver(this);
}

void LargeView::TextChanged(const TextModel::Change& change) {
    if (change.replacedAll) {
        // A new text: wrapped and shown from its top as if the view were new.
        top_ = 0;
        wrap_.SetMode(HasLongRun(model_.Text()) ? WrapIndex::Mode::Anywhere
                                                : WrapIndex::Mode::WordOrAnywhere);
        wrap_.Changed(0);
        return;
    }
    const std::size_t from = change.position;
    wrap_.Changed(from);
    if (wrap_.GetMode() == WrapIndex::Mode::WordOrAnywhere && !change.added.empty()) {
        // The run the insertion sits in, with its neighbours on both sides.
        std::size_t a = from, b = from + change.added.size();
        while (a > 0 && !IsSpace(model_.At(a - 1)) && b - a <= LongRun)
            --a;
        while (b < model_.Size() && !IsSpace(model_.At(b)) && b - a <= LongRun)
            ++b;
        if (HasLongRun(model_.Range(a, b)))
            wrap_.SetMode(WrapIndex::Mode::Anywhere);
    }
}

// --- geometry, as QPlainTextEdit's document layout places its lines ---

qreal LargeView::Margin() const {
    return e_.document()->documentMargin();
}

// The width of the document's lines: inside both margins, less the cursor's width. (Lines
// break at the width inside the margins; a selection that goes on past a wrapped line fills
// it to this one.)
qreal LargeView::LineWidth() const {
    return e_.viewport()->width() - 2 * Margin() - e_.cursorWidth();
}

qreal LargeView::ViewHeight() const {
    return e_.viewport()->height();
}

QTextOption LargeView::Option() const {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(e_.tabStopDistance());
    return option;
}

void LargeView::Measure() {
    const QFont font = e_.font();
    // Two lines of one paragraph placed as the document's layout places them: the pitch
    // between them, each line's own height, and how far the paragraph's last line reaches.
    QTextLayout probe(QStringLiteral("X\u2028X"), font);
    probe.setTextOption(Option());
    probe.beginLayout();
    qreal y = 0;
    QTextLine lines[2];
    for (QTextLine& line : lines) {
        line = probe.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    probe.endLayout();
    if (lines[1].isValid() && lines[0].height() > 0) {
        lineHeight_ = lines[0].height();
        inkHeight_ = lines[0].naturalTextRect().height();
        pitch_ = lines[1].y() - lines[0].y();
        lastHeight_ = probe.boundingRect().bottom() - lines[1].y();
    } else {
        lineHeight_ = inkHeight_ = pitch_ = lastHeight_ = QFontMetricsF(font).lineSpacing();
    }
    const qreal width = e_.viewport()->width() - 2 * Margin();
    const QTextOption option = Option();
    QTextOption wrapping = option;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrap_.SetMetrics(
        [font, option](char32_t c) {
            QTextLayout one(QString::fromUcs4(&c, 1), font);
            one.setTextOption(option);
            one.beginLayout();
            QTextLine l = one.createLine();
            one.endLayout();
            return static_cast<double>(l.horizontalAdvance());
        },
        width, e_.tabStopDistance(), {},
        // Pairs as the layout shapes them, kerned: Hungarian prose breaks where the document
        // breaks it only with its kerning ("Ta", "Vi").
        [font, option](char32_t a, char32_t b) {
            const char32_t pair[] = {a, b};
            QTextLayout two(QString::fromUcs4(pair, 2), font);
            two.setTextOption(option);
            two.beginLayout();
            QTextLine l = two.createLine();
            two.endLayout();
            return static_cast<double>(l.horizontalAdvance());
        },
        MeasuresOf(font));
}

// The view follows the document's layout: lines are `pitch` apart, except after the last line
// of a paragraph, which ends `lastHeight` below its top. The first line shown starts below the
// top margin at the top of the text, at the top edge when it starts a paragraph, and else
// where the line before it ends (its own height, `inkHeight`, below its top).
bool LargeView::EndsParagraph(std::size_t line) {
    const std::size_t end = wrap_.LineEnd(line);
    return end > wrap_.LineStart(line) && model_.Text()[end - 1] == PackedParagraphBreak;
}

qreal LargeView::Height(std::size_t line) {
    return EndsParagraph(line) ? lastHeight_ : pitch_;
}

qreal LargeView::FirstY() {
    if (top_ == 0)
        return Margin();
    return EndsParagraph(top_ - 1) ? 0 : pitch_ - inkHeight_;
}

qreal LargeView::LineY(std::size_t line) {
    qreal y = FirstY();
    for (std::size_t k = top_; k < line; ++k)
        y += Height(k);
    for (std::size_t k = line; k < top_; ++k)
        y -= Height(k);
    return y;
}

void LargeView::Layout(std::size_t line, QTextLayout& layout, bool withPreedit) {
    const std::size_t start = wrap_.LineStart(line);
    const std::size_t end = wrap_.VisibleEnd(line);
    layout.setText(ToQString(model_.Range(start, end)));
    layout.setFont(e_.font());
    layout.setTextOption(Option());
    if (withPreedit && !preedit_.isEmpty() && wrap_.LineOf(model_.Cursor()) == line)
        layout.setPreeditArea(static_cast<int>(model_.Cursor() - start), preedit_);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    if (l.isValid()) {
        l.setLeadingIncluded(true);
        l.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

qreal LargeView::XOf(std::size_t position) {
    const std::size_t line = wrap_.LineOf(position);
    QTextLayout layout;
    Layout(line, layout);
    if (layout.lineCount() == 0)
        return 0;
    return layout.lineAt(0).cursorToX(static_cast<int>(position - wrap_.LineStart(line)));
}

// As in the document's layout, a line wrapped after a blank ends before that blank.
std::size_t LargeView::AtX(std::size_t line, qreal x) {
    QTextLayout layout;
    Layout(line, layout);
    const int at = layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x) : 0;
    const std::size_t end = wrap_.VisibleEnd(line);
    const std::size_t found =
        std::min(wrap_.LineStart(line) + static_cast<std::size_t>(std::max(at, 0)), end);
    return found == end && !wrap_.EndsHard(line) && end > wrap_.LineStart(line) &&
                   IsSpace(model_.At(end - 1))
               ? end - 1
               : found;
}

std::size_t LargeView::HitTest(QPoint point) {
    std::size_t line = top_;
    for (qreal y = FirstY(); wrap_.HasLine(line + 1) && point.y() >= y + Height(line);
         y += Height(line), ++line) {
    }
    return AtX(line, point.x() - Margin());
}

QRect LargeView::CursorRect() {
    const std::size_t cursor = model_.Cursor();
    const std::size_t line = wrap_.LineOf(cursor);
    return QRectF(Margin() + XOf(cursor), LineY(line), e_.cursorWidth(), lineHeight_).toRect();
}

QRect LargeView::CharacterRect(std::size_t position) {
    position = std::min(position, model_.Size());
    const std::size_t line = wrap_.LineOf(position);
    QTextLayout layout;
    Layout(line, layout);
    if (layout.lineCount() == 0)
        return {};
    const std::size_t start = wrap_.LineStart(line);
    const QTextLine l = layout.lineAt(0);
    const qreal x = l.cursorToX(static_cast<int>(position - start));
    const qreal next = position < wrap_.VisibleEnd(line)
                           ? l.cursorToX(static_cast<int>(model_.NextChar(position) - start))
                           : x;
    return QRectF(Margin() + std::min(x, next), LineY(line), std::abs(next - x), lineHeight_)
        .toRect();
}

std::size_t LargeView::LineEndForEnd(std::size_t line) {
    std::size_t end = wrap_.VisibleEnd(line);
    if (!wrap_.EndsHard(line) && end > wrap_.LineStart(line) && IsSpace(model_.At(end - 1)))
        --end;
    return end;
}

// As the document's view does: a line above comes to the top; a line below, or cut at the
// bottom, to the bottom, with the first line that then fits whole at the top.
std::size_t LargeView::TopShowing(std::size_t line) {
    if (line < top_)
        return line;
    const qreal height = ViewHeight();
    // LineY walks from the top line: a line far below is out of view without the walk.
    if (line - top_ < 4096 && LineY(line) + lineHeight_ <= height)
        return top_;
    qreal below = inkHeight_; // from the top of line t to the bottom of `line`
    std::size_t t = line;
    while (t > 0) {
        const qreal withPrevious = below + Height(t - 1);
        if (withPrevious + (InFirstParagraph(t - 1) ? Margin() : 0) > height)
            break;
        below = withPrevious;
        --t;
    }
    return t;
}

void LargeView::EnsureCursorVisible() {
    top_ = TopShowing(wrap_.LineOf(model_.Cursor()));
}

bool LargeView::InFirstParagraph(std::size_t line) {
    return wrap_.LineStart(line) <= model_.FirstParagraphBreak();
}

bool LargeView::ScrollBy(long lines) {
    const std::size_t before = top_;
    if (lines < 0) {
        const std::size_t up = static_cast<std::size_t>(-lines);
        top_ = top_ > up ? top_ - up : 0;
    } else if (lines > 0) {
        const std::size_t wanted = top_ + static_cast<std::size_t>(lines);
        if (wrap_.HasLine(wanted + LinesInView() + 2)) {
            // Far from the end: nothing to stop at, and nothing laid out beyond what is seen.
            top_ = wanted;
        } else {
            // No further than the view would stand with the cursor brought to the last line.
            const std::size_t was = top_;
            top_ = LastLine();
            const std::size_t lowest = TopShowing(LastLine());
            top_ = std::max(was, std::min(std::min(wanted, LastLine()), lowest));
        }
    }
    e_.viewport()->update();
    return top_ != before;
}

bool LargeView::AtBottom() {
    if (wrap_.HasLine(top_ + LinesInView() + 2))
        return false;
    const std::size_t was = top_;
    top_ = LastLine();
    const std::size_t lowest = TopShowing(LastLine());
    top_ = was;
    return top_ >= lowest;
}

std::size_t LargeView::LinesInView() const {
    return static_cast<std::size_t>(ViewHeight() /
                                    std::max<qreal>(1, std::min(pitch_, lastHeight_)));
}

long LargeView::PageLines() const {
    return std::max(1L, static_cast<long>((ViewHeight() - Margin() - 1) / pitch_));
}

void LargeView::SetPreedit(QString text, int cursor) {
    preedit_ = std::move(text);
    preeditCursor_ = cursor;
}

void LargeView::Update() {
    e_.viewport()->update();
}

void LargeView::UpdateLine(std::size_t line) {
    // LineY walks from the first line shown: a line outside the view is not drawn at all.
    if (line < top_ || line > top_ + LinesInView() + 1)
        return;
    const qreal y = LineY(line);
    e_.viewport()->update(QRectF(0, y - 1, e_.viewport()->width(), lineHeight_ + 2).toRect());
}

bool LargeView::Draws(std::size_t position) {
    // The first line below the view, found as Paint goes down.
    std::size_t line = top_;
    const qreal bottom = ViewHeight();
    for (qreal y = FirstY(); wrap_.HasLine(line) && y < bottom; ++line)
        y += Height(line);
    return !wrap_.HasLine(line + 1) || wrap_.LineStart(line + 1) > position;
}

void LargeView::Paint(QPaintEvent* event) {
    QPainter painter(e_.viewport());
    const QRect area = event->rect();
    const QPalette::ColorGroup group = e_.hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QPalette& pal = e_.palette();
    painter.setPen(pal.color(group, QPalette::Text));
    const std::size_t cursor = model_.Cursor();
    const std::size_t cursorLine = wrap_.LineOf(cursor);
    // Only the lines the repainted area meets are laid out.
    const qreal bottom = std::min(ViewHeight(), static_cast<qreal>(area.bottom() + 1));
    qreal next = FirstY();
    for (std::size_t line = top_; wrap_.HasLine(line); ++line) {
        const qreal y = next;
        if (y >= bottom)
            break;
        next += Height(line);
        if (y + lineHeight_ < area.top())
            continue;
        QTextLayout layout;
        Layout(line, layout, true);
        const std::size_t start = wrap_.LineStart(line);
        const std::size_t end = wrap_.LineEnd(line);
        QList<QTextLayout::FormatRange> selections;
        const std::size_t s = std::max(model_.SelectionStart(), start);
        const std::size_t t = std::min(model_.SelectionEnd(), end);
        const bool selected = model_.HasSelection() && s < t;
        if (selected) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(s - start);
            range.length = static_cast<int>(t - s);
            range.format.setBackground(pal.brush(group, QPalette::Highlight));
            range.format.setForeground(pal.brush(group, QPalette::HighlightedText));
            selections.append(range);
        }
        const QPointF at(Margin(), y);
        layout.draw(&painter, at, selections);
        if (selected && model_.SelectionEnd() > end && !wrap_.EndsHard(line)) {
            // Past a wrapped line the selection fills the line to its width.
            const qreal from = at.x() + layout.lineAt(0).cursorToX(static_cast<int>(end - start));
            const qreal to = Margin() + LineWidth();
            if (to > from)
                painter.fillRect(QRectF(from, y, to - from, lineHeight_),
                                 pal.brush(group, QPalette::Highlight));
        }
        if (line == cursorLine && cursorShown_ && e_.hasFocus() && !e_.isReadOnly()) {
            int position = static_cast<int>(cursor - start);
            if (!preedit_.isEmpty())
                position += preeditCursor_;
            layout.drawCursor(&painter, at, position, e_.cursorWidth());
        }
    }
}

} // namespace memo
