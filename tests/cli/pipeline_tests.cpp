// The pipeline: texts larger than every buffer, pipes, the edges of the pieces read, and the
// places and lost characters that its tracker names.
#include "cli/Stream.h"
#include "cli/Text.h"
#include "tests/cli/CliSupport.h"

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The commands that write as they read, each beside what the engine makes of the whole text.
struct StreamedCommand {
    std::vector<std::string> args;
    std::function<AnsiString(const AnsiString&)> code;
};
std::vector<StreamedCommand> StreamedCommands(const skalmo& engine) {
    return {
        {{"encode", "binary"}, [&](const AnsiString& t) { return engine.BinaryEncode(t); }},
        {{"encode", "keypad"}, [&](const AnsiString& t) { return engine.KeypadEncode(t); }},
        {{"encode", "shift", "--key", "9381"},
         [&](const AnsiString& t) { return engine.ShiftText("9381", t, 'o'); }},
        {{"decode", "shift", "--key", "9381"},
         [&](const AnsiString& t) { return engine.ShiftText("9381", t, 'v'); }},
    };
}

} // namespace

// Texts larger than every buffer the tool streams through give what the engine gives.
TEST(Cli, StreamsTheSameBytesAsTheEngine) {
    const skalmo engine;
    std::string text = AlphabetText(engine, 300000, 5);
    text += "\t\r\n\xE4";
    const AnsiString t(text);
    const std::string key = "938104";
    const struct {
        std::vector<std::string> args;
        AnsiString input, expected;
    } cases[] = {
        {{"encode", "binary"}, t, engine.BinaryEncode(t)},
        {{"decode", "binary"}, engine.BinaryEncode(t), t},
        {{"encode", "keypad"}, t, engine.KeypadEncode(t)},
        {{"decode", "keypad"}, engine.KeypadEncode(text.substr(0, 300000)), text.substr(0, 300000)},
        {{"encode", "shift", "--key", "9381"}, t, engine.ShiftText("9381", t, 'o')},
        {{"decode", "shift", "--key", key}, t, engine.ShiftText(key, t, 'v')},
        {{"encode", "shift", "--key", "93810"},
         text.substr(0, 300000),
         engine.ShiftText("93810", text.substr(0, 300000), 'o')},
    };
    for (const auto& c : cases) {
        std::vector<std::string> raw = c.args;
        raw.push_back("--cp1250");
        Outcome o = Cli(raw, c.input.view());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out == std::string(c.expected.view()) + "\n") << c.args[0] << c.args[1];
        o = Cli(c.args, Utf8(c.input.view()));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out == Utf8(c.expected.view()) + "\n") << c.args[0] << c.args[1];
    }
}

// Standard input that is a pipe, larger than the pipe's buffer.
TEST(Cli, ReadsAPipe) {
    const skalmo engine;
    const std::string text(700000, 'q');
    const std::string code(engine.BinaryEncode(text).view());
    for (const bool raw : {false, true}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (std::string_view rest = code; !rest.empty();) {
                const ssize_t put = write(fds[1], rest.data(), rest.size());
                if (put <= 0)
                    break;
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
            close(fds[1]);
        });
        const int out = MemoryFile(""), err = MemoryFile("");
        std::vector<std::string> args{"decode", "binary"};
        if (raw)
            args.push_back("--cp1250");
        EXPECT_EQ(RunCli(args, fds[0], out, err), 0);
        writer.join();
        close(fds[0]);
        EXPECT_TRUE(Contents(out) == text + "\n");
        EXPECT_EQ(Contents(err), "");
    }
}

