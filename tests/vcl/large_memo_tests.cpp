// A memo holding a large text looks and behaves as a plain box: the same keys, clicks, input
// method, clipboard and undo give the same text as in a bare QPlainTextEdit of the same size
// holding the same text, and both draw the same pixels. Texts of short paragraphs keep the
// bare box fast; the memo holds them outside its document all the same, being large.

#include "tests/support/TestApplication.h"
#include "tests/vcl/BareBox.h"
#include "tests/vcl/HungarianProse.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/core/MemoLimit.h"
#include "vcl/memo/LargeControl.h"
#include "vcl/memo/MemoEditor.h"
#include "vcl/memo/MemoText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QString Shown(const std::string& bytes) {
    const std::u16string units = memo::ToEditorText(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// Hungarian prose in CR LF paragraphs of a few lines, with hyphens, tabs and digits.
std::string Prose(std::size_t size) {
    const std::string words[] = {"Titkos",
                                 "\xFCzenet",
                                 "\xE1rv\xEDzt\xFBr\xF5",
                                 "t\xFCk\xF6rf\xFAr\xF3g\xE9p",
                                 "k\xE9k-feh\xE9r",
                                 "0123",
                                 "\t",
                                 "a",
                                 "szavakkal,",
                                 "(z\xE1r\xF3jel)",
                                 "hossz\xFAs\xE1g\xFA",
                                 "-"};
    std::string text;
    unsigned state = 7;
    std::size_t inParagraph = 0;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % std::size(words)];
        if (++inParagraph == 5 + (state >> 8) % 40) {
            text += "\r\n";
            inParagraph = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

// Runs of binary code in paragraphs of 4000 digits: wrapped anywhere.
std::string Digits(std::size_t size) {
    std::string text;
    unsigned state = 3;
    while (text.size() < size) {
        for (int i = 0; i < 4000; ++i) {
            state = state * 1103515245u + 12345u;
            text += static_cast<char>('0' + ((state >> 16) & 1));
        }
        text += "\r\n";
    }
    return text;
}

// The font the window asks for: Tahoma, 11 pixels. The window brings its own Tahoma; the
// tests load it the same way, or, with SKALMO_TEST_FALLBACK_FONT set (a second ctest run),
// leave it out and get the font fontconfig gives for it instead.
constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

bool UsesFallbackFont() {
    return qEnvironmentVariableIsSet("SKALMO_TEST_FALLBACK_FONT");
}

class LargeMemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
        static const bool loaded = UsesFallbackFont() || QFontDatabase::addApplicationFont(
                                                             QString::fromLatin1(kTahomaFile)) >= 0;
        ASSERT_TRUE(loaded) << kTahomaFile;
    }

    LargeMemo() : form(nullptr), memo(&form) {
        form.SetClientWidth(800);
        form.SetClientHeight(400);
        memo.SetParent(&form);
        memo.SetBounds(10, 10, 316, 300);
        bare = MakeBareBox(form.ClientArea(), {400, 10, 316, 300});
        form.Show();
    }

    void Load(const std::string& text, bool anywhere) {
        memo.SetText(text);
        bare->setWordWrapMode(anywhere ? QTextOption::WrapAnywhere
                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
        bare->setPlainText(Shown(text));
        QApplication::processEvents();
        ASSERT_TRUE(Editor()->IsLarge());
    }

    MemoEditor* Editor() { return static_cast<MemoEditor*>(memo.Editor()); }
    // The font the window sets on its form, for both boxes. The form brings its own Tahoma;
    // the fallback run asks for the family without it, as on a system without fonts-wine.
    void UseWindowFont() {
        if (!UsesFallbackFont()) {
            form.SetFont("Tahoma", 11);
            return;
        }
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        form.ClientArea()->window()->setFont(font);
    }
    std::string BareText() const {
        const QString raw = bare->document()->toRawText();
        return memo::FromEditorText(std::u16string_view(
            reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<std::size_t>(raw.size())));
    }

    // Does the same to both boxes and checks that they hold the same text.
    void Both(const std::function<void(QWidget*)>& act, const char* what) {
        act(memo.Editor());
        act(bare);
        QApplication::processEvents();
        ExpectSame(memo.GetText().str(), BareText(), what);
        EXPECT_EQ(Editor()->CursorPosition(),
                  static_cast<std::size_t>(bare->textCursor().position()))
            << what;
        EXPECT_EQ(Editor()->AnchorPosition(), static_cast<std::size_t>(bare->textCursor().anchor()))
            << what;
        const QRect mine =
            static_cast<QWidget*>(memo.Editor())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect theirs = bare->cursorRect();
        // Scrolled, the document's view may sit a pixel lower.
        EXPECT_EQ(mine.x(), theirs.x()) << what;
        EXPECT_NEAR(mine.y(), theirs.y(), 1)
            << what << ": cursor at " << mine.x() << "," << mine.y() << " " << mine.width() << "x"
            << mine.height() << " in the memo, at " << theirs.x() << "," << theirs.y() << " "
            << theirs.width() << "x" << theirs.height() << " in the bare box";
    }

    // Names the first difference rather than printing texts of many kilobytes.
    static void ExpectSame(const std::string& memo, const std::string& bare, const char* what) {
        if (memo == bare)
            return;
        std::size_t at = 0;
        while (at < memo.size() && at < bare.size() && memo[at] == bare[at])
            ++at;
        const std::size_t from = at > 40 ? at - 40 : 0;
        const auto show = [from](std::string s) {
            s = s.substr(from, 80);
            for (char& c : s)
                c = c >= ' ' && c < 127 ? c : '.';
            return s;
        };
        ADD_FAILURE() << what << ": the texts differ from byte " << at << " (sizes " << memo.size()
                      << " and " << bare.size() << ")\n  memo: " << show(memo)
                      << "\n  bare: " << show(bare);
    }

    void ExpectSamePixels(const char* what) {
        // The bare box draws its cursor after keys even without focus; the memo draws it only
        // with focus, as a focused box does.
        bare->setCursorWidth(0);
        memo.Editor()->clearFocus();
        QApplication::processEvents();
        const QImage a = memo.Editor()->grab().toImage(), b = bare->grab().toImage();
        if (a == b)
            return bare->setCursorWidth(1);
        bare->setCursorWidth(1);
        a.save(QStringLiteral("/tmp/large-memo-%1-memo.png").arg(what));
        b.save(QStringLiteral("/tmp/large-memo-%1-bare.png").arg(what));
        ADD_FAILURE() << what << ": the boxes draw differently (pictures in /tmp/large-memo-*)";
    }

    TForm form;
    TMemo memo;
    QPlainTextEdit* bare;
};

void Keys(QWidget* w, std::initializer_list<QKeyCombination> keys) {
    for (const QKeyCombination k : keys)
        QTest::keyClick(w, k.key(), k.keyboardModifiers());
}

// Key presses that type `utf8`, accented letters included, as a keyboard layout sends them.
void Type(QWidget* w, const char* utf8) {
    for (const QChar c : QString::fromUtf8(utf8))
        QTest::sendKeyEvent(QTest::Click, w,
                            c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                            QString(c), Qt::NoModifier);
}

const Qt::KeyboardModifier Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier;

} // namespace

