/*
 * Checks the cipher engine's alphabet, binary code, shift cipher and keypad code. Through
 * OnEachTarget, each fixture test runs once per kernel target the processor has, so the portable
 * and vector loops are held to one behaviour. The fixture holds a fresh engine and a
 * ScriptedPresenter that collects the messages the engine shows. Tests read them with Take,
 * expecting one message per refusal and none for valid input. ErrorOf and OutcomeOf turn raised
 * Exceptions into strings that can be compared. The alphabet's order is pinned against a golden
 * string and the documented table, because every code depends on it.
 */
#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "engine/EngineMessages.h"
#include "engine/Kernels.h"
#include "engine/skalmo.h"
#include "tests/engine/OnEachTarget.h"
#include "tests/support/ScriptedPresenter.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

// Readable failures: the bytes as UTF-8.
void PrintTo(const AnsiString& s, std::ostream* os) {
    *os << '"' << cp1250::ToUtf8(s.view()) << '"';
}

namespace {

std::string Utf8(const char* cp1250) {
    return cp1250::ToUtf8(cp1250);
}

// Runs `f` and returns the message of the Exception it raised ("" when none).
template <class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.Message.view());
    }
    return "";
}

// What `f` gave: "= " and its bytes, or the type and message of the Exception it raised.
template <class F> std::string OutcomeOf(F f) {
    // Adding the type name means two outcomes agree only when both raised the same Exception type
    // with the same message, or both gave the same bytes.
    try {
        return "= " + std::string(AnsiString(f()).view());
    } catch (const Exception& e) {
        return std::string(typeid(e).name()) + ": " + std::string(e.Message.view());
    }
}

// Every test runs once per kernel target the processor has.
class Engine : public OnEachTarget {
protected:
    // Each test gets its own engine and presenter, so messages from one test never reach another.
    const skalmo engine;
    ScriptedPresenter presenter;

    // Positions are one-based: At(1) is the first character and At(97) the last.
    AnsiString At(int p) const { return AnsiString(engine.ShiftAlphabet[p]); }
    AnsiString RandomAlphabetText(std::mt19937& rng, int length) const {
        // Only positions 1 to 97 are picked, so generated text never holds a character outside the
        // alphabet.
        std::uniform_int_distribution<int> pick(1, 97);
        AnsiString text;
        for (int i = 0; i < length; ++i)
            text += engine.ShiftAlphabet[pick(rng)];
        return text;
    }
};

} // namespace

// Instantiates each TEST_P below once for every target the processor can run.
SKALMO_ON_EACH_TARGET(Engine);

// --- cipher state ---

TEST_P(Engine, AlphabetsAreTwoEqualCopiesOfNinetySevenDistinctCharacters) {
    EXPECT_EQ(engine.ShiftAlphabet.Length(), 97);
    EXPECT_EQ(engine.ShiftAlphabet, engine.KeypadAlphabet);
    // The equal alphabets must sit in separate buffers, so changing one cannot alter the other.
    EXPECT_NE(engine.ShiftAlphabet.data(), engine.KeypadAlphabet.data());
    const std::set<char> distinct(engine.ShiftAlphabet.data(), engine.ShiftAlphabet.data() + 97);
    EXPECT_EQ(distinct.size(), 97u);
    EXPECT_EQ(engine.KeypadGroupWidth, 10);
    EXPECT_EQ(engine.CurrentFile, nullptr);

    // The set: digits, both Latin cases, the 18 accented vowels, space, 16 marks with "|".
    int digits = 0, lower = 0, upper = 0, high = 0, marks = 0;
    for (const char c : engine.ShiftAlphabet.view()) {
        const auto b = static_cast<unsigned char>(c);
        digits += b >= '0' && b <= '9';
        lower += b >= 'a' && b <= 'z';
        upper += b >= 'A' && b <= 'Z';
        high += b >= 0x80;
        // Marks are printable ASCII other than space, letters and digits. With 10 + 26 + 26 + 18 +
        // 16 = 96 and the space, the count comes to 97.
        marks += b > ' ' && b < 0x7F && !std::isalnum(b);
    }
    EXPECT_EQ(digits, 10);
    EXPECT_EQ(lower, 26);
    EXPECT_EQ(upper, 26);
    EXPECT_EQ(high, 18);
    EXPECT_EQ(marks, 16);
    EXPECT_GT(engine.ShiftAlphabet.Pos(" "), 0);
    EXPECT_GT(engine.ShiftAlphabet.Pos("|"), 0);
}