// The encoders and the shift decoder read --cp1250 text piece by piece. Whatever falls on the edge
// of a piece, the output is the engine's and everything written, the warning included, is what the
// whole text converted from UTF-8 gives.
TEST(Cli, EncodesAsReadWhateverTheEdgesOfThePieces) {
    const skalmo engine;
    const std::size_t c = kReadChunk;
    const std::string body = AlphabetText(engine, static_cast<int>(2 * c + 20), 11);
    const auto text = [&](std::size_t n) { return body.substr(0, n); };
    const std::string inputs[] = {
        "",
        "\n",
        "\r\n",
        text(c - 1),
        text(c),
        text(c + 1),
        text(c - 1) + "\n",
        text(c) + "\n",                 // the final LF alone in the next piece
        text(c - 2) + "\r\n",           // the final CR LF at the end of the first piece
        text(c - 1) + "\r\n",           // and split over two
        text(c - 1) + "\r\n" + text(9), // a CR LF that stays, split over two
        text(c - 1) + "\n\n",           // only the last line break goes
        text(c) + "\r",                 // a lone CR stays
        text(c + 5) + "\t" + text(c) + "\t" + "\r\n", // the first lost character in a later piece
    };
    const auto encoders = StreamedCommands(engine);
    for (const auto& e : encoders)
        for (std::size_t i = 0; i < std::size(inputs); ++i)
            for (const char* wrap : {"0", "77"}) {
                const std::string& input = inputs[i];
                std::vector<std::string> args = e.args;
                if (args[0] == "decode" && std::string_view(wrap) != "0")
                    continue; // -w is for encoding
                if (args[0] == "encode")
                    args.insert(args.end(), {"-w", wrap});
                const std::string shown =
                    args[1] + " -w " + wrap + " on input " + std::to_string(i);
                const Outcome whole = Cli(args, Utf8(input));
                args.push_back("--cp1250");
                const Outcome read = Cli(args, input);
                EXPECT_EQ(read.status, 0) << shown;
                EXPECT_TRUE(Utf8(read.out) == whole.out) << shown;
                std::string err = read.err; // a lost character is named by its code point
                if (const std::size_t at = err.find("(0x"); at != std::string::npos)
                    err.replace(at, 3, "(U+00");
                EXPECT_EQ(err, whole.err) << shown;
                if (std::string_view(wrap) != "0")
                    continue;
                const std::string coded(
                    e.code(input.substr(0, WithoutFinalLineBreak(input))).view());
                EXPECT_TRUE(read.out == (coded.empty() ? "" : coded + "\n")) << shown;
            }
    // Two tabs lost, the first of them beyond the first piece.
    const std::string& last = inputs[std::size(inputs) - 1];
    std::string warning = "skalmo: figyelem: 2 karakter nincs a kód ábécéjében, így a dekódolás "
                          "nem adja vissza őket; az első: „␉” (0x09), hely: 1. sor, ";
    warning += std::to_string(c + 6);
    warning += ". oszlop (a ";
    warning += std::to_string(c + 6);
    warning += ". karakter)\n";
    for (const char* code : {"keypad", "shift"})
        EXPECT_EQ(Cli({"encode", code, "--cp1250"}, last).err, warning) << code;
}

// Nothing is written when the whole text must be tried first: a shift that can fail, --strict.
TEST(Cli, EncodesWholeWhatMayBeRefused) {
    const std::string text = std::string(3 * kReadChunk + 1, 'a') + "\t"; // under the key's 0
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encode", "shift", "--key", "10", "--cp1250"},
          std::vector<std::string>{"encode", "keypad", "--strict", "--cp1250"},
          std::vector<std::string>{"encode", "shift", "--key", "1", "--strict", "--cp1250"}}) {
        const Outcome o = Cli(args, text);
        EXPECT_EQ(o.status, 1) << args[1];
        EXPECT_TRUE(o.out.empty()) << args[1];
        EXPECT_NE(o.err.find("hely: 1. sor, " + std::to_string(3 * kReadChunk + 2) + ". oszlop"),
                  std::string::npos)
            << o.err;
    }
}

// A pipe streams too, and a read that fails part way leaves the code of what was read before.
TEST(Cli, EncodesAPipeAsItComes) {
    const skalmo engine;
    const std::string text = AlphabetText(engine, 300000, 3) + "\r\n";
    for (const char* code : {"binary", "keypad"}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            // Small writes, so that the pieces read end anywhere, the final CR LF split too.
            for (std::size_t at = 0; at < text.size(); at += 7001)
                if (write(fds[1], text.data() + at,
                          std::min<std::size_t>(7001, text.size() - at)) <= 0)
                    break;
            close(fds[1]);
        });
        const int out = MemoryFile(""), err = MemoryFile("");
        EXPECT_EQ(RunCli({"encode", code, "--cp1250"}, fds[0], out, err), 0);
        writer.join();
        close(fds[0]);
        EXPECT_TRUE(Contents(out) == Cli({"encode", code, "--cp1250"}, text).out) << code;
        EXPECT_EQ(Contents(err), "");
    }
    // A pipe that cannot be read on: the writer is still there, the read would block.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    ASSERT_EQ(write(fds[1], "abcd", 4), 4);
    const int out = MemoryFile(""), err = MemoryFile("");
    EXPECT_EQ(RunCli({"encode", "binary", "--cp1250"}, fds[0], out, err), 2);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(Contents(out), "0110000101100010"); // the last two bytes wait for what follows
    EXPECT_EQ(Contents(err),
              "skalmo: a szabványos bemenet nem olvasható: Resource temporarily unavailable\n");
}

