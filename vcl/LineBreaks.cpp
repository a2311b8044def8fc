#include "LineBreaks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Shift+Enter (and whatever else the platform binds to a line break) is sent on as Enter.
class LineBreakKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::InsertLineSeparator))
            return false;
        QKeyEvent enter(QEvent::KeyPress,
                        key->key() == Qt::Key_Enter ? Qt::Key_Enter : Qt::Key_Return,
                        key->modifiers() & Qt::KeypadModifier, QStringLiteral("\r"),
                        key->isAutoRepeat(), static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(watched, &enter);
        return true;
    }
};

// Turns every U+2028 in [from, to) into a paragraph break, as part of the edit that put it
// there, so that one undo takes both away.
void BreakParagraphs(QTextDocument* document, int from, int to) {
    QTextCursor cursor(document);
    bool editing = false;
    for (int at = to - 1; at >= from; --at) {
        if (document->characterAt(at) != QChar::LineSeparator)
            continue;
        if (!editing) {
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.insertBlock();
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace

void TypeLineBreaksAsParagraphs(QPlainTextEdit* editor) {
    editor->installEventFilter(new LineBreakKeys(editor));

    // Pasted or dropped text, whichever way it came in. The user's edits are new undo
    // commands (announced before their change); the program's texts go in with undo off, and
    // undo and redo add no command, so the breaks they bring back stay as they were.
    QTextDocument* document = editor->document();
    auto userEdit = std::make_shared<bool>(false);
    QObject::connect(document, &QTextDocument::undoCommandAdded, editor,
                     [userEdit] { *userEdit = true; });
    QObject::connect(document, &QTextDocument::contentsChange, editor,
                     [editor, userEdit](int position, int, int added) {
                         const bool byUser = std::exchange(*userEdit, false);
                         QTextDocument* document = editor->document();
                         if (!byUser || added <= 0 || !document->isUndoRedoEnabled())
                             return;
                         const int end = std::min(position + added, document->characterCount());
                         bool found = false;
                         for (int at = position; at < end && !found; ++at)
                             found = document->characterAt(at) == QChar::LineSeparator;
                         if (!found)
                             return;
                         // Not inside the document's change: queued, and dropped if anything
                         // changed the text meanwhile.
                         QPointer<QTextDocument> guarded(document);
                         const int revision = document->revision();
                         QMetaObject::invokeMethod(
                             editor,
                             [guarded, revision, position, end] {
                                 if (guarded && guarded->revision() == revision)
                                     BreakParagraphs(guarded, position, end);
                             },
                             Qt::QueuedConnection);
                     });
}
