// UTF-8 and code page 1250 converted into each other, whole and piece by piece, on every kernel
// target: held to the code page's own conversion, with every fault named by its bytes and place
// whatever the pieces' edges.
#include "engine/Transcode.h"
#include "tests/engine/OnEachTarget.h"
#include "vcl/core/CodePage1250.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using transcode::Utf8Fault;

// What converting a whole text gave.
struct Converted {
    // Output written before any fault; the tables give it in code-page bytes.
    std::string bytes;
    Utf8Fault::Kind kind = Utf8Fault::None;
    // The offending bytes as the fault names them, which may be only a lead byte.
    std::string bad;
    char32_t codePoint = 0;
    std::size_t at = 0; // the fault's offset in the text
    // Defaulted, so one comparison checks output, kind, bytes, code point and place together.
    bool operator==(const Converted&) const = default;
};

// Lets gtest print a Converted when a comparison fails. The bad bytes are printed as decimal
// numbers, and the stream is set back to decimal after the hex code point.
std::ostream& operator<<(std::ostream& os, const Converted& c) {
    os << "bytes of " << c.bytes.size() << " kind " << int(c.kind) << " at " << c.at << " U+"
       << std::hex << unsigned(c.codePoint) << " bad";
    for (const char b : c.bad)
        os << ' ' << unsigned(static_cast<unsigned char>(b));
    return os << std::dec;
}

// Zeroes the fields that aren't part of the expectation: the code point of a NotUtf8 fault, and
// the place when there is no fault. This way the whole and piecewise results compare equal to the
// table.
Converted FromFault(std::string bytes, const Utf8Fault& fault, std::size_t at) {
    Converted c{std::move(bytes), fault.kind, std::string(fault.Bytes()), fault.codePoint, at};
    if (c.kind == Utf8Fault::NotUtf8)
        c.codePoint = 0;
    if (c.kind == Utf8Fault::None)
        c.at = 0;
    return c;
}

// The output buffer is sized to the input because each UTF-8 character gives one code-page byte,
// so the result can't be longer; `written` then trims it. The returned flag must agree with the
// fault, and the fault's `at` is already an offset in the whole text.
Converted Whole(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t written = 0;
    Utf8Fault fault;
    const bool ok = transcode::Utf8ToCp1250Whole(text, out.data(), written, fault);
    EXPECT_EQ(ok, fault.kind == Utf8Fault::None);
    out.resize(written);
    return FromFault(out, fault, static_cast<std::size_t>(fault.at));
}

// The text cut at `cuts` (ascending offsets), each piece converted in place in a copy of its
// own; the fault's place is counted back into the whole text.
Converted InPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
    // The loop converts cuts.size()+1 pieces. A cut at 0, at the end or repeated gives an empty
    // piece. Each piece is its own copy, used as both input and output, so the converter may only
    // write over bytes it has already read.
    transcode::Utf8ToCp1250 converter;
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size() && !converter.Failed(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        std::string piece = text.substr(from, to - from);
        const std::size_t written = converter.Convert(piece, piece.data());
        EXPECT_LE(written, piece.size());
        out.append(piece, 0, written);
        // Converted() is the running total over all pieces, so it must match everything appended
        // so far.
        EXPECT_EQ(converter.Converted(), out.size());
        // A fault's `at` is relative to the current piece and is negative when the bad sequence
        // began in held bytes of earlier pieces. For example, "a\xE2\x82X" cut at 3 gives from 3
        // and at -2, so the fault is at 1.
        if (converter.Failed())
            return FromFault(
                out, converter.Fault(),
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + converter.Fault().at));
        from = to;
    }
    // Finish reports bytes still held at the end, with `at` counted back from the end. For
    // "ab\xC3", one byte is held and at is -1, giving 3-1=2. On success FromFault then zeroes the
    // place.
    converter.Finish();
    return FromFault(out, converter.Fault(),
                     text.size() - static_cast<std::size_t>(-converter.Fault().at));
}

class Transcoding : public OnEachTarget {};
SKALMO_ON_EACH_TARGET(Transcoding);

// `expected` must match both the whole conversion and every way of cutting `text` tried below.
struct Case {
    const char* name;
    std::string text;
    Converted expected;
};

