// The buffer loops on every kernel target, held to the per-character forms and to the portable
// loops at every length around the vector blocks, at every place of a fault, piece by piece
// and in place.
#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "engine/Kernels.h"
#include "engine/skalmo.h"
#include "tests/engine/OnEachTarget.h"
#include "tests/support/ScriptedPresenter.h"
#include "vcl/core/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

class Kernels : public OnEachTarget {
protected:
    // `f` run with the portable loops.
    template <class F> auto Portably(F f) {
        kernels::Use(kernels::Target::Portable);
        auto result = f();
        kernels::Use(GetParam());
        return result;
    }

    const skalmo engine;
    ScriptedPresenter presenter;
    std::mt19937 rng{2026};

    // Alphabet characters, with one in `outsideEvery` (on average) outside it.
    std::string Text(std::size_t length, int outsideEvery) {
        const std::string_view alphabet = engine.ShiftAlphabet.view();
        std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
        std::uniform_int_distribution<int> dice(1, outsideEvery ? outsideEvery : 1);
        std::string text(length, ' ');
        for (char& c : text)
            c = outsideEvery && dice(rng) == 1 ? '\t'
                                               : alphabet[static_cast<std::size_t>(pick(rng))];
        return text;
    }
    std::string Bytes(std::size_t length) {
        std::uniform_int_distribution<int> byte(0, 255);
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(rng));
        return bytes;
    }
};

// Lengths on both sides of every block size the targets use, and a long one.
const std::vector<std::size_t> kLengths = {0,  1,  7,   8,   15,  16,  17,  31,  32,  33,  63,
                                           64, 65, 127, 128, 129, 191, 192, 200, 511, 512, 4133};

// What a call gave: its bytes, or the type and message of the Exception it raised and where.
struct Outcome {
    std::string bytes;
    std::string error;
    std::size_t at = 0;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.error.empty() ? "bytes " + o.bytes.substr(0, 80)
                                  : o.error + " at " + std::to_string(o.at));
}

std::string ErrorName(const Exception& e) {
    return std::string(typeid(e).name()) + ": " + std::string(e.Message.view());
}

} // namespace

SKALMO_ON_EACH_TARGET(Kernels);

TEST_P(Kernels, BinaryLoopsMatchThePerCharacterFormsAtEveryLengthAndFault) {
    for (const std::size_t n : kLengths) {
        const std::string text = Bytes(n);
        std::string code(8 * n, '\0');
        BinaryEncodeInto(text, code.data());
        std::string expected;
        for (const char c : text)
            expected += engine.ByteToBits(static_cast<unsigned char>(c)).view();
        ASSERT_EQ(code, expected) << n;

        // Decoded into a buffer of its own and in place.
        std::string decoded(n, '\0');
        EXPECT_EQ(CheckBinaryCode(code), BinaryVerdict::Ok) << n;
        EXPECT_TRUE(BinaryDecodeInto(code, decoded.data())) << n;
        EXPECT_EQ(decoded, text) << n;
        std::string inPlace = code;
        EXPECT_TRUE(BinaryDecodeInto(inPlace, inPlace.data())) << n;
        EXPECT_EQ(inPlace.substr(0, n), text) << n;

        // One bad character anywhere is found, whatever its bits.
        for (std::size_t at = 0; at < code.size(); at += 1 + at / 3)
            for (const char bad :
                 {'2', '/', static_cast<char>(0xB1), static_cast<char>(0x30 ^ 0x80)}) {
                std::string faulty = code;
                faulty[at] = bad;
                EXPECT_EQ(CheckBinaryCode(faulty), BinaryVerdict::BadCharacter) << n << " " << at;
                EXPECT_FALSE(BinaryDecodeInto(faulty, decoded.data())) << n << " " << at;
            }
    }
}

