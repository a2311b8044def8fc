#include "vcl/memo/LineBreaks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

// Shift+Enter (and any other key Qt binds to a line break) is sent on as Enter.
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

} // namespace

void TypeLineBreaksAsParagraphs(QPlainTextEdit* editor) {
    editor->installEventFilter(new LineBreakKeys(editor));
}

QString PastedAsParagraphs(QString text) {
    // The document makes CR LF, CR and LF paragraph breaks itself.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}