const std::vector<Case> kCases = {
    {"Letters",
     "árvíztűrő tükörfúrógép",
     {"\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p", Utf8Fault::None, "", 0, 0}},
    {"ThreeByte",
     "\xE2\x82\xAC\xE2\x80\x9A\xE2\x84\xA2\xE2\x80\x93",
     {"\x80\x82\x99\x96", Utf8Fault::None, "", 0, 0}},
    {"Unassigned",
     "\xC2\x81\xC2\x83\xC2\x88\xC2\x90\xC2\x98",
     {"\x81\x83\x88\x90\x98", Utf8Fault::None, "", 0, 0}},
    {"CutAtTheEnd", "ab\xC3", {"ab", Utf8Fault::NotUtf8, "\xC3", 0, 2}},
    {"CutThreeByteAtTheEnd", "a\xE2\x82", {"a", Utf8Fault::NotUtf8, "\xE2\x82", 0, 1}},
    {"CutInside", "a\xE2\x82X", {"a", Utf8Fault::NotUtf8, "\xE2\x82", 0, 1}},
    {"LoneContinuation", "ok\x80", {"ok", Utf8Fault::NotUtf8, "\x80", 0, 2}},
    {"Overlong", "\xC0\x80", {"", Utf8Fault::NotUtf8, "\xC0", 0, 0}},
    {"OverlongThree", "x\xE0\x80\x80", {"x", Utf8Fault::NotUtf8, "\xE0", 0, 1}},
    {"Surrogate", "\xED\xA0\x80", {"", Utf8Fault::NotUtf8, "\xED", 0, 0}},
    {"AboveUnicode", "\xF4\x90\x80\x80", {"", Utf8Fault::NotUtf8, "\xF4", 0, 0}},
    {"NeverALead", "\xF8\x88", {"", Utf8Fault::NotUtf8, "\xF8", 0, 0}},
    {"NotInCodePage",
     "x\xE2\x82\xAC\xE4\xB8\xAD",
     {"x\x80", Utf8Fault::NotInCodePage, "\xE4\xB8\xAD", 0x4E2D, 4}},
    {"TwoByteNotInCodePage", "\xC2\xA1", {"", Utf8Fault::NotInCodePage, "\xC2\xA1", 0xA1, 0}},
    {"E2NotInCodePage", "\xE2\x80\xA8", {"", Utf8Fault::NotInCodePage, "\xE2\x80\xA8", 0x2028, 0}},
    {"ExtendedNotInCodePage",
     "\xC5\x91\xC4\x80",
     {"\xF5", Utf8Fault::NotInCodePage, "\xC4\x80", 0x100, 2}},
    {"FourByte",
     "\xF0\x9F\x98\x80",
     {"", Utf8Fault::NotInCodePage, "\xF0\x9F\x98\x80", 0x1F600, 0}},
    {"NulAndControls",
     std::string("a\0\x7F\r\n", 5),
     {std::string("a\0\x7F\r\n", 5), Utf8Fault::None, "", 0, 0}},
};

TEST_P(Transcoding, NamesEveryFaultByItsBytesAndPlaceWhateverThePieces) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Whole(c.text), c.expected);
        // Every cut into two and into three pieces, and one byte at a time.
        for (std::size_t i = 0; i <= c.text.size(); ++i) {
            EXPECT_EQ(InPieces(c.text, {i}), c.expected) << "cut at " << i;
            for (std::size_t j = i; j <= c.text.size(); ++j)
                EXPECT_EQ(InPieces(c.text, {i, j}), c.expected) << "cut at " << i << ", " << j;
        }
        // One cut at every inner offset, so each piece is a single byte.
        std::vector<std::size_t> bytes;
        for (std::size_t i = 1; i < c.text.size(); ++i)
            bytes.push_back(i);
        EXPECT_EQ(InPieces(c.text, bytes), c.expected);
    }
}

TEST_P(Transcoding, HeldBytesFaultIsPlacedBeforeThePiece) {
    transcode::Utf8ToCp1250 converter;
    // The text ends in two bytes of an unfinished sequence. They are held rather than written, so
    // only "ab" comes out.
    char piece1[] = "ab\xE2\x82";
    EXPECT_EQ(converter.Convert(piece1, piece1), 2u);
    EXPECT_EQ(converter.Held(), 2u);
    char piece2[] = "Z";
    EXPECT_EQ(converter.Convert(piece2, piece2), 0u);
    ASSERT_TRUE(converter.Failed());
    // The "Z" ends the held sequence, so the fault lies two bytes before the second piece, nothing
    // of that piece is written, and the count stays at 2.
    EXPECT_EQ(converter.Fault().at, -2);
    EXPECT_EQ(converter.Fault().Bytes(), "\xE2\x82");
    EXPECT_EQ(converter.Converted(), 2u);
}