// The oracle: ShiftChar under the digit of each position, the first position that raises.
TEST_P(Kernels, ShiftLoopsMatchShiftCharForEveryKeyLengthAndFault) {
    const int length = engine.ShiftAlphabet.Length();
    std::uniform_int_distribution<int> digit(0, 9);
    std::string longKey(1000, '0');
    for (char& c : longKey)
        c = static_cast<char>('0' + digit(rng));
    const std::vector<std::string> keys = {"9381",
                                           "0",
                                           "5",
                                           "90",
                                           "3141592653589793238462643383279502884",
                                           std::string(64, '7'),
                                           std::string(63, '2') + "0",
                                           std::string(65, '9'),
                                           longKey,
                                           "93x1",
                                           std::string(70, '4') + "#"};
    const auto expect = [&](std::string_view key, std::string_view text, std::size_t position,
                            char direction) {
        Outcome o;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char k = key[(position + i) % key.size()];
            try {
                if (k < '0' || k > '9')
                    StrToInt(AnsiString(k)); // the error a non-digit raises
                const int d = k - '0';
                o.bytes += engine.ShiftChar(text[i], direction == 'o' ? d : length - d);
            } catch (const Exception& e) {
                return Outcome{"", ErrorName(e), position + i};
            }
        }
        return o;
    };
    const auto apply = [&](std::string_view key, std::string text, std::size_t position,
                           char direction) {
        const ShiftCoder coder(engine.ShiftAlphabet, engine.ShiftPositionTable(), key, direction);
        Outcome o;
        try {
            coder.Apply(text, position, text.data(), &o.at); // in place
            o.bytes = text;
            o.at = 0;
        } catch (const Exception& e) {
            o.error = ErrorName(e);
        }
        return o;
    };
    for (const std::string& key : keys)
        for (const char direction : {'o', 'v'})
            for (const std::size_t n : kLengths)
                for (const int outsideEvery : {0, 300, 7})
                    for (const std::size_t position :
                         {std::size_t{0}, std::size_t{37}, std::size_t{1000003}}) {
                        const std::string text = Text(n, outsideEvery);
                        ASSERT_EQ(apply(key, text, position, direction),
                                  expect(key, text, position, direction))
                            << key.substr(0, 40) << " " << direction << " n=" << n << " outside 1/"
                            << outsideEvery << " from " << position;
                    }
}

TEST_P(Kernels, ShiftCoderGivesTheSameBytesInPiecesOfAnySize) {
    const std::string text = Text(5000, 0);
    for (const std::string key : {"9381", "31415926535897932384626433832795288"})
        for (const char direction : {'o', 'v'}) {
            const ShiftCoder coder(engine.ShiftAlphabet, engine.ShiftPositionTable(), key,
                                   direction);
            std::string whole(text.size(), '\0');
            coder.Apply(text, 0, whole.data());
            std::string pieces(text.size(), '\0');
            std::uniform_int_distribution<std::size_t> size(1, 150);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t m = std::min(size(rng), text.size() - at);
                coder.Apply(std::string_view(text).substr(at, m), at, pieces.data() + at);
                at += m;
            }
            EXPECT_EQ(pieces, whole) << key << direction;
            EXPECT_EQ(whole, Portably([&] {
                          std::string portable(text.size(), '\0');
                          coder.Apply(text, 0, portable.data());
                          return portable;
                      }));
        }
}

// The oracle for the keypad decoder is the portable loop (held to the per-character rules by
// the engine tests and the fuzz target): the same bytes, or the same error at the same place.
TEST_P(Kernels, KeypadDecoderMatchesThePortableLoopOnCodesWithAndWithoutFaults) {
    const KeypadCoder& coder = engine.KeypadLoops();
    const auto decode = [&](std::string code, std::size_t cut) {
        Outcome o;
        std::ptrdiff_t failedAt = 0;
        try {
            KeypadCoder::OpenGroup open;
            std::size_t n = 0;
            if (cut == std::string::npos) { // whole, in place
                n = coder.DecodeInto(code, code.data(), nullptr, &failedAt);
                o.bytes = code.substr(0, n);
            } else {
                std::string out(code.size() + 64, '\0');
                n = coder.DecodeInto(std::string_view(code).substr(0, cut), out.data(), &open,
                                     &failedAt);
                n += coder.DecodeInto(std::string_view(code).substr(cut), out.data() + n, &open,
                                      &failedAt);
                o.bytes = out.substr(0, n) + "/" + std::string(1, open.first) +
                          std::to_string(open.count);
            }
        } catch (const Exception& e) {
            o.error = ErrorName(e);
            o.at = static_cast<std::size_t>(failedAt);
        }
        return o;
    };
    // Faults a code can hold: an empty group, a group too long, a first character that is no
    // digit, a position past the alphabet's end.
    const std::vector<std::string> faults = {"|", "11111111111|", "x1|", "99999999|",
                                             std::string(300, '2') + "|"};
    std::uniform_int_distribution<std::size_t> anywhere(0, 1 << 20);
    for (const std::size_t n : kLengths) {
        const std::string text = Text(n, 5);
        const std::string code(engine.KeypadEncode(AnsiString(text)).view());
        std::vector<std::string> codes = {code, code + "12"};
        for (const std::string& fault : faults)
            for (int k = 0; k < 3; ++k) {
                // At a bar, so the fault is a group of its own.
                std::size_t at = code.empty() ? 0 : anywhere(rng) % code.size();
                while (at > 0 && code[at - 1] != '|')
                    --at;
                codes.push_back(code.substr(0, at) + fault + code.substr(at));
            }
        for (const std::string& c : codes)
            for (const std::size_t cut :
                 {std::string::npos, std::size_t{0}, c.size() / 3, c.size()}) {
                const Outcome expected = Portably([&] { return decode(c, cut); });
                ASSERT_EQ(decode(c, cut), expected)
                    << "n=" << n << " cut " << cut << " " << c.substr(0, 120);
            }
    }
    EXPECT_TRUE(presenter.Take().empty());
}

