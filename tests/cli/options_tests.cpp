// The options: what goes together, wrapping, -i and --lines.
#include "tests/cli/CliSupport.h"

#include <string>
#include <vector>

// Every case expects status 2, no output and the exact stderr: wrong combinations and key
// subcommand misuse add the help line, while a missing or invalid value, an unknown option or a
// bad key digit string do not.
TEST(CliOptions, RefusesWhatDoesNotGoTogether) {
    const std::string help = "skalmo: súgó: skalmo --help\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"decode", "binary", "-w", "5"},
         "skalmo: a -w kapcsoló csak kódoláskor (encode) használható\n" + help},
        {{"encode", "binary", "-i"},
         "skalmo: az -i kapcsoló csak dekódoláskor (decode) használható\n" + help},
        {{"encode", "binary", "--lines", "-w", "5"},
         "skalmo: a --lines és a -w kapcsoló együtt nem használható\n" + help},
        {{"encode", "binary", "-w"}, "skalmo: a -w kapcsoló után meg kell adni a sorhosszt\n"},
        {{"encode", "binary", "--wrap=x"},
         "skalmo: érvénytelen sorhossz: „x”; a sorhossz nemnegatív egész szám (0: nincs "
         "sortörés)\n"},
        {{"encode", "binary", "-w", "-1"},
         "skalmo: érvénytelen sorhossz: „-1”; a sorhossz nemnegatív egész szám (0: nincs "
         "sortörés)\n"},
        {{"encode", "binary", "--wrapx"}, "skalmo: ismeretlen kapcsoló: „--wrapx”\n"},
        {{"key", "get"}, "skalmo: ismeretlen key parancs: „get” (set)\n" + help},
        {{"key", "set"}, "skalmo: hiányzik a kulcs: skalmo key set SZÁMJEGYEK\n" + help},
        {{"key", "set", "1", "2"}, "skalmo: túl sok argumentum: „2”\n" + help},
        {{"key", "--lines"},
         "skalmo: a key parancs a kódolás kapcsolói közül csak a --key kapcsolót ismeri\n" + help},
        {{"key", "set", "12", "--key", "3"},
         "skalmo: a key set parancs a kulcsot argumentumként kapja, nem a --key kapcsolóval\n" +
             help},
        {{"key", "set", "1x"},
         "skalmo: érvénytelen kulcs: „1x”; a kulcs csak decimális számjegyekből állhat, és nem "
         "lehet üres\n"},
    };
    // The same "ab" input is given to every case; none of them reaches the coding.
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, "ab");
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(CliOptions, WrapIgnoreSpaceAndLines) {
    // In -w 10 on "abc", the 24 digits split 10, 10, 4; keypad -w4 on "ab" gives "0|00|", five
    // characters, so 4 and then 1.
    const struct {
        std::vector<std::string> args;
        std::string input, output;
    } cases[] = {
        {{"encode", "binary", "-w", "10"}, "abc", "0110000101\n1000100110\n0011\n"},
        {{"encode", "binary", "--wrap=8"}, "ab", "01100001\n01100010\n"}, // no empty last line
        {{"encode", "binary", "--wrap", "3"}, "", ""},
        {{"encode", "binary", "-w0"}, "ab", "0110000101100010\n"},
        {{"encode", "keypad", "-w4"}, "ab", "0|00\n|\n"},
        {{"encode", "shift", "--key", "1", "-w", "2"}, "aaa", "bb\nb\n"},
        {{"decode", "binary", "-i"}, "01100001 01100010\n", "ab\n"},
        {{"decode", "binary", "--ignore-space"}, "0110\t0001\r\n0110\n0010\n", "ab\n"},
        {{"decode", "binary", "-i"}, " \n", ""},
        {{"decode", "keypad", "-i"}, "0 |00\n|", "ab\n"},
        {{"decode", "shift", "--key", "1", "-i"}, "bb\r\nb\t", "aaa\n"},
        {{"encode", "binary", "--lines"}, "a\nb\r\n\nc\n", "01100001\n01100010\n\n01100011\n"},
        {{"encode", "binary", "--lines"}, "\n", ""},
        {{"encode", "binary", "--lines"}, "\n\n", "\n\n"}, // two empty lines
        {{"encode", "keypad", "--lines"}, "a\nb", "0|\n00|\n"},
        {{"decode", "keypad", "--lines"}, "0|\n00|\n", "a\nb\n"},
        {{"decode", "binary", "--lines"}, "01100001\r\n\n01100010", "a\n\nb\n"},
        {{"decode", "binary", "-i", "--lines"}, "0110 0001\n01100010", "a\nb\n"},
        // The key starts again on every line.
        {{"encode", "shift", "--key", "12", "--lines"}, "aa\naa", "bc\nbc\n"},
        {{"decode", "shift", "--key", "12", "--lines"}, "bc\nbc", "aa\naa\n"},
    };
    // BothWays yields pairs of a run label and its outcome; the label names the failing run in
    // each message.
    for (const auto& c : cases)
        for (const auto& [run, o] : BothWays(c.args, c.input)) {
            EXPECT_EQ(o.status, 0) << run << o.err;
            EXPECT_EQ(o.out, c.output) << run;
            EXPECT_EQ(o.err, "") << run;
        }
}

// What each code writes wrapped, -i reads back, and --lines gives back line by line.
TEST(CliOptions, WrappedOutputAndLinesComeBack) {
    const skalmo engine;
    // The text is converted with Utf8 before use; input is the whole text, line its first 49
    // characters.
    const std::string text = AlphabetText(engine, 19999, 12, 50);
    const std::string input = Utf8(text);
    // The cut is made before conversion, so it cannot fall inside a multi-byte UTF-8 sequence.
    const std::string line = Utf8(text.substr(0, 49));
    for (const std::string code : {"binary", "shift", "keypad"}) {
        const Outcome coded = Cli({"encode", code, "--lines", "--key", "4093"}, input);
        EXPECT_EQ(coded.status, 0);
        // With --lines the line breaks are not passed to the coder, so no warning about lost
        // characters is expected.
        EXPECT_EQ(coded.err, ""); // no line break is coded
        const Outcome back = Cli({"decode", code, "--lines", "--key", "4093"}, coded.out);
        // The decoder closes its output with one LF, hence input plus "\n".
        EXPECT_TRUE(back.out == input + "\n") << code;
        for (const std::size_t wrap : {1, 7, 76}) {
            const Outcome broken =
                Cli({"encode", code, "-w", std::to_string(wrap), "--key", "4093"}, line);
            // Every line but the last holds exactly `wrap` characters.
            std::size_t characters = 0;
            // This counts characters, not bytes: a byte of the form 10xxxxxx continues a UTF-8
            // sequence and is skipped, so a two-byte letter counts once.
            for (std::size_t i = 0; i < broken.out.size(); ++i) {
                const auto b = static_cast<unsigned char>(broken.out[i]);
                if (b == '\n') {
                    // Only the final LF may close a shorter line; for example, 16 characters
                    // wrapped at 7 give lines of 7, 7 and 2.
                    EXPECT_TRUE(characters == wrap || i + 1 == broken.out.size()) << code << wrap;
                    characters = 0;
                } else if ((b & 0xC0) != 0x80) {
                    ++characters;
                }
            }
            // -i makes the decoder skip the LFs the wrap inserted, so the joined result must equal
            // the unwrapped line plus its final LF.
            const Outcome joined = Cli({"decode", code, "-i", "--key", "4093"}, broken.out);
            EXPECT_TRUE(joined.out == line + "\n") << code << " " << wrap;
        }
    }
}