TEST_F(LargeMemo, ReadsBackEveryByteSetAndHoldsItOutsideTheDocument) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string texts[] = {Prose(300'000) + "\r\n" + all + "\n\r\r\n",
                                 std::string(9000, '1') + "\r", Digits(300'000) + "\n"};
    for (const std::string& text : texts) {
        memo.SetText(text);
        EXPECT_TRUE(Editor()->IsLarge());
        EXPECT_EQ(memo.GetText().str(), text);
        EXPECT_TRUE(memo.Editor()->document()->isEmpty());
    }
    memo.SetText("kicsi\r\nsz\xF6veg");
    EXPECT_FALSE(Editor()->IsLarge());
    EXPECT_EQ(memo.Editor()->toPlainText(), QString::fromUtf8("kicsi\nszöveg"));
}

TEST_F(LargeMemo, DrawsTheSamePixelsAsAPlainBox) {
    for (const bool anywhere : {false, true}) {
        Load(anywhere ? Digits(300'000) : Prose(300'000), anywhere);
        ExpectSamePixels(anywhere ? "digits-top" : "prose-top");
        // A selection across wrapped lines and a paragraph break.
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home});
                Keys(w, {Shift | Qt::Key_Down, Shift | Qt::Key_Down, Shift | Qt::Key_End});
            },
            "select");
        // Prose not: past a line wrapped after a blank the fill differs (docs/architecture.md).
        if (anywhere)
            ExpectSamePixels("digits-selected");
    }
}

TEST_F(LargeMemo, KeysEditAsInAPlainBox) {
    for (const bool anywhere : {false, true}) {
        Load(anywhere ? Digits(300'000) : Prose(300'000), anywhere);
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_End});
            },
            "down and end");
        Both([](QWidget* w) { Type(w, "X ő"); }, "type at a line's end");
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_Home, Qt::Key_Left, Qt::Key_Backspace});
            },
            "backspace at a line start");
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Delete});
            },
            "delete");
        Both(
            [](QWidget* w) {
                Keys(w, {Ctrl | Qt::Key_Right, Ctrl | Qt::Key_Right, Ctrl | Qt::Key_Backspace});
            },
            "words");
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return});
            },
            "page down and enter");
        Both(
            [](QWidget* w) {
                Keys(w, {Qt::Key_PageUp, Shift | Qt::Key_PageDown, Qt::Key_Delete});
            },
            "page up and select a page");
        Both(
            [](QWidget* w) {
                Keys(w, {Ctrl | Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_Home});
                Type(w, "vég");
            },
            "end of the text");
        Both(
            [](QWidget* w) {
                Keys(w, {Ctrl | Qt::Key_Home, Qt::Key_Down, Qt::Key_Down});
                Type(w, "!");
            },
            "back to the top");
    }
}

