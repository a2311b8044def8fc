#include "vcl/memo/MemoAccessible.h"

#include "vcl/memo/LargeControl.h"
#include "vcl/memo/MemoEditor.h"
#include "vcl/memo/MemoText.h"
#include "vcl/memo/Units.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace memo {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

// A change of more text than this goes without its text event: the bridge would copy the
// text into a message of the accessibility bus, hundreds of megabytes for a code's result.
// The caret event still goes.
constexpr std::size_t kEventText = std::size_t{1} << 20;
// How far around a position a large box's paragraph is searched for the sentence there: from
// 8 Ki characters each way, wider while the sentence runs on past them, up to 2 Mi.
constexpr std::size_t kSentenceReach = std::size_t{1} << 13;
constexpr std::size_t kSentenceLimit = std::size_t{1} << 21;

bool IsSpace(char16_t c) {
    return QChar::isSpace(c);
}

// The punctuation the document's word moves stop at.
bool IsSeparator(char16_t c) {
    return std::u16string_view(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").find(c) !=
           std::u16string_view::npos;
}

// Text boundaries in a large box's string, as QAccessible::qAccessibleTextBoundaryHelper finds
// them with a QTextCursor in the document.
class Boundaries {
public:
    explicit Boundaries(LargeControl& large) : large_(large), text_(large.Model().Text()) {}
    // The editor character at `p`.
    char16_t C(std::size_t p) const { return CharOf(text_[p]); }

    Span At(std::size_t p, QAccessible::TextBoundaryType type) const {
        const std::size_t n = text_.size();
        switch (type) {
        case QAccessible::CharBoundary:
            return {p, NextCharacter(p)};
        case QAccessible::WordBoundary: {
            const std::size_t start = StartOfWord(p);
            return {start, EndOfWord(start)};
        }
        case QAccessible::SentenceBoundary:
            return Sentence(p);
        case QAccessible::LineBoundary: {
            // From the start of the line on screen to where End goes on it.
            const std::size_t line = large_.View().Wrap().LineOf(p);
            return {large_.View().Wrap().LineStart(line), large_.View().LineEndForEnd(line)};
        }
        case QAccessible::ParagraphBoundary:
            return {ParagraphStart(p), ParagraphEnd(p)};
        case QAccessible::NoBoundary:
            break;
        }
        return {0, n};
    }

private:
    std::size_t ParagraphStart(std::size_t p) const {
        const std::size_t k =
            p == 0 ? std::string_view::npos : text_.rfind(PackedParagraphBreak, p - 1);
        return k == std::string_view::npos ? 0 : k + 1;
    }
    std::size_t ParagraphEnd(std::size_t p) const {
        return std::min(text_.find(PackedParagraphBreak, p), text_.size());
    }

    // One cursor step on: a whole grapheme, a paragraph break on its own.
    std::size_t NextCharacter(std::size_t p) const {
        if (p >= text_.size())
            return p;
        const QString piece = ToQString(text_.substr(p, 32));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
        const qsizetype next = finder.toNextBoundary();
        return p + (next > 0 ? static_cast<std::size_t>(next) : 1);
    }

    // The document's StartOfWord: from just after `p`, back over blanks and then over a run of
    // separators or of other characters, within the paragraph.
    std::size_t StartOfWord(std::size_t p) const {
        const std::size_t start = ParagraphStart(p), end = ParagraphEnd(p);
        if (p == start)
            return p;
        if (p == end && (IsSpace(C(p - 1)) || IsSeparator(C(p - 1))))
            return p;
        std::size_t q = p < end ? p + 1 : p;
        while (q > start && IsSpace(C(q - 1)))
            --q;
        if (q > start && IsSeparator(C(q - 1))) {
            while (q > start && IsSeparator(C(q - 1)))
                --q;
        } else {
            while (q > start && !IsSpace(C(q - 1)) && !IsSeparator(C(q - 1)))
                --q;
        }
        return q;
    }

    // The document's EndOfWord: over a run of separators, or of characters that are neither
    // blanks nor separators.
    std::size_t EndOfWord(std::size_t p) const {
        const std::size_t end = ParagraphEnd(p);
        if (p >= end)
            return p;
        if (IsSeparator(C(p))) {
            while (p < end && IsSeparator(C(p)))
                ++p;
        } else {
            while (p < end && !IsSpace(C(p)) && !IsSeparator(C(p)))
                ++p;
        }
        return p;
    }

    // Qt's sentence rule over the paragraph, or over as much of it around `p` as reaches past
    // the sentence's ends.
    Span Sentence(std::size_t p) const {
        const std::size_t first = ParagraphStart(p), last = ParagraphEnd(p);
        for (std::size_t reach = kSentenceReach;; reach *= 4) {
            const std::size_t start = std::max(first, p > reach ? p - reach : 0);
            const std::size_t end = std::min(last, p + reach);
            const Span span = SentenceWithin(p, start, end);
            const bool cut =
                (span.first == start && start > first) || (span.second == end && end < last);
            if (!cut || reach >= kSentenceLimit)
                return span;
        }
    }
    Span SentenceWithin(std::size_t p, std::size_t start, std::size_t end) const {
        const QString piece = ToQString(text_.substr(start, end - start));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, piece);
        const auto within = static_cast<qsizetype>(p - start);
        finder.setPosition(within);
        qsizetype previous = within;
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            previous = finder.toPreviousBoundary();
        const qsizetype next = finder.toNextBoundary();
        Span span{start, end};
        if (next != -1)
            span.second = start + static_cast<std::size_t>(next);
        if (previous != -1)
            span.first = start + static_cast<std::size_t>(previous);
        return span;
    }

    LargeControl& large_;
    std::string_view text_;
};

