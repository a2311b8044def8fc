// The large box's text model and wrap index, without a widget.

#include "vcl/core/MemoLimit.h"
#include "vcl/memo/TextModel.h"
#include "vcl/memo/WrapIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using memo::TextModel;
using Kind = TextModel::Kind;

// Every notification, in order, as text.
struct Recorder final : TextModel::Observer {
    explicit Recorder(TextModel& m) : model(m) { model.AddObserver(this); }
    ~Recorder() { model.RemoveObserver(this); }
    void TextChanged(const TextModel::Change& c) override {
        events.push_back("text " + std::to_string(c.position) + " -" +
                         std::string(c.removed.begin(), c.removed.end()) + " +" +
                         std::string(c.added.begin(), c.added.end()) +
                         (c.replacedAll ? " all" : ""));
    }
    void CursorChanged(std::size_t oldCursor, std::size_t oldAnchor) override {
        events.push_back("cursor " + std::to_string(oldAnchor) + ":" + std::to_string(oldCursor) +
                         " > " + std::to_string(model.Anchor()) + ":" +
                         std::to_string(model.Cursor()));
    }
    TextModel& model;
    std::vector<std::string> events;
};

TEST(TextModel, TypingAndDeletingMergeIntoOneStepAsInTheDocument) {
    struct Case {
        const char* what;
        std::vector<std::pair<Kind, int>> steps; // a kind, and +1 to type "x" or -1 to delete
        std::u16string afterOneUndo;
    };
    // From "abc|def" (the cursor after c).
    const Case cases[] = {
        {"typing goes on", {{Kind::Typing, 1}, {Kind::Typing, 1}}, u"abcdef"},
        {"backspaces go on", {{Kind::Backspace, -1}, {Kind::Backspace, -1}}, u"abcdef"},
        {"deletes go on", {{Kind::Delete, -1}, {Kind::Delete, -1}}, u"abcdef"},
        {"a paste is a step of its own", {{Kind::Typing, 1}, {Kind::Other, 1}}, u"abcxdef"},
        {"backspace after typing is a new step",
         {{Kind::Typing, 1}, {Kind::Backspace, -1}},
         u"abcxdef"},
    };
    for (const Case& c : cases) {
        TextModel model(u"abcdef");
        model.Select(3, 3);
        for (const auto& [kind, step] : c.steps) {
            const std::size_t at = model.Cursor();
            if (step > 0)
                model.Replace(at, at, u"x", kind);
            else if (kind == Kind::Delete)
                model.Replace(at, at + 1, {}, kind);
            else
                model.Replace(at - 1, at, {}, kind);
        }
        model.Undo();
        EXPECT_EQ(model.Text(), c.afterOneUndo) << c.what;
        while (model.CanRedo())
            model.Redo();
        while (model.CanUndo())
            model.Undo();
        EXPECT_EQ(model.Text(), u"abcdef") << c.what;
    }
}

TEST(TextModel, AMoveEndsTheTypingStepAndUndoPutsTheCursorAfterTheText) {
    TextModel model(u"abc");
    model.Select(3, 3);
    model.Replace(3, 3, u"x", Kind::Typing);
    model.MoveCursor(0, false);
    model.MoveCursor(4, false);
    model.Replace(4, 4, u"y", Kind::Typing);
    model.Undo();
    EXPECT_EQ(model.Text(), u"abcx");
    EXPECT_EQ(model.Cursor(), 4u);
    model.Redo();
    EXPECT_EQ(model.Text(), u"abcxy");
    EXPECT_EQ(model.Cursor(), 5u);
    model.Replace(0, 1, u"Z");
    EXPECT_FALSE(model.CanRedo()) << "an edit forgets what was undone";
}

TEST(TextModel, ObserversHearEveryChangeWithTheRemovedText) {
    TextModel model(u"abc");
    Recorder r(model);
    model.Select(1, 3);
    model.Insert(u"X");
    model.Undo();
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"cursor 0:0 > 1:3", "text 1 -bc +X", "cursor 1:3 > 2:2",
                                        "text 1 -X +bc", "cursor 2:2 > 3:3"}));
}

TEST(TextModel, SettingATextAppendsWhatGoesOnAndElseReplacesItAll) {
    TextModel model(u"abc");
    model.Replace(0, 0, u"-");
    Recorder r(model);
    EXPECT_TRUE(model.SetText(u"-abcdef"));
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.SetText(u"xyz"));
    EXPECT_EQ(model.Text(), u"xyz");
    EXPECT_EQ(r.events, (std::vector<std::string>{"text 4 - +def", "cursor 1:1 > 0:0",
                                                  "text 0 --abcdef +xyz all", "cursor 0:0 > 0:0"}));
}