TEST_F(LargeMemo, SelectionClipboardAndUndoAsInAPlainBox) {
    Load(Prose(300'000), false);
    Both(
        [](QWidget* w) {
            Keys(w, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right});
            Keys(w, {Shift | Qt::Key_Down, Shift | Qt::Key_Down, Shift | Qt::Key_Right});
            Keys(w, {Ctrl | Qt::Key_C, Ctrl | Qt::Key_End, Ctrl | Qt::Key_V});
        },
        "copy to the end");
    Both(
        [](QWidget* w) {
            Keys(w, {Ctrl | Qt::Key_Home, Shift | Qt::Key_Down, Ctrl | Qt::Key_X});
        },
        "cut");
    Both([](QWidget* w) { Keys(w, {Qt::Key_Down, Ctrl | Qt::Key_V, Ctrl | Qt::Key_V}); }, "paste");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "undo a paste");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z, Ctrl | Qt::Key_Z}); }, "undo cut and paste");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Y}); }, "redo");
    Both(
        [](QWidget* w) {
            Type(w, "abc");
            Keys(w, {Ctrl | Qt::Key_Z});
        },
        "undo typing");
    Both(
        [](QWidget* w) {
            Keys(w, {Ctrl | Qt::Key_A, Ctrl | Qt::Key_C, Qt::Key_Delete});
        },
        "select all");
    EXPECT_EQ(memo.GetText(), "");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_V}); }, "paste it all back");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), bare->toPlainText());
    Both(
        [](QWidget* w) {
            QGuiApplication::clipboard()->setText(
                QString::fromUtf8("egy\r\nkett\u0151\nh\u00E1rom"));
            Keys(w,
                 {Ctrl | Qt::Key_Home, Ctrl | Qt::Key_V, Shift | Qt::Key_Return, Qt::Key_Return});
        },
        "line breaks typed and pasted");
    EXPECT_EQ(memo.GetText().str().substr(0, 21), "egy\r\nkett\xF5\r\nh\xE1rom\r\n\r\n");
}

