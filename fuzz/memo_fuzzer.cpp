// The memo's text: any bytes set into a real TMemo read back unchanged up to their first NUL,
// through the pure mapping and through the editor; any editor text reads as bytes without a
// crash. Then the same bytes, repeated into a text large enough to be held outside Qt's
// document, read back whole, and a sequence of keys taken from the input edits it exactly as
// it edits a bare QPlainTextEdit of the same size holding the same text: the same text and
// the same cursor after every key (after undo and redo the text), across paragraph breaks
// and the positions the memo wraps lazily from. Input: the bytes, also taken as UTF-16 units for
// the editor side and as keys.

#include "Forms.h"
#include "FuzzSupport.h"
#include "LineBreaks.h"
#include "MemoEditor.h"
#include "MemoText.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

namespace {

TForm* form = nullptr;
TMemo* box = nullptr;
QPlainTextEdit* bare = nullptr;

QString Shown(std::string_view bytes) {
    const std::u16string units = memo::ToEditorText(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

std::string BareBytes() {
    const QString raw = bare->document()->toRawText();
    return memo::FromEditorText(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                    static_cast<std::size_t>(raw.size())));
}

// The input's bytes without NUL, over and over, in paragraphs of a few thousand bytes (so that
// the bare box stays quick), to just over what the memo holds in its document.
std::string LargeText(std::string_view bytes) {
    std::string text;
    std::size_t units = 0; // editor characters so far: each paragraph ends in a whole CR LF
    while (units <= MemoEditor::kLargeText) {
        std::string paragraph;
        while (paragraph.size() < 3000) {
            const std::size_t before = paragraph.size();
            for (const char c : bytes)
                if (c != '\0')
                    paragraph.push_back(c);
            if (paragraph.size() == before) // nothing but NUL
                paragraph.push_back('0');
        }
        paragraph.append("\r\n");
        units += memo::ToEditorText(paragraph).size();
        text.append(paragraph);
    }
    return text;
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
};

// Keys whose effect does not hang on where lines wrap or words end: the memo's tests hold the
// wrapping and the word moves of ordinary text to the bare box's; here any bytes go, whose
// glyphs the two may measure differently (controls, the soft hyphen), and the bare box's word
// moves after a pasted line separator was made a paragraph break were seen to differ from its
// own on the same text set afresh.
const Key kKeys[] = {
    {Qt::Key_Right, Qt::NoModifier, ""},
    {Qt::Key_Left, Qt::NoModifier, ""},
    {Qt::Key_Right, Qt::ShiftModifier, ""},
    {Qt::Key_Left, Qt::ShiftModifier, ""},
    {Qt::Key_Backspace, Qt::NoModifier, ""},
    {Qt::Key_Delete, Qt::NoModifier, ""},
    {Qt::Key_Return, Qt::NoModifier, "\r"},
    {Qt::Key_Return, Qt::ShiftModifier, "\r"},
    {Qt::Key_X, Qt::NoModifier, "x"},
    {Qt::Key_Space, Qt::NoModifier, " "},
    {Qt::Key_unknown, Qt::NoModifier, "\xC5\x91"}, // ő
    {Qt::Key_X, Qt::ControlModifier, ""},
    {Qt::Key_C, Qt::ControlModifier, ""},
    {Qt::Key_V, Qt::ControlModifier, ""},
    {Qt::Key_Z, Qt::ControlModifier, ""},
    {Qt::Key_Y, Qt::ControlModifier, ""},
    {Qt::Key_A, Qt::ControlModifier, ""},
    {Qt::Key_End, Qt::ControlModifier, ""},
    {Qt::Key_Home, Qt::ControlModifier, ""},
};

void Press(QWidget* w, const Key& k) {
    QTest::sendKeyEvent(QTest::Click, w, k.key, QString::fromUtf8(k.text), k.modifiers);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept for the whole run and never destroyed: the boxes outlive every input.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    form = new TForm(nullptr);
    form->SetClientWidth(800);
    form->SetClientHeight(400);
    box = new TMemo(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 316, 300);
    bare = new QPlainTextEdit(form->ClientArea());
    bare->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    bare->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare->setTabChangesFocus(true);
    TypeLineBreaksAsParagraphs(bare);
    bare->setGeometry(400, 10, 316, 300);
    form->Show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view expected = bytes.substr(0, bytes.find('\0'));

    FUZZ_CHECK(memo::FromEditorText(memo::ToEditorText(bytes)) == expected);
    box->SetText(AnsiString(bytes));
    FUZZ_CHECK(box->GetText().view() == expected);

    // Whatever the editor holds (typed, pasted) reads as bytes that end before any NUL.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::string read = memo::FromEditorText(units);
    FUZZ_CHECK(read.find('\0') == std::string::npos);
    box->Editor()->setPlainText(QString(reinterpret_cast<const QChar*>(units.data()),
                                        static_cast<qsizetype>(units.size())));
    QApplication::processEvents();
    const AnsiString shown = box->GetText();
    FUZZ_CHECK(shown.view().find('\0') == std::string_view::npos);
    // Reading is stable: what was read, set again, reads the same.
    box->SetText(shown);
    FUZZ_CHECK(box->GetText() == shown);

    // Large: held outside the document, read back whole, edited as the bare box is.
    const std::string large = LargeText(bytes);
    box->SetText(AnsiString(large));
    auto* editor = static_cast<MemoEditor*>(box->Editor());
    FUZZ_CHECK(editor->IsLarge());
    FUZZ_CHECK(box->GetText().view() == large);
    bare->setWordWrapMode(editor->WrapsAnywhere() ? QTextOption::WrapAnywhere
                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
    bare->setPlainText(Shown(large));
    // Paste brings the input's own text, not what an earlier input left (a U+2028 in it is
    // the program's to convert, which the bare box does not do).
    QGuiApplication::clipboard()->setText(Shown(bytes).replace(QChar::LineSeparator, u'\n'));
    QApplication::processEvents();
    for (std::size_t i = 0; i < size && i < 32; ++i) {
        const Key& key = kKeys[data[i] % std::size(kKeys)];
        Press(editor, key);
        Press(bare, key);
        QApplication::processEvents();
        // The program's rule for long runs, applied to the bare box as the memo applies it.
        if (editor->WrapsAnywhere() != (bare->wordWrapMode() == QTextOption::WrapAnywhere))
            bare->setWordWrapMode(QTextOption::WrapAnywhere);
        if (key.modifiers == Qt::ControlModifier &&
            (key.key == Qt::Key_Z || key.key == Qt::Key_Y)) {
            // Undo and redo give the same text; where the document puts its cursor after
            // them follows its own bookkeeping (seen: at the end of the paragraph after the
            // one undone), so the bare box's cursor goes where the memo's is.
            FUZZ_CHECK(box->GetText().str() == BareBytes());
            QTextCursor cursor = bare->textCursor();
            cursor.setPosition(static_cast<int>(editor->CursorPosition()));
            bare->setTextCursor(cursor);
            continue;
        }
        if (editor->CursorPosition() != static_cast<std::size_t>(bare->textCursor().position()))
            std::fprintf(stderr, "after key %zu (%d): memo at %zu, bare at %d\n", i,
                         data[i] % static_cast<int>(std::size(kKeys)), editor->CursorPosition(),
                         bare->textCursor().position());
        FUZZ_CHECK(editor->CursorPosition() ==
                   static_cast<std::size_t>(bare->textCursor().position()));
        FUZZ_CHECK(editor->AnchorPosition() ==
                   static_cast<std::size_t>(bare->textCursor().anchor()));
    }
    FUZZ_CHECK(box->GetText().str() == BareBytes());
    return 0;
}
