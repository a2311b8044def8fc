// The command line as a whole: what a run writes, its status and its messages.
#include "tests/cli/CliSupport.h"

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

// Each case runs the tool in this process through Cli, with standard input in a memory file. One
// trailing line break, LF or CRLF, is dropped from the input, and the output gets exactly one LF
// unless it is empty. For example, "A\n\n" loses only its last LF, so A (01000001) and one LF
// (00001010) are encoded.
TEST(Cli, WritesTheResultAndOneLineFeed) {
    const struct {
        std::vector<std::string> args;
        std::string input, output;
    } cases[] = {
        {{"encode", "binary"}, "abc\n", "011000010110001001100011\n"},
        {{"encode", "binary"}, "abc\r\n", "011000010110001001100011\n"},
        {{"encode", "binary"}, "A\n\n", "0100000100001010\n"}, // only the last break goes
        {{"encode", "binary"}, "A\r", "0100000100001101\n"},   // a lone CR stays
        {{"encode", "binary"}, "\r\n\r\n", "0000110100001010\n"},
        {{"encode", "binary"}, "", ""},
        {{"encode", "binary"}, "\n", ""},
        {{"encode", "binary"}, "á", "11100001\n"},
        {{"encode", "binary", "--cp1250"}, "\xE1", "11100001\n"},
        {{"decode", "binary"}, "1110000111110101\n", "áő\n"},
        {{"--cp1250", "decode", "binary"}, "11100001", "\xE1\n"},
        {{"decode", "binary"}, "00000000", std::string(1, '\0') + "\n"},
        {{"decode", "binary"}, "", ""},
        {{"encode", "keypad"}, "a|\n", "0|9999999|\n"},
        {{"decode", "keypad"}, "0|9999999|\n", "a|\n"},
        {{"decode", "keypad"}, "0|00", "a\n"},
        {{"decode", "keypad"}, "000", ""},
        {{"encode", "shift", "--key", "1"}, "aa\n", "bb\n"},
        {{"encode", "shift", "--key=12"}, "aaa", "bcb\n"},
        {{"decode", "shift", "--key", "12"}, "bcb", "aaa\n"},
        {{"encode", "shift", "--key", "0"}, "", ""},
        {{"decode", "keypad", "-"}, "0|", "a\n"},
    };
    // Every case has at least two arguments, so args[0] and args[1] are in range for the failure
    // message.
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, c.input);
        EXPECT_EQ(o.status, 0) << c.args[0] << " " << c.args[1] << " " << c.input;
        EXPECT_EQ(o.out, c.output) << c.args[0] << " " << c.args[1] << " " << c.input;
        // A successful run writes nothing to standard error.
        EXPECT_EQ(o.err, "");
    }
}