// A pasted line separator is a paragraph break as a typed one is; the lone LFs the program
// put into the box stay.
TEST_F(LargeMemo, APastedLineSeparatorIsAParagraphBreak) {
    memo.SetText(std::string(300'000, 'a') + "\nb\nc");
    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\u2028y"));
    Keys(memo.Editor(), {Ctrl | Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Ctrl | Qt::Key_V});
    EXPECT_EQ(memo.GetText().str().substr(300'000), "\nbx\r\ny\nc");
}

// A large box holds a byte per character: what the code page lacks shows as "?" at once, as
// saving writes it; its own characters stay.
TEST_F(LargeMemo, ACharacterOutsideTheCodePageIsAQuestionMarkAtOnce) {
    memo.SetText(std::string(300'000, 'a'));
    QGuiApplication::clipboard()->setText(QString::fromUtf8("ñ😀ő€"));
    Keys(memo.Editor(), {Ctrl | Qt::Key_End, Ctrl | Qt::Key_V});
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("中"));
    QApplication::sendEvent(memo.Editor(), &typed);
    EXPECT_EQ(Editor()->TextRange(300'000, 300'010), QString::fromUtf8("??ő€?"));
    EXPECT_EQ(Editor()->CursorPosition(), 300'005u);
    EXPECT_EQ(memo.GetText().str().substr(300'000), "??\xF5\x80?");
}

TEST_F(LargeMemo, MouseAndInputMethodAsInAPlainBox) {
    Load(Prose(300'000), false);
    for (const QPoint at : {QPoint(60, 40), QPoint(5, 100), QPoint(300, 150), QPoint(150, 290)}) {
        Both(
            [at](QWidget* w) {
                auto* box = static_cast<QPlainTextEdit*>(w);
                QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
                Type(w, "#");
            },
            "click and type");
    }
    Both(
        [](QWidget* w) {
            auto* box = static_cast<QPlainTextEdit*>(w);
            QTest::mousePress(box->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
            QTest::mouseMove(box->viewport(), QPoint(200, 120));
            QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, QPoint(200, 120));
            Keys(w, {Qt::Key_Backspace});
        },
        "drag a selection");
    Both(
        [](QWidget* w) {
            QInputMethodEvent compose(QStringLiteral("o"), {});
            QApplication::sendEvent(w, &compose);
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUtf8("ő"));
            QApplication::sendEvent(w, &commit);
        },
        "input method");
}

TEST_F(LargeMemo, AppendingALongerTextKeepsTheBoxAndReadsBackWhole) {
    const std::string part = Prose(3000);
    std::string all;
    for (int i = 0; i < 120; ++i) {
        all += part;
        memo.SetText(memo.GetText() + part);
    }
    EXPECT_TRUE(Editor()->IsLarge());
    EXPECT_EQ(memo.GetText().str(), all);
}

// "Megnyit" appends a file: the same as setting the whole text anew, but a large box only
// takes the new part on.
TEST_F(LargeMemo, AppendingReadsAsSettingTheWholeTextAndKeepsALargeBox) {
    const std::string large = Prose(300'000);
    struct Case {
        const char* what;
        std::string held, more;
        bool keepsTheView; // the large view goes on, rather than being made anew
    };
    const Case cases[] = {
        {"small to small", "kis\r", "\n\xFCzenet", false},
        {"small to large", "kis ", large, false},
        {"large and more", large, "\r\nm\xE9g\rx\n", true},
        {"a lone CR and an LF become a paragraph break", large + "\r", "\nv\xE9ge", false},
        {"the text ends at a NUL", large, std::string("el\0\xF5tte", 7), true},
    };
    // Given whole, or read by AppendRead straight into the box (with a copy into a box that
    // is not large).
    const std::function<void(const std::string&)> routes[] = {
        [this](const std::string& more) { memo.AppendText(more); },
        [this](const std::string& more) {
            EXPECT_TRUE(memo.AppendRead([&](std::string& into, std::size_t room) {
                EXPECT_TRUE(room == std::string::npos ? into.empty() : room >= more.size());
                into += more;
                return true;
            }));
        },
    };
    for (const auto& append : routes)
        for (const Case& c : cases) {
            memo.SetText(c.held);
            Keys(memo.Editor(), {Ctrl | Qt::Key_End, Qt::Key_A});
            const memo::LargeControl* before = Editor()->Large();
            append(c.more);
            std::string expected = c.held + "a" + c.more;
            expected.erase(std::min(expected.find('\0'), expected.size()));
            // The typed "a" stays, the cursor goes to the start, the history is cleared.
            EXPECT_EQ(memo.GetText().str(), expected) << c.what;
            EXPECT_EQ(Editor()->CursorPosition(), 0u) << c.what;
            EXPECT_FALSE(memo.Editor()->document()->isUndoAvailable() ||
                         (Editor()->Large() && Editor()->Large()->Model().CanUndo()))
                << c.what;
            if (c.keepsTheView) {
                EXPECT_EQ(Editor()->Large(), before) << c.what;
            }
        }
    // The limit counts bytes, CR LF as two.
    memo.SetText(large);
    const std::size_t bytes = large.size();
    EXPECT_FALSE(Editor()->AppendBytes("xy", bytes + 1));
    EXPECT_EQ(memo.GetText().str(), large);
    EXPECT_TRUE(Editor()->AppendBytes("xy", bytes + 2));
    EXPECT_EQ(memo.GetText().str(), large + "xy");

    // A read that fails, or that goes past the box's limit, leaves the box as it was.
    memo.SetText(large);
    EXPECT_FALSE(memo.AppendRead([](std::string& into, std::size_t) {
        into += "f\xE9lig";
        return false;
    }));
    EXPECT_EQ(memo.GetText().str(), large);
    std::size_t room = 0;
    std::string* text = Editor()->AppendRoom(bytes + 1, room);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(room, 1u);
    const std::size_t from = text->size();
    *text += "xy";
    EXPECT_FALSE(Editor()->EndAppend(from, true, bytes + 1));
    EXPECT_EQ(memo.GetText().str(), large);
    Keys(memo.Editor(), {Qt::Key_B});
    EXPECT_EQ(memo.GetText().str(), "b" + large);
}

// An append below the lines in view and the cursor's blink repaint only part of the box, or
// nothing: what is on screen (the window's backing store) stays what a full repaint draws.
TEST_F(LargeMemo, PartialRepaintsLeaveTheScreenAsAFullOne) {
    const auto expectScreenAsDrawn = [this](const char* what) {
        QApplication::processEvents();
        QWidget* box = memo.Editor()->viewport();
        const QPoint at = box->mapTo(box->window(), QPoint(0, 0));
        const QImage shown =
            box->screen()
                ->grabWindow(box->window()->winId(), at.x(), at.y(), box->width(), box->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, drawn) << what;
    };
    memo.Editor()->setFocus();
    memo.SetText(Prose(300'000));
    expectScreenAsDrawn("a large text set");
    memo.AppendText("\r\nm\xE9g egy bekezd\xE9s");
    expectScreenAsDrawn("appended below the view");
    EXPECT_EQ(memo.GetText().str(), Prose(300'000) + "\r\nm\xE9g egy bekezd\xE9s");

    // A large box holding a short text again: the append shows.
    Keys(memo.Editor(), {Ctrl | Qt::Key_A, Qt::Key_X, Qt::Key_Return, Qt::Key_Y});
    ASSERT_TRUE(Editor()->IsLarge());
    Keys(memo.Editor(), {Ctrl | Qt::Key_Home});
    expectScreenAsDrawn("a short text in a large box");
    memo.AppendText(" \xFAj sz\xF6veg");
    expectScreenAsDrawn("appended in view");
    EXPECT_EQ(memo.GetText().str(), "x\r\ny \xFAj sz\xF6veg");

    // The cursor blinks off and on again.
    Keys(memo.Editor(), {Qt::Key_End});
    for (int blink = 0; blink < 2; ++blink) {
        const bool was = Editor()->Large()->View().CursorShown();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Editor()->Large()->View().CursorShown() != was; }, 2000));
        expectScreenAsDrawn(was ? "the cursor blinked off" : "the cursor blinked on");
    }
}

TEST_F(LargeMemo, RefusesATextOverTheLimitAndKeepsTheOldOne) {
    memo.SetText("r\xE9gi");
    std::string huge(memo::MaxLength + 1, 'a');
    try {
        memo.SetText(AnsiString(std::move(huge)));
        FAIL() << "no refusal";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, memo::TooLongMessage);
    }
    EXPECT_EQ(memo.GetText(), "r\xE9gi");
}

// What a screen reader asks of a box (its characters, their places, the cursor, edits) and
// the changes it is told of read the same in a large box as in a plain one.
TEST_F(LargeMemo, TellsItsCharactersCursorAndChangesAsAPlainBox) {
    Load(Prose(300'000), false);
    MemoEditor* editor = Editor();
    const QString shown = bare->document()->toRawText();
    EXPECT_EQ(editor->CharacterCount(), static_cast<std::size_t>(shown.size()));
    EXPECT_EQ(editor->TextRange(1000, 1100), shown.mid(1000, 100));
    EXPECT_EQ(editor->TextRange(shown.size() - 5, shown.size() + 9), shown.right(5));
    // Characters on the first lines, at a paragraph's end, after a wrap.
    for (const std::size_t p : {0, 1, 37, 60, 61, 200, 400}) {
        QTextCursor at(bare->document());
        at.setPosition(static_cast<int>(p));
        const QRect left = bare->cursorRect(at);
        at.movePosition(QTextCursor::NextCharacter);
        const QRect right = bare->cursorRect(at);
        const QRect mine = editor->CharacterRect(p);
        EXPECT_EQ(mine.left(), left.left()) << p;
        EXPECT_NEAR(mine.top(), left.top(), 1) << p;
        if (right.top() == left.top()) {
            EXPECT_NEAR(mine.right() + 1, right.left(), 1) << p;
        }
        const QPoint inside(mine.left() + mine.width() / 3, mine.center().y());
        EXPECT_EQ(editor->CharacterAt(inside),
                  static_cast<std::size_t>(bare->cursorForPosition(inside).position()))
            << p;
    }

    QSignalSpy moved(editor, &QPlainTextEdit::cursorPositionChanged);
    QSignalSpy selected(editor, &QPlainTextEdit::selectionChanged);
    QSignalSpy edited(editor, &MemoEditor::Edited);
    Both(
        [editor](QWidget* w) {
            if (w == editor) {
                editor->SetSelection(120, 100);
                return editor->ReplaceRange(10, 14, QStringLiteral("egy\nkett\u0151"));
            }
            auto* box = static_cast<QPlainTextEdit*>(w);
            QTextCursor c = box->textCursor();
            c.setPosition(10);
            c.setPosition(14, QTextCursor::KeepAnchor);
            c.insertText(QStringLiteral("egy\nkett\u0151"));
            box->setTextCursor(c);
        },
        "replace a range");
    EXPECT_EQ(selected.count(), 2) << "a selection made and gone";
    EXPECT_EQ(moved.count(), 2);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0], (QList<QVariant>{QVariant::fromValue<std::size_t>(10),
                                          QVariant::fromValue<std::size_t>(4),
                                          QVariant::fromValue<std::size_t>(9)}));
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "undo the replacement");
    EXPECT_EQ(edited.count(), 2);

    // The same calls on a small box, in its document.
    QSignalSpy large(editor, &MemoEditor::LargeChanged);
    memo.SetText("kicsi\r\nsz\xF6veg");
    EXPECT_EQ(large.count(), 1);
    EXPECT_EQ(editor->CharacterCount(), 12u);
    editor->SetSelection(2, 8);
    EXPECT_EQ(editor->TextRange(editor->AnchorPosition(), editor->CursorPosition()),
              QStringLiteral("csi\u2029sz"));
    edited.clear();
    editor->ReplaceRange(0, 5, QStringLiteral("nagy"));
    EXPECT_EQ(memo.GetText(), "nagy\r\nsz\xF6veg");
    EXPECT_GE(edited.count(), 1);
    EXPECT_EQ(editor->CharacterAt(editor->CharacterRect(7).center()), 7u);
}

// A paste that makes a small box large keeps what was typed before it undoable, and redo
// brings the paste back, as in a plain box.
TEST_F(LargeMemo, UndoGoesOnPastThePasteThatMadeTheBoxLarge) {
    memo.SetText("");
    bare->setPlainText({});
    const std::string prose = HungarianProse(300'000);
    Both([](QWidget* w) { Type(w, "XYZ "); }, "type into an empty box");
    Both(
        [&prose](QWidget* w) {
            QGuiApplication::clipboard()->setText(Shown(prose));
            Keys(w, {Ctrl | Qt::Key_V});
        },
        "paste a large text");
    EXPECT_TRUE(Editor()->IsLarge());
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "undo the paste");
    EXPECT_EQ(memo.GetText(), "XYZ ");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "undo the typing");
    EXPECT_EQ(memo.GetText(), "");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "nothing left to undo");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Y}); }, "redo the typing");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Y}); }, "redo the paste");
    EXPECT_EQ(memo.GetText().str(), "XYZ " + prose);
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z, Ctrl | Qt::Key_Z}); }, "undo both again");
    Both([](QWidget* w) { Type(w, "új"); }, "type instead");
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Y}); }, "no redo after an edit");
    EXPECT_EQ(memo.GetText(), Cp1250("új"));
}