// Mostly ASCII with some accents, sometimes a three-byte character (or, `dense`, all of them
// alike), and, with `faults`, now and then a character the code page lacks or bytes that are
// not UTF-8.
std::string Utf8Text(std::mt19937& rng, std::size_t length, bool faults, bool dense = false) {
    // The first seven pieces are ASCII, so without `dense` `pick % 7` keeps 850 draws in 1000
    // plain ASCII. A fault is drawn once in 1000 steps. The text may run past `length` by the last
    // piece added.
    static const std::vector<std::string> pieces = {
        "a",        "b", " ", "e", "z",        "\n",           ".", "á", "é", "ő", "ű", "Ő",
        "\xC2\xA0", "€", "„", "”", "\xC2\x81", "\xE2\x84\xA2", "č", "Ă", "ď"};
    static const std::vector<std::string> bad = {
        "\xE4\xB8\xAD", "\xC3",         "\xE2\x82", "\x80", "\xF0\x9F\x98\x80",
        "\xC2\xA1",     "\xED\xA0\x80", "\xC4\x80", "\xC5"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> percent(0, 999);
    std::string text;
    while (text.size() < length) {
        const int p = percent(rng);
        if (faults && p == 0)
            text += bad[pick(rng) % bad.size()];
        else if (!dense && p < 850)
            text += pieces[pick(rng) % 7];
        else
            text += pieces[pick(rng)];
    }
    return text;
}

// Converts `text` whole and in random pieces, held to the code page's own conversion.
void ExpectLikeTheCodePage(const std::string& text, std::mt19937& rng) {
    std::string expected;
    cp1250::Utf8Error error;
    // The reference conversion's output and its error report are what this text is held to.
    const bool ok = cp1250::FromUtf8(text, expected, &error);
    const Converted whole = Whole(text);
    ASSERT_EQ(whole.kind == Utf8Fault::None, ok);
    if (!ok) {
        // Each character converted gives one byte, so the output before the fault has
        // characterIndex - 1 bytes, counting characters from one.
        expected.resize(error.characterIndex - 1);
        EXPECT_EQ(whole.at, error.byteOffset);
        // Only this two-way kind mapping and, for unrepresentable characters, the code point are
        // compared with the reference.
        EXPECT_EQ(whole.kind == Utf8Fault::NotInCodePage,
                  error.kind == cp1250::Utf8Error::Unrepresentable);
        if (whole.kind == Utf8Fault::NotInCodePage) {
            EXPECT_EQ(whole.codePoint, error.codePoint);
        }
    }
    ASSERT_EQ(whole.bytes, expected);
    // Cuts fall every 1 to 300 bytes. The pieces are held to the whole result, which was already
    // checked against the reference.
    std::uniform_int_distribution<std::size_t> step(1, 300);
    std::vector<std::size_t> cuts;
    for (std::size_t at = step(rng); at < text.size(); at += step(rng))
        cuts.push_back(at);
    // A failed ASSERT here returns only from this helper, so the caller's loops go on.
    ASSERT_EQ(InPieces(text, cuts), whole);
}

TEST_P(Transcoding, MatchesTheCodePageOnLongTextsInPiecesOfAnySize) {
    std::mt19937 rng(20);
    // A fixed seed keeps the texts reproducible. The lengths step across the 32- and 64-byte block
    // sizes, and odd rounds use dense text.
    for (const std::size_t length : {1, 15, 31, 32, 33, 64, 100, 1000, 70000})
        for (const bool faults : {false, true})
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(length);
                ExpectLikeTheCodePage(Utf8Text(rng, length, faults, round % 2), rng);
            }
}

// Each kind of sequence at every place of the first blocks of 32 and 64 bytes, after ASCII
// alone (nothing moved yet) or after a letter (the output behind the input), with letters and
// a lead at a block's end around it.
TEST_P(Transcoding, TakesEverySequenceAtEveryPlaceOfABlock) {
    std::mt19937 rng(32);
    const std::vector<std::string> sequences = {"á",     "ő",    "Ű",         "č",
                                                "Ă",     "€",    "„",         "\xC4\x80",
                                                "\xC5x", "\x80", "\xE2\x80x", "\xC3\xC3\xA9"};
    for (const std::string& sequence : sequences)
        for (const std::string& lead : {std::string(), std::string("é")})
            for (std::size_t at = 0; at < 100; ++at) {
                SCOPED_TRACE(testing::Message() << sequence << " at " << at);
                std::string text = lead;
                text.append(at, 'a').append(sequence).append("bő").append(28, 'c').append("ű");
                // The d's bring the length to 32·floor(size/32)+95, which is 31 past a multiple of
                // 32. The two-byte "ő" therefore starts on a block's last byte and crosses into
                // the next block.
                text.append(95 - text.size() % 32, 'd').append("ő").append(40, 'e');
                ExpectLikeTheCodePage(text, rng);
            }
}

TEST_P(Transcoding, EveryByteOfTheCodePageGoesToUtf8AndBack) {
    std::mt19937 rng(1250);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> ascii(0, 9);
    // Length 256 holds every byte value in order. Otherwise nine bytes in ten are masked to ASCII.
    for (const std::size_t length : {0, 1, 7, 8, 9, 16, 31, 32, 33, 64, 65, 256, 5000}) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(length == 256 ? static_cast<int>(i)
                                        : ascii(rng)  ? byte(rng) & 0x7F
                                                      : byte(rng));
        // The buffer takes the largest UTF-8 form of every byte, and Cp1250ToUtf8 returns how much
        // it wrote.
        std::string utf8(transcode::kMaxUtf8PerByte * length, '\0');
        utf8.resize(transcode::Cp1250ToUtf8(text, utf8.data()));
        ASSERT_EQ(utf8, cp1250::ToUtf8(text)) << "length " << length;
        std::string back(utf8.size(), '\0');
        std::size_t written = 0;
        Utf8Fault fault;
        // Every byte must come back, so each one needs a UTF-8 form that converts back to it
        // without fault.
        ASSERT_TRUE(transcode::Utf8ToCp1250Whole(utf8, back.data(), written, fault));
        back.resize(written);
        EXPECT_EQ(back, text);
    }
}

} // namespace
