// The codes in pieces against the whole-text members: the same bytes, errors and refusals,
// whatever piece size cuts a binary group, a keypad group or a key period.

#include "engine/CodePieces.h"
#include "engine/skalmo.h"
#include "tests/engine/OnEachTarget.h"
#include "tests/support/ScriptedPresenter.h"
#include "vcl/core/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// "= " and the bytes, "shown: " and the message of a refusal, or the type and message of the
// Exception raised.
template <class F> std::string OutcomeOf(F f) {
    try {
        return f();
    } catch (const Exception& e) {
        return std::string(typeid(e).name()) + ": " + std::string(e.Message.view());
    }
}

std::string Bytes(const AnsiString& text) {
    return "= " + std::string(text.view());
}

class Pieces : public OnEachTarget {
protected:
    const skalmo engine;
    ScriptedPresenter presenter;

    // What the member gave, a message it showed standing before its (empty) result.
    template <class F> std::string Whole(F f) {
        return OutcomeOf([&] {
            const AnsiString result = f();
            const auto shown = presenter.Take();
            return (shown.empty() ? "" : "shown: " + shown.at(0) + " ") + Bytes(result);
        });
    }

    AnsiString AlphabetText(std::size_t length, unsigned seed) const {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(1, 97);
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += engine.ShiftAlphabet[pick(rng)];
        return text;
    }
};

} // namespace

SKALMO_ON_EACH_TARGET(Pieces);

TEST_P(Pieces, EveryCodeGivesTheWholeTextResultWhereverThePiecesEnd) {
    const AnsiString text = AlphabetText(3000, 1);
    const AnsiString outside = text + "\r\n\t" + AlphabetText(500, 2); // not in the alphabet
    const AnsiString binary = engine.BinaryEncode(text);
    AnsiString badDigit = binary;
    badDigit.data()[binary.Length() - 3] = '2'; // in the last group
    const AnsiString keypad = engine.KeypadEncode(text);
    // A code whose bad group lies deep inside (its first character names the error), one that
    // ends in an open group, and the bare bars of characters outside the alphabet.
    const AnsiString badGroup = keypad + "x00|" + keypad;
    const AnsiString overlong = keypad + "99999999|0|";
    const AnsiString open = keypad + "333";
    const AnsiString bars = engine.KeypadEncode(outside);

    struct Case {
        std::string name;
        std::function<AnsiString()> whole;
        std::function<std::optional<AnsiString>(PieceRun&, std::string&)> pieces;
        std::size_t input; // bytes the run is told it reads
    };
    std::vector<Case> cases;
    const auto binaryDecode = [&](const AnsiString& code, const std::string& name) {
        cases.push_back({name, [&, code] { return engine.BinaryDecode(code); },
                         [code](PieceRun& run, std::string& shown) {
                             BinaryVerdict verdict = BinaryVerdict::Ok;
                             std::optional<AnsiString> result = run.BinaryDecode(code, verdict);
                             if (verdict != BinaryVerdict::Ok)
                                 shown = BinaryVerdictMessage(verdict);
                             return result;
                         },
                         code.view().size()});
    };
    for (const AnsiString& t : {text, outside})
        cases.push_back({"binary encode", [&, t] { return engine.BinaryEncode(t); },
                         [t](PieceRun& run, std::string&) { return run.BinaryEncode(t); },
                         t.view().size()});
    binaryDecode(binary, "binary decode");
    binaryDecode(badDigit, "binary decode, a bad digit");
    binaryDecode(binary + "0", "binary decode, a wrong length");
    // Keys with periods of 4 and 7, a key character that is no digit at the 2,001st key
    // position, and a 0 forward on a character outside the alphabet.
    const std::string keys[] = {"9381", "1234567", std::string(2000, '5') + "x", "0"};
    for (const std::string& key : keys)
        for (const char direction : {'o', 'v'})
            for (const AnsiString& t : {text, outside})
                cases.push_back(
                    {std::string("shift ") + direction + " key " + std::to_string(key.size()),
                     [&, key, t, direction] {
                         return engine.ShiftText(AnsiString(key), t, direction);
                     },
                     [&, key, t, direction](PieceRun& run, std::string&) {
                         return run.Shift(engine, key, t, direction);
                     },
                     t.view().size()});
    for (const AnsiString& t : {text, outside})
        cases.push_back({"keypad encode", [&, t] { return engine.KeypadEncode(t); },
                         [&, t](PieceRun& run, std::string&) -> std::optional<AnsiString> {
                             const std::optional<std::size_t> length =
                                 run.KeypadLength(engine, t.view());
                             return run.KeypadEncode(engine, t.view(), *length);
                         },
                         2 * t.view().size()});
    for (const AnsiString& code : {keypad, badGroup, overlong, open, bars})
        cases.push_back(
            {"keypad decode", [&, code] { return engine.KeypadDecode(code); },
             [&, code](PieceRun& run, std::string&) { return run.KeypadDecode(engine, code); },
             code.view().size()});

    for (const Case& c : cases) {
        const std::string expected = Whole(c.whole);
        for (const std::size_t piece : {1, 3, 7, 8, 13, 64, 1000, 1 << 20}) {
            std::uint64_t told = 0;
            PieceRun run(
                c.input,
                [&](std::uint64_t done, std::uint64_t total) {
                    EXPECT_GT(done, told);
                    EXPECT_LE(done, total);
                    EXPECT_EQ(total, c.input);
                    told = done;
                    return true;
                },
                piece);
            const std::string got = OutcomeOf([&] {
                std::string shown;
                const std::optional<AnsiString> result = c.pieces(run, shown);
                if (!result)
                    return std::string("stopped");
                return (shown.empty() ? "" : "shown: " + shown + " ") + Bytes(*result);
            });
            EXPECT_TRUE(got == expected)
                << c.name << ", piece " << piece << ": " << got.substr(0, 100) << " against "
                << expected.substr(0, 100);
            // Nothing shown by the pieces themselves; a run that went through told its end.
            EXPECT_TRUE(presenter.Take().empty());
            if (got.rfind("= ", 0) == 0) {
                EXPECT_EQ(told, c.input) << c.name << ", piece " << piece;
            }
        }
    }
}

// Told to stop, a run returns nothing at once: the rest of the text is not coded.
TEST_P(Pieces, ARunToldToStopReturnsNothing) {
    const AnsiString text = AlphabetText(100, 3);
    const AnsiString keypad = engine.KeypadEncode(text);
    int told = 0;
    const auto stopAtTheFirst = [&](std::uint64_t, std::uint64_t) {
        ++told;
        return false;
    };
    const std::function<std::optional<AnsiString>(PieceRun&)> runs[] = {
        [&](PieceRun& run) { return run.BinaryEncode(text); },
        [&](PieceRun& run) {
            BinaryVerdict verdict;
            return run.BinaryDecode(engine.BinaryEncode(text), verdict);
        },
        [&](PieceRun& run) { return run.Shift(engine, "9381", text, 'o'); },
        [&](PieceRun& run) { return run.KeypadEncode(engine, text.view(), keypad.view().size()); },
        [&](PieceRun& run) { return run.KeypadDecode(engine, keypad); },
    };
    for (const auto& f : runs) {
        told = 0;
        PieceRun run(1000, stopAtTheFirst, 8);
        EXPECT_EQ(f(run), std::nullopt);
        EXPECT_EQ(told, 1);
    }
    PieceRun run(1000, stopAtTheFirst, 8);
    EXPECT_EQ(run.KeypadLength(engine, text.view()), std::nullopt);
}
