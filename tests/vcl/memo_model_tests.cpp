// The large box's text model and wrap index, without a widget.

#include "vcl/core/MemoLimit.h"
#include "vcl/memo/MemoText.h"
#include "vcl/memo/TextModel.h"
#include "vcl/memo/WrapIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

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
        std::string afterOneUndo;
    };
    // From "abc|def" (the cursor after c).
    const Case cases[] = {
        {"typing goes on", {{Kind::Typing, 1}, {Kind::Typing, 1}}, "abcdef"},
        {"backspaces go on", {{Kind::Backspace, -1}, {Kind::Backspace, -1}}, "abcdef"},
        {"deletes go on", {{Kind::Delete, -1}, {Kind::Delete, -1}}, "abcdef"},
        {"a paste is a step of its own", {{Kind::Typing, 1}, {Kind::Other, 1}}, "abcxdef"},
        {"backspace after typing is a new step",
         {{Kind::Typing, 1}, {Kind::Backspace, -1}},
         "abcxdef"},
    };
    for (const Case& c : cases) {
        TextModel model("abcdef");
        model.Select(3, 3);
        for (const auto& [kind, step] : c.steps) {
            const std::size_t at = model.Cursor();
            if (step > 0)
                model.Replace(at, at, "x", kind);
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
        EXPECT_EQ(model.Text(), "abcdef") << c.what;
    }
}

TEST(TextModel, AMoveEndsTheTypingStepAndUndoPutsTheCursorAfterTheText) {
    TextModel model("abc");
    model.Select(3, 3);
    model.Replace(3, 3, "x", Kind::Typing);
    model.MoveCursor(0, false);
    model.MoveCursor(4, false);
    model.Replace(4, 4, "y", Kind::Typing);
    model.Undo();
    EXPECT_EQ(model.Text(), "abcx");
    EXPECT_EQ(model.Cursor(), 4u);
    model.Redo();
    EXPECT_EQ(model.Text(), "abcxy");
    EXPECT_EQ(model.Cursor(), 5u);
    model.Replace(0, 1, "Z");
    EXPECT_FALSE(model.CanRedo()) << "an edit forgets what was undone";
}

TEST(TextModel, ObserversHearEveryChangeWithTheRemovedText) {
    TextModel model("abc");
    Recorder r(model);
    model.Select(1, 3);
    model.Insert("X");
    model.Undo();
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"cursor 0:0 > 1:3", "text 1 -bc +X", "cursor 1:3 > 2:2",
                                        "text 1 -X +bc", "cursor 2:2 > 3:3"}));
}

TEST(TextModel, SettingATextAppendsWhatGoesOnAndElseReplacesItAll) {
    TextModel model("abc");
    model.Replace(0, 0, "-");
    Recorder r(model);
    EXPECT_TRUE(model.SetText("-abcdef"));
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.SetText("xyz"));
    EXPECT_EQ(model.Text(), "xyz");
    EXPECT_EQ(r.events, (std::vector<std::string>{"text 4 - +def", "cursor 1:1 > 0:0",
                                                  "text 0 --abcdef +xyz all", "cursor 0:0 > 0:0"}));
}

TEST(TextModel, AnEditPastTheLimitChangesNothing) {
    TextModel model("111", 4);
    EXPECT_TRUE(model.Replace(0, 0, "2"));
    EXPECT_FALSE(model.Replace(0, 0, "3"));
    EXPECT_TRUE(model.Replace(0, 1, "4")) << "replacing keeps the size";
    EXPECT_EQ(model.Text(), "4111");
    EXPECT_FALSE(model.Replace(0, 0, "5"));
    EXPECT_EQ(TextModel().Limit(), memo::MaxLength);
}