// Every selection made with the keys or the mouse becomes the X11 selection, as in a plain
// box, so that a middle click elsewhere pastes it. The selection needs an X11 display: ctest
// runs these cases again under Xvfb.
TEST_F(LargeMemo, EverySelectionIsTheX11SelectionAsInAPlainBox) {
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "no X11 selection on this platform";
    Load(HungarianProse(300'000), false);
    const QString stale = QStringLiteral("régi");
    struct Step {
        const char* what;
        std::function<void(QWidget*)> act;
    };
    const Step steps[] = {
        {"shift and arrows",
         [](QWidget* w) {
             Keys(w, {Qt::Key_Down, Shift | Qt::Key_Right, Shift | Qt::Key_Right,
                      Shift | Qt::Key_Down});
         }},
        {"shift and page down", [](QWidget* w) { Keys(w, {Shift | Qt::Key_PageDown}); }},
        {"shift and a word",
         [](QWidget* w) {
             Keys(w, {Qt::Key_Right, Ctrl | Shift | Qt::Key_Right});
         }},
        {"select all", [](QWidget* w) { Keys(w, {Ctrl | Qt::Key_A}); }},
        {"to the end",
         [](QWidget* w) {
             Keys(w, {Ctrl | Qt::Key_Home, Ctrl | Shift | Qt::Key_End});
         }},
        {"a double click",
         [](QWidget* w) {
             auto* box = static_cast<QPlainTextEdit*>(w);
             QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, QPoint(60, 40));
         }},
        {"a drag",
         [](QWidget* w) {
             auto* box = static_cast<QPlainTextEdit*>(w);
             QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
             QTest::mousePress(box->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
             QTest::mouseMove(box->viewport(), QPoint(200, 120));
             QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, QPoint(200, 120));
         }},
    };
    for (const Step& step : steps) {
        QString got[2];
        int i = 0;
        for (QWidget* w : {static_cast<QWidget*>(memo.Editor()), static_cast<QWidget*>(bare)}) {
            QGuiApplication::clipboard()->setText(stale, QClipboard::Selection);
            step.act(w);
            QApplication::processEvents();
            got[i++] = QGuiApplication::clipboard()->text(QClipboard::Selection);
        }
        EXPECT_NE(got[1], stale) << step.what;
        EXPECT_EQ(got[0].size(), got[1].size()) << step.what;
        EXPECT_TRUE(got[0] == got[1]) << step.what;
    }
}

// Where every line starts: in the document's layout, laid out to the end, and in the large box.
std::vector<std::size_t> DocumentLineStarts(QPlainTextEdit* box) {
    std::vector<std::size_t> starts;
    QAbstractTextDocumentLayout* layout = box->document()->documentLayout();
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        layout->blockBoundingRect(b); // lays the block out
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            starts.push_back(
                static_cast<std::size_t>(b.position() + b.layout()->lineAt(i).textStart()));
    }
    return starts;
}