TEST_P(Engine, AccentedVowelsAreInAndOtherCharactersOut) {
    for (const char* vowel :
         {"\xE1", "\xE9", "\xED", "\xF3", "\xF5", "\xF6", "\xFA", "\xFB", "\xFC", "\xC1", "\xC9",
          "\xCD", "\xD3", "\xD5", "\xD6", "\xDA", "\xDB", "\xDC"}) {
        const int p = engine.ShiftAlphabet.Pos(vowel);
        EXPECT_GE(p, 1) << Utf8(vowel);
        EXPECT_EQ(engine.KeypadAlphabet.Pos(vowel), p);
    }
    // Control characters, and a high byte that is not one of the vowels, are absent from both
    // alphabets.
    for (const char* outside : {"\r", "\n", "\t", "\xE4"}) {
        EXPECT_EQ(engine.ShiftAlphabet.Pos(outside), 0);
        EXPECT_EQ(engine.KeypadAlphabet.Pos(outside), 0);
    }
}

// The order is part of the shift and keypad formats: every text encoded before depends on it.
TEST_P(Engine, AlphabetKeepsItsOrderAndTheDocumentedTable) {
    // The golden order is lower case, upper case, the accented vowels, digits, space, then the
    // marks, so '|' is position 97.
    const AnsiString golden(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB"
        "0123456789 .,;:!?-()\"'+*/=|");
    ASSERT_EQ(golden.Length(), 97);
    EXPECT_EQ(engine.ShiftAlphabet, golden);
    EXPECT_EQ(engine.KeypadAlphabet, golden);

    // Every row of docs/alphabet.md: position, character, byte, keypad code.
    std::ifstream doc(SKALMO_ALPHABET_DOC);
    ASSERT_TRUE(doc) << SKALMO_ALPHABET_DOC;
    // A row reads position, shown character, decimal byte with its hex, and the keypad code in
    // backticks. The code column may hold an escaped bar.
    const std::regex row(R"(\| (\d+) \| (.+) \| (\d+) \(0x[0-9A-F]{2}\) \| `([0-9\\|]+)` \|)");
    int rows = 0;
    for (std::string line; std::getline(doc, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        ++rows;
        const int p = std::stoi(m[1]);
        const auto byte = static_cast<char>(std::stoi(m[3]));
        std::string code = m[4];
        code.erase(code.find('\\'), 1); // the bar is escaped in the table
        const std::string shown = m[2];
        // Rows must run from 1 to 97 in order, with no gaps.
        EXPECT_EQ(p, rows) << line;
        ASSERT_TRUE(p >= 1 && p <= 97) << line;
        EXPECT_EQ(golden[p], byte) << line;
        // A character shown in backticks must be its byte converted to UTF-8; rows shown in other
        // forms are not compared.
        if (shown.front() == '`') {
            EXPECT_EQ(shown, "`" + Utf8(AnsiString(byte).c_str()) + "`") << line;
        }
        EXPECT_EQ(engine.KeypadEncode(AnsiString(byte)), AnsiString(code)) << line;
        EXPECT_EQ(engine.KeypadDecode(AnsiString(code)), AnsiString(byte)) << line;
        // One step forward is the next row's character, wrapping round.
        EXPECT_EQ(engine.ShiftText("1", AnsiString(byte), 'o'), AnsiString(golden[p % 97 + 1]))
            << line;
    }
    EXPECT_EQ(rows, 97);
}

// (length + 9) / 10 gives 90 → 9, 91 to 100 → 10 and 101 → 11. The 97-character alphabet gives the
// engine's width of 10.
TEST(KeypadGroupWidth, IsTheLengthDividedByTenRoundedUp) {
    EXPECT_EQ(KeypadGroupWidthFor(90), 9);
    for (int length = 91; length <= 100; ++length)
        EXPECT_EQ(KeypadGroupWidthFor(length), 10) << length;
    EXPECT_EQ(KeypadGroupWidthFor(101), 11);
    for (int length = 1; length <= 256; ++length)
        EXPECT_EQ(KeypadGroupWidthFor(length), (length + 9) / 10) << length;
}

// --- binary code ---

TEST_P(Engine, BinaryEncodesEveryByteAsEightDigits) {
    // Each byte becomes its eight bits, most significant first: 'A' is 65, written 01000001, and
    // 0xE1 is 225, written 11100001.
    const struct {
        AnsiString text;
        const char* code;
    } cases[] = {
        {"A", "01000001"},
        {"abc", "011000010110001001100011"},
        {" ", "00100000"},
        {"|", "01111100"},
        {"\xE1", "11100001"},
        {"\xF5", "11110101"},
        {"\xDB", "11011011"},
        {"\r\n", "0000110100001010"},
        {"", ""},
        {AnsiString::FromCode(0), "00000000"},
        {AnsiString::FromCode(255), "11111111"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.BinaryEncode(c.text), AnsiString(c.code));
        EXPECT_EQ(engine.BinaryDecode(c.code), c.text) << c.code;
    }
    EXPECT_TRUE(presenter.Take().empty());
}

TEST_P(Engine, BinaryRoundTripsEveryByte) {
    AnsiString all;
    for (int b = 0; b < 256; ++b)
        all += AnsiString::FromCode(b);
    const AnsiString code = engine.BinaryEncode(all);
    // 256 bytes give 2048 digits, and the slice at b * 8 + 1 must be ByteToBits(b).
    ASSERT_EQ(code.Length(), 256 * 8);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(code.SubString(b * 8 + 1, 8), engine.ByteToBits(b)) << b;
    EXPECT_EQ(engine.BinaryDecode(code), all);
}

// Each refusal returns an empty text and shows exactly one message. The length is checked first,
// so ten bytes with a CR LF fail on length, while four such lines make 40 bytes and fail on the
// CR.
TEST_P(Engine, BinaryDecodeRefusesWithOneMessageAndAnEmptyResult) {
    const std::string length(kBinaryLengthMessage.view()),
        character(kBinaryCharacterMessage.view());
    const struct {
        const char* code;
        const std::string& message;
    } cases[] = {
        {"0100000", length},
        {"010000012", length}, // both faults: only the length is reported
        {"0100000201000001", character},
        {"01000001\r\n", length},
        {"01000001\r\n01000001\r\n01000001\r\n01000001\r\n", character},
        {"0100000 ", character},
        {"1111111\xB1", character}, // 0xB1 has the low bits of "1"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.BinaryDecode(c.code), AnsiString()) << c.code;
        // Take returns the messages shown since the last call and clears them, so each case sees
        // only its own.
        EXPECT_EQ(presenter.Take(), std::vector<std::string>{c.message}) << c.code;
    }
    EXPECT_EQ(Utf8(kBinaryLengthMessage.c_str()), "Nem megfelelő hosszúságú input;");
    EXPECT_EQ(Utf8(kBinaryCharacterMessage.c_str()),
              "Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)");
}

TEST_P(Engine, BinaryHelpers) {
    EXPECT_EQ(engine.ByteToBits(0), AnsiString("00000000"));
    EXPECT_EQ(engine.ByteToBits(5), AnsiString("00000101"));
    EXPECT_EQ(engine.ByteToBits(255), AnsiString("11111111"));
    // ByteToBits writes at least eight digits, more for values above 255, and gives all zeros for
    // a negative.
    EXPECT_EQ(engine.ByteToBits(256), AnsiString("100000000"));
    EXPECT_EQ(engine.ByteToBits(-1), AnsiString("00000000"));

    EXPECT_EQ(engine.BitsToByte("10000000"), 128);
    EXPECT_EQ(engine.BitsToByte("00000001"), 1);
    // In "0x0000a0", 'x' takes weight 64 and 'a' weight 2, giving 66.
    EXPECT_EQ(engine.BitsToByte("0x0000a0"), 66);   // anything but "0" counts as a one
    EXPECT_EQ(engine.BitsToByte("100000001"), 128); // only the first eight are read
    // Fewer than eight characters raises ERangeError instead of reading past the end.
    EXPECT_THROW(engine.BitsToByte("0000000"), ERangeError);

    EXPECT_EQ(engine.PowerOf(2, 0), 1);
    EXPECT_EQ(engine.PowerOf(2, 7), 128);
    EXPECT_EQ(engine.PowerOf(3, 5), 243);
    EXPECT_EQ(engine.PowerOf(-2, 3), -8);
    // A negative exponent gives 1, as exponent 0 does.
    EXPECT_EQ(engine.PowerOf(7, -3), 1);
    // Products wrap modulo 2^32: 2^31 becomes INT_MIN and 2^32 becomes 0.
    EXPECT_EQ(engine.PowerOf(2, 31), -2147483647 - 1); // 32-bit wrap, no overflow trap
    EXPECT_EQ(engine.PowerOf(2, 32), 0);
}

// The text members run loops of their own; the per-character forms say what each must give.
TEST_P(Engine, BinaryLoopsGiveWhatThePerCharacterFormsGiveForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const AnsiString byte = AnsiString::FromCode(b);
        const AnsiString bits = engine.ByteToBits(b);
        EXPECT_EQ(engine.BinaryEncode(byte), bits) << b;
        EXPECT_EQ(engine.BitsToByte(bits), b) << b;
        EXPECT_EQ(engine.BinaryDecode(bits), byte) << b;
    }
    EXPECT_TRUE(presenter.Take().empty());
}