// In this table, status 1 goes with the engine's own refusals (length, digits, range, integer
// parsing) and status 2 with the command line's usage and input errors. Either way, standard
// output stays empty and standard error ends with a line feed.
TEST(Cli, RefusesWithAStatusAMessageAndNothingOnStandardOutput) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message; // the first line of standard error
    } cases[] = {
        {{"decode", "binary"}, "0100000", 1, "skalmo: Nem megfelelő hosszúságú input;"},
        {{"decode", "binary"},
         "01000001\r\n01000001\n",
         1,
         "skalmo: Nem megfelelő hosszúságú input;"},
        {{"decode", "binary"},
         "0100000201000001",
         1,
         "skalmo: Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)"},
        {{"decode", "keypad"}, "|", 1, "skalmo: Range check error"},
        {{"decode", "keypad"}, "0|99999999|", 1, "skalmo: Range check error"},
        {{"decode", "keypad"}, "0|x|", 1, "skalmo: 'x' is not a valid integer value"},
        {{"decode", "keypad"}, "0|\n1|", 1, "skalmo: '␊' is not a valid integer value"},
        {{"decode", "keypad"}, "0|ő|", 1, "skalmo: 'ő' is not a valid integer value"},
        {{"encode", "shift", "--key", "10"}, "a\tb", 1, "skalmo: Range check error"},
        {{},
         "",
         2,
         "skalmo: hiányzik a művelet (encode vagy decode) és a kód (binary, shift "
         "vagy keypad)"},
        {{"encode"}, "", 2, "skalmo: hiányzik a kód (binary, shift vagy keypad)"},
        {{"kódol", "binary"}, "", 2, "skalmo: ismeretlen művelet: „kódol” (encode vagy decode)"},
        {{"encode", "base64"},
         "",
         2,
         "skalmo: ismeretlen kód: „base64” (binary, shift vagy keypad)"},
        {{"encode", "binary", "a", "b"}, "", 2, "skalmo: túl sok argumentum: „b”"},
        {{"encode", "binary", "--wide"}, "", 2, "skalmo: ismeretlen kapcsoló: „--wide”"},
        {{"encode", "shift", "--key"},
         "",
         2,
         "skalmo: a --key kapcsoló után meg kell adni a kulcsot"},
        {{"encode", "shift", "--key", ""},
         "a",
         2,
         "skalmo: érvénytelen kulcs: „”; a kulcs csak "
         "decimális számjegyekből állhat, és nem lehet üres"},
        {{"encode", "shift", "--key", "x", "/nonexistent/x"}, // the key before the input
         "",
         2,
         "skalmo: érvénytelen kulcs: „x”; a kulcs csak decimális számjegyekből állhat, és nem "
         "lehet üres"},
        {{"encode", "binary", "--key", "-1"},
         "a",
         2,
         "skalmo: érvénytelen kulcs: „-1”; a kulcs csak "
         "decimális számjegyekből állhat, és nem lehet üres"},
        {{"encode", "binary", "/nonexistent/x"},
         "",
         2,
         "skalmo: a fájl nem olvasható: "
         "„/nonexistent/x”: No such file or directory"},
        {{"encode", "binary", "/"}, "", 2, "skalmo: a fájl nem olvasható: „/”: Is a directory"},
        {{"encode", "binary"},
         "ab\n中",
         2,
         "skalmo: a bemenet 4. karaktere (2. sor, 1. oszlop): "
         "U+4E2D „中”; ez a karakter nem szerepel az 1250-es "
         "kódlapon"},
        {{"encode", "binary"},
         "a\xC3(",
         2,
         "skalmo: a bemenet nem érvényes UTF-8: a(z) 2. "
         "karakter helyén (1. sor, 2. oszlop) hibás bájtsorozat "
         "áll (0xC3)"},
        {{"encode", "binary"},
         "\xC0\x80",
         2,
         "skalmo: a bemenet nem érvényes UTF-8: a(z) 1. "
         "karakter helyén (1. sor, 1. oszlop) hibás "
         "bájtsorozat áll (0xC0)"},
    };
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, c.input);
        EXPECT_EQ(o.status, c.status) << c.message;
        if (c.status == 1) { // the same without conversion, which decodes piece by piece
            std::vector<std::string> raw = c.args;
            raw.push_back("--cp1250");
            // FromUtf8Lossy turns the input into code page 1250 bytes, so the --cp1250 run sees
            // the same text unconverted. Its message must match the UTF-8 run's byte for byte,
            // e.g. the same quoted 'ő' or '␊'.
            const Outcome r = Cli(raw, cp1250::FromUtf8Lossy(c.input));
            EXPECT_EQ(r.status, 1) << c.message;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, o.err);
        }
        EXPECT_EQ(o.out, "") << c.message;
        // Only the first line of standard error is compared, because a message may be followed by
        // more lines.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.message);
        // This comes before back(), which must not be called on an empty string; ASSERT ends the
        // case here if nothing was written.
        ASSERT_FALSE(o.err.empty()) << c.message;
        EXPECT_EQ(o.err.back(), '\n');
    }
}