TEST(CliMessages, NameWhereADecodeFailed) {
    const std::string character =
        "skalmo: Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)\n";
    const struct {
        std::vector<std::string> args;
        std::string input, err;
    } cases[] = {
        {{"decode", "binary"},
         "0110000101100010011x0000",
         character + "skalmo: hely: 1. sor, 20. oszlop (a 20. karakter)\n"},
        {{"decode", "binary"}, "0110001", "skalmo: Nem megfelelő hosszúságú input;\n"},
        {{"decode", "binary", "-i"},
         "01100001\n0110001x\n",
         character + "skalmo: hely: 2. sor, 8. oszlop (a 17. karakter)\n"},
        {{"decode", "binary", "--lines"},
         "01100001\n0110001",
         "skalmo: Nem megfelelő hosszúságú input;\nskalmo: hely: 2. sor\n"},
        {{"decode", "keypad"}, // the empty group: its bar
         "0|0\n0|00||",
         "skalmo: Range check error\nskalmo: hely: 2. sor, 6. oszlop (a 10. karakter)\n"},
        {{"decode", "keypad"},
         "0|0\n0|x00|",
         "skalmo: 'x' is not a valid integer value\n"
         "skalmo: hely: 2. sor, 3. oszlop (a 7. karakter)\n"},
        {{"decode", "keypad"},
         "0|0\n0|99999999|",
         "skalmo: Range check error\nskalmo: hely: 2. sor, 3. oszlop (a 7. karakter)\n"},
        {{"decode", "keypad", "-i"},
         "0 |0\n0|x|",
         "skalmo: 'x' is not a valid integer value\n"
         "skalmo: hely: 2. sor, 3. oszlop (a 8. karakter)\n"},
        {{"decode", "keypad", "--lines"},
         "0|\n00|1",
         ""}, // an open group at a line's end is dropped, as at the text's
        {{"encode", "shift", "--key", "10"},
         "ab\ncd\te",
         "skalmo: Range check error\nskalmo: hely: 2. sor, 3. oszlop (a 6. karakter)\n"},
        {{"encode", "shift", "--key", "10", "--lines"}, // the key starts again on line 2
         "ab\nc\td",
         "skalmo: Range check error\nskalmo: hely: 2. sor, 2. oszlop (az 5. karakter)\n"},
    };
    for (const auto& c : cases)
        for (const auto& [run, o] : BothWays(c.args, c.input)) {
            EXPECT_EQ(o.status, c.err.empty() ? 0 : 1) << run;
            if (!c.err.empty()) {
                EXPECT_EQ(o.out, "") << run;
            }
            EXPECT_EQ(o.err, c.err) << run;
        }
    // A group that spans pieces of the input read in turn names its first character.
    std::string keypad = "0|";
    for (int i = 0; i < 100000; ++i)
        keypad += "0\n|"; // a line feed inside a group is counted, not refused
    keypad += std::string(300001, '9') + "|";
    const Outcome o = Cli({"decode", "keypad", "--cp1250"}, keypad);
    EXPECT_EQ(o.err, "skalmo: Range check error\n"
                     "skalmo: hely: 100001. sor, 2. oszlop (a 300003. karakter)\n");
    EXPECT_EQ(Cli({"decode", "keypad"}, keypad).err, o.err);
}

