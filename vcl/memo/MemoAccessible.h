#pragma once
// What a screen reader reads of a memo: Qt's accessible text and editable-text interfaces for
// the box's own text, wherever it lives (in the document, or in the text model of the large
// view), and the text, caret and selection events of the large view, which a plain box gets
// from the document.

class MemoEditor;

namespace memo {

// Gives `editor` its accessible interface (installing the factory for every MemoEditor the
// first time) and sends the large view's events for it.
void MakeAccessible(MemoEditor& editor);

} // namespace memo
