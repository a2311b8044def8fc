// A memo as assistive technology reads it in the process, through QAccessible: a large box
// answers as Qt's own interface answers for a bare QPlainTextEdit holding the same text at the
// same size (text, ranges by every boundary, caret, selection, edits), and the boxes of its
// characters are where the view draws them. The same interface serves a plain box. Events need
// an accessibility bridge, which the offscreen platform lacks: tests/window/atspi.sh reads them.

#include "tests/support/TestApplication.h"
#include "tests/vcl/BareBox.h"
#include "tests/vcl/HungarianProse.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/memo/MemoEditor.h"
#include "vcl/memo/MemoText.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Hungarian prose in paragraphs, opening with one that holds a tab and a line break (a lone LF).
std::string Prose(std::size_t size) {
    // The CR LF closes the opening paragraph, so the text starts with one paragraph holding a tab
    // and a lone LF before the generated prose follows.
    return "Este a vonat k\xE9sett,\n\xEDgy a lev\xE9l\tcsak m\xE1snap \xE9rkezett meg.\r\n" +
           HungarianProse(size);
}

// The binary code of the 1,700 characters of prose: one paragraph of 13,600 digits.
std::string Code() {
    std::string code;
    // Each byte becomes eight digits, most significant bit first. The cast to unsigned char before
    // shifting keeps escaped high bytes from sign-extending, so each byte yields exactly its own
    // eight bits.
    for (const char c : Prose(1700))
        for (int bit = 7; bit >= 0; --bit)
            code += static_cast<char>('0' + ((static_cast<unsigned char>(c) >> bit) & 1));
    return code;
}

