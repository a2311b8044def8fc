#include "Cli.h"
#include "CodePage1250.h"
#include "Text.h"
#include "skalmo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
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

// Runs the real executable, standard input from the file `input`.
Outcome Binary(const std::vector<std::string>& args, const std::string& input) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string out = dir / ("skalmo-out-" + std::to_string(getpid()));
    const std::string err = dir / ("skalmo-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(SKALMO_CLI)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, SKALMO_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome o{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, Contents(open(out.c_str(), O_RDONLY)),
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
        {{"decode", "binary"}, "0100000", 1, "Nem megfelelő hosszúságú input;"},
        {{"decode", "binary"}, "01000001\r\n01000001\n", 1, "Nem megfelelő hosszúságú input;"},
        {{"decode", "binary"},
         "0100000201000001",
         1,
         "Nem megfelelő karaktert tartalmaz (0 és 1 től eltérőt)"},
        {{"decode", "keypad"}, "|", 1, "Range check error"},
        {{"decode", "keypad"}, "0|99999999|", 1, "Range check error"},
        {{"decode", "keypad"}, "0|x|", 1, "'x' is not a valid integer value"},
        {{"decode", "keypad"}, "0|\n1|", 1, "'␊' is not a valid integer value"},
        {{"decode", "keypad"}, "0|ő|", 1, "'ő' is not a valid integer value"},
        {{"encode", "shift", "--key", "10"}, "a\tb", 1, "Range check error"},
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
         "áll (0xC3 0x28)"},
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
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(1, 97);
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += engine.ShiftAlphabet[pick(rng)];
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
    EXPECT_EQ(o.err, "Nem megfelelő hosszúságú input;\n");

    o = Binary({"decode", "keypad", in}, "/dev/null");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ""); // no bar: the empty text, and no line feed

    o = Binary({"decode"}, in);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("skalmo: hiányzik a kód"), std::string::npos);
}