// For each direction and digit d, the text loop must match ShiftChar with a shift of d forward or
// length - d backward. That includes the exception type and message for every byte outside the
// alphabet.
TEST_P(Engine, ShiftLoopsGiveWhatShiftCharGivesForEveryByteDigitAndDirection) {
    const int length = engine.ShiftAlphabet.Length();
    for (const char direction : {'o', 'v'})
        for (int d = 0; d <= 9; ++d) {
            const AnsiString key(static_cast<char>('0' + d));
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                const std::string expected = OutcomeOf(
                    [&] { return engine.ShiftChar(c, direction == 'o' ? d : length - d); });
                EXPECT_EQ(
                    OutcomeOf([&] { return engine.ShiftText(key, AnsiString(c), direction); }),
                    expected)
                    << direction << d << " " << b;
            }
        }
}

// --- shift cipher ---

TEST_P(Engine, ShiftRefusesAnyDirectionButLowerCaseOAndV) {
    // Only 'o' and 'v' are accepted. Any other direction returns empty and shows the message, even
    // with a bad key or an empty text, so the direction is checked first.
    for (const char direction : {'O', 'V', 'x', '\0'}) {
        EXPECT_EQ(engine.ShiftText("9381", "abc", direction), AnsiString());
        EXPECT_EQ(engine.ShiftText("bad key", "", direction), AnsiString());
        EXPECT_EQ(presenter.Take(),
                  (std::vector<std::string>(2, std::string(kDirectionMessage.view()))));
    }
    EXPECT_EQ(Utf8(kDirectionMessage.c_str()),
              "Nem megfelelő iránymegadás a kódban.//  o_v értéke: (o || v) lehet");
}

