// crack shift and detect from the command line: reading the input as the decoders do, what goes
// to standard output and to standard error, the status, and the usage errors.
#include "cli/Progress.h"
#include "tests/cli/CliSupport.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Prose of these tests' own, with line breaks and „ ”, which lie outside the alphabet.
const std::string kProse =
    "A tó partján reggelente köd ül, és a halászok csónakjai csendben siklanak a nád között.\n"
    "Az öreg révész „Jó fogást!” kiált utánuk, aztán leül a stég végére, és pipára gyújt.\n"
    "Délre a köd felszáll, a víz ezüstösen csillog, a gyerekek pedig fürödni szaladnak.";

Outcome Encoded(const std::string& key, const std::string& text) {
    return Cli({"encode", "shift", "--key", key}, text);
}

// The first line of `text`.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

// The key alone on standard output, the report on standard error; the key found decodes the
// text as the true key does, in UTF-8, in code page 1250 and from a file.
TEST_F(TempFolder, CrackShiftPrintsTheKeyAndReportsOnStandardError) {
    const struct {
        std::string key, text;
    } cases[] = {
        {"52718", kProse},              // line breaks and quotation marks
        {"9081", kProse.substr(0, 86)}, // a zero in the key, no character outside the alphabet
        {"1029384756019283", kProse.substr(0, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string cipher = Encoded(c.key, c.text).out;
        const std::string file = File("titok.txt", cp1250::FromUtf8Lossy(cipher));
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"crack", "shift"}, {"--cp1250", "crack", "shift", file}}) {
            const Outcome o = Cli(args, cipher);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, c.key + "\n");
            EXPECT_EQ(FirstLine(o.err).rfind("skalmo: bizonyosság: ", 0), 0U) << o.err;
            EXPECT_NE(
                o.err.find("\nskalmo: periódus: " + std::to_string(c.key.size()) + " számjegy\n"),
                std::string::npos)
                << o.err;
        }
    }
}

// Too short a text: nothing on standard output, status 1, the length counted in characters
// (not in the bytes of UTF-8) and how many would do.
TEST(CliCrack, RefusesATooShortTextWithNothingOnStandardOutput) {
    const std::string text = "Ősszel hűvös"; // 12 characters, 15 bytes of UTF-8
    const Outcome o = Cli({"crack", "shift"}, Encoded("280461", text).out);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(FirstLine(o.err),
              "skalmo: a kulcs nem fejthető meg biztosan: a szöveg túl rövid (12 karakter)");
    EXPECT_NE(o.err.find("\nskalmo: körülbelül "), std::string::npos) << o.err;
    EXPECT_EQ(Cli({"crack", "shift"}, "").status, 1);
}