TEST(Cli, FailsLateWithoutPartialOutput) {
    // Long valid prefixes, then the fault at the very end.
    std::string keypad;
    // 200000 groups of "000|" make 800000 bytes of valid keypad code, followed by a lone bar,
    // which the table above shows is refused with a range check error.
    for (int i = 0; i < 200000; ++i)
        keypad += "000|";
    Outcome o = Cli({"decode", "keypad"}, keypad + "|");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    // 1048577 letters the shift encoder accepts, then a tab, which it refuses.
    o = Cli({"encode", "shift", "--key", "10"}, std::string((1 << 20) + 1, 'a') + "\t");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    // The two late failures are repeated once with a key option and once with --cp1250.
    for (const char* raw : {"--key=1", "--cp1250"}) {
        // 1048576 zeros form 131072 whole groups of eight, so only the last group, "0000000x",
        // holds a bad character.
        o = Cli({"decode", "binary", raw}, std::string(1 << 20, '0') + "0000000x");
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
        o = Cli({"decode", "keypad", raw}, keypad + "|");
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
    }
    // 0xFF is never valid UTF-8, so this is an input error with status 2, found only after a
    // megabyte of good input.
    o = Cli({"encode", "binary"}, std::string(1 << 20, 'a') + "\xFF");
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.out.empty());
}

TEST_F(TempFolder, TheRealExecutable) {
    const std::string in = File("in.txt", "abc\n");
    Outcome o = Binary({"encode", "binary"}, in);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "011000010110001001100011\n");
    EXPECT_EQ(o.err, "");

    // "abc" is refused for its length before its characters are looked at: three characters are
    // not a multiple of eight.
    o = Binary({"decode", "binary"}, in);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.err, "skalmo: Nem megfelelő hosszúságú input;\n");

    // The file named as an argument is read, not standard input, which here is /dev/null.
    o = Binary({"decode", "keypad", in}, "/dev/null");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ""); // no bar: the empty text, and no line feed

    // The message continues past the part checked, so only a substring is searched for.
    o = Binary({"decode"}, in);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("skalmo: hiányzik a kód"), std::string::npos);
}

// Past the file size limit (what a quota does), with SIGXFSZ at its default, a write fails
// with its message and status instead of the signal ending the run part way.
TEST_F(TempFolder, AWritePastTheFileSizeLimitFailsWithItsMessage) {
    // 300 letters encode to 2400 binary digits and a line feed, well past the 1024-byte limit set
    // below.
    const std::string in = File("in.txt", std::string(300, 'a'));
    const std::string out = dir / "out.txt", err = dir / "err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // Dispositions that are set to ignore survive exec, so the child restores the default.
        // That way a write past the limit would end the tool by signal unless the tool handles it
        // itself.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1024, 1024};
        // The limit is inherited across exec. The O_TRUNC opens below write no bytes, so they stay
        // within it.
        setrlimit(RLIMIT_FSIZE, &limit);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execl(SKALMO_CLI, SKALMO_CLI, "encode", "binary", "--cp1250", in.c_str(), nullptr);
        // Reached only if execl fails; _exit skips the test framework's exit handlers in the
        // forked copy.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // If the tool were killed, WTERMSIG would report the signal instead of an exit status.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(Contents(open(err.c_str(), O_RDONLY)),
              "skalmo: nem sikerült írni a szabványos kimenetre: File too large\n");
}

TEST_F(TempFolder, ReadsAFileWhole) {
    const std::string path = File("in.txt", "ab\r\ncd\r\n");
    // With a file named, the "ignored" standard input is never read.
    const Outcome o = Cli({"encode", "keypad", path}, "ignored");
    EXPECT_EQ(o.status, 0);
    const skalmo engine;
    // Only the final CRLF is dropped; the inner one is encoded with the rest of the text.
    EXPECT_EQ(o.out, std::string(engine.KeypadEncode("ab\r\ncd").view()) + "\n");
}

TEST(Cli, HelpAndVersionInHungarian) {
    Outcome o = Cli({"--help"});
    EXPECT_EQ(o.status, 0);
    // rfind with position 0 returns 0 only when the output starts with the usage line.
    EXPECT_EQ(o.out.rfind("Használat: skalmo encode|decode binary|shift|keypad", 0), 0u);
    EXPECT_NE(o.out.find("--cp1250"), std::string::npos);
    EXPECT_NE(o.out.find("\n           skalmo crack shift [--cp1250] [FÁJL]\n"
                         "           skalmo detect [--cp1250] [FÁJL]\n"),
              std::string::npos);
    // --version is honoured even after a command and its code.
    o = Cli({"decode", "binary", "--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("skalmo ", 0), 0u);
}
