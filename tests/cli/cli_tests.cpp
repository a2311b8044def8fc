#include "cli/Cli.h"
#include "cli/Stream.h"
#include "cli/Text.h"
#include "config/ShiftKeySetting.h"
#include "engine/skalmo.h"
#include "vcl/core/CodePage1250.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

int MemoryFile(std::string_view content) {
    const int fd = memfd_create("cli-test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string Contents(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Runs the tool in this process, standard input holding `input`.
Outcome Cli(const std::vector<std::string>& args, std::string_view input = "") {
    const int in = MemoryFile(input), out = MemoryFile(""), err = MemoryFile("");
    const int status = RunCli(args, in, out, err);
    close(in);
    return {status, Contents(out), Contents(err)};
}

// System reasons in English, whatever the environment the tests run in.
[[maybe_unused]] const bool kEnglish = setenv("LC_ALL", "C", 1) == 0;

// Runs the real executable, standard input from the file `input`, in the environment `env`.
// Standard output goes to a file read back, or, given `stdoutTo`, to that path (not read back),
// or is closed when `stdoutTo` is empty.
Outcome Binary(const std::vector<std::string>& args, const std::string& input, char** env = environ,
               const std::optional<std::string>& stdoutTo = std::nullopt) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string out = dir / ("skalmo-out-" + std::to_string(getpid()));
    const std::string err = dir / ("skalmo-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (!stdoutTo)
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    else if (stdoutTo->empty())
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, stdoutTo->c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(SKALMO_CLI)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, SKALMO_CLI, &actions, nullptr, argv.data(), env), 0);
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome o{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
              stdoutTo ? std::string() : Contents(open(out.c_str(), O_RDONLY)),
              Contents(open(err.c_str(), O_RDONLY))};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
}

class TempFolder : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/skalmo-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string File(const std::string& name, std::string_view content) const {
        const auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }
    void Setting(const std::string& line) const {
        File("config/skalmo/skalmo.conf", "[General]\n" + line + "\n");
    }
};

std::string Utf8(std::string_view cp1250) {
    return cp1250::ToUtf8(cp1250);
}

// `n` characters of the cipher alphabet at random, every `lineLength`-th a line feed instead.
std::string AlphabetText(const skalmo& engine, int n, unsigned seed, int lineLength = 0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(1, 97);
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += lineLength && i % lineLength == 0 ? '\n' : engine.ShiftAlphabet[pick(rng)];
    return text;
}

// The command as given and with --cp1250, which for ASCII input must answer the same.
std::vector<std::pair<std::string, Outcome>> BothWays(const std::vector<std::string>& args,
                                                      const std::string& input) {
    std::vector<std::pair<std::string, Outcome>> outcomes;
    for (const bool raw : {false, true}) {
        std::vector<std::string> a = args;
        if (raw)
            a.push_back("--cp1250");
        std::string shown;
        for (const auto& word : a) {
            shown += word;
            shown += ' ';
        }
        shown += "on ";
        shown += input;
        outcomes.emplace_back(shown, Cli(a, input));
    }
    return outcomes;
}

} // namespace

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
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, c.input);
        EXPECT_EQ(o.status, 0) << c.args[0] << " " << c.args[1] << " " << c.input;
        EXPECT_EQ(o.out, c.output) << c.args[0] << " " << c.args[1] << " " << c.input;
        EXPECT_EQ(o.err, "");
    }
}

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
            const Outcome r = Cli(raw, cp1250::FromUtf8Lossy(c.input));
            EXPECT_EQ(r.status, 1) << c.message;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, o.err);
        }
        EXPECT_EQ(o.out, "") << c.message;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.message);
        ASSERT_FALSE(o.err.empty()) << c.message;
        EXPECT_EQ(o.err.back(), '\n');
    }
}