// The memo's bytes are converted to the UTF-16 units its editor shows. The QString is built with
// an explicit size, so the reference box receives exactly those units and needs no terminating
// null.
QString Shown(const std::string& bytes) {
    const std::u16string units = memo::ToEditorText(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// Each test gets a fresh form with the memo on the left and a bare QPlainTextEdit of the same 316
// by 300 size on the right. Both lay out the same text at the same width, so their lines,
// rectangles and offsets can be compared one for one.
class MemoAccessible : public ::testing::Test {
protected:
    // The application must exist before the fixture constructor builds any widget, so it is made
    // once for the whole suite.
    static void SetUpTestSuite() { EnsureApplication(); }

    // form is declared before memo, so it is constructed first and its address can be handed to
    // the memo.
    MemoAccessible() : form(nullptr), memo(&form) {
        form.SetClientWidth(800);
        form.SetClientHeight(400);
        memo.SetParent(&form);
        memo.SetBounds(10, 10, 316, 300);
        bare = MakeBareBox(form.ClientArea(), {400, 10, 316, 300});
        form.Show();
    }
    void Load(const std::string& text, bool large) {
        memo.SetText(text);
        // A text with no space, such as Code's digits, wraps anywhere. Any other text wraps at
        // word boundaries, or anywhere when a word is too long. The reference box thus breaks
        // lines where the memo's view does.
        bare->setWordWrapMode(text.find(' ') == std::string::npos
                                  ? QTextOption::WrapAnywhere
                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
        bare->setPlainText(Shown(text));
        // Both widgets lay out the new text here, before anything is asked of them.
        QApplication::processEvents();
        // Each case states whether it expects the editor's large mode, so a text that lands in the
        // wrong mode fails here rather than in the comparisons.
        ASSERT_EQ(Editor()->IsLarge(), large);
    }

    // The cast reaches IsLarge and AnchorPosition, which the plain widget pointer does not offer.
    MemoEditor* Editor() { return static_cast<MemoEditor*>(memo.Editor()); }
    static QAccessibleInterface* Of(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
    QAccessibleTextInterface* Mine() { return Of(memo.Editor())->textInterface(); }
    QAccessibleTextInterface* Theirs() { return Of(bare)->textInterface(); }

    // Offsets worth asking about: the ends, around the first paragraph breaks and blanks,
    // the starts of the first lines on screen, and steps through the text.
    std::vector<int> Offsets() {
        // toRawText keeps paragraph breaks as QChar::ParagraphSeparator instead of turning them
        // into newlines, so the loop below can find them.
        const QString all = bare->document()->toRawText();
        const int n = static_cast<int>(all.size());
        std::vector<int> at{0, 1, 2, n - 1, n};
        // The scan stops once three breaks and three blanks are found. A blank counts only past
        // offset 40, which skips the first words.
        for (int i = 0, breaks = 0, blanks = 0; i < n && (breaks < 3 || blanks < 3); ++i) {
            // The post-increment compares before counting, so only the first three breaks are
            // taken. Short-circuiting means the counter moves only at a separator, and blanks
            // moves only at a space that is not a taken break.
            const bool atBreak = all[i] == QChar::ParagraphSeparator && breaks++ < 3;
            if (atBreak || (all[i] == u' ' && i > 40 && blanks++ < 3))
                at.insert(at.end(), {i - 1, i, i + 1});
        }
        QTextCursor c(bare->document());
        // From offset 0, Down then StartOfLine reaches the starts of the next visual lines, at
        // most six of them. Each start minus one is the last offset of the line above. The loop
        // ends early if Down fails on the last line.
        for (int line = 0; line < 6 && c.movePosition(QTextCursor::Down); ++line) {
            c.movePosition(QTextCursor::StartOfLine);
            at.insert(at.end(), {c.position() - 1, c.position()});
        }
        // With n = 700 the step is 101, giving 37, 138, 239, 340, 441, 542 and 643: seven offsets
        // spread through the text.
        for (int i = 37; i < n; i += n / 7 + 1)
            at.push_back(i);
        return at;
    }

    TForm form;
    TMemo memo;
    QPlainTextEdit* bare;
};

// The names follow QAccessible::TextBoundaryType from CharBoundary to NoBoundary, so the enum
// value indexes the array directly.
const char* BoundaryName(QAccessible::TextBoundaryType type) {
    const char* names[] = {"char", "word", "sentence", "paragraph", "line", "none"};
    return names[type];
}

} // namespace

TEST_F(MemoAccessible, ALargeBoxReadsAsTheDocumentReadsTheSameText) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"prose", Prose(300'000)}, {"code", Code()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, true);
        QAccessibleTextInterface* mine = Mine();
        QAccessibleTextInterface* theirs = Theirs();
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(Of(memo.Editor())->role(), QAccessible::EditableText);
        EXPECT_TRUE(Of(memo.Editor())->state().editable);
        EXPECT_TRUE(Of(memo.Editor())->state().multiLine);
        ASSERT_EQ(mine->characterCount(), theirs->characterCount());
        EXPECT_EQ(mine->text(0, mine->characterCount()), theirs->text(0, theirs->characterCount()));
        // A freshly loaded memo has its caret at 0 and nothing selected.
        EXPECT_EQ(mine->cursorPosition(), 0);
        EXPECT_EQ(mine->selectionCount(), 0);
        for (const int offset : Offsets()) {
            for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                    QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                    QAccessible::LineBoundary, QAccessible::NoBoundary}) {
                const auto ask = [&](QAccessibleTextInterface* i, int which) {
                    // Both ends start at -7, a value no valid answer or -1 sentinel can take. An
                    // interface that leaves an end unwritten therefore shows up in the comparison.
                    int start = -7, end = -7;
                    QString text = which == 0   ? i->textAtOffset(offset, type, &start, &end)
                                   : which == 1 ? i->textBeforeOffset(offset, type, &start, &end)
                                                : i->textAfterOffset(offset, type, &start, &end);
                    // Long answers and whole-text answers are compared by size to keep failure
                    // messages short. The range is still compared in full, e.g. "0-13600 13600".
                    if (type == QAccessible::NoBoundary || text.size() > 200)
                        text = QString::number(text.size()); // the size says enough
                    return QStringLiteral("%1-%2 %3").arg(start).arg(end).arg(text).toStdString();
                };
                for (const int which : {0, 1, 2})
                    EXPECT_EQ(ask(mine, which), ask(theirs, which))
                        << (which == 0   ? "at "
                            : which == 1 ? "before "
                                         : "after ")
                        << offset << " by " << BoundaryName(type);
            }
        }
    }
}