// The attributes of the box's one format, as the document's accessible text gives them.
QString FontAttributes(const QWidget& editor) {
    const QFont& font = editor.font();
    QMap<QString, QString> attributes;
    QString family = font.family();
    for (const QChar c : QStringLiteral("\\:,=;\""))
        family.replace(c, QStringLiteral("\\") + c);
    if (!family.isEmpty())
        attributes[QStringLiteral("font-family")] = QLatin1Char('"') + family + QLatin1Char('"');
    // Points, also for a font given in pixels.
    const qreal points = QFontInfo(font).pointSizeF();
    if (points > 0)
        attributes[QStringLiteral("font-size")] = QStringLiteral("%1pt").arg(qRound(points));
    attributes[QStringLiteral("font-weight")] =
        QLatin1String(font.weight() > QFont::Normal ? "bold" : "normal");
    attributes[QStringLiteral("font-style")] =
        QLatin1String(font.style() == QFont::StyleItalic
                          ? "italic"
                          : (font.style() == QFont::StyleOblique ? "oblique" : "normal"));
    attributes[QStringLiteral("text-position")] = QStringLiteral("baseline");
    QString out;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        out += it.key() + QLatin1Char(':') + it.value() + QLatin1Char(';');
    return out;
}

// The accessible interface of a memo: the same text, caret, selection, character boxes and
// edits whether the box is plain or large (through MemoEditor's own API); the ranges by
// boundary from the document's cursor while plain, and from the text model and the wrap
// index while large.
class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectableText = true;
        s.multiLine = true;
        if (Editor()->isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        return s;
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(type);
    }

    void setText(QAccessible::Text type, const QString& value) override {
        if (type != QAccessible::Value)
            return QAccessibleWidget::setText(type, value);
        replaceText(0, characterCount(), value);
    }

    // --- text ---

    int characterCount() const override { return Int(Editor()->CharacterCount()); }

    QString text(int startOffset, int endOffset) const override {
        const std::size_t n = Size();
        const std::size_t from = Clamp(startOffset, n), to = Clamp(endOffset, n);
        if (from >= to)
            return {};
        return Editor()->TextRange(from, to).replace(QChar(QChar::ParagraphSeparator),
                                                     QChar(u'\n'));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return Answer(Around(Clamp(offset, Size()), type), startOffset, endOffset);
    }

    // As the document's: the unit before the one at `offset` (the first unit at the start).
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        const Span at = Around(Clamp(offset, Size()), type);
        return Answer(at.first > 0 ? Around(at.first - 1, type) : at, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        const Span at = Around(Clamp(offset, Size()), type);
        return Answer(Around(at.second, type), startOffset, endOffset);
    }

    int cursorPosition() const override { return Int(Editor()->CursorPosition()); }

    void setCursorPosition(int position) override { Select(position, position); }

    int selectionCount() const override {
        return Editor()->CursorPosition() != Editor()->AnchorPosition() ? 1 : 0;
    }

    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || selectionCount() == 0)
            return;
        const std::size_t cursor = Editor()->CursorPosition(), anchor = Editor()->AnchorPosition();
        *startOffset = Int(std::min(cursor, anchor));
        *endOffset = Int(std::max(cursor, anchor));
    }

    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int index) override {
        if (index == 0)
            setCursorPosition(cursorPosition());
    }

    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0)
            Select(startOffset, endOffset);
    }

    // The character's box on the screen, where the view draws it.
    QRect characterRect(int offset) const override {
        if (offset < 0 || static_cast<std::size_t>(offset) >= Size())
            return {};
        const QRect box = ViewportRect(static_cast<std::size_t>(offset));
        return {Editor()->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }

    // The character whose box holds the point, or -1.
    int offsetAtPoint(const QPoint& point) const override {
        const QWidget* viewport = Editor()->viewport();
        const QPoint at = viewport->mapFromGlobal(point);
        if (!viewport->rect().contains(at))
            return -1;
        const std::size_t nearest = Editor()->CharacterAt(at), n = Size();
        for (const std::size_t c : {nearest, nearest - 1}) {
            if (c < n && ViewportRect(c).contains(at))
                return Int(c);
        }
        return -1;
    }

    // As the document's: the box keeps its view (it has no scroll bars to move).
    void scrollToSubstring(int, int) override {}

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const std::size_t n = Size();
        if (offset < -1 || (offset >= 0 && static_cast<std::size_t>(offset) > n)) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // One format for the whole text: the paragraph is the run.
        const std::size_t p = offset < 0 ? n : static_cast<std::size_t>(offset);
        const Span paragraph = Around(p, QAccessible::ParagraphBoundary);
        *startOffset = Int(paragraph.first);
        *endOffset = Int(std::min(paragraph.second + 1, n));
        return FontAttributes(*Editor());
    }

    // --- editable text ---

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, {});
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // One step of the undo history. The caret stays where the user left it, moved with the
    // text as the document's cursor moves: after a change before it or at it, to the end of
    // one around it.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        MemoEditor* e = Editor();
        if (e->isReadOnly())
            return;
        const std::size_t n = Size();
        std::size_t from = Clamp(startOffset, n), to = Clamp(endOffset, n);
        if (from > to)
            std::swap(from, to);
        const std::size_t cursor = e->CursorPosition(), anchor = e->AnchorPosition();
        e->ReplaceRange(from, to, text);
        if (Size() + (to - from) < n)
            return; // refused: the box would pass its limit
        const std::size_t inserted = Size() + (to - from) - n;
        const auto moved = [&](std::size_t p) {
            if (p < from)
                return p;
            return p < to ? from + inserted : p - (to - from) + inserted;
        };
        e->SetSelection(moved(anchor), moved(cursor));
    }