// The count and the first of the characters outside the alphabet, against a plain loop, with
// one outside at every place of a text and none, in every part of the byte range.
TEST_P(Kernels, OutsideCountMatchesAPlainLoopAtEveryLengthAndPlace) {
    const PositionTable& positions = engine.ShiftPositionTable();
    const kernels::OutsideTables tables = OutsideTablesOf(positions);
    const auto plain = [&](std::string_view text, std::size_t& first) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!positions[static_cast<unsigned char>(text[i])] && !count++)
                first = i;
        return count;
    };
    for (const std::size_t n : kLengths) {
        std::vector<std::string> texts = {Text(n, 0), Text(n, 40), Bytes(n)};
        const std::string clean = Text(n, 0);
        for (std::size_t at = 0; at < n; at += 1 + at / 5)
            for (const char outside : {'\t', static_cast<char>(0xFF), static_cast<char>(0x80)}) {
                std::string one = clean;
                one[at] = outside;
                texts.push_back(one);
            }
        for (const std::string& text : texts) {
            std::size_t first = 7, expectedFirst = 7;
            ASSERT_EQ(CountOutside(tables, text, first), plain(text, expectedFirst)) << n;
            ASSERT_EQ(first, expectedFirst) << n;
        }
    }
}

// SKALMO_KERNELS: unset, empty or a target the processor has is followed; a mistyped value or a
// target it lacks is refused with the value quoted as the caller quotes it.
TEST(KernelSetting, RefusesUnknownValuesAndTargetsTheProcessorLacks) {
    const auto quote = [](std::string_view v) { return "<" + std::string(v) + ">"; };
    const char* before = std::getenv("SKALMO_KERNELS");
    const std::string saved = before ? before : "";
    unsetenv("SKALMO_KERNELS");
    EXPECT_EQ(kernels::SettingRefusal(quote), "");
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"portable", ""},
        {"AVX2", "ismeretlen SKALMO_KERNELS érték: <AVX2> (portable, avx2 vagy avx512)"},
        {"sse", "ismeretlen SKALMO_KERNELS érték: <sse> (portable, avx2 vagy avx512)"},
    };
    std::string available;
    for (const kernels::Target t : kernels::Available())
        available += (available.empty() ? "" : ", ") + std::string(kernels::Name(t));
    if (const auto last = available.rfind(", "); last != std::string::npos)
        available.replace(last, 2, " vagy ");
    for (const kernels::Target t : {kernels::Target::Avx2, kernels::Target::Avx512}) {
        const std::string name(kernels::Name(t));
        std::string refusal;
        if (!kernels::Use(t)) {
            refusal = "a SKALMO_KERNELS változó <";
            refusal += name;
            refusal += "> célját ez a processzor nem tudja futtatni (ezen a gépen: ";
            refusal += available;
            refusal += ")";
        }
        cases.emplace_back(name, refusal);
    }
    kernels::Use(kernels::Available().back());
    for (const auto& [value, refusal] : cases) {
        setenv("SKALMO_KERNELS", value.c_str(), 1);
        EXPECT_EQ(kernels::SettingRefusal(quote), refusal) << value;
    }
    if (before)
        setenv("SKALMO_KERNELS", saved.c_str(), 1);
    else
        unsetenv("SKALMO_KERNELS");
}