TEST(TextModel, AnEditPastTheLimitChangesNothing) {
    TextModel model(u"111", 4);
    EXPECT_TRUE(model.Replace(0, 0, u"2"));
    EXPECT_FALSE(model.Replace(0, 0, u"3"));
    EXPECT_TRUE(model.Replace(0, 1, u"4")) << "replacing keeps the size";
    EXPECT_EQ(model.Text(), u"4111");
    EXPECT_FALSE(model.Replace(0, 0, u"5"));
    EXPECT_EQ(TextModel().Limit(), memo::MaxLength);
}

TEST(TextModel, WordsAndCharactersStepAsTheDocumentsCursor) {
    // "ab, cd" then a paragraph, a surrogate pair, and "ef".
    const TextModel model(u"ab, cd\u2029\U0001F600 ef");
    EXPECT_EQ(model.NextWord(0), 2u);
    EXPECT_EQ(model.NextWord(2), 4u) << "a run of separators with its blank";
    EXPECT_EQ(model.NextWord(4), 6u);
    EXPECT_EQ(model.NextWord(6), 7u) << "the paragraph break alone";
    EXPECT_EQ(model.PreviousWord(7), 6u);
    EXPECT_EQ(model.PreviousWord(6), 4u);
    EXPECT_EQ(model.NextChar(7), 9u);
    EXPECT_EQ(model.PreviousChar(9), 7u);
    EXPECT_EQ(model.WordAt(1), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(model.WordAt(6), (std::pair<std::size_t, std::size_t>{6, 6}));
    EXPECT_EQ(model.FirstParagraphBreak(), 6u);
}

// One unit per character, a line of 10.
std::vector<std::size_t> Starts(memo::WrapIndex& wrap) {
    std::vector<std::size_t> starts;
    for (std::size_t line = 0; wrap.HasLine(line); ++line)
        starts.push_back(wrap.LineStart(line));
    return starts;
}

TEST(WrapIndex, BreaksLinesAsTheDocumentsLayout) {
    struct Case {
        std::u16string text;
        memo::WrapIndex::Mode mode;
        std::vector<std::size_t> starts;
    };
    using M = memo::WrapIndex::Mode;
    const Case cases[] = {
        {u"aaaa bbbb cccc", M::WordOrAnywhere, {0, 10}},
        {u"aaaa bbbbbb cc", M::WordOrAnywhere, {0, 5}},
        {u"aaaa       bb", M::WordOrAnywhere, {0, 11}},        // blanks hang past the width
        {u"aaaaaaaaaaaaaa", M::WordOrAnywhere, {0, 10}},       // a word wider than the line
        {u"aaaa bbbbbb cc", M::Anywhere, {0, 10}},             // anywhere
        {u"ab\u2029cd\u2028ef", M::WordOrAnywhere, {0, 3, 6}}, // paragraph and line breaks
        {u"aaaaaaa-bbbbbb", M::WordOrAnywhere, {0, 8}},        // after a hyphen
        {u"aaaaaaaa (b)", M::WordOrAnywhere, {0, 9}},
        {u"aaaaaaaa ,bb", M::WordOrAnywhere, {0, 10}}, // not before closing punctuation
    };
    for (const Case& c : cases) {
        memo::WrapIndex wrap(c.text);
        wrap.SetMode(c.mode);
        wrap.SetMetrics([](char32_t) { return 1.0; }, 10, 80);
        EXPECT_EQ(Starts(wrap), c.starts) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(WrapIndex, AnEditForgetsTheLinesFromTheOneBefore) {
    std::u16string text = u"aaaa bbbb cccc dddd";
    memo::WrapIndex wrap(text);
    wrap.SetMetrics([](char32_t) { return 1.0; }, 10, 80);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 10}));
    text.erase(1, 3); // "a bbbb cccc dddd": the second line starts at "cccc" again
    wrap.Changed(1);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 7}));
    EXPECT_EQ(wrap.LineOf(6), 0u);
    EXPECT_EQ(wrap.LineOf(7), 1u);
    text.insert(0, u"x"); // "xa bbbb cccc dddd": nothing before the change to keep
    wrap.Changed(0);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 8}));
}

TEST(WrapIndex, LongRunsAreToldApart) {
    EXPECT_FALSE(memo::HasLongRun(std::u16string(memo::LongRun, u'1') + u" 1"));
    EXPECT_TRUE(memo::HasLongRun(u" " + std::u16string(memo::LongRun + 1, u'1')));
}

} // namespace
