// The breaker and detect on prose written for these tests, which the model has never seen.
#include "crack/Crack.h"
#include "crack/Detect.h"
#include "crack/Model.h"
#include "crack/Report.h"
#include "engine/skalmo.h"
#include "vcl/core/Cp1250Literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Three paragraphs with line breaks and the Hungarian quotation marks, which lie outside the
// alphabet.
constexpr auto kProse =
    Cp1250("A hajnali vonat lassan gördült be a kis állomásra. Az utasok fázósan húzták össze a "
           "kabátjukat, és a peronon álló öreg vasutas „Jó reggelt!” köszönéssel fogadta őket.\n"
           "A büfében friss kiflit és forró teát árultak; a pénztárnál hosszú sor kígyózott, mert "
           "mindenki a délutáni gyorsvonatra akart jegyet venni.\n"
           "Éva a váróterem sarkában ült, és a naplójába írta, hogy ezen a héten végre befejezi a "
           "regényét, bármi történjék is.");
// One paragraph of letters, spaces and marks of the alphabet alone.
constexpr auto kPlain =
    Cp1250("Tavasszal a kert minden sarkában virágok nyílnak, a fák ágain madarak fészkelnek, és a "
           "gyerekek egész délután a fűben játszanak. Nagyapa a padon ül, újságot olvas, és néha "
           "mesél nekik a régi időkről, amikor még lovas kocsival jártak a vásárba.");

// A function-local static builds one engine on first use and shares it across all tests; C++11
// makes that initialisation thread-safe.
const skalmo& Engine() {
    static const skalmo engine;
    return engine;
}

// 'o' encodes and 'v' decodes, as the round trips below use them. The result is copied out of the
// engine's string.
std::string Shift(const std::string& key, std::string_view text, char direction) {
    return std::string(Engine().ShiftText(AnsiString(key), AnsiString(text), direction).view());
}

// substr clamps at the end, so a length beyond the prose gives the whole text.
std::string Text(std::string_view prose, std::size_t length) {
    return std::string(prose.substr(0, length));
}

struct Case {
    const char* key;
    std::size_t length;
};

// Keys of 1, 4, 7 and 16 digits, zeros among them, at the shortest texts their lengths need
// (5 characters per digit and at least 20; 10 per digit and at least 40), and longer.
TEST(CrackShift, FindsKeysOfEveryLengthFromTheShortestTextsTheyNeed) {
    // By the rule above, a 1-digit key needs max(5, 20) = 20 characters, or 40 under the stricter
    // one. "3050721" needs 35 and 70, and the 16-digit key 80 and 160.
    const std::vector<Case> cases = {
        {"7", 20},
        {"7", 40},
        {"9081", 20},
        {"9081", 40},
        {"9381", 20},
        {"3050721", 35},
        {"3050721", 70},
        {"1029384756019283", 80},
        {"1029384756019283", 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " over " + std::to_string(c.length));
        const std::string plain = Text(kPlain, c.length);
        // Each case encodes, cracks, then decodes with the key found. The key must match exactly,
        // and the runner-up must be a different, non-empty key.
        const std::string cipher = Shift(c.key, plain, 'o');
        const crack::CrackResult r = crack::CrackShift(cipher);
        ASSERT_EQ(r.refusal, crack::Refusal::None);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(Shift(r.key, cipher, 'v'), plain);
        EXPECT_GT(r.confidence, 0.5);
        EXPECT_NE(r.runnerUp, r.key);
        EXPECT_FALSE(r.runnerUp.empty());
    }
}

// Line breaks and „ ” become the alphabet's character at the key digit's position; decoding
// with the key found must give what the true key gives, byte for byte.
TEST(CrackShift, ReadsTextsWithLineBreaksAndQuotationMarks) {
    for (const char* key : {"9381", "52718"}) {
        SCOPED_TRACE(key);
        // The prose holds characters outside the alphabet, which decoding does not give back. So
        // the check compares against decoding with the true key, not against the prose.
        const std::string cipher = Shift(key, kProse.view(), 'o');
        const crack::CrackResult r = crack::CrackShift(cipher);
        ASSERT_EQ(r.refusal, crack::Refusal::None);
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(Shift(r.key, cipher, 'v'), Shift(key, cipher, 'v'));
    }
}