TEST(TextModel, WordsAndCharactersStepAsTheDocumentsCursor) {
    // "ab, cd" then a paragraph, "őű ef" (packed: CR is the paragraph break).
    const TextModel model("ab, cd\r\xF5\xFB ef");
    EXPECT_EQ(model.NextWord(0), 2u);
    EXPECT_EQ(model.NextWord(2), 4u) << "a run of separators with its blank";
    EXPECT_EQ(model.NextWord(4), 6u);
    EXPECT_EQ(model.NextWord(6), 7u) << "the paragraph break alone";
    EXPECT_EQ(model.PreviousWord(7), 6u);
    EXPECT_EQ(model.PreviousWord(6), 4u);
    EXPECT_EQ(model.NextChar(7), 8u);
    EXPECT_EQ(model.PreviousChar(9), 8u);
    using Range = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(model.WordAt(1), (Range{0, 2}));
    EXPECT_EQ(model.WordAt(6), (Range{4, 6})) << "at a paragraph's end, the word before";
    EXPECT_EQ(model.WordAt(3), (Range{2, 3})) << "on a blank after a comma, the comma";
    EXPECT_EQ(model.WordAt(4), (Range{4, 6})) << "at a word's start, that word";
    EXPECT_EQ(model.ParagraphAt(2), (Range{0, 7}));
    EXPECT_EQ(model.ParagraphAt(9), (Range{7, 12}));
    EXPECT_EQ(model.FirstParagraphBreak(), 6u);
}

// The first paragraph break and the count of them are kept through edits, appends, undo and
// redo rather than found anew: after each, they are what a search of the text finds.
TEST(TextModel, TheBreaksItKeepsFollowEveryChange) {
    std::mt19937 random(1250);
    TextModel model("abc");
    for (int round = 0; round < 3000; ++round) {
        const std::size_t size = model.Size();
        const std::size_t from = size ? random() % (size + 1) : 0;
        const std::size_t to = std::min(size, from + random() % 4);
        std::string piece(random() % 4, 'x');
        for (char& c : piece)
            c = random() % 3 == 0 ? '\r' : 'y';
        switch (random() % 6) {
        case 0:
            model.Undo();
            break;
        case 1:
            model.Redo();
            break;
        case 2:
            model.AppendBytes(random() % 2 ? "p\r\nq" : "pq");
            break;
        case 3:
            if (size > 64)
                model.SetText(piece);
            break;
        default:
            model.Replace(from, to, piece);
            break;
        }
        const std::string& text = model.Text();
        ASSERT_EQ(model.FirstParagraphBreak(), text.find('\r')) << round;
        ASSERT_EQ(model.ParagraphBreaks(),
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')))
            << round;
    }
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
        std::string text;
        memo::WrapIndex::Mode mode;
        std::vector<std::size_t> starts;
    };
    using M = memo::WrapIndex::Mode;
    const Case cases[] = {
        {"aaaa bbbb cccc", M::WordOrAnywhere, {0, 10}},
        {"aaaa bbbbbb cc", M::WordOrAnywhere, {0, 5}},
        {"aaaa       bb", M::WordOrAnywhere, {0, 11}},  // blanks hang past the width
        {"aaaaaaaaaaaaaa", M::WordOrAnywhere, {0, 10}}, // a word wider than the line
        {"aaaa bbbbbb cc", M::Anywhere, {0, 10}},       // anywhere
        {"ab\rcd\nef", M::WordOrAnywhere, {0, 3, 6}},   // paragraph and line breaks
        {"aaaaaaa-bbbbbb", M::WordOrAnywhere, {0, 8}},  // after a hyphen
        {"aaaaaaaa (b)", M::WordOrAnywhere, {0, 9}},
        {"aaaaaaaa ,bb", M::WordOrAnywhere, {0, 10}}, // not before closing punctuation
    };
    for (const Case& c : cases) {
        memo::WrapIndex wrap(c.text);
        wrap.SetMode(c.mode);
        wrap.SetMetrics([](char32_t) { return 1.0; }, 10, 80);
        EXPECT_EQ(Starts(wrap), c.starts) << c.text;
    }
}