std::vector<std::size_t> LargeLineStarts(MemoEditor* editor) {
    std::vector<std::size_t> starts;
    memo::WrapIndex& wrap = editor->Large()->View().Wrap();
    for (std::size_t line = 0; wrap.HasLine(line); ++line)
        starts.push_back(wrap.LineStart(line));
    return starts;
}

// Ordinary prose breaks into the same lines as in the document, with the window's Tahoma
// (kerned) and with the font that stands in for it, and the view draws the same pixels.
TEST_F(LargeMemo, ProseBreaksIntoTheDocumentsLinesWithTheWindowsFont) {
    UseWindowFont();
    const std::string prose = HungarianProse(300'000);
    Load(prose, false);
    const QString family = QFontInfo(bare->font()).family();
    EXPECT_EQ(family == QStringLiteral("Tahoma"), !UsesFallbackFont()) << family.toStdString();
    const std::vector<std::size_t> theirs = DocumentLineStarts(bare);
    const std::vector<std::size_t> mine = LargeLineStarts(Editor());
    std::size_t at = 0;
    while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at])
        ++at;
    if (at < mine.size() || at < theirs.size()) {
        const QString shown = bare->document()->toRawText();
        const std::size_t from = at > 0 ? theirs[at - 1] : 0;
        ADD_FAILURE() << family.toStdString() << ": " << at << " of " << theirs.size()
                      << " lines alike, then the document's line after \""
                      << shown.mid(static_cast<qsizetype>(from), 60).toStdString()
                      << "\" starts at " << (at < theirs.size() ? theirs[at] : 0)
                      << ", the large box's at " << (at < mine.size() ? mine[at] : 0);
    }
    ExpectSamePixels("prose-top");
    // Down to the end and back, line by line, past every paragraph end.
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_End}); }, "to the end");
    Both(
        [](QWidget* w) {
            Keys(w, {Ctrl | Qt::Key_Home, Qt::Key_Down, Qt::Key_Down});
        },
        "back to the top");
    ExpectSamePixels("prose-top-again");
}