TEST(Cli, FailsLateWithoutPartialOutput) {
    // Long valid prefixes, then the fault at the very end.
    std::string keypad;
    for (int i = 0; i < 200000; ++i)
        keypad += "000|";
    Outcome o = Cli({"decode", "keypad"}, keypad + "|");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    o = Cli({"encode", "shift", "--key", "10"}, std::string((1 << 20) + 1, 'a') + "\t");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    for (const char* raw : {"--key=1", "--cp1250"}) {
        o = Cli({"decode", "binary", raw}, std::string(1 << 20, '0') + "0000000x");
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
        o = Cli({"decode", "keypad", raw}, keypad + "|");
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.out.empty());
    }
    o = Cli({"encode", "binary"}, std::string(1 << 20, 'a') + "\xFF");
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.out.empty());
}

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
    const struct {
        std::vector<std::string> args;
        std::function<AnsiString(const AnsiString&)> code;
    } encoders[] = {
        {{"encode", "binary"}, [&](const AnsiString& t) { return engine.BinaryEncode(t); }},
        {{"encode", "keypad"}, [&](const AnsiString& t) { return engine.KeypadEncode(t); }},
        {{"encode", "shift", "--key", "9381"},
         [&](const AnsiString& t) { return engine.ShiftText("9381", t, 'o'); }},
        {{"decode", "shift", "--key", "9381"},
         [&](const AnsiString& t) { return engine.ShiftText("9381", t, 'v'); }},
    };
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

TEST_F(TempFolder, TakesTheKeyFromTheOptionTheSettingOrTheDefault) {
    const skalmo engine;
    const std::string shipped(engine.ShiftText("9381", "abcdef", 'o').view());
    EXPECT_EQ(Cli({"encode", "shift"}, "abcdef").out, shipped + "\n");

    Setting("ShiftKey=1");
    EXPECT_EQ(Cli({"encode", "shift"}, "aa").out, "bb\n");
    EXPECT_EQ(Cli({"encode", "shift", "--key", "2"}, "aa").out, "cc\n");

    Setting("ShiftKey=1x");
    Outcome o = Cli({"encode", "shift"}, "aa");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("ShiftKey"), std::string::npos);
    EXPECT_NE(o.err.find((dir / "config/skalmo/skalmo.conf").string()), std::string::npos);
    EXPECT_EQ(Cli({"encode", "shift", "--key", "2"}, "aa").out, "cc\n"); // never read then
    EXPECT_EQ(Cli({"encode", "binary"}, "a").status, 0);
}

TEST_F(TempFolder, ReadsAFileWhole) {
    const std::string path = File("in.txt", "ab\r\ncd\r\n");
    const Outcome o = Cli({"encode", "keypad", path}, "ignored");
    EXPECT_EQ(o.status, 0);
    const skalmo engine;
    EXPECT_EQ(o.out, std::string(engine.KeypadEncode("ab\r\ncd").view()) + "\n");
}

TEST(Cli, HelpAndVersionInHungarian) {
    Outcome o = Cli({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("Használat: skalmo encode|decode binary|shift|keypad", 0), 0u);
    EXPECT_NE(o.out.find("--cp1250"), std::string::npos);
    o = Cli({"decode", "binary", "--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("skalmo ", 0), 0u);
}

TEST(CliText, MessageLinesShowControlCharactersVisibly) {
    EXPECT_EQ(MessageLine("'\r' \x01\x7F\xF5"), "'␍' ␁␡ő");
    // The bytes the code page leaves unassigned are C1 controls, which a terminal may act on.
    EXPECT_EQ(MessageLine("\x81\x83\x88\x90\x98\x80"), "\\x81\\x83\\x88\\x90\\x98€");
    EXPECT_EQ(VisibleText("ő\n\x1b\xFF\xC2\x9B\xC3"), "ő␊␛\\xFF\\xC2\\x9B\\xC3");
    EXPECT_EQ(WithoutFinalLineBreak("a\r\n"), 1u);
    EXPECT_EQ(WithoutFinalLineBreak("a\n\r"), 3u);
    EXPECT_EQ(WithoutFinalLineBreak("\r\n\n"), 2u);
}

TEST_F(TempFolder, TheRealExecutable) {
    const std::string in = File("in.txt", "abc\n");
    Outcome o = Binary({"encode", "binary"}, in);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "011000010110001001100011\n");
    EXPECT_EQ(o.err, "");

    o = Binary({"decode", "binary"}, in);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.err, "skalmo: Nem megfelelő hosszúságú input;\n");

    o = Binary({"decode", "keypad", in}, "/dev/null");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ""); // no bar: the empty text, and no line feed

    o = Binary({"decode"}, in);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("skalmo: hiányzik a kód"), std::string::npos);
}