// Widths of whole 1/64 pixels (as Qt's layout gives them) go the fast way: summed as
// integers, and runs of one width without kerning counted. A width a hair off them takes the
// walk character by character, which must break every line at the same place.
TEST(WrapIndex, TheFastWayBreaksWhereTheWalkBreaks) {
    std::mt19937 random(64);
    const std::string alphabet = "0000011111aaxyz-!?/.,()\t \n\r";
    for (int round = 0; round < 400; ++round) {
        std::string text(random() % 3000, '0');
        const bool code = round % 2 == 0; // mostly digits, in long runs
        for (char& c : text)
            c = code && random() % 50 ? "01"[random() % 2] : alphabet[random() % alphabet.size()];
        const int digit = 200 + static_cast<int>(random() % 300); // both digits alike, unkerned
        const auto advance = [&](char32_t c) {
            return c == u'0' || c == u'1' ? digit / 64.0
                                          : (100 + static_cast<int>(c) * 7 % 500) / 64.0;
        };
        const auto pair = [&](char32_t a, char32_t b) {
            const bool digits = (a == u'0' || a == u'1') && (b == u'0' || b == u'1');
            return advance(a) + advance(b) +
                   (digits ? 0 : static_cast<int>((a * 31 + b) % 9) - 4) / 64.0;
        };
        const double width = 2000 + static_cast<double>(random() % 10000) / 64;
        for (const auto mode :
             {memo::WrapIndex::Mode::Anywhere, memo::WrapIndex::Mode::WordOrAnywhere}) {
            memo::WrapIndex fast(text), walk(text);
            fast.SetMode(mode);
            walk.SetMode(mode);
            fast.SetMetrics(advance, width, 80, {}, pair);
            walk.SetMetrics(advance, width + 1e-7, 80, {}, pair);
            ASSERT_EQ(Starts(fast), Starts(walk)) << round;
        }
    }
}

// Prose: words between single and double blanks and tabs, punctuation on both sides of
// them, hyphens, slashes and numbers, with kerning that is at times strongly negative. The
// word walk sums widths and finds its breaks afterwards; it must break where the walk does.
TEST(WrapIndex, TheWordWalkBreaksProseWhereTheWalkBreaks) {
    std::mt19937 random(1250);
    const std::vector<std::string> joints = {" ",  " ",  " ",  "  ", "\t", ", ",  ". ", " (", ") ",
                                             " [", "] ", "{",  "} ", "-",  " - ", "/",  "!",  "? ",
                                             " !", " ,", ": ", "; ", "( ", " )",  "\r", "\n", "-1",
                                             "/2", " .", "!)", "?,", " -", "--"};
    // A pair narrower than nothing right after the character that passed the width must not
    // take the line back under it, wherever the line's sums are cut.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        // The first paragraph has its pairs measured before the second one meets them.
        const std::string text = "aabcd e\r" + std::string(9 + shift, 'a') + "bcd efghij";
        const auto one = [](char32_t) { return 1.0; };
        const auto pair = [](char32_t a, char32_t b) { return a == 'd' && b == ' ' ? -4.0 : 2.0; };
        memo::WrapIndex fast(text), walk(text);
        fast.SetMetrics(one, 10.0 + static_cast<double>(shift), 80, {}, pair);
        walk.SetMetrics(one, 10.0 + static_cast<double>(shift) + 1e-7, 80, {}, pair);
        ASSERT_EQ(Starts(fast), Starts(walk)) << shift;
    }
    const std::string letters = "aeiostTVW\xE1\xE9\xF5\xFB\xD6\xFC"
                                "0123456789";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t size = random() % 4000;
        while (text.size() < size) {
            for (std::size_t k = 1 + random() % 12; k > 0; --k)
                text += letters[random() % letters.size()];
            text += joints[random() % joints.size()];
        }
        const int seed = static_cast<int>(random() % 1000);
        const auto advance = [&](char32_t c) {
            return (150 + static_cast<int>(c * 13 + seed) % 400) / 64.0;
        };
        const auto pair = [&](char32_t a, char32_t b) {
            const int k = static_cast<int>((a * 31 + b * 7 + seed) % 23);
            // Now and then a pair narrower than its first character alone.
            const int kern = k == 0 ? -static_cast<int>(advance(a) * 64) - 300 : k % 9 - 4;
            return advance(a) + advance(b) + kern / 64.0;
        };
        const double width = 600 + static_cast<double>(random() % 8000) / 64;
        memo::WrapIndex fast(text), walk(text);
        fast.SetMetrics(advance, width, 80 + round % 3 * 41, {}, pair);
        walk.SetMetrics(advance, width + 1e-7, 80 + round % 3 * 41, {}, pair);
        ASSERT_EQ(Starts(fast), Starts(walk)) << round;
    }
}