private:
    MemoEditor* Editor() const { return static_cast<MemoEditor*>(widget()); }
    std::size_t Size() const { return Editor()->CharacterCount(); }

    static int Int(std::size_t value) { return static_cast<int>(value); }
    static std::size_t Clamp(int offset, std::size_t n) {
        return offset <= 0 ? 0 : std::min(static_cast<std::size_t>(offset), n);
    }
    QString Answer(Span span, int* startOffset, int* endOffset) const {
        *startOffset = Int(span.first);
        *endOffset = Int(span.second);
        return text(*startOffset, *endOffset);
    }

    Span Around(std::size_t p, QAccessible::TextBoundaryType type) const {
        if (LargeControl* large = Editor()->Large())
            return Boundaries(*large).At(p, type);
        QTextCursor cursor(Editor()->document());
        cursor.setPosition(Int(p));
        const QPair<int, int> span = QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
        return {static_cast<std::size_t>(span.first), static_cast<std::size_t>(span.second)};
    }

    void Select(int anchorOffset, int cursorOffset) {
        const std::size_t n = Size();
        Editor()->SetSelection(Clamp(anchorOffset, n), Clamp(cursorOffset, n));
    }

    // The box of the character at `p` (< Size()) in the viewport, as wide as the step to the
    // next character where that follows on the same line, so that the boxes of a line meet.
    QRect ViewportRect(std::size_t p) const {
        const MemoEditor* e = Editor();
        QRect box = e->CharacterRect(p);
        if (box.width() > 0 && p + 1 < Size()) {
            const std::size_t next =
                p + (e->TextRange(p, p + 1)[0].isHighSurrogate() && p + 2 <= Size() ? 2 : 1);
            const QRect after = e->CharacterRect(next);
            if (after.y() == box.y() && after.x() > box.x())
                box.setWidth(after.x() - box.x());
        }
        return box;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* editor = qobject_cast<MemoEditor*>(object))
        return new MemoAccessible(editor);
    return nullptr;
}