// Output that cannot be written is a failure with its message for every command, the help,
// the version and the key included.
TEST_F(TempFolder, OutputThatCannotBeWrittenGivesStatusTwo) {
    const std::string in = File("in.txt", "abc\n");
    const struct {
        std::string to, reason;
    } outputs[] = {{"/dev/full", "No space left on device"}, {"", "Bad file descriptor"}};
    const std::vector<std::string> commands[] = {{"--help"},
                                                 {"-h"},
                                                 {"--version"},
                                                 {"encode", "binary", "--version"},
                                                 {"key"},
                                                 {"key", "--key", "5"},
                                                 {"encode", "binary"},
                                                 {"decode", "binary", "--cp1250"}};
    for (const auto& output : outputs) {
        if (!output.to.empty() && !std::filesystem::exists(output.to))
            continue;
        for (const auto& args : commands) {
            // Decoding needs a code to decode.
            const std::string input = args[0] == "decode" ? File("code.txt", "01100001\n") : in;
            const Outcome o = Binary(args, input, environ, output.to);
            EXPECT_EQ(o.status, 2) << args[0] << " > " << output.to;
            EXPECT_EQ(o.err,
                      "skalmo: nem sikerült írni a szabványos kimenetre: " + output.reason + "\n")
                << args[0] << " > " << output.to;
        }
    }
}