// The wheel scrolls a large box as far as a plain one: small turns (a touchpad's, a fine
// wheel's) add up to lines, a turn back starts again.
TEST_F(LargeMemo, WheelTurnsScrollAsFarAsInAPlainBox) {
    UseWindowFont();
    Load(HungarianProse(300'000), false);
    const auto turn = [](QWidget* w, int delta, Qt::KeyboardModifiers modifiers = {}) {
        auto* box = static_cast<QPlainTextEdit*>(w);
        const QPointF at(100, 100);
        QWheelEvent wheel(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box->viewport(), &wheel);
    };
    struct Turn {
        int delta;
        Qt::KeyboardModifiers modifiers;
    };
    const Turn turns[] = {{-20, {}},  {-20, {}},  {-20, {}}, {-50, {}}, {30, {}},
                          {-120, {}}, {-360, {}}, {15, {}},  {15, {}},  {120, {}},
                          {1200, {}}, {60, {}},   {-30, {}}};
    int step = 0;
    for (const Turn& t : turns) {
        turn(memo.Editor(), t.delta, t.modifiers);
        turn(bare, t.delta, t.modifiers);
        EXPECT_EQ(Editor()->Large()->View().Top(),
                  static_cast<std::size_t>(bare->verticalScrollBar()->value()))
            << "after turn " << step << " of " << t.delta;
        ++step;
    }
}

// Where the context menu opens from the Menu key, from the box's top left; closed at once.
QPoint KeyboardMenuAt(QWidget* box) {
    QPoint at(-1, -1);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            at = menu->pos() - box->mapToGlobal(QPoint(0, 0));
            shown = true;
            menu->close();
        }
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                          box->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(box, &key);
    for (int i = 0; i < 100 && !shown; ++i)
        QApplication::processEvents();
    return at;
}

TEST_F(LargeMemo, TheMenuKeyOpensTheMenuAtTheCursorAsInAPlainBox) {
    UseWindowFont();
    Load(HungarianProse(300'000), false);
    // Near the left, so that the screen's edge moves neither menu.
    Both(
        [](QWidget* w) {
            Keys(w, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home,
                     Qt::Key_Right, Qt::Key_Right, Qt::Key_Right});
        },
        "into a line");
    const QPoint mine = KeyboardMenuAt(memo.Editor()), theirs = KeyboardMenuAt(bare);
    EXPECT_NE(theirs, QPoint(-1, -1)) << "no menu";
    EXPECT_EQ(mine, theirs);
    EXPECT_GT(mine.y(), 30) << "at the cursor's line, not the box's top";
}

// A double click selects by Qt's word rule (a blank takes a neighbouring word, an ellipsis or
// a run of punctuation goes whole), a triple click the paragraph with its break, dragging on
// whole paragraphs, as in a plain box.
TEST_F(LargeMemo, DoubleAndTripleClicksSelectAsInAPlainBox) {
    UseWindowFont();
    Load(HungarianProse(300'000, 3), false); // numbers, quotation marks, a dash, an ellipsis
    const QString shown = bare->document()->toRawText();
    std::vector<QPoint> points;
    for (const char* what : {"konyhában", " ", "...", "„", "–", "”", ", "}) {
        const QString part = QString::fromUtf8(what);
        const qsizetype at = shown.indexOf(part);
        ASSERT_GE(at, 0) << what;
        for (const qsizetype k : {qsizetype{0}, part.size() / 2}) {
            const QRect r = Editor()->CharacterRect(static_cast<std::size_t>(at + k));
            ASSERT_LT(r.bottom(), 290) << what << " is not on the first screen";
            points.push_back({r.left() + 1, r.center().y()});
            points.push_back({r.right(), r.center().y()});
        }
    }
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(1); // no click here is a third one
    for (const QPoint p : points) {
        Both(
            [p](QWidget* w) {
                auto* box = static_cast<QPlainTextEdit*>(w);
                QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, p);
                QTest::qWait(3);
            },
            "double click");
    }
    QApplication::setDoubleClickInterval(interval);
    const QPoint triple = points.front();
    Both(
        [triple](QWidget* w) {
            auto* box = static_cast<QPlainTextEdit*>(w);
            QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, triple);
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, triple);
        },
        "triple click");
    Both(
        [triple](QWidget* w) {
            auto* box = static_cast<QPlainTextEdit*>(w);
            QTest::qWait(QApplication::doubleClickInterval() + 20);
            QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, triple + QPoint(0, 40));
            QTest::mousePress(box->viewport(), Qt::LeftButton, {}, triple + QPoint(0, 40));
            QTest::mouseMove(box->viewport(), triple + QPoint(30, 120));
            QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, triple + QPoint(30, 120));
        },
        "triple click and drag");
    EXPECT_TRUE(bare->textCursor().hasSelection());
}

