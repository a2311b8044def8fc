#pragma once
// The editor behind TMemo. Small texts live in the QPlainTextEdit's document as in any plain
// box. Qt lays out and shapes a whole paragraph at once and keeps its glyphs, which for a text
// of megabytes takes seconds on every change and overflows beyond about 190 million
// characters; such texts are held by a large view of their own instead (LargeControl: its
// text model, its view that lays out only the lines on screen, its control for keys, mouse
// and input method). This class only chooses between the two and hands the large view the
// widget's events.
//
// The text, the cursor and the selection read and change the same way in both: positions
// count the editor characters (MemoText.h), and cursorPositionChanged(), selectionChanged()
// and Edited() tell of every change.

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <string_view>

namespace memo {
class LargeControl;
}

class MemoEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    MemoEditor();
    ~MemoEditor() override;

    // Texts with more editor characters than this, or with a paragraph longer than
    // kLargeParagraph, are held outside the document.
    static constexpr std::size_t kLargeText = std::size_t{1} << 18;
    static constexpr std::size_t kLargeParagraph = std::size_t{1} << 13;
    static bool IsLargeText(std::u16string_view text);
    static bool IsLargeText(std::string_view packed);

    // Replaces the whole text (editor characters, see MemoText.h): the cursor goes to the
    // start and the undo history is cleared, as setPlainText does. A large box holds its text
    // packed, so a character outside code page 1250 becomes "?" there.
    void SetEditorText(std::u16string_view text);
    // The same from code page 1250 bytes with CR LF paragraphs, which end at their first NUL;
    // a large text keeps their buffer.
    void SetBytes(std::string bytes);
    // What SetBytes(Bytes() + more) does, at the cost of `more` when the box is large. False,
    // with nothing changed, when the bytes together would pass `limit`.
    bool AppendBytes(std::string_view more, std::size_t limit);
    // Appending without a copy, in two steps: a large box gives its own text with room at its
    // end (else null) for the caller to append bytes to; EndAppend(from, true, limit) then
    // does what AppendBytes would have done with what was appended from `from` on, and
    // EndAppend(from, false, ...) cuts it off again. Nothing may look at the box in between
    // (no event may come through). False, with nothing changed, as AppendBytes.
    // `room` is what `limit` leaves.
    std::string* AppendRoom(std::size_t limit, std::size_t& room);
    bool EndAppend(std::size_t from, bool keep, std::size_t limit);
    // The editor characters: the document's raw text, or the string held outside it.
    std::u16string EditorText() const;
    // Their code page 1250 bytes (MemoText.h), without a copy of a large text first.
    std::string Bytes() const;
    bool IsLarge() const { return large_ != nullptr; }
    // The large view, while the box is large (else null). It is made anew when the box
    // becomes large and when a new large text is set; LargeChanged() tells.
    memo::LargeControl* Large() const { return large_.get(); }

    // The number of editor characters.
    std::size_t CharacterCount() const;
    // The editor characters in [from, to), cut to the text.
    QString TextRange(std::size_t from, std::size_t to) const;
    // The cursor and the selection's other end in the editor characters.
    std::size_t CursorPosition() const;
    std::size_t AnchorPosition() const;
    // Selects from `anchor` to `cursor` (a bare cursor when equal) and shows the cursor.
    void SetSelection(std::size_t anchor, std::size_t cursor);
    // Replaces [from, to) with `text` as one step of the undo history, as typing would: every
    // line break in `text` becomes a paragraph break.
    void ReplaceRange(std::size_t from, std::size_t to, const QString& text);
    // Where the character at `position` is drawn in the viewport (of no width at the end of a
    // line), and the position nearest to a point of the viewport.
    QRect CharacterRect(std::size_t position) const;
    std::size_t CharacterAt(QPoint viewportPoint) const;

signals:
    // The text changed at `position`: `removed` editor characters replaced by `added`.
    void Edited(std::size_t position, std::size_t removed, std::size_t added);
    // The box went into or out of the large view.
    void LargeChanged(bool large);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void CheckTypedRuns(int position, int added);
    // `keepHistory`: the document keeps its text and undo history below the large view's own,
    // so that undoing past the large view's first step goes on in the document.
    void EnterLarge(std::string packed, bool keepHistory = false);
    void SetPacked(std::string packed);
    void SetInDocument(const QString& shown, bool longRun);
    void LeaveLarge();
    // Back to the document after the large view's first step was undone; its redo steps wait.
    void UndoIntoDocument();
    bool RedoFromDocument();

    std::unique_ptr<memo::LargeControl> large_;
    // The large view left by undoing into the document, kept for redoing out of it again.
    std::unique_ptr<memo::LargeControl> parked_;
};