// Arguments and file names are shown by the rule of the messages: every message stays one line
// of UTF-8 with no control byte, whatever the arguments hold.
TEST(CliMessages, ShowHostileArgumentsVisibly) {
    const std::string rest = " (encode vagy decode)";
    const std::string badKey = "; a kulcs csak decimális számjegyekből állhat, és nem lehet üres";
    const std::string badWrap = "; a sorhossz nemnegatív egész szám (0: nincs sortörés)";
    const std::string csi = "\xC2\x9B"; // U+009B, a C1 control
    std::string feeds;                  // 40 line feeds as pictures
    for (int i = 0; i < 40; ++i)
        feeds += "␊";
    const struct {
        std::vector<std::string> args;
        std::string first; // the first line of standard error, after "skalmo: "
    } cases[] = {
        {{"enc\x1b[2Jode", "binary", "f"}, "ismeretlen művelet: „enc␛[2Jode”" + rest},
        {{"enc\node", "binary"}, "ismeretlen művelet: „enc␊ode”" + rest},
        {{"enc\xFFode", "binary"}, "ismeretlen művelet: „enc\\xFFode”" + rest},
        {{"enc\xC3ode", "binary"}, "ismeretlen művelet: „enc\\xC3ode”" + rest},
        {{csi + "2J", "binary"}, "ismeretlen művelet: „\\xC2\\x9B2J”" + rest},
        {{"kódol\r\x7F", "binary"}, "ismeretlen művelet: „kódol␍␡”" + rest},
        {{"encode", "bin\tary"}, "ismeretlen kód: „bin␉ary” (binary, shift vagy keypad)"},
        {{"encode", "shift", "--key", "12\n34"}, "érvénytelen kulcs: „12␊34”" + badKey},
        {{"encode", "shift", "--key=\x1b]0;x\x07"}, "érvénytelen kulcs: „␛]0;x␇”" + badKey},
        {{"encode", "shift", "--key", "1\xF5"}, "érvénytelen kulcs: „1\\xF5”" + badKey},
        {{"encode", "shift", "--key", std::string(1000, '\n')},
         "érvénytelen kulcs: „" + feeds + "…”" + badKey},
        {{"key", "set", "\x1b[31m7"}, "érvénytelen kulcs: „␛[31m7”" + badKey},
        {{"encode", "binary", "-w", "1\n"}, "érvénytelen sorhossz: „1␊”" + badWrap},
        {{"encode", "binary", "-w\x1b", "1"}, "érvénytelen sorhossz: „␛”" + badWrap},
        {{"encode", "binary", "--wrap=\xFF"}, "érvénytelen sorhossz: „\\xFF”" + badWrap},
        {{"encode", "binary", "--\x1b[2J"}, "ismeretlen kapcsoló: „--␛[2J”"},
        {{"encode", "binary", "a", "b\nc"}, "túl sok argumentum: „b␊c”"},
        {{"key", "s\x1b"}, "ismeretlen key parancs: „s␛” (set)"},
        {{"encode", "binary", "/nonexistent/a\nb\xFF\x1b[2J.txt"},
         "a fájl nem olvasható: „/nonexistent/a␊b\\xFF␛[2J.txt”: No such file or directory"},
        // Long arguments are cut as keys are; a path only beyond the longest one that can exist.
        {{std::string(120000, 'x'), "binary"},
         "ismeretlen művelet: „" + std::string(40, 'x') + "…”" + rest},
        {{"encode", "binary", "-w", std::string(120000, '7') + "x"},
         "érvénytelen sorhossz: „" + std::string(40, '7') + "…”" + badWrap},
        {{"encode", "binary", "--" + std::string(120000, 'q')},
         "ismeretlen kapcsoló: „--" + std::string(38, 'q') + "…”"},
        {{"encode", "binary", "/" + std::string(120000, 'a')},
         "a fájl nem olvasható: „/" + std::string(PATH_MAX - 1, 'a') + "…”: File name too long"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, "ab");
        const std::string shown = "case " + std::to_string(n++);
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "skalmo: " + c.first) << shown;
        // Whole lines, each one a message, with no control byte and valid UTF-8 with no C1
        // control.
        ASSERT_FALSE(o.err.empty());
        EXPECT_EQ(o.err.back(), '\n');
        std::size_t at = 0;
        for (std::size_t end; (end = o.err.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = o.err.substr(at, end - at);
            EXPECT_EQ(line.rfind("skalmo: ", 0), 0u) << line;
            for (std::size_t i = 0, length = 1; i < line.size(); i += length) {
                char32_t ch = 0;
                length = cp1250::DecodeUtf8(line, i, ch);
                ASSERT_NE(length, 0u) << shown << ": not UTF-8 at " << i;
                EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << shown << ": " << line;
            }
        }
    }
}