TEST(CliMessages, WarnBeforeLosingACharacter) {
    const skalmo engine;
    const struct {
        std::vector<std::string> args;
        std::string input; // UTF-8 unless --cp1250
        AnsiString output; // code page 1250, without the final LF
        std::string err;
    } cases[] = {
        {{"encode", "keypad"},
         "a\tb",
         engine.KeypadEncode("a\tb"),
         "skalmo: figyelem: 1 karakter nincs a kód ábécéjében, így a dekódolás nem adja "
         "vissza: „␉” (U+0009), hely: 1. sor, 2. oszlop (a 2. karakter)\n"},
        {{"encode", "shift", "--key", "1"},
         "ab\nä„",
         engine.ShiftText("1", "ab\n\xE4\x84", 'o'),
         "skalmo: figyelem: 3 karakter nincs a kód ábécéjében, így a dekódolás nem adja vissza "
         "őket; az első: „␊” (U+000A), hely: 1. sor, 3. oszlop (a 3. karakter)\n"},
        {{"encode", "shift", "--key", "1", "--cp1250"},
         "ab\xE4",
         engine.ShiftText("1", "ab\xE4", 'o'),
         "skalmo: figyelem: 1 karakter nincs a kód ábécéjében, így a dekódolás nem adja "
         "vissza: „ä” (0xE4), hely: 1. sor, 3. oszlop (a 3. karakter)\n"},
        {{"decode", "shift", "--key", "1"},
         "b\tb\t",
         engine.ShiftText("1", "b\tb\t", 'v'),
         "skalmo: figyelem: 2 karakter nincs a kód ábécéjében, ilyet a kódolás nem ír, a "
         "dekódolásuk értelmetlen; az első: „␉” (U+0009), hely: 1. sor, 2. oszlop (a 2. "
         "karakter)\n"},
        {{"encode", "keypad", "--lines"}, "ab\r\ncd", "0|00|\n000|0000|", ""},
        {{"encode", "binary", "--strict"}, "\t", "00001001", ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, c.input);
        const bool raw = c.args.back() == "--cp1250";
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.out == (raw ? std::string(c.output.view()) : Utf8(c.output.view())) + "\n")
            << c.input;
        EXPECT_EQ(o.err, c.err);
        // --strict refuses instead, naming the same character on two lines.
        std::vector<std::string> strict = c.args;
        strict.push_back("--strict");
        const Outcome s = Cli(strict, c.input);
        if (c.err.empty()) {
            EXPECT_EQ(s.status, 0);
            continue;
        }
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, "");
        std::string refusal = c.err;
        refusal.replace(refusal.find("figyelem: "), 10, "elutasítva (--strict): ");
        refusal.replace(refusal.find(", hely: "), 2, "\nskalmo: ");
        EXPECT_EQ(s.err, refusal);
    }
}

// UTF-8 sequences cut by the edges of the pieces read: the result is the engine's on the whole
// text, and every message is the one the same text gives as code page 1250.
TEST(Pipeline, Utf8CutByTheEdgesOfThePieces) {
    const skalmo engine;
    const std::size_t edge = kReadChunk - 2; // where the first piece ends: two bytes wait
    const auto ascii = [](std::size_t n) { return std::string(n, 'k'); };
    const std::string inputs[] = {
        ascii(edge - 1) + "ő" + "x", // a two-byte letter cut after its lead
        ascii(edge - 1) + "€z",      // a three-byte one after its lead
        ascii(edge - 2) + "€z",      // and before its last byte
        ascii(edge - 1) + "ő\r\n",   // the final CR LF right after it
        ascii(edge - 1) + "ő" + ascii(kReadChunk - 2) + "űé\n", // the second edge too
        "a\tb\n" + ascii(edge - 5) + "ő\t", // lost characters on both sides of the edge
        ascii(edge - 1) + "\r\nÁ",          // a CR LF that stays, cut after its CR
    };
    const auto commands = StreamedCommands(engine);
    for (const auto& c : commands)
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            const std::string shown =
                c.args[0] + " " + c.args[1] + " on input " + std::to_string(i);
            const std::string text = cp1250::FromUtf8Lossy(inputs[i]);
            const Outcome utf8 = Cli(c.args, inputs[i]);
            std::vector<std::string> raw = c.args;
            raw.push_back("--cp1250");
            const Outcome bytes = Cli(raw, text);
            EXPECT_EQ(utf8.status, 0) << shown << utf8.err;
            const std::string coded(c.code(text.substr(0, WithoutFinalLineBreak(text))).view());
            EXPECT_TRUE(utf8.out == Utf8(coded) + "\n") << shown;
            EXPECT_TRUE(bytes.out == coded + "\n") << shown;
            std::string err = bytes.err; // a lost character is named by its code point
            if (const std::size_t at = err.find("(0x"); at != std::string::npos) {
                const auto byte =
                    static_cast<unsigned char>(std::stoi(err.substr(at + 3, 2), nullptr, 16));
                char point[8];
                std::snprintf(point, sizeof point, "U+%04X",
                              static_cast<unsigned>(cp1250::ToUnicode(byte)));
                err.replace(at + 1, 4, point);
            }
            EXPECT_EQ(utf8.err, err) << shown;
        }

    // What does not convert is named where it stands, whatever piece its bytes fell in.
    const std::string hint = "skalmo: az 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell\n";
    const auto invalid = [&](std::size_t n, std::size_t line, std::size_t column,
                             const std::string& bytes) {
        return "skalmo: a bemenet nem érvényes UTF-8: a(z) " + std::to_string(n) +
               ". karakter helyén (" + std::to_string(line) + ". sor, " + std::to_string(column) +
               ". oszlop) hibás bájtsorozat áll (" + bytes + ")\n" + hint;
    };
    const std::string notInCodePage = " „中”; ez a karakter nem szerepel az 1250-es kódlapon\n";
    const struct {
        std::string input, err;
    } faults[] = {
        {ascii(edge - 1) + "\xE2\x82(", invalid(edge, 1, edge, "0xE2 0x82")},
        {ascii(edge - 1) + "\xE2" + ascii(9), invalid(edge, 1, edge, "0xE2")},
        {ascii(edge) + "\xC5\n", invalid(edge + 1, 1, edge + 1, "0xC5")}, // held with the LF
        {ascii(edge - 2) + "中x", "skalmo: a bemenet " + std::to_string(edge - 1) +
                                      ". karaktere (1. sor, " + std::to_string(edge - 1) +
                                      ". oszlop): U+4E2D" + notInCodePage},
        {"ab\n" + ascii(edge - 6) + "ő中", "skalmo: a bemenet " + std::to_string(edge - 1) +
                                               ". karaktere (2. sor, " + std::to_string(edge - 4) +
                                               ". oszlop): U+4E2D" + notInCodePage},
    };
    for (const auto& f : faults)
        for (const std::vector<std::string>& args : {std::vector<std::string>{"encode", "binary"},
                                                     {"decode", "keypad"},
                                                     {"encode", "shift", "--key", "10"},
                                                     {"encode", "keypad", "--lines"}}) {
            const Outcome o = Cli(args, f.input);
            EXPECT_EQ(o.status, 2) << args[1];
            EXPECT_EQ(o.out, "") << args[1];
            EXPECT_EQ(o.err, f.err) << args[1];
        }
}