// The text event of a change in the large view, as the document sends it: the text added,
// and spaces for the text removed (its length is what counts).
void SendTextChanged(MemoEditor* editor, std::size_t position, std::size_t removed,
                     std::size_t added) {
    if (!QAccessible::isActive() || removed > kEventText || added > kEventText ||
        (removed == 0 && added == 0))
        return;
    const int at = static_cast<int>(position);
    const QString gone(static_cast<qsizetype>(removed), QChar(u' '));
    const QString text = editor->TextRange(position, position + added)
                             .replace(QChar(QChar::ParagraphSeparator), QChar(u'\n'));
    if (removed == 0) {
        QAccessibleTextInsertEvent event(editor, at, text);
        QAccessible::updateAccessibility(&event);
    } else if (added == 0) {
        QAccessibleTextRemoveEvent event(editor, at, gone);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(editor, at, gone, text);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

void MakeAccessible(MemoEditor& editor) {
    // The factory installed last is asked first; MemoEditor's own class name comes before
    // QPlainTextEdit's, for which Qt's factory would answer.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;

    // The large view's events; the document sends its own while the box is plain.
    struct Told {
        std::size_t count = 0; // the number of characters the events have told of
        bool sameText = false; // the large view came up over the same text in the document
    };
    auto told = std::make_shared<Told>();
    MemoEditor* e = &editor;
    QObject::connect(e, &MemoEditor::LargeChanged, e, [e, told](bool large) {
        if (large) {
            told->sameText = !e->document()->isEmpty();
            return;
        }
        // Back in the document, which holds what it held before the large view.
        SendTextChanged(e, 0, told->count, e->CharacterCount());
        told->count = e->CharacterCount();
    });
    QObject::connect(e, &MemoEditor::Edited, e,
                     [e, told](std::size_t position, std::size_t removed, std::size_t added) {
                         const bool send = e->IsLarge() && !told->sameText;
                         told->sameText = false;
                         if (send)
                             SendTextChanged(e, position, removed, added);
                         told->count = e->CharacterCount();
                     });
    QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, e, [e] {
        if (!e->IsLarge() || !QAccessible::isActive())
            return;
        QAccessibleTextCursorEvent event(e, static_cast<int>(e->CursorPosition()));
        QAccessible::updateAccessibility(&event);
    });
    QObject::connect(e, &QPlainTextEdit::selectionChanged, e, [e] {
        if (!e->IsLarge() || !QAccessible::isActive())
            return;
        const std::size_t cursor = e->CursorPosition(), anchor = e->AnchorPosition();
        QAccessibleTextSelectionEvent event(e, static_cast<int>(std::min(cursor, anchor)),
                                            static_cast<int>(std::max(cursor, anchor)));
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace memo