TEST(CliOptions, WrapIgnoreSpaceAndLines) {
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
    const std::string text = AlphabetText(engine, 19999, 12, 50);
    const std::string input = Utf8(text);
    const std::string line = Utf8(text.substr(0, 49));
    for (const std::string code : {"binary", "shift", "keypad"}) {
        const Outcome coded = Cli({"encode", code, "--lines", "--key", "4093"}, input);
        EXPECT_EQ(coded.status, 0);
        EXPECT_EQ(coded.err, ""); // no line break is coded
        const Outcome back = Cli({"decode", code, "--lines", "--key", "4093"}, coded.out);
        EXPECT_TRUE(back.out == input + "\n") << code;
        for (const std::size_t wrap : {1, 7, 76}) {
            const Outcome broken =
                Cli({"encode", code, "-w", std::to_string(wrap), "--key", "4093"}, line);
            // Every line but the last holds exactly `wrap` characters.
            std::size_t characters = 0;
            for (std::size_t i = 0; i < broken.out.size(); ++i) {
                const auto b = static_cast<unsigned char>(broken.out[i]);
                if (b == '\n') {
                    EXPECT_TRUE(characters == wrap || i + 1 == broken.out.size()) << code << wrap;
                    characters = 0;
                } else if ((b & 0xC0) != 0x80) {
                    ++characters;
                }
            }
            const Outcome joined = Cli({"decode", code, "-i", "--key", "4093"}, broken.out);
            EXPECT_TRUE(joined.out == line + "\n") << code << " " << wrap;
        }
    }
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

TEST(CliMessages, InvalidUtf8NamesOnlyTheBadBytes) {
    const Outcome o = Cli({"encode", "binary"}, "a\xF3Iw\xDC");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "skalmo: a bemenet nem érvényes UTF-8: a(z) 2. karakter helyén (1. sor, 2. "
                     "oszlop) hibás bájtsorozat áll (0xF3)\n"
                     "skalmo: az 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell\n");
    const struct {
        std::string bytes;
        std::size_t bad;
    } cases[] = {
        {"\xF3I", 1},        {"\xC3(", 1},        {"\xE2\x82", 2},     {"\xE0\x80\x80", 1},
        {"\xED\xA0\x80", 1}, {"\xF0\x9F\x98", 3}, {"\xF4\x90\x80", 1}, {"\x80\x80", 1},
        {"\xFF", 1},         {"\xC0\x80", 1},     {"\xE2\x82(", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BadUtf8Length(c.bytes), c.bad) << Utf8(c.bytes);
}

TEST(CliText, PlacesReadAsHungarian) {
    EXPECT_EQ(PlaceText({2, 17, 41}), "hely: 2. sor, 17. oszlop (a 41. karakter)");
    const struct {
        std::size_t number;
        std::string article;
    } cases[] = {{1, "az"},    {2, "a"},       {5, "az"},       {10, "a"},     {11, "a"},
                 {41, "a"},    {50, "az"},     {100, "a"},      {1000, "az"},  {1500, "az"},
                 {10000, "a"}, {500000, "az"}, {1000000, "az"}, {2000000, "a"}};
    for (const auto& c : cases)
        EXPECT_EQ(ArticleFor(c.number), c.article) << c.number;
    const Place p = PlaceOf("ab\ncd\r\ne", 7);
    EXPECT_EQ(p.line, 3u);
    EXPECT_EQ(p.column, 1u);
    EXPECT_EQ(p.character, 8u);
}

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
    for (const auto& c : cases) {
        const Outcome o = Cli(c.args, "ab");
        EXPECT_EQ(o.status, 2) << c.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
}

TEST_F(TempFolder, ShowsAndSetsTheKey) {
    const std::string conf = (dir / "config/skalmo/skalmo.conf").string();
    Outcome o = Cli({"key"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "9381 (alapértelmezés; a beállításfájlban nincs megadva: " + conf + ")\n");
    EXPECT_EQ(Cli({"key", "--key", "05"}).out, "05 (a --key kapcsolóból)\n");

    o = Cli({"key", "set", "42"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    std::ifstream in(conf, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[General]\nShiftKey=42\n");
    struct stat st {};
    ASSERT_EQ(stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // a new file holds a key: its owner's alone
    EXPECT_EQ(Cli({"key"}).out, "42 (a beállításfájlból: " + conf + ")\n");
    EXPECT_EQ(Cli({"encode", "shift"}, "aa").out, "ec\n");

    // An invalid value is what "key set" mends; the file's mode stays.
    Setting("Other=x\nShiftKey=1x ; mistyped");
    chmod(conf.c_str(), 0640);
    EXPECT_EQ(Cli({"encode", "shift"}, "aa").status, 2);
    EXPECT_EQ(Cli({"key", "set", "7"}).status, 0);
    std::ifstream again(conf, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
              "[General]\nOther=x\nShiftKey=7; mistyped\n");
    ASSERT_EQ(stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A file that would not read back as the new key is left alone.
    Setting("garbage");
    o = Cli({"key", "set", "7"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "skalmo: a beállításfájl hibás formátumú, ezért a kulcs nem írható bele: „" +
                         conf + "”\n");
    std::ifstream kept(conf, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "[General]\ngarbage\n");

    // A link stays a link; its target gets the key.
    const std::string target = File("elsewhere.conf", "[General]\r\nShiftKey=1\r\n");
    std::filesystem::remove(conf);
    std::filesystem::create_symlink(target, conf);
    EXPECT_EQ(Cli({"key", "set", "3"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(conf));
    EXPECT_EQ(Cli({"key"}).out, "3 (a beállításfájlból: " + conf + ")\n");
    std::ifstream linked(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(linked), {}),
              "[General]\r\nShiftKey=3\r\n");
}

TEST(CliKey, EditsOnlyTheKeyLine) {
    const struct {
        std::string before, after;
    } cases[] = {
        {"", "[General]\nShiftKey=5\n"},
        {"ShiftKey=1\n[Window]\nShiftKey=2\n", "ShiftKey=5\n[Window]\nShiftKey=2\n"},
        {"[Window]\r\nw=1\r\n", "[General]\r\nShiftKey=5\r\n\r\n[Window]\r\nw=1\r\n"},
        {"\xEF\xBB\xBF[Window]\nw=1", "\xEF\xBB\xBF[General]\nShiftKey=5\n\n[Window]\nw=1"},
        {"[general]\na=1\n[Window]\nw=1\n", "[general]\nShiftKey=5\na=1\n[Window]\nw=1\n"},
        {"[General]", "[General]\nShiftKey=5\n"},
        {"; keep\n[General]\nShiftKey=1\nShiftKey=\"2\"  ; last\n",
         "; keep\n[General]\nShiftKey=1\nShiftKey=5; last\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithShiftKey(c.before, "5"), c.after) << c.before;
}

namespace {

// A folder for LOCPATH that holds hu_HU.UTF-8, generated once per build; empty when the
// system has the locale already. Sets `why` when neither is possible.
std::string HungarianLocale(std::string& why) {
    if (!std::filesystem::exists("/usr/share/locale/hu/LC_MESSAGES/libc.mo")) {
        why = "no Hungarian system messages (Debian package libc-l10n)";
        return {};
    }
    std::string folder = SKALMO_TEST_LOCALES;
    if (std::filesystem::exists(folder + "/hu_HU.UTF-8/LC_MESSAGES"))
        return folder;
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i hu_HU -f UTF-8 " + folder + "/hu_HU.UTF-8";
    if (std::system(command.c_str()) != 0 ||
        !std::filesystem::exists(folder + "/hu_HU.UTF-8/LC_MESSAGES")) {
        why = "could not generate hu_HU.UTF-8 with localedef (Debian package locales)";
        return {};
    }
    return folder;
}

} // namespace

TEST_F(TempFolder, SystemReasonsFollowTheLocale) {
    std::string why;
    const std::string locales = HungarianLocale(why);
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string in = File("in.txt", "abc\n");
    std::vector<std::string> base;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 3) != "LC_" &&
            std::string_view(*e).substr(0, 5) != "LANG=" &&
            std::string_view(*e).substr(0, 9) != "LANGUAGE=" &&
            std::string_view(*e).substr(0, 8) != "LOCPATH=")
            base.push_back(*e);
    const auto run = [&](const std::string& lang) {
        std::vector<std::string> env = base;
        env.push_back("LANG=" + lang);
        env.push_back("LOCPATH=" + locales);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        return Binary({"encode", "binary", (dir / "missing").string()}, in, envp.data());
    };
    const std::string prefix =
        "skalmo: a fájl nem olvasható: „" + (dir / "missing").string() + "”: ";
    Outcome o = run("hu_HU.UTF-8");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, prefix + "Nincs ilyen fájl vagy könyvtár\n");
    o = run("C");
    EXPECT_EQ(o.err, prefix + "No such file or directory\n");
}
