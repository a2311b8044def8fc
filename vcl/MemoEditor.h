#pragma once
// The editor behind TMemo. Small texts live in the QPlainTextEdit's document as in any plain
// box. Qt lays out and shapes a whole paragraph at once and keeps its glyphs, which for a text
// of megabytes takes seconds on every change and overflows beyond about 190 million
// characters; such texts are held in a string of their own instead, wrapped lazily by a
// WrapIndex, and only the lines on screen are laid out and drawn, with the same font, margins
// and line height as the document would have. Editing, selection, the clipboard, undo and
// the input method work on that string the way they work on a plain box.

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <string_view>

namespace memo {
class LargeTextAccess;
}

class MemoEditor : public QPlainTextEdit {
public:
    MemoEditor();
    ~MemoEditor() override;

    // Texts with more editor characters than this, or with a paragraph longer than
    // kLargeParagraph, are held outside the document.
    static constexpr std::size_t kLargeText = std::size_t{1} << 18;
    static constexpr std::size_t kLargeParagraph = std::size_t{1} << 13;
    static bool IsLargeText(std::u16string_view text);

    // Replaces the whole text (editor characters, see MemoText.h): the cursor goes to the
    // start and the undo history is cleared, as setPlainText does.
    void SetEditorText(std::u16string text);
    // The editor characters: the document's raw text, or the string held outside it.
    std::u16string EditorText() const;
    // Their code page 1250 bytes (MemoText.h), without a copy of a large text first.
    std::string Bytes() const;
    bool IsLarge() const { return large_ != nullptr; }
    // The cursor and the selection's other end in the editor characters.
    std::size_t CursorPosition() const;
    std::size_t AnchorPosition() const;
    // The text held outside the document, for the accessible interface; null while the
    // document holds it.
    memo::LargeTextAccess* LargeAccess() const;

protected:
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
    void timerEvent(QTimerEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Large;
    void CheckTypedRuns(int position, int added);
    void EnterLarge(std::u16string text);
    void LeaveLarge();

    std::unique_ptr<Large> large_;
};