// Beyond what an encoder reads ahead, a text that turns out not to convert leaves the code of
// what came before it, as a read that fails part way does.
TEST(Pipeline, Utf8ThatFailsLateLeavesWhatWasWritten) {
    const std::string text((5 << 20) + 3, 'a');
    const Outcome o = Cli({"encode", "keypad"}, text + "\xFF");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
              "skalmo: a bemenet nem érvényes UTF-8: a(z) " + std::to_string(text.size() + 1) +
                  ". karakter helyén (1. sor, " + std::to_string(text.size() + 1) +
                  ". oszlop) hibás bájtsorozat áll (0xFF)");
    EXPECT_FALSE(o.out.empty());
    EXPECT_LT(o.out.size(), 2 * text.size());
    EXPECT_EQ(o.out.find_first_not_of("0|"), std::string::npos);
    EXPECT_EQ(o.out.size() % 2, 0u); // whole groups "0|"
}

// The decoders name the place of a fault in the whole text, wherever the pieces were cut.
TEST(Pipeline, DecodersNameThePlaceAcrossPieces) {
    const std::size_t edge = kReadChunk - 2;
    // A keypad group that begins exactly at the edge and runs on too long into the next piece.
    std::string keypad;
    while (keypad.size() < edge)
        keypad += "0|";
    const std::string tooLong = keypad + std::string(300001, '9') + "|";
    // With --lines, lines that each leave a group open (dropped at the line's end), and then a
    // group that begins before the edge and runs on too long into the next piece.
    std::string openLines;
    while (openLines.size() + 5 < edge - 3)
        openLines += "44|5\n";
    const std::size_t longGroup = openLines.size();
    openLines += std::string(300, '9') + "|";
    // Binary code wrapped at 76 columns with a bad digit beyond the first piece.
    std::string binary;
    for (std::size_t digit = 0; digit < 3 * kReadChunk; ++digit) {
        binary += "01"[digit % 3 == 0];
        if (digit % 76 == 75)
            binary += '\n';
    }
    std::string badBinary = binary;
    const std::size_t bad = 2 * kReadChunk + 5;
    badBinary[badBinary[bad] == '\n' ? bad + 1 : bad] = 'x';
    const std::size_t badAt = badBinary.find('x');
    const std::string badCharacter =
        "skalmo: Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)\n";
    const struct {
        std::vector<std::string> args;
        std::string input, err;
    } cases[] = {
        {{"decode", "keypad"},
         tooLong,
         "skalmo: Range check error\nskalmo: " + PlaceText(PlaceOf(tooLong, edge)) + "\n"},
        {{"decode", "keypad", "-i"},
         " " + tooLong,
         "skalmo: Range check error\nskalmo: " + PlaceText(PlaceOf(" " + tooLong, edge + 1)) +
             "\n"},
        {{"decode", "keypad", "--lines"},
         openLines,
         "skalmo: Range check error\nskalmo: " + PlaceText(PlaceOf(openLines, longGroup)) + "\n"},
        {{"decode", "binary", "-i"},
         badBinary,
         badCharacter + "skalmo: " + PlaceText(PlaceOf(badBinary, badAt)) + "\n"},
        {{"decode", "binary", "-i", "--lines"},
         badBinary,
         "skalmo: Nem megfelelő hosszúságú input;\nskalmo: hely: 1. sor\n"}, // 76 digits a line
    };
    for (const auto& c : cases)
        for (const auto& [run, o] : BothWays(c.args, c.input)) {
            EXPECT_EQ(o.status, 1) << run.substr(0, 40);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, c.err) << run.substr(0, 40);
        }
}