// Repeating "9381" twice gives the same cipher as "9381", so the shorter form is expected.
TEST(CrackShift, GivesTheShortestKey) {
    const std::string plain = Text(kPlain, 120);
    const crack::CrackResult r = crack::CrackShift(Shift("93819381", plain, 'o'));
    EXPECT_EQ(r.key, "9381");
    EXPECT_EQ(crack::CrackShift(plain).key, "0"); // a plain text decodes to itself
}

// ShortestKey keeps the shortest prefix that, repeated, gives the same digit as the key at each of
// the text's n positions. "1231" over 10 stays whole, because "123" repeated puts '2' where the
// key's wrap gives '1' at position 5. "123456" over 3 only ever uses "123".
TEST(CrackShift, ShortestKeyTakesTheKeysOwnPeriodOverTheText) {
    const std::vector<std::pair<std::pair<const char*, std::size_t>, const char*>> cases = {
        {{"93819381", 100}, "9381"},
        {{"111", 10}, "1"},
        {{"1231", 10}, "1231"},
        {{"123123", 5}, "123"},
        {{"123456", 3}, "123"},
        {{"1213", 3}, "12"},
        {{"5", 1}, "5"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(crack::ShortestKey(in.first, in.second), want) << in.first << " " << in.second;
}

// Twelve characters fall below the 20-character minimum. The result still carries a best guess and
// a needed length.
TEST(CrackShift, RefusesATextTooShortAndSaysHowMuchWouldDo) {
    const std::string text = Text(kPlain, 12);
    const crack::CrackResult r = crack::CrackShift(Shift("280461", text, 'o'));
    ASSERT_EQ(r.refusal, crack::Refusal::TooShort);
    EXPECT_GE(r.needed, 20U);
    // CrackOutput turns a result into an exit status, stdout and report lines. A refusal writes
    // nothing to stdout, exits with 1 and ends its report with the best guess.
    const crack::CommandOutput o = crack::CrackOutput(r, text.size());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    ASSERT_GE(o.report.size(), 2U);
    EXPECT_EQ(o.report[0], "a kulcs nem fejthető meg biztosan: a szöveg túl rövid (12 karakter)");
    EXPECT_EQ(o.report[1],
              "körülbelül " + std::to_string(r.needed) +
                  " karakter kellene; hosszabb kulcshoz kulcsszámjegyenként legalább 5");
    EXPECT_EQ(o.report.back(), "a legjobb tipp: " + r.key);

    // A single character is refused with no guess at all, so the key is empty.
    const crack::CrackResult one = crack::CrackShift("x");
    EXPECT_EQ(one.refusal, crack::Refusal::TooShort);
    EXPECT_EQ(one.key, "");
}

TEST(CrackShift, RefusesAStringOfNoLanguage) {
    // Mixed letters, digits and marks that no key turns into language, so the refusal is
    // NotHungarian rather than TooShort.
    const std::string noise = "qZx7Ű)wK9;pT:Vb2!jÓ*fR0=nM'u/Gh4?cY(e8L-sQ3\"oW+kA1ÜdN6.iX5,rÍ";
    const crack::CrackResult r = crack::CrackShift(noise);
    EXPECT_EQ(r.refusal, crack::Refusal::NotHungarian);
    const crack::CommandOutput o = crack::CrackOutput(r, noise.size());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.report[0].rfind("a kulcs nem fejthető meg: egyik kulccsal sem lesz", 0), 0U);
    // The second report line appears only when the result gives a needed length.
    EXPECT_EQ(o.report.size(), r.needed ? 2U : 1U); // no guess is named
}

TEST(CrackShift, ReportsTheKeyTheRunnerUpAndThePeriod) {
    const std::string plain = Text(kPlain, 80);
    std::vector<double> shares;
    const crack::CrackResult r =
        crack::CrackShift(Shift("9381", plain, 'o'), [&](double s) { shares.push_back(s); });
    const crack::CommandOutput o = crack::CrackOutput(r, plain.size());
    EXPECT_EQ(o.status, 0);
    // On success stdout holds the key alone. The report gives the confidence, the runner-up with
    // its figure and the period, and ReportText prefixes the program's name.
    EXPECT_EQ(o.out, "9381\n");
    ASSERT_EQ(o.report.size(), 3U);
    EXPECT_EQ(o.report[0].rfind("bizonyosság: ", 0), 0U);
    EXPECT_EQ(o.report[1].rfind("második legjobb kulcs: " + r.runnerUp + " (", 0), 0U);
    // "9381" is not a repetition of a shorter key, so its period is all four digits.
    EXPECT_EQ(o.report[2], "periódus: 4 számjegy");
    EXPECT_EQ(crack::ReportText(o).rfind("skalmo: bizonyosság: ", 0), 0U);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_LE(shares.back(), 1.0);
}

TEST(Detect, NamesEachCodeAndTheCommandThatDecodesIt) {
    const std::string plain = Text(kPlain, 60);
    const std::string binary(Engine().BinaryEncode(AnsiString(plain)).view());
    const std::string keypad(Engine().KeypadEncode(AnsiString(plain)).view());
    // Wrapped at 16 columns, with blanks between the groups, as -i reads it.
    std::string wrapped;
    // Groups of eight digits: i % 16 == 8 marks the second group of each pair, which ends its
    // line, while the first group is followed by a blank.
    for (std::size_t i = 0; i < binary.size(); i += 8)
        wrapped += binary.substr(i, 8) + (i % 16 == 8 ? "\n" : " ");
    std::string spacedKeypad;
    // A blank after each bar, which detection has to read as input that needs -i.
    for (const char c : keypad)
        spacedKeypad += c == '|' ? std::string("| ") : std::string(1, c);

    struct Want {
        std::string text;
        const char* out;
        int status;
    };
    // DetectOutput prints the kind, then the decode command. A shift code adds the key found, and
    // input that needed cleaning adds -i. Unrecognised or empty input prints only "unknown" and
    // exits with 1.
    const std::vector<Want> cases = {
        {binary, "binary\nskalmo decode binary\n", 0},
        {wrapped, "binary\nskalmo decode binary -i\n", 0},
        {keypad, "keypad\nskalmo decode keypad\n", 0},
        {spacedKeypad, "keypad\nskalmo decode keypad -i\n", 0},
        {Shift("3050721", plain, 'o'), "shift\nskalmo decode shift --key 3050721\n", 0},
        {plain, "text\n", 0},
        {std::string(kProse.view()), "text\n", 0},
        {"\x80\x81\x83\x88\x98\xA0\xA4\xA6\xA7\xA8\xA9", "unknown\n", 1},
        {"", "unknown\n", 1},
    };
    for (const Want& w : cases) {
        SCOPED_TRACE(w.text);
        // An empty Invocation has no flags and no file, so the command holds only the kind's own
        // arguments.
        const crack::CommandOutput o = crack::DetectOutput(crack::Detect(w.text), {});
        EXPECT_EQ(o.out, w.out);
        EXPECT_EQ(o.status, w.status);
    }
}

// A line break under the keypad code is a bare bar, which the decoder refuses: still a keypad
// code, with a warning.
TEST(Detect, KeypadCodeWithABareBar) {
    // a and b are positions 1 and 2, giving "0|" and "00|". The newline lies outside the alphabet
    // and becomes a lone bar, and c and d follow as "000|" and "0000|".
    const std::string code(Engine().KeypadEncode(AnsiString(std::string("ab\ncd"))).view());
    ASSERT_EQ(code, "0|00||000|0000|");
    const crack::Detection d = crack::Detect(code);
    EXPECT_EQ(d.kind, crack::Kind::Keypad);
    // bareBars counts the bars that close an empty group.
    EXPECT_EQ(d.bareBars, 1U);
    const crack::CommandOutput o = crack::DetectOutput(d, {});
    ASSERT_EQ(o.report.size(), 1U);
    EXPECT_EQ(o.report[0], "figyelem: a kódban 1 puszta | áll, a kód ábécéjén kívüli karakter "
                           "helyén; a dekódolás elutasítja");
    // Even a lone bar is taken as a keypad code.
    EXPECT_EQ(crack::Detect("|").kind, crack::Kind::Keypad);
    // Runs of mixed digits are not what the encoder writes.
    EXPECT_NE(crack::Detect("0120|333|").kind, crack::Kind::Keypad);
}

TEST(Detect, ShiftTextWrappedIntoLinesIsReadWithTheKeyFound) {
    // A newline is inserted at index 30, 61 and so on, so every line holds 30 characters.
    // Detection must still find "9381" and add -i.
    std::string cipher = Shift("9381", Text(kPlain, 90), 'o');
    for (std::size_t at = 30; at < cipher.size(); at += 31)
        cipher.insert(at, "\n");
    const crack::CommandOutput o = crack::DetectOutput(crack::Detect(cipher), {});
    EXPECT_EQ(o.out, "shift\nskalmo decode shift --key 9381 -i\n");
}

TEST(Detect, TheCommandRepeatsTheInputOptionsAndQuotesTheFileName) {
    // Only the kind matters to the command. The Invocation supplies the --cp1250 flag and the file
    // name.
    crack::Detection d;
    d.kind = crack::Kind::Binary;
    // Names are quoted for a POSIX shell. "-" and plain names need no quoting, and an embedded
    // quote is written as '\''. A name starting with a dash gets "--" before it, and a newline
    // goes into $'...' as \x0A.
    const std::vector<std::pair<crack::Invocation, std::string>> cases = {
        {{true, std::nullopt}, "skalmo decode binary --cp1250"},
        {{false, "-"}, "skalmo decode binary"},
        {{false, "titok.txt"}, "skalmo decode binary titok.txt"},
        {{true, "a b's.txt"}, "skalmo decode binary --cp1250 'a b'\\''s.txt'"},
        {{false, "-x"}, "skalmo decode binary -- -x"},
        {{false, "$(rm -rf ~)"}, "skalmo decode binary '$(rm -rf ~)'"},
        {{false, "a\nb"}, "skalmo decode binary $'a\\x0Ab'"},
    };
    for (const auto& [how, command] : cases)
        EXPECT_EQ(crack::DetectOutput(d, how).out, "binary\n" + command + "\n");
}

} // namespace

