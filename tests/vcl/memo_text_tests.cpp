// The edit box's text mapping, without Qt.

#include "vcl/core/CodePage1250.h"
#include "vcl/memo/MemoText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using memo::FromEditorText;
using memo::ToEditorText;

TEST(MemoText, BreaksAndCharactersMapBothWays) {
    struct Case {
        std::string bytes;
        std::u16string editor;
    };
    const Case cases[] = {
        {"a\r\nb", u"a\u2029b"},
        {"a\nb", u"a\u2028b"},
        {"a\rb", u"a\u240Db"},
        {"\r\r\n\n", u"\u240D\u2029\u2028"},
        {"\n\r", u"\u2028\u240D"},
        {"\xF5\xFB\x80\x81", u"\u0151\u0171\u20AC\u0081"}, // ő ű € and an unassigned byte
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToEditorText(c.bytes), c.editor) << c.bytes;
        EXPECT_EQ(FromEditorText(c.editor), c.bytes) << c.bytes;
        // A large box's packed text: one byte per editor character, the same characters.
        const std::string packed = memo::PackBytes(c.bytes);
        EXPECT_EQ(memo::Unpack(packed), c.editor) << c.bytes;
        EXPECT_EQ(memo::Pack(c.editor), packed) << c.bytes;
        EXPECT_EQ(memo::UnpackBytes(packed), c.bytes) << c.bytes;
    }
}

TEST(MemoText, SettingEndsAtTheFirstNul) {
    EXPECT_EQ(ToEditorText(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(ToEditorText(std::string("\0x", 2)), u"");
    EXPECT_EQ(FromEditorText(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(memo::PackBytes(std::string("a\r\nb\0c\r\n", 8)), "a\rb");
}

TEST(MemoText, CharactersOutsideTheCodePageReadAsQuestionMarks) {
    // n with tilde, CJK, a surrogate pair (one character), a lone surrogate.
    EXPECT_EQ(FromEditorText(u"a\u00F1b\u4E2D\U0001F600c\xD800"), "a?b??c?");
    // A large box holds them as "?" at once; so is a NUL, which it has no room for.
    EXPECT_EQ(memo::Pack(std::u16string(u"a\u00F1b\u4E2D\U0001F600c\xD800\0", 9)), "a?b??c??");
}

TEST(MemoText, EveryTextWithoutNulReadsBackByteForByte) {
    std::mt19937 random(1250);
    std::uniform_int_distribution<int> byte(1, 255), length(0, 64);
    for (int round = 0; round < 2000; ++round) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : text) // breaks often, to pair and unpair CR and LF
            c = static_cast<char>(random() % 4 == 0 ? (random() % 2 ? '\r' : '\n') : byte(random));
        ASSERT_EQ(FromEditorText(ToEditorText(text)), text);
        ASSERT_EQ(memo::UnpackBytes(memo::PackBytes(text)), text);
        ASSERT_EQ(memo::Unpack(memo::PackBytes(text)), ToEditorText(text));
    }
}