// --lines codes each line as it is found: a CR LF cut by the edge of a piece still ends a line.
TEST(Pipeline, LinesAcrossTheEdgesOfThePieces) {
    const skalmo engine;
    const std::size_t edge = kReadChunk - 2;
    const std::string first = AlphabetText(engine, static_cast<int>(edge - 1), 7);
    const std::string second = AlphabetText(engine, 1000, 8);
    const std::string text = first + "\r\n" + second + "\n\n" + first;
    std::string lines = text; // the same lines, each closed by a LF alone
    lines.replace(first.size(), 2, "\n");
    lines += '\n';
    for (const char* code : {"binary", "keypad", "shift"}) {
        const Outcome o = Cli({"encode", code, "--lines", "--cp1250", "--key", "71"}, text);
        std::string expected;
        for (const std::string& line : {first, second, std::string(), first}) {
            const AnsiString l(line);
            const AnsiString coded = std::string_view(code) == "binary" ? engine.BinaryEncode(l)
                                     : std::string_view(code) == "keypad"
                                         ? engine.KeypadEncode(l)
                                         : engine.ShiftText("71", l, 'o');
            expected += std::string(coded.view()) + "\n";
        }
        EXPECT_EQ(o.status, 0) << code;
        EXPECT_TRUE(o.out == expected) << code;
        EXPECT_EQ(o.err, "") << code;
        const Outcome back = Cli({"decode", code, "--lines", "--cp1250", "--key", "71"}, o.out);
        EXPECT_TRUE(back.out == lines) << code;
    }
}

// A decoder of code page 1250 input stops reading at the first fault it can decide: the writer
// of this pipe never closes it until the run has ended.
TEST(Pipeline, KeypadDecoderStopsAtItsFirstFault) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The last two bytes read wait for what follows, as they may be the final line break.
    ASSERT_EQ(write(fds[1], "0|00||0|", 8), 8);
    const int out = MemoryFile(""), err = MemoryFile("");
    EXPECT_EQ(RunCli({"decode", "keypad", "--cp1250"}, fds[0], out, err), 1);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(Contents(out), "");
    EXPECT_EQ(Contents(err),
              "skalmo: Range check error\nskalmo: hely: 1. sor, 6. oszlop (a 6. karakter)\n");
}

// Beyond what an encoder of UTF-8 reads ahead, the pieces reach the tracker as they were
// converted, and the tracker takes the lines the conversion counted in them: a place named
// there is the one the same text gives as code page 1250, line and column.
TEST(Pipeline, PlacesFarIntoUtf8TextCountEveryLine) {
    std::string text;
    std::size_t lines = 0;
    while (text.size() < (6u << 20) + 3 * kReadChunk) { // 4.6 MiB as code page 1250
        text += "árvíztűrő tükörfúrógép\n";
        ++lines;
    }
    text += "ab\tc";
    const std::string place = "hely: " + std::to_string(lines + 1) + ". sor, 3. oszlop";
    const Outcome utf8 = Cli({"encode", "keypad", "--lines"}, text);
    const Outcome bytes =
        Cli({"encode", "keypad", "--lines", "--cp1250"}, cp1250::FromUtf8Lossy(text));
    EXPECT_EQ(utf8.status, 0);
    EXPECT_NE(utf8.err.find(place), std::string::npos) << utf8.err;
    std::string err = bytes.err;
    err.replace(err.find("(0x09)"), 6, "(U+0009)");
    EXPECT_EQ(utf8.err, err);
    EXPECT_TRUE(utf8.out == Utf8(std::string(bytes.out)));
}