// Key "2" forward on positions 1, 2 and 96 gives 3, 4 and 98, which wraps to 1. Key digits cycle,
// so "12" over three characters uses 1, 2, 1. A character outside the alphabet goes to position d
// forward or 97 - d backward: tab by 3 gives At(3) or At(94).
TEST_P(Engine, ShiftMovesByTheKeyDigitOfEachPosition) {
    const AnsiString a1 = At(1), a2 = At(2), a3 = At(3), a4 = At(4), a96 = At(96), a97 = At(97);
    const struct {
        const char* key;
        AnsiString text;
        char direction;
        AnsiString result;
    } cases[] = {
        {"x", "", 'o', ""},  // an empty text never reads the key
        {"", "", 'v', ""},   //
        {"1", a97, 'o', a1}, // wraps round the end
        {"1", a1, 'v', a97}, // and back
        {"0", a1 + a97, 'o', a1 + a97},
        {"0", a1 + a97, 'v', a1 + a97},
        {"2", a1 + a2 + a96, 'o', a3 + a4 + a1},
        {"12", a1 + a1 + a1, 'o', a2 + a3 + a2}, // position k + 1 uses the first digit again
        {"21x", a1 + a1, 'o', a3 + a2},          // key beyond the text is not read
        {"3", "\t", 'o', a3},                    // outside the alphabet: position d
        {"3", "\t", 'v', At(94)},                // or 97 - d
        {"0", "\t", 'v', a97},
        {"11", "\r\n", 'o', a1 + a1},
    };
    for (const auto& c : cases) {
        const AnsiString before = c.text;
        EXPECT_EQ(engine.ShiftText(c.key, c.text, c.direction), c.result)
            << c.key << " " << c.direction;
        // ShiftText leaves its input untouched.
        EXPECT_EQ(c.text, before);
    }
    EXPECT_TRUE(presenter.Take().empty());
}

