// Message lines, places and the bad bytes of UTF-8.
#include "cli/Text.h"
#include "engine/Transcode.h"
#include "tests/cli/CliSupport.h"

#include <string>
#include <vector>

TEST(CliText, MessageLinesShowControlCharactersVisibly) {
    // MessageLine reads its bytes as CP1250, so 0xF5 comes out as a UTF-8 letter, while CR and the
    // other controls become their visible symbols.
    EXPECT_EQ(MessageLine("'\r' \x01\x7F\xF5"), "'␍' ␁␡ő");
    // The bytes the code page leaves unassigned are C1 controls, which a terminal may act on.
    EXPECT_EQ(MessageLine("\x81\x83\x88\x90\x98\x80"), "\\x81\\x83\\x88\\x90\\x98€");
    // VisibleText reads UTF-8 instead: controls become symbols, while an encoded C1 control and a
    // cut-off sequence are escaped byte by byte.
    EXPECT_EQ(VisibleText("ő\n\x1b\xFF\xC2\x9B\xC3"), "ő␊␛\\xFF\\xC2\\x9B\\xC3");
    // Only one final break is dropped, either CRLF or LF; a trailing lone CR is not one, so
    // "a\n\r" keeps all 3 bytes and "\r\n\n" keeps 2.
    EXPECT_EQ(WithoutFinalLineBreak("a\r\n"), 1u);
    EXPECT_EQ(WithoutFinalLineBreak("a\n\r"), 3u);
    EXPECT_EQ(WithoutFinalLineBreak("\r\n\n"), 2u);
}

TEST(CliMessages, InvalidUtf8NamesOnlyTheBadBytes) {
    // Only the first fault is reported, by character, line and column, followed by a hint about
    // the --cp1250 switch; the status is 2.
    const Outcome o = Cli({"encode", "binary"}, "a\xF3Iw\xDC");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "skalmo: a bemenet nem érvényes UTF-8: a(z) 2. karakter helyén (1. sor, 2. "
                     "oszlop) hibás bájtsorozat áll (0xF3)\n"
                     "skalmo: az 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell\n");
    const struct {
        std::string bytes;
        std::size_t bad;
    } cases[] = {
        {"\xF3I", 1},        {"\xC3(", 1},        {"\xE2\x82", 2},     {"\xE0\x80\x80", 1},
        {"\xED\xA0\x80", 1}, {"\xF0\x9F\x98", 3}, {"\xF4\x90\x80", 1}, {"\x80\x80", 1},
        {"\xFF", 1},         {"\xC0\x80", 1},     {"\xE2\x82(", 2},
    };
    for (const auto& c : cases) {
        std::string out(c.bytes.size(), '\0');
        std::size_t written = 0;
        transcode::Utf8Fault fault;
        // Each case must fail, and fault.length must count just the bytes of the broken sequence,
        // not the byte that follows it.
        EXPECT_FALSE(transcode::Utf8ToCp1250Whole(c.bytes, out.data(), written, fault));
        EXPECT_EQ(fault.kind, transcode::Utf8Fault::NotUtf8) << Utf8(c.bytes);
        EXPECT_EQ(fault.length, c.bad) << Utf8(c.bytes);
    }
}

TEST(CliText, PlacesReadAsHungarian) {
    EXPECT_EQ(PlaceText({2, 17, 41}), "hely: 2. sor, 17. oszlop (a 41. karakter)");
    const struct {
        std::size_t number;
        std::string article;
    } cases[] = {{1, "az"},    {2, "a"},       {5, "az"},       {10, "a"},     {11, "a"},
                 {41, "a"},    {50, "az"},     {100, "a"},      {1000, "az"},  {1500, "az"},
                 {10000, "a"}, {500000, "az"}, {1000000, "az"}, {2000000, "a"}};
    for (const auto& c : cases)
        EXPECT_EQ(ArticleFor(c.number), c.article) << c.number;
    const Place p = PlaceOf("ab\ncd\r\ne", 7);
    EXPECT_EQ(p.line, 3u);
    EXPECT_EQ(p.column, 1u);
    EXPECT_EQ(p.character, 8u);
}

// The places of one piece named in any order, each from the cursor left by the one before,
// are the places in the whole text.
TEST(CliText, LineCursorNamesThePlacesOfAPieceInAnyOrder) {
    const std::string first = "ab\ncdef";
    const std::string piece = "gh\n\nijk\nlm\r\nn";
    const std::string whole = first + piece;
    LineFollower lines;
    lines.Pass(first, 0);
    for (const std::vector<std::size_t>& order :
         {std::vector<std::size_t>{0, 1, 2, 3, 4, 8, 12, 14}, {14, 3, 3, 9, 0, 13}}) {
        LineCursor cursor;
        for (const std::size_t offset : order) {
            const Place got = lines.At(piece, first.size(), offset, cursor);
            const Place want = PlaceOf(whole, first.size() + offset);
            EXPECT_EQ(got.line, want.line) << offset;
            EXPECT_EQ(got.column, want.column) << offset;
            EXPECT_EQ(got.character, want.character) << offset;
        }
    }
}