// The confidence's power of two is worked out without the math library: it must be exp2's.
TEST(CrackShift, ConfidencePowerIsExp2OfTheMarginInBits) {
    // Every value within ±4000 must equal exp2(-units/8) exactly, so a unit is an eighth of a bit.
    for (std::int64_t units = -4000; units <= 4000; ++units)
        ASSERT_EQ(crack::TwoToMinusUnits(units), std::exp2(-static_cast<double>(units) / 8))
            << units;
    EXPECT_EQ(crack::TwoToMinusUnits(std::int64_t{64} * 8), 0x1p-64);
    // 2^40 units would be 2^37 bits, yet the results are 2^-1000 and its inverse, so the exponent
    // is held at ±1000 bits.
    EXPECT_EQ(crack::TwoToMinusUnits(std::int64_t{1} << 40), 0x1p-1000);
    EXPECT_EQ(crack::TwoToMinusUnits(-(std::int64_t{1} << 40)), 0x1p+1000);
}

// A share outside 0 to 1, or none at all, is shown as its nearest end.
TEST(CrackShift, ProgressLineHoldsTheShareToItsEnds) {
    // Shares are rounded half up to whole percents: 0.005 shows 1% and 0.00499 shows 0%.
    EXPECT_EQ(crack::ProgressLine(0.4), "keresés: 40%");
    EXPECT_EQ(crack::ProgressLine(0.005), "keresés: 1%");
    EXPECT_EQ(crack::ProgressLine(0.00499), "keresés: 0%");
    EXPECT_EQ(crack::ProgressLine(2.0), "keresés: 100%");
    EXPECT_EQ(crack::ProgressLine(-1.0), "keresés: 0%");
    EXPECT_EQ(crack::ProgressLine(std::nan("")), "keresés: 0%");
}
