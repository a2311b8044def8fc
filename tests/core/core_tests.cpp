/*
 * Checks the core string layer and its helpers: AnsiString's one-based positions and length limit,
 * StrToInt's strict conversion, the window-title and exception-text rules, the code page 1250
 * converters (checked against iconv's table), compile-time Cp1250 literals, the presenter behind
 * ShowMessage, locale-dependent system texts and the bounded whole-file reader. Each test stands
 * alone. The only shared state is the global application title, which the presenter test sets and
 * then clears to empty. The locale tests skip, rather than fail, on a system that cannot provide
 * the Hungarian locale they need.
 */
#include "tests/files/TempFolder.h"
#include "tests/support/Deadline.h"
#include "tests/support/HungarianLocale.h"
#include "tests/support/ScriptedPresenter.h"
#include "vcl/core/AnsiString.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/Cp1250Literal.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <iconv.h>
#include <sys/stat.h>

// Valid positions run from 1 to Length(). Position 0, one past the end and negatives each raise
// ERangeError with the fixed message, and an empty string has no valid position at all.
TEST(AnsiString, PositionsRunFromOneToLength) {
    AnsiString s("ab");
    EXPECT_EQ(s[1], 'a');
    EXPECT_EQ(s[2], 'b');
    s[2] = 'c';
    EXPECT_EQ(s, AnsiString("ac"));
    for (int bad : {0, 3, -1}) {
        try {
            (void)s[bad];
            // Reached only if indexing returned instead of throwing; the failure names the index
            // so each bad case is reported on its own.
            ADD_FAILURE() << "no range error at " << bad;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message, AnsiString("Range check error"));
        }
    }
    EXPECT_THROW((void)AnsiString()[1], ERangeError);
}

// Every length must fit the int that Length() and the positions count in: a text that would
// be longer is refused as out of memory before anything is allocated, and the text stays.
TEST(AnsiString, ALengthPastTheIntRangeIsOutOfMemory) {
    AnsiString s("ab");
    EXPECT_THROW(s.SetLength(AnsiString::MaxLength + 1), EOutOfMemory);
    EXPECT_THROW(s.Reserve(std::size_t{1} << 32), EOutOfMemory);
    // Both refusals leave the contents unchanged, so a failed growth leaves no partial state
    // behind; SetLength(1) then shortens from the end.
    EXPECT_EQ(s, AnsiString("ab"));
    s.SetLength(1);
    EXPECT_EQ(s, AnsiString("a"));
}

TEST(AnsiString, HoldsNulAndFindsBytesExactly) {
    // FromCode gives one-byte strings, so a NUL and byte 255 sit inside the text and Length counts
    // bytes, not up to the first NUL.
    const AnsiString s = AnsiString::FromCode(0) + "aA" + AnsiString::FromCode(255);
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s[1], '\0');
    EXPECT_EQ(static_cast<unsigned char>(s[4]), 255);
    // Pos is one-based and case-sensitive: "A" is found at 3 and "a" at 2, a missing needle gives
    // 0, and a NUL needle still matches at 1.
    EXPECT_EQ(s.Pos("A"), 3);
    EXPECT_EQ(s.Pos("a"), 2);
    EXPECT_EQ(s.Pos("b"), 0);
    EXPECT_EQ(s.Pos(AnsiString::FromCode(0)), 1);
}

// Only an optional sign followed by digits is accepted; the refusal message quotes the input
// exactly, even when it is empty.
TEST(StrToInt, ConvertsDigitsAndRefusesEverythingElse) {
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(StrToInt(AnsiString(static_cast<char>('0' + d))), d);
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt("+17"), 17);
    // "2147483648" is one above INT_MAX, so the range is checked as well as the syntax; "1 " shows
    // that trailing blanks are not trimmed.
    for (const char* bad : {" ", "+", "-", "a", "", "1 ", "2147483648", "\xF5"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << "converted '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + AnsiString(bad) + "' is not a valid integer value");
        }
    }
}

// The three cases show the directory and everything from the first dot being dropped, then the
// first letter raised and the rest lowered: "a.b.c" keeps only "a" and becomes "A".
TEST(Title, FollowsTheExecutableNameRule) {
    EXPECT_EQ(TitleFromExecutable("/usr/bin/skalmo_prj"), AnsiString("Skalmo_prj"));
    EXPECT_EQ(TitleFromExecutable("SKALMO_PRJ.exe"), AnsiString("Skalmo_prj"));
    EXPECT_EQ(TitleFromExecutable("a.b.c"), AnsiString("A"));
}