// Dragging a selection past the box's edge scrolls as fast as a plain box does: faster the
// further the mouse is outside. Both boxes drag at once, in the same event loop, and the lines
// each has scrolled are compared.
TEST_F(LargeMemo, DraggingPastTheEdgeScrollsAsFastAsAPlainBox) {
    UseWindowFont();
    Load(HungarianProse(300'000), false);
    for (const int below : {3, 20}) {
        memo.SetText(memo.GetText()); // from the top again
        bare->setPlainText(bare->toPlainText());
        QWidget* views[] = {memo.Editor()->viewport(), bare->viewport()};
        const QPoint out(40, views[1]->height() + below);
        for (QWidget* view : views)
            QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 30));
        // The plain box reads where the mouse is from the cursor's position.
        QCursor::setPos(views[1]->mapToGlobal(out));
        for (QWidget* view : views)
            QTest::mouseMove(view, out);
        QTest::qWait(500);
        for (QWidget* view : views)
            QTest::mouseRelease(view, Qt::LeftButton, {}, out);
        const auto mine = static_cast<double>(Editor()->Large()->View().Top());
        const auto theirs = static_cast<double>(bare->verticalScrollBar()->value());
        EXPECT_GT(theirs, 0) << below;
        EXPECT_NEAR(mine, theirs, 0.35 * theirs + 1) << "lines scrolled " << below << " px below";
    }
}

// Real pointer input on the X display, through xdotool: a drag needs the window system's own
// press, motion and release.
void PointerDrag(QWidget* view, QPoint from, QPoint to) {
    const QPoint a = view->mapToGlobal(from), b = view->mapToGlobal(to);
    const auto n = [](int v) { return QString::number(v); };
    QProcess::startDetached(
        QStringLiteral("xdotool"),
        {"mousemove", n(a.x()), n(a.y()),    "sleep",   "0.2",        "mousedown", "1",
         "sleep",     "0.2",    "mousemove", n(a.x()),  n(a.y() + 8), "sleep",     "0.2",
         "mousemove", n(b.x()), n(b.y()),    "sleep",   "0.2",        "mousemove", n(b.x() + 1),
         n(b.y()),    "sleep",  "0.2",       "mouseup", "1"});
    QTest::qWait(2000);
}

// A selection dragged with the mouse moves within the box (or is copied with Ctrl), as in a
// plain box. Needs the X display (ctest runs it under Xvfb) and xdotool.
TEST_F(LargeMemo, DraggingTheSelectionMovesItAsInAPlainBoxX11) {
    if (!QGuiApplication::clipboard()->supportsSelection() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs an X11 display and xdotool";
    UseWindowFont();
    Load(HungarianProse(300'000), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(memo.Editor()->window()));
    Both(
        [](QWidget* w) {
            w->setFocus();
            Keys(w, {Ctrl | Qt::Key_Home, Qt::Key_Down, Ctrl | Shift | Qt::Key_Right,
                     Ctrl | Shift | Qt::Key_Right});
        },
        "select two words");
    const QRect word = Editor()->CharacterRect(Editor()->AnchorPosition() + 1);
    const QPoint from = word.center(), to = word.center() + QPoint(40, 42);
    Both([&](QWidget* w) { PointerDrag(static_cast<QPlainTextEdit*>(w)->viewport(), from, to); },
         "drag the words two lines down");
    EXPECT_NE(memo.GetText().str(), HungarianProse(300'000)) << "nothing moved";
    Both([](QWidget* w) { Keys(w, {Ctrl | Qt::Key_Z}); }, "undo the move");
    EXPECT_EQ(memo.GetText().str(), HungarianProse(300'000));
}