// The word walk sums eight pairs to a test and counts the last group's steps that fit: at
// every width in 1/64 pixels over a range, each line's sum lands on the room exactly at
// some width, and a stop (a tab, a break, a pair not yet measured) at every place in a
// group. Each kind of text must break where the character walk breaks at all of them.
TEST(WrapIndex, TheWordWalkBreaksWhereTheWalkBreaksAtEveryWidth) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"Hungarian prose", "Titkos \xFCzenet \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p, "
                            "Tal\xE1n Tam\xE1s, Vilma vagy \xD6"
                            "d\xF6n olvassa el a lev\xE9lt.\rAmelyet a hegyekb\xF5l k\xFCldtek."},
        {"punctuation", "Igen, (mondta) \xF5: nem - vagy tal\xE1n? Igen! a/b x  ,y ( z ) [q] "
                        "{w}; v\xE9ge... \xFAjra!? (  nyit  ) z\xE1r ."},
        {"tabs", "a\tbb\t\tccc ddd\teee fff\t ggg \thhhhhhhhhh\tii"},
        {"hyphens and digits", "k\xE9k-feh\xE9r 12-13 -4 a- b --c 1/2 \xE9s/vagy 2026-12-17 x-1 "
                               "0123456789 9-8-7"},
        {"line ends", "egy\nkett\xF5 h\xE1rom\rn\xE9gy\r\r\xF6t hat h\xE9t\n\nnyolc kilenc t\xEDz"},
        {"long words", "Megszents\xE9gtelen\xEDthetetlens\xE9geskedéseitek\xE9rt "
                       "legeslegmegengesztelhetetlenebbeitek"},
    };
    // Kerning both ways, now and then narrower than the first character alone.
    const auto advance = [](char32_t c) { return (200 + static_cast<int>(c * 29 % 300)) / 64.0; };
    const auto pair = [&](char32_t a, char32_t b) {
        const int k = static_cast<int>((a * 17 + b * 5) % 13);
        const int kern = k == 0 ? -static_cast<int>(advance(a) * 64) - 40 : (k - 6) * 3;
        return advance(a) + advance(b) + kern / 64.0;
    };
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < 600)
            text += c.text + ' ';
        // Measured anew for the first widths, then shared as the view shares them.
        auto fastMeasures = std::make_shared<memo::WrapIndex::Measures>();
        auto walkMeasures = std::make_shared<memo::WrapIndex::Measures>();
        memo::WrapIndex fast(text), walk(text);
        for (int units = 30 * 64; units < 80 * 64; ++units) {
            const double width = units / 64.0;
            fast.SetMetrics(advance, width, 80, {}, pair,
                            units % 512 == 0 ? nullptr : fastMeasures);
            walk.SetMetrics(advance, width + 1e-7, 80, {}, pair, walkMeasures);
            ASSERT_EQ(Starts(fast), Starts(walk)) << c.what << " at " << units << "/64";
        }
        // A width past what the groups sum for goes a pair at a time.
        fast.SetMetrics(advance, 1 << 22, 80, {}, pair, fastMeasures);
        walk.SetMetrics(advance, (1 << 22) + 1e-3, 80, {}, pair, walkMeasures);
        ASSERT_EQ(Starts(fast), Starts(walk)) << c.what;
    }
}