TEST_F(TempFolder, DetectNamesEachClassAndTheCommandThatDecodesIt) {
    const std::string text = kProse.substr(0, 60);
    const std::string binary = Cli({"encode", "binary"}, text).out;
    const std::string wrapped = Cli({"encode", "binary", "-w", "20"}, text).out;
    const std::string keypad = Cli({"encode", "keypad"}, text).out;
    const std::string shift = Encoded("3050721", text).out;
    const std::string file = File("-kód.txt", shift);
    const struct {
        std::vector<std::string> args;
        std::string input, out;
        int status;
    } cases[] = {
        {{"detect"}, binary, "binary\nskalmo decode binary\n", 0},
        {{"detect"}, wrapped, "binary\nskalmo decode binary -i\n", 0},
        {{"detect", "--cp1250"}, keypad, "keypad\nskalmo decode keypad --cp1250\n", 0},
        {{"detect"}, shift, "shift\nskalmo decode shift --key 3050721\n", 0},
        {{"detect", "--", file},
         "",
         "shift\nskalmo decode shift --key 3050721 '" + file + "'\n",
         0},
        {{"detect"}, kProse, "text\n", 0},
        {{"detect"}, "|\n", "keypad\nskalmo decode keypad\n", 0},
        {{"detect"}, "€‚„†‡‰", "unknown\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const Outcome o = Cli(c.args, c.input);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    // The report: the breaker's for a shift text, a warning for a bare bar, the reason for
    // unknown.
    EXPECT_EQ(FirstLine(Cli({"detect"}, shift).err).rfind("skalmo: bizonyosság: ", 0), 0U);
    EXPECT_EQ(Cli({"detect"}, "|").err,
              "skalmo: figyelem: a kódban 1 puszta | áll, a kód ábécéjén kívüli karakter "
              "helyén; a dekódolás elutasítja\n");
    EXPECT_EQ(Cli({"detect"}, "€‚„†‡‰").err,
              "skalmo: nem ismerhető fel: sem bináris, sem telefonos, sem sifrés kód, és magyar "
              "szövegnek sem látszik\n");
    EXPECT_EQ(Cli({"detect"}, kProse).err, "");

    // The command it names decodes the text.
    const Outcome decoded = Cli({"decode", "shift", "--key", "3050721", file});
    EXPECT_EQ(decoded.out, text + "\n");
}

TEST(CliCrack, UsageAndInputErrors) {
    const std::string help = "skalmo: súgó: skalmo --help\n";
    const struct {
        std::vector<std::string> args;
        std::string input, err;
    } cases[] = {
        {{"crack"}, "", "skalmo: hiányzik a kód: skalmo crack shift\n" + help},
        {{"crack", "binary"}, "", "skalmo: ismeretlen crack kód: „binary” (shift)\n" + help},
        {{"crack", "shift", "a", "b"}, "", "skalmo: túl sok argumentum: „b”\n" + help},
        {{"detect", "a", "b"}, "", "skalmo: túl sok argumentum: „b”\n" + help},
        {{"crack", "shift", "--key", "1"},
         "",
         "skalmo: a crack parancs a kapcsolók közül csak a --cp1250 kapcsolót ismeri\n" + help},
        {{"detect", "-i"},
         "",
         "skalmo: a detect parancs a kapcsolók közül csak a --cp1250 kapcsolót ismeri\n" + help},
        {{"detect", "--wide"}, "", "skalmo: ismeretlen kapcsoló: „--wide”\n"},
        {{"crack", "shift", "/nonexistent/x"},
         "",
         "skalmo: a fájl nem olvasható: „/nonexistent/x”: No such file or directory\n"},
        {{"detect"},
         "a\xC3(",
         "skalmo: a bemenet nem érvényes UTF-8: a(z) 2. karakter helyén (1. sor, 2. oszlop) "
         "hibás bájtsorozat áll (0xC3)\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, c.input);
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
    }
}

// Progress once the search has run long enough: elsewhere a line at every tenth, on a terminal
// one line rewritten and wiped at the end.
TEST(CliCrack, ProgressAfterASecond) {
    const std::vector<double> shares = {0.0, 0.05, 0.12, 0.5, 0.5, 1.0};
    int fd = MemoryFile("");
    {
        ProgressDisplay soon(fd, std::chrono::milliseconds(0));
        ProgressDisplay late(fd);
        for (const double share : shares) {
            soon.Show(share);
            late.Show(share); // not a second yet
        }
    }
    EXPECT_EQ(Contents(fd), "skalmo: keresés: 0%\nskalmo: keresés: 12%\nskalmo: keresés: 50%\n"
                            "skalmo: keresés: 100%\n");

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    {
        ProgressDisplay progress(fd, std::chrono::milliseconds(0));
        progress.Show(0.4);
        progress.Show(0.4);
        progress.Show(0.45);
    }
    close(fd);
    std::string shown(256, '\0');
    const ssize_t got = read(master, shown.data(), shown.size());
    close(master);
    shown.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(shown,
              "\rskalmo: keresés: 40%\rskalmo: keresés: 45%\r" + std::string(20, ' ') + "\r");
}