TEST_P(Engine, ShiftRaisesConversionAndRangeErrors) {
    const AnsiString a1 = At(1);
    // A non-digit key character, named in the message, at the first position that uses it.
    EXPECT_EQ(ErrorOf([&] { engine.ShiftText("12 ", a1 + a1, 'o'); }), "");
    EXPECT_EQ(ErrorOf([&] { engine.ShiftText("12 ", a1 + a1 + a1, 'o'); }),
              "' ' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { engine.ShiftText("-1", a1, 'v'); }),
              "'-' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { engine.ShiftText("1\xF5", a1 + a1, 'v'); }),
              "'\xF5' is not a valid integer value");
    EXPECT_THROW(engine.ShiftText("1 2", a1 + a1 + a1, 'o'), EConvertError);
    // The digit 0 forward on a character outside the alphabet.
    EXPECT_THROW(engine.ShiftText("10", "a\n", 'o'), ERangeError);
    EXPECT_THROW(engine.ShiftText("0", "abc\r\n", 'o'), ERangeError);
    EXPECT_NO_THROW(engine.ShiftText("10", "\na", 'o'));
    // Whichever comes first in the text wins.
    EXPECT_THROW(engine.ShiftText("0x", "\taa", 'o'), ERangeError);
    EXPECT_THROW(engine.ShiftText("x0", "a\t", 'o'), EConvertError);
    // No key digit can be found for a non-empty text with an empty key.
    EXPECT_THROW(engine.ShiftText("", "a", 'o'), ERangeError);

    // A shift of 97 is a full turn. An outside character shifted by s lands on At(s), so a shift
    // of 0 is out of range.
    EXPECT_EQ(engine.ShiftChar(engine.ShiftAlphabet[5], 97), engine.ShiftAlphabet[5]);
    EXPECT_EQ(engine.ShiftChar('\t', 1), engine.ShiftAlphabet[1]);
    EXPECT_THROW(engine.ShiftChar('\t', 0), ERangeError);
    EXPECT_TRUE(presenter.Take().empty());
}

TEST_P(Engine, ShiftDecodingUndoesEncoding) {
    // The fixed seed keeps the random keys and texts the same on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> digit(0, 9), keyLength(1, 9), textLength(0, 300);
    for (int round = 0; round < 200; ++round) {
        AnsiString key;
        for (int i = keyLength(rng); i > 0; --i)
            key += static_cast<char>('0' + digit(rng));
        const AnsiString text = RandomAlphabetText(rng, textLength(rng));
        const AnsiString encoded = engine.ShiftText(key, text, 'o');
        ASSERT_EQ(encoded.Length(), text.Length());
        EXPECT_EQ(engine.ShiftText(key, encoded, 'v'), text) << key.view();
        // Decoding first and then encoding also restores the text, so the two directions invert
        // each other either way round.
        EXPECT_EQ(engine.ShiftText(key, engine.ShiftText(key, text, 'v'), 'o'), text) << key.view();
    }
}

