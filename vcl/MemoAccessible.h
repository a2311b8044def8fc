#pragma once
// What a screen reader reads of a memo: Qt's accessible text and editable-text interfaces for
// the box's own text, wherever it lives (in the document, or in the string of a large box),
// and the text, caret and selection events of a large box; the document sends its own.

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstddef>
#include <string_view>
#include <utility>

class QWidget;

namespace memo {

// What the accessible interface reads and edits of a text held outside the document.
// Positions count the editor's UTF-16 units.
class LargeTextAccess {
public:
    virtual std::size_t Size() const = 0;
    virtual std::u16string_view Range(std::size_t from, std::size_t to) const = 0;
    virtual std::size_t Cursor() const = 0;
    virtual std::size_t Anchor() const = 0;
    // Selects from `anchor` to `cursor` and brings the cursor into view.
    virtual void Select(std::size_t anchor, std::size_t cursor) = 0;
    // Replaces [from, to) as one step of the history, as a paste would.
    virtual void ReplaceTyped(std::size_t from, std::size_t to, const QString& text) = 0;
    // The line on screen holding `position`: where it starts, and where End goes on it.
    virtual std::pair<std::size_t, std::size_t> LineAt(std::size_t position) = 0;
    // In the viewport: the box of the character at `position` (of no width at the end of a
    // line or at a break), and the position nearest to `point`.
    virtual QRect CharacterRect(std::size_t position) = 0;
    virtual std::size_t HitTest(QPoint point) = 0;

protected:
    ~LargeTextAccess() = default;
};

// Makes QAccessible give every MemoEditor its interface; called when the first one is made.
void InstallAccessible();

// The events of a large box, as the document sends them for a plain one: the text changed
// at `position` (`removed` replaced by `added`), the cursor or the selection moved.
void NotifyTextChanged(QWidget* editor, std::size_t position, std::u16string_view removed,
                       std::u16string_view added);
void NotifyCursorChanged(QWidget* editor, std::size_t oldCursor, std::size_t oldAnchor,
                         std::size_t cursor, std::size_t anchor);

} // namespace memo