// Blanks hang past the width however many there are: a line of wide spaces ends billions of
// 1/64 pixels past it, and each word after them still goes to a line of its own.
TEST(WrapIndex, BlanksFarPastTheWidthLeaveNoRoom) {
    const std::string text = std::string(70'000, ' ') + "cd ef gh";
    const auto advance = [](char32_t c) { return c == u' ' ? 511.0 : 1.0; };
    const auto pair = [&](char32_t a, char32_t b) { return advance(a) + advance(b); };
    memo::WrapIndex fast(text), walk(text);
    fast.SetMetrics(advance, 10, 80, {}, pair);
    walk.SetMetrics(advance, 10 + 1e-7, 80, {}, pair);
    EXPECT_EQ(Starts(fast), (std::vector<std::size_t>{0, 70'000, 70'003, 70'006}));
    EXPECT_EQ(Starts(fast), Starts(walk));
}

TEST(WrapIndex, AnEditForgetsTheLinesFromTheOneBefore) {
    std::string text = "aaaa bbbb cccc dddd";
    memo::WrapIndex wrap(text);
    wrap.SetMetrics([](char32_t) { return 1.0; }, 10, 80);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 10}));
    text.erase(1, 3); // "a bbbb cccc dddd": the second line starts at "cccc" again
    wrap.Changed(1);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 7}));
    EXPECT_EQ(wrap.LineOf(6), 0u);
    EXPECT_EQ(wrap.LineOf(7), 1u);
    text.insert(0, "x"); // "xa bbbb cccc dddd": nothing before the change to keep
    wrap.Changed(0);
    EXPECT_EQ(Starts(wrap), (std::vector<std::size_t>{0, 8}));
}

TEST(WrapIndex, LongRunsAreToldApart) {
    EXPECT_FALSE(memo::HasLongRun(std::u16string(memo::LongRun, u'1') + u" 1"));
    EXPECT_TRUE(memo::HasLongRun(u" " + std::u16string(memo::LongRun + 1, u'1')));
    // Packed: a line break (LF) ends a run, a lone CR (NUL) does not.
    EXPECT_FALSE(memo::HasLongRun(std::string(memo::LongRun, '1') + "\n" + std::string(9, '1')));
    EXPECT_TRUE(memo::HasLongRun(std::string(memo::LongRun, '1') + '\0' + "1"));
    // The packed scan skips a window at a time; it agrees with the walk over every character
    // at runs just below, at and above the limit.
    std::mt19937 random(18);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t gap = memo::LongRun - 3 + random() % 6;
        std::string text(random() % 2000, 'x');
        for (std::size_t at = random() % (gap + 1); at < text.size(); at += 1 + random() % gap)
            text[at] = random() % 3 ? ' ' : '\n';
        ASSERT_EQ(memo::HasLongRun(text), memo::HasLongRun(memo::Unpack(text))) << round;
    }
}

} // namespace

namespace {

// Word mode asks the layout where lines break: a paragraph at a time, a long one in pieces
// that each start at a line start, and never across a break.
TEST(WrapIndex, WordsWrapWhereTheLayoutBreaksThemPieceByPiece) {
    const std::string text = std::string(40'000, 'a') + "\rbb\n" + std::string(25, 'c');
    memo::WrapIndex wrap(text);
    std::size_t longest = 0;
    bool crossedABreak = false;
    wrap.SetMetrics([](char32_t) { return 1.0; }, 1000, 80,
                    [&](std::string_view piece, std::vector<std::size_t>& starts) {
                        longest = std::max(longest, piece.size());
                        crossedABreak |= piece.find_first_of("\r\n") != piece.npos;
                        for (std::size_t at = 10; at < piece.size(); at += 10)
                            starts.push_back(at);
                    });
    std::vector<std::size_t> expected;
    for (std::size_t at = 0; at < 40'000; at += 10)
        expected.push_back(at);
    expected.insert(expected.end(), {40'001, 40'004, 40'014, 40'024});
    EXPECT_EQ(Starts(wrap), expected);
    EXPECT_LE(longest, memo::WrapIndex::kLayoutWindow);
    EXPECT_FALSE(crossedABreak);
}

} // namespace