// A full stop is added only when the last byte compares above '.': letters, digits and high bytes
// such as 0xE1 get one. A text ending in '.', '!' or '-' is left as it is, and an empty text stays
// empty.
TEST(ExceptionDisplay, AddsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(ExceptionDisplayText("Range check error"), AnsiString("Range check error."));
    EXPECT_EQ(ExceptionDisplayText("done."), AnsiString("done."));
    EXPECT_EQ(ExceptionDisplayText("JPEG error #53"), AnsiString("JPEG error #53."));
    EXPECT_EQ(ExceptionDisplayText("x!"), AnsiString("x!")); // '!' is below '.'
    EXPECT_EQ(ExceptionDisplayText("x-"), AnsiString("x-")); // '-' is below '.'
    EXPECT_EQ(ExceptionDisplayText(""), AnsiString(""));
    EXPECT_EQ(ExceptionDisplayText("\xE1"), AnsiString("\xE1."));
}

// All 256 bytes, the unassigned ones included, must survive both round trips, so each byte maps to
// some character and back again.
TEST(CodePage1250, EveryByteRoundTripsThroughUtf8AndUtf16) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string back;
    // ASSERT stops the test here if strict decoding refuses the converter's own UTF-8 output.
    ASSERT_TRUE(cp1250::FromUtf8(cp1250::ToUtf8(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(cp1250::FromUtf16Lossy(cp1250::ToUtf16(all)), all);
}

// iconv's CP1250 table is the reference for the upper half. The five skipped bytes are the ones
// the test treats as unassigned.
TEST(CodePage1250, AgreesWithTheSystemTableOnEveryAssignedByte) {
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's failure value
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b < 256; ++b) {
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            continue;
        char in[1] = {static_cast<char>(b)};
        // A UTF-8 character takes at most four bytes, so eight leave room for the conversion of
        // one byte.
        char out[8] = {};
        char* ip = in;
        char* op = out;
        std::size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << b;
        // iconv advances op past what it wrote, so string(out, op) is exactly its output for this
        // byte.
        EXPECT_EQ(std::string(out, op), cp1250::ToUtf8(std::string(1, static_cast<char>(b))))
            << "byte " << b;
    }
    iconv_close(cd);
}

// Strict decoding reports the first failure with its kind, a zero-based byte offset and a
// one-based character index. In "ab" followed by U+4E00, the bad character starts at byte 2 and is
// the third character.
TEST(CodePage1250, HungarianLettersAndRefusals) {
    std::string out;
    ASSERT_TRUE(cp1250::FromUtf8("őű ŐŰ €", out));
    EXPECT_EQ(out, "\xF5\xFB \xD5\xDB \x80");

    struct Case {
        const char* utf8;
        cp1250::Utf8Error::Kind kind;
        std::size_t byte, character;
    } cases[] = {
        {"ab\xE4\xB8\x80", cp1250::Utf8Error::Unrepresentable, 2, 3}, // U+4E00
        {"a\xF0\x9F\x98\x80", cp1250::Utf8Error::Unrepresentable, 1, 2},
        {"\xFF", cp1250::Utf8Error::InvalidUtf8, 0, 1},
        {"a\xC3", cp1250::Utf8Error::InvalidUtf8, 1, 2},        // cut short
        {"\xC0\x80", cp1250::Utf8Error::InvalidUtf8, 0, 1},     // overlong NUL
        {"\xED\xA0\x80", cp1250::Utf8Error::InvalidUtf8, 0, 1}, // surrogate
    };
    for (const auto& c : cases) {
        std::string sink;
        cp1250::Utf8Error error;
        EXPECT_FALSE(cp1250::FromUtf8(c.utf8, sink, &error)) << c.utf8;
        EXPECT_EQ(error.kind, c.kind) << c.utf8;
        EXPECT_EQ(error.byteOffset, c.byte) << c.utf8;
        EXPECT_EQ(error.characterIndex, c.character) << c.utf8;
    }
    // Each unconvertible character becomes a single '?'. The literal is split so that 'b' is not
    // read as a further hex digit of the \xFF escape.
    EXPECT_EQ(cp1250::FromUtf8Lossy("a\xE4\xB8\x80\xFF"
                                    "b"),
              "a??b");
    // In UTF-16 the emoji is a surrogate pair, yet it still gives only one '?'.
    EXPECT_EQ(cp1250::FromUtf16Lossy(u"\U0001F600x\u4E00"), "?x?");
}

// Texts written in UTF-8 in the source become these bytes at compile time: every letter and
// sign of the code page's upper half, and the program's own words.
TEST(CodePage1250, SourceLiteralsBecomeTheirBytesAtCompileTime) {
    // The no-break space and the soft hyphen are written as escapes because they are invisible in
    // the source.
    constexpr auto upper =
        Cp1250("€‚„…†‡‰Š‹ŚŤŽŹ‘’“”•–—™š›śťžź\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľż"
               "ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙");
    // The expected bytes are the upper half in order, minus the five skipped bytes, so the literal
    // must list its characters in byte order.
    std::string expected;
    for (int b = 0x80; b < 256; ++b)
        if (b != 0x81 && b != 0x83 && b != 0x88 && b != 0x90 && b != 0x98)
            expected += static_cast<char>(b);
    EXPECT_EQ(upper.view(), expected);

    // static_assert proves the conversion runs during compilation. "\x64" is spelled out because a
    // following 'd' would otherwise be read as part of the \xF3 escape.
    static_assert(Cp1250("telo kódolás").view() == "telo k\xF3\x64ol\xE1s");
    static_assert(Cp1250("művelet").view() == "m\xFBvelet");
    static_assert(Cp1250("").view().empty());
    // The literal converts to AnsiString and exposes c_str(), so it can stand wherever a byte
    // string is needed.
    EXPECT_EQ(AnsiString(Cp1250("mentés txtbe")), AnsiString("ment\xE9s txtbe"));
    EXPECT_STREQ(Cp1250("Nem sikerült").c_str(), "Nem siker\xFClt");
}

TEST(Presenter, ShowMessageCarriesTheApplicationTitle) {
    // While the ScriptedPresenter exists, the test reads each shown message back from it, together
    // with its kind and the window title.
    ScriptedPresenter presenter;
    SetApplicationTitle("Skalmo_prj");
    ShowMessage("szia");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, ScriptedPresenter::Shown::Message);
    EXPECT_EQ(presenter.shown[0].title, AnsiString("Skalmo_prj"));
    EXPECT_EQ(presenter.Take(), std::vector<std::string>{"szia"});
    // The title is global, so it is cleared here to keep it out of later tests.
    SetApplicationTitle("");
}