TEST_F(MemoAccessible, CharacterBoxesAreWhereTheViewDrawsThem) {
    // Large, and plain: the document's own accessible boxes ignore where a paragraph lies, and
    // it finds no character at any point.
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "large" : "plain");
        Load(Prose(large ? 300'000 : 2000), large);
        QAccessibleTextInterface* mine = Mine();
        int checked = 0;
        // Every seventh offset in the first 1200 is checked, until the characters run below the
        // visible area.
        for (int p = 0; p < 1200; p += 7) {
            QTextCursor c(bare->document());
            c.setPosition(p);
            const QRect cursor = bare->cursorRect(c);
            // Later positions lie no higher, so the first cursor past the viewport's bottom ends
            // the walk.
            if (cursor.bottom() >= bare->viewport()->height())
                break;
            const QRect box = mine->characterRect(p);
            // The reference box's cursor rectangle is placed in the memo's viewport and mapped to
            // screen coordinates, the coordinates characterRect answers in. This works because
            // both views hold the same text at the same size.
            const QPoint expected = memo.Editor()->viewport()->mapToGlobal(cursor.topLeft());
            EXPECT_EQ(box.x(), expected.x()) << p;
            EXPECT_NEAR(box.y(), expected.y(), 1) << p;
            EXPECT_EQ(box.height(), cursor.height()) << p;
            const QChar ch = bare->document()->characterAt(p);
            // Paragraph and line separators get a box of zero width.
            if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
                EXPECT_EQ(box.width(), 0) << p;
                continue;
            }
            // The width is checked only when the next character sits on the same visual line.
            // After a wrap, the next cursor rectangle starts a new line and says nothing about
            // this width.
            if (c.movePosition(QTextCursor::NextCharacter) &&
                bare->cursorRect(c).y() == cursor.y()) {
                EXPECT_EQ(box.width(), bare->cursorRect(c).x() - cursor.x()) << p;
            }
            // The centre of a character's box must map back to the same offset.
            EXPECT_EQ(mine->offsetAtPoint(box.center()), p) << p;
            ++checked;
        }
        // At least a hundred characters must have been checked, so a view that shows too little
        // text fails.
        EXPECT_GT(checked, 100);
        // Outside the view, and left of the text in the margin.
        const QPoint corner = memo.Editor()->viewport()->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(mine->offsetAtPoint(corner - QPoint(5, 5)), -1);
        EXPECT_EQ(mine->offsetAtPoint(corner + QPoint(1, 10)), -1);
        // Offsets outside the text, before the first character or at the count, yield an empty
        // rectangle.
        EXPECT_EQ(mine->characterRect(-1), QRect());
        EXPECT_EQ(mine->characterRect(mine->characterCount()), QRect());
    }
}

TEST_F(MemoAccessible, SelectsAndEditsAsTheDocumentDoes) {
    Load(Prose(300'000), true);
    QAccessibleTextInterface* mine = Mine();
    QAccessibleTextInterface* theirs = Theirs();
    QAccessibleEditableTextInterface* myEdits = Of(memo.Editor())->editableTextInterface();
    QAccessibleEditableTextInterface* theirEdits = Of(bare)->editableTextInterface();
    ASSERT_NE(myEdits, nullptr);
    // Besides caret and selection, the memo's bytes must equal the reference text converted back
    // to memo bytes.
    const auto same = [&](const char* what) {
        EXPECT_EQ(mine->cursorPosition(), theirs->cursorPosition()) << what;
        EXPECT_EQ(mine->selectionCount(), theirs->selectionCount()) << what;
        int a = 0, b = 0, c = 0, d = 0;
        mine->selection(0, &a, &b);
        theirs->selection(0, &c, &d);
        EXPECT_EQ(std::pair(a, b), std::pair(c, d)) << what;
        const QString raw = bare->document()->toRawText();
        const std::string text = memo.GetText().str(),
                          expected = memo::FromEditorText(
                              std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                  static_cast<std::size_t>(raw.size())));
        // The first differing byte is located only for the message. The comparison itself uses ==,
        // so a 300,000-byte text is never printed whole; only 20 bytes from each side are shown.
        const auto differ =
            std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
        EXPECT_TRUE(text == expected)
            << what << ": the texts differ from byte " << differ.first - text.begin() << ": "
            << text.substr(static_cast<std::size_t>(differ.first - text.begin()), 20) << " | "
            << expected.substr(static_cast<std::size_t>(differ.second - expected.begin()), 20);
    };
    for (QAccessibleTextInterface* i : {mine, theirs})
        i->setSelection(0, 120, 40); // backwards: the cursor at 40

    same("backward selection");
    EXPECT_EQ(Editor()->AnchorPosition(), 120u);
    for (QAccessibleTextInterface* i : {mine, theirs})
        i->removeSelection(0);
    same("selection removed");
    for (QAccessibleTextInterface* i : {mine, theirs})
        i->setCursorPosition(mine->characterCount() - 10);
    same("cursor near the end");
    for (QAccessibleTextInterface* i : {mine, theirs})
        i->setCursorPosition(40);
    same("cursor back at 40");
    for (QAccessibleEditableTextInterface* i : {myEdits, theirEdits})
        i->insertText(5, QStringLiteral("\u0151 x\ny"));
    same("insert with a line break");
    for (QAccessibleEditableTextInterface* i : {myEdits, theirEdits})
        i->deleteText(0, 3);
    same("delete");
    // The text is taken before the replacement, so the undo below can be checked against it.
    const std::string before = memo.GetText().str();
    for (QAccessibleEditableTextInterface* i : {myEdits, theirEdits})
        i->replaceText(10, 30, QStringLiteral("csere"));
    same("replace");
    // One step of the history (the document's interface makes it two: removing, inserting).
    QTest::keyClick(memo.Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(memo.GetText().str() == before) << "undo did not take the replacement back";
}
