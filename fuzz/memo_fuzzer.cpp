// The memo's text: any bytes set into a real TMemo read back unchanged up to their first NUL,
// through the pure mapping and through the editor; any editor text reads as bytes without a
// crash. Then the same bytes, repeated into a text large enough to be held outside Qt's
// document, read back whole; up to 32 keys taken from the input edit it (moves, selection,
// typing, both Enters, deletions, cut, copy, paste, undo, redo, select all); redone to its
// last step, undoing every step gives the text back as it was set, and redoing them that last
// step's text again. Edits where the view's lines start (the wrap index keeps the lines
// before an edit) leave lines that read as in a box given the same text anew, and so do
// appends, given whole or read into the box's own room. (The memo's tests
// compare its editing with a bare QPlainTextEdit's on ordinary texts; over any bytes the bare
// box's own quirks, such as where its cursor goes after an undo, make it no oracle.)
// Input: the bytes, also taken as UTF-16 units for the editor side and as keys.

#include "fuzz/FuzzSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/memo/LargeControl.h"
#include "vcl/memo/MemoEditor.h"
#include "vcl/memo/MemoText.h"
#include "vcl/memo/WrapIndex.h"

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
TMemo* fresh = nullptr; // given each edited text anew, the oracle for its lines

QString Shown(std::string_view bytes) {
    const std::u16string units = memo::ToEditorText(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// The input's bytes without NUL, over and over, in paragraphs of a few thousand bytes, to just
// over what the memo holds in its document.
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

const Key kKeys[] = {
    {Qt::Key_Down, Qt::NoModifier, ""},
    {Qt::Key_Up, Qt::NoModifier, ""},
    {Qt::Key_End, Qt::NoModifier, ""},
    {Qt::Key_Home, Qt::NoModifier, ""},
    {Qt::Key_PageDown, Qt::NoModifier, ""},
    {Qt::Key_PageUp, Qt::ShiftModifier, ""},
    {Qt::Key_Right, Qt::ControlModifier, ""},
    {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, ""},
    {Qt::Key_Backspace, Qt::ControlModifier, ""},
    {Qt::Key_Delete, Qt::ControlModifier, ""},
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
    fresh = new TMemo(form);
    fresh->SetParent(form);
    fresh->SetBounds(400, 10, 316, 300);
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

    // Large: held outside the document, read back whole, edited, undone and redone.
    const std::string large = LargeText(bytes);
    box->SetText(AnsiString(large));
    auto* editor = static_cast<MemoEditor*>(box->Editor());
    FUZZ_CHECK(editor->IsLarge());
    FUZZ_CHECK(box->GetText().view() == large);
    // Paste brings the input's own text, not what an earlier input left.
    QGuiApplication::clipboard()->setText(Shown(bytes));
    QApplication::processEvents();
    for (std::size_t i = 0; i < size && i < 32; ++i) {
        Press(editor, kKeys[data[i] % std::size(kKeys)]);
        QApplication::processEvents();
        FUZZ_CHECK(editor->CursorPosition() <= editor->CharacterCount());
    }
    // Edits at, just before and just after where a line of the view starts, each one step.
    for (std::size_t e = 0; e < 4 && e < size && editor->Large(); ++e) {
        memo::WrapIndex& wrap = editor->Large()->View().Wrap();
        const std::size_t line = data[e] % 48;
        if (!wrap.HasLine(line))
            continue;
        const std::size_t start = wrap.LineStart(line);
        const std::size_t at = data[e] & 0x40   ? (start > 0 ? start - 1 : 0)
                               : data[e] & 0x80 ? start + 1
                                                : start;
        editor->ReplaceRange(at, at + (data[e] >> 4 & 1), Shown(bytes.substr(e, e % 3)));
        QApplication::processEvents();
        if (!editor->Large())
            break;
        // The editor's characters, not the bytes: a lone CR before a lone LF reads back as
        // a paragraph break.
        auto* other = static_cast<MemoEditor*>(fresh->Editor());
        other->SetEditorText(editor->EditorText());
        memo::WrapIndex& edited = editor->Large()->View().Wrap();
        if (!other->IsLarge() || other->Large()->View().Wrap().GetMode() != edited.GetMode())
            continue;
        memo::WrapIndex& anew = other->Large()->View().Wrap();
        for (std::size_t l = 0; l <= line + 2 && edited.HasLine(l); ++l) {
            FUZZ_CHECK(anew.HasLine(l));
            FUZZ_CHECK(anew.LineStart(l) == edited.LineStart(l));
        }
    }
    // More presses than there can be steps (one per key at most): a step may leave the text
    // as it was (a selection replaced by the same text), so none is a sign of the last.
    const auto repeat = [&](Qt::Key key) {
        for (int k = 0; k < 40; ++k)
            Press(editor, {key, Qt::ControlModifier, ""});
    };
    // Redone to its last step (the keys may have undone some), undone to the text as it was
    // set, and redone to the same last step again.
    repeat(Qt::Key_Y);
    const AnsiString edited = box->GetText();
    repeat(Qt::Key_Z);
    FUZZ_CHECK(box->GetText().view() == large);
    repeat(Qt::Key_Y);
    FUZZ_CHECK(box->GetText() == edited);

    // Appended, given whole or read straight into the box, the input reads as the whole text
    // set anew, and its first lines fall where they do in a box given that text.
    for (const bool read : {false, true}) {
        fresh->SetText(AnsiString(std::string(box->GetText().view()) + std::string(bytes)));
        if (read)
            box->AppendRead([&](std::string& into, std::size_t) {
                into.append(bytes);
                return true;
            });
        else
            box->AppendText(AnsiString(bytes));
        QApplication::processEvents();
        FUZZ_CHECK(box->GetText() == fresh->GetText());
        // Lines are compared by the editor's characters, as after the edits above.
        auto* other = static_cast<MemoEditor*>(fresh->Editor());
        other->SetEditorText(editor->EditorText());
        if (!editor->Large() || !other->Large())
            continue;
        memo::WrapIndex& appended = editor->Large()->View().Wrap();
        memo::WrapIndex& anew = other->Large()->View().Wrap();
        if (appended.GetMode() != anew.GetMode())
            continue;
        for (std::size_t l = 0; l < 48 && appended.HasLine(l); ++l) {
            FUZZ_CHECK(anew.HasLine(l));
            FUZZ_CHECK(anew.LineStart(l) == appended.LineStart(l));
        }
    }
    return 0;
}
