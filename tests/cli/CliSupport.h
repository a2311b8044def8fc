#pragma once
// What the command line's tests share: running the tool in this process or as the real
// executable, a temporary folder with its own settings, and texts to code.

#include "cli/Cli.h"
#include "engine/skalmo.h"
#include "vcl/core/CodePage1250.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline int MemoryFile(std::string_view content) {
    const int fd = memfd_create("cli-test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

inline std::string Contents(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Runs the tool in this process, standard input holding `input`.
inline Outcome Cli(const std::vector<std::string>& args, std::string_view input = "") {
    const int in = MemoryFile(input), out = MemoryFile(""), err = MemoryFile("");
    const int status = RunCli(args, in, out, err);
    close(in);
    return {status, Contents(out), Contents(err)};
}

// System reasons in English, whatever the environment the tests run in.
[[maybe_unused]] inline const bool kEnglish = setenv("LC_ALL", "C", 1) == 0;

// Runs the real executable, standard input from the file `input`, in the environment `env`.
// Standard output goes to a file read back, or, given `stdoutTo`, to that path (not read back),
// or is closed when `stdoutTo` is empty.
inline Outcome Binary(const std::vector<std::string>& args, const std::string& input,
                      char** env = environ,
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

inline std::string Utf8(std::string_view cp1250) {
    return cp1250::ToUtf8(cp1250);
}

// `n` characters of the cipher alphabet at random, every `lineLength`-th a line feed instead.
inline std::string AlphabetText(const skalmo& engine, int n, unsigned seed, int lineLength = 0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(1, 97);
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += lineLength && i % lineLength == 0 ? '\n' : engine.ShiftAlphabet[pick(rng)];
    return text;
}

// The command as given and with --cp1250, which for ASCII input must answer the same.
inline std::vector<std::pair<std::string, Outcome>> BothWays(const std::vector<std::string>& args,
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