// The system's texts come in the locale's encoding; messages take them as code page 1250.
TEST(SystemText, ComesFromTheLocalesEncoding) {
    // The expected text is in code page 1250 bytes and is the same under both locales, so
    // SysErrorMessage must convert from whichever charset the locale uses.
    const std::string noSuchFile = "Nincs ilyen f\xE1jl vagy k\xF6nyvt\xE1r";
    for (const char* charset : {"UTF-8", "ISO-8859-2"}) {
        HungarianLocale hungarian(charset, SKALMO_LOCALE_CACHE);
        // A missing locale skips the test with the reason, rather than failing it.
        if (!hungarian.Ok())
            GTEST_SKIP() << hungarian.Why();
        EXPECT_EQ(SysErrorMessage(ENOENT).str(), noSuchFile) << charset;
    }
    // A byte that is not UTF-8, and characters the code page has and lacks.
    HungarianLocale utf8("UTF-8", SKALMO_LOCALE_CACHE);
    if (!utf8.Ok())
        GTEST_SKIP() << utf8.Why();
    // Under UTF-8, each valid character the code page has becomes its byte, while the stray 0xFF
    // and U+4E00 each become one '?'.
    EXPECT_EQ(FromLocaleText("\xC5\x91 \xFF \xE2\x82\xAC \xE4\xB8\x80").str(), "\xF5 ? \x80 ?");
}

// The whole-file reader takes a regular file of at most the bound's length, and holds to the
// bound while it reads too (a /proc file gives its size as 0). Nothing else is read, and no open
// waits: a FIFO without a writer, a device.
TEST(ReadFileBytes, ReadsOnlyARegularFileWithinItsBound) {
    const Deadline deadline(30);
    const TempFolder dir;
    WriteBytes(dir / "ten", "0123456789");
    // With no writer on it, a blocking open of this FIFO would wait; the reader must refuse it
    // with EINVAL instead.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Each case gives the expected errno, with 0 meaning success. A file exactly at the bound is
    // read, one byte over gives EFBIG, a directory gives EISDIR, other non-regular files give
    // EINVAL and a missing path gives ENOENT.
    const struct {
        std::string path;
        std::size_t maxSize;
        int error;
    } cases[] = {
        {dir / "ten", 10, 0},
        {dir / "ten", 9, EFBIG},
        {"/proc/self/maps", 1 << 20, 0},
        {"/proc/self/maps", 16, EFBIG},
        {dir.path().string(), 1 << 20, EISDIR},
        {dir / "fifo", 1 << 20, EINVAL},
        {"/dev/zero", 1 << 20, EINVAL},
        {"/dev/null", 1 << 20, EINVAL},
        {dir / "missing", 1 << 20, ENOENT},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that a failure empties the output and a success replaces it.
        std::string bytes = "old";
        EXPECT_EQ(ReadFileBytes(c.path.c_str(), bytes, c.maxSize), c.error) << c.path;
        if (c.error)
            EXPECT_EQ(bytes, "") << c.path;
        else
            EXPECT_FALSE(bytes.empty()) << c.path;
    }
    std::string bytes;
    // The last read checks the bytes themselves, at a bound equal to the file's size.
    ASSERT_EQ(ReadFileBytes((dir / "ten").c_str(), bytes, 10), 0);
    EXPECT_EQ(bytes, "0123456789");
}