TEST_P(Engine, ShiftCoderGivesTheSameBytesPieceByPiece) {
    std::mt19937 rng(11);
    // The tab, CR and LF sit at offsets 1000 to 1002, taking digits 9, 3 and 8 of "93817". None is
    // zero, so no ERangeError occurs.
    const AnsiString text = RandomAlphabetText(rng, 1000) + "\t\r\n";
    const AnsiString key = "93817";
    // The coder gets each 37-byte piece with its offset in the whole text, so key digits are
    // picked by absolute position.
    const ShiftCoder coder(engine.ShiftAlphabet, PositionsOf(engine.ShiftAlphabet), key.view(),
                           'o');
    std::string pieces(text.view());
    for (std::size_t at = 0; at < pieces.size(); at += 37) {
        const std::size_t n = std::min<std::size_t>(37, pieces.size() - at);
        coder.Apply(std::string_view(pieces).substr(at, n), at, pieces.data() + at);
    }
    EXPECT_EQ(AnsiString(pieces), engine.ShiftText(key, text, 'o'));
}

// --- keypad code ---

TEST_P(Engine, KeypadWritesRunsOfOneDigitClosedByABar) {
    // Position p is written as the digit (p - 1) / 10, repeated (p - 1) % 10 + 1 times, then a
    // bar: 34 gives four 3s, 97 gives seven 9s and 10 gives ten 0s.
    const struct {
        AnsiString text;
        const char* code;
    } cases[] = {
        {"", ""},
        {At(1), "0|"},
        {At(10), "0000000000|"},
        {At(11), "1|"},
        {At(34), "3333|"},
        {At(97), "9999999|"},
        {At(1) + At(97) + At(11), "0|9999999|1|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.KeypadEncode(c.text), AnsiString(c.code));
        EXPECT_EQ(engine.KeypadDecode(c.code), c.text) << c.code;
    }
    // The bar itself is a character of the alphabet like any other.
    const AnsiString bar = engine.KeypadEncode("|");
    EXPECT_GT(bar.Length(), 1);
    EXPECT_EQ(engine.KeypadDecode(bar), AnsiString("|"));
    // Outside the alphabet: a bare bar.
    EXPECT_EQ(engine.KeypadEncode("a\r\nb\t"),
              engine.KeypadEncode("a") + "||" + engine.KeypadEncode("b") + "|");
}

TEST_P(Engine, KeypadRoundTripsTheAlphabetWithOneBarPerCharacter) {
    std::mt19937 rng(3);
    const AnsiString text = engine.KeypadAlphabet + RandomAlphabetText(rng, 2000);
    const AnsiString code = engine.KeypadEncode(text);
    int bars = 0;
    for (const char c : code.view()) {
        bars += c == '|';
        EXPECT_TRUE(c == '|' || (c >= '0' && c <= '9'));
    }
    // Each character's group ends with exactly one bar and holds no other bar, so the bars count
    // the characters.
    EXPECT_EQ(bars, text.Length());
    EXPECT_EQ(engine.KeypadDecode(code), text);
    // Without its last bar the code loses its last character; without any it yields nothing.
    EXPECT_EQ(engine.KeypadDecode(code.SubString(1, code.Length() - 1)),
              text.SubString(1, text.Length() - 1));
    EXPECT_EQ(engine.KeypadDecode("0123456789"), AnsiString());
}

// The group's first character gives the tens digit and its length the units: eleven zeros give 0 *
// 10 + 11 = 11. "3abc|" gives 30 + 4 = 34, and "3\t|" gives 32, with the trailing byte ignored for
// lack of a bar.
TEST_P(Engine, KeypadDecodeCountsGroupsAndReadsOnlyTheirFirstCharacter) {
    EXPECT_EQ(engine.KeypadDecode("00000000000|"), At(11));
    EXPECT_EQ(engine.KeypadDecode("3abc|"), At(34));
    EXPECT_EQ(engine.KeypadDecode("3\t|\xF5"), At(32));
    EXPECT_EQ(engine.KeypadDecode(AnsiString::StringOfChar('0', 97) + "|"), At(97));
}

// An empty group and counts over 97 raise "Range check error": eight 9s would be 98. A non-digit
// first character goes through StrToInt and raises its message, and "+1|" fails because the lone
// "+" is refused.
TEST_P(Engine, KeypadDecodeRaisesOnBadGroups) {
    const std::string range = "Range check error";
    const struct {
        AnsiString code;
        std::string error;
    } cases[] = {
        {"|", range},
        {"0||", range},
        {"0|0|\n|", "'\n' is not a valid integer value"},
        {"x0|", "'x' is not a valid integer value"},
        {" |", "' ' is not a valid integer value"},
        {"99999999|", range},
        {AnsiString::StringOfChar('0', 98) + "|", range},
        {engine.KeypadEncode("ab\r\ncd"), range},
        {"x|||", "'x' is not a valid integer value"}, // the first bad group decides
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { engine.KeypadDecode(c.code); }), c.error) << c.code.view();
    EXPECT_THROW(engine.KeypadDecode("|"), ERangeError);
    EXPECT_THROW(engine.KeypadDecode("+1|"), EConvertError);
    EXPECT_TRUE(presenter.Take().empty());
}

TEST_P(Engine, KeypadCoderDecodesPieceByPiece) {
    // OpenGroup carries a group left unfinished at the end of one piece into the next call, and
    // DecodeInto returns the number of bytes it wrote.
    const KeypadCoder coder(engine.KeypadAlphabet, engine.KeypadGroupWidth);
    const std::string code = std::string(engine.KeypadEncode("a|Zq\xF5").view()) + "3abc|99";
    const std::string whole(engine.KeypadDecode(code).view());
    // Every cut, 0 and the full length included, must give the same bytes as decoding the whole;
    // the trailing "99" with no bar adds nothing.
    for (std::size_t cut = 0; cut <= code.size(); ++cut) {
        std::string out(code.size(), '\0');
        KeypadCoder::OpenGroup open;
        std::size_t n = coder.DecodeInto(std::string_view(code).substr(0, cut), out.data(), &open);
        n += coder.DecodeInto(std::string_view(code).substr(cut), out.data() + n, &open);
        EXPECT_EQ(out.substr(0, n), whole) << cut;
    }
    // A fault split across two pieces is found in the second.
    for (const std::string bad : {"0||", "0|x0|", "99999999|"}) {
        // Each error must still raise wherever the cut falls, including inside the group that
        // causes it.
        for (std::size_t cut = 0; cut <= bad.size(); ++cut) {
            std::string out(bad.size(), '\0');
            KeypadCoder::OpenGroup open;
            EXPECT_THROW(
                {
                    const std::size_t n =
                        coder.DecodeInto(std::string_view(bad).substr(0, cut), out.data(), &open);
                    coder.DecodeInto(std::string_view(bad).substr(cut), out.data() + n, &open);
                },
                Exception)
                << bad << " " << cut;
        }
    }
}

// An empty text returns empty from every operation and shows no message, even though the key
// "9381" is never read.
TEST_P(Engine, EveryOperationTakesAnEmptyTextWithoutAMessage) {
    EXPECT_EQ(engine.BinaryEncode(""), AnsiString());
    EXPECT_EQ(engine.BinaryDecode(""), AnsiString());
    EXPECT_EQ(engine.ShiftText("9381", "", 'o'), AnsiString());
    EXPECT_EQ(engine.ShiftText("9381", "", 'v'), AnsiString());
    EXPECT_EQ(engine.KeypadEncode(""), AnsiString());
    EXPECT_EQ(engine.KeypadDecode(""), AnsiString());
    EXPECT_TRUE(presenter.Take().empty());
}
