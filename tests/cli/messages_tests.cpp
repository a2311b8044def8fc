// The messages: hostile arguments, output that cannot be written, the locale's reasons.
#include "tests/cli/CliSupport.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder for LOCPATH that holds hu_HU.UTF-8, generated once per build; empty when the
// system has the locale already. Sets `why` when neither is possible.
std::string HungarianLocale(std::string& why) {
    // The check is for the Hungarian libc message catalog: without it the system reasons would not
    // come out in Hungarian, even with the locale loaded, so the test would have nothing to
    // compare.
    if (!std::filesystem::exists("/usr/share/locale/hu/LC_MESSAGES/libc.mo")) {
        why = "no Hungarian system messages (Debian package libc-l10n)";
        return {};
    }
    // The SKALMO_TEST_LOCALES folder is reused once localedef has filled it, so the locale is
    // compiled only when that folder lacks hu_HU.UTF-8/LC_MESSAGES.
    std::string folder = SKALMO_TEST_LOCALES;
    if (std::filesystem::exists(folder + "/hu_HU.UTF-8/LC_MESSAGES"))
        return folder;
    // localedef writes into folder/hu_HU.UTF-8, so its parent folder is created first.
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i hu_HU -f UTF-8 " + folder + "/hu_HU.UTF-8";
    // Success needs both a zero exit status and the LC_MESSAGES folder present afterwards; if
    // either fails, `why` is set and an empty string is returned, which the caller turns into a
    // skip.
    if (std::system(command.c_str()) != 0 ||
        !std::filesystem::exists(folder + "/hu_HU.UTF-8/LC_MESSAGES")) {
        why = "could not generate hu_HU.UTF-8 with localedef (Debian package locales)";
        return {};
    }
    return folder;
}

} // namespace

// Arguments and file names are shown by the rule of the messages: every message stays one line
// of UTF-8 with no control byte, whatever the arguments hold.
TEST(CliMessages, ShowHostileArgumentsVisibly) {
    // These are the endings shared by many expected messages; each case's first line is built by
    // appending one of them to the part that shows the argument.
    const std::string rest = " (encode vagy decode)";
    const std::string badKey = "; a kulcs csak decimális számjegyekből állhat, és nem lehet üres";
    const std::string badWrap = "; a sorhossz nemnegatív egész szám (0: nincs sortörés)";
    // C2 9B is valid UTF-8, yet it encodes a control, so the expected line shows both bytes as \x
    // escapes, the same way invalid bytes are shown.
    const std::string csi = "\xC2\x9B"; // U+009B, a C1 control
    // This is the expected display of a 1000-LF key: only the first 40 characters are shown, each
    // LF as its ␊ picture, followed by an ellipsis.
    std::string feeds;                  // 40 line feeds as pictures
    for (int i = 0; i < 40; ++i)
        feeds += "␊";
    // Each case pairs arguments with only the first line of standard error; every line, the first
    // included, is then checked by the loop below for prefix, UTF-8 and control bytes.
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
    // n numbers the cases, so a failure names which row of the table broke.
    int n = 0;
    for (const auto& c : cases) {
        // "ab" is standard input for every case; each one fails on an argument or a file, so
        // status 2 and empty output are expected.
        const Outcome o = Cli(c.args, "ab");
        const std::string shown = "case " + std::to_string(n++);
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "");
        // Only the text before the first LF is compared; if err had no LF, find gives npos and
        // substr takes the whole string.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "skalmo: " + c.first) << shown;
        // Whole lines, each one a message, with no control byte and valid UTF-8 with no C1
        // control.
        ASSERT_FALSE(o.err.empty());
        // A final LF guarantees the loop below visits every byte, since it only looks at text that
        // ends in a LF.
        EXPECT_EQ(o.err.back(), '\n');
        std::size_t at = 0;
        // at marks the start of each line and end its LF; the next line starts one byte past that
        // LF.
        for (std::size_t end; (end = o.err.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = o.err.substr(at, end - at);
            // rfind from position 0 can only match at the start, so each line must begin with the
            // prefix; a raw LF inside a message would produce a line without it.
            EXPECT_EQ(line.rfind("skalmo: ", 0), 0u) << line;
            // length is set by each decode before the increment uses it, so i always lands on the
            // start of a sequence.
            for (std::size_t i = 0, length = 1; i < line.size(); i += length) {
                char32_t ch = 0;
                length = cp1250::DecodeUtf8(line, i, ch);
                // A length of 0 means an invalid sequence, and advancing by 0 would loop forever,
                // so ASSERT ends the test at once.
                ASSERT_NE(length, 0u) << shown << ": not UTF-8 at " << i;
                // This rejects C0 controls, DEL (0x7F) and C1 controls (0x80–0x9F) by code point,
                // so U+009B from csi is caught even though its bytes decode.
                EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << shown << ": " << line;
            }
        }
    }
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
        // /dev/full is skipped where it is absent; the empty target always runs.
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

TEST_F(TempFolder, SystemReasonsFollowTheLocale) {
    std::string why;
    const std::string locales = HungarianLocale(why);
    // GTEST_SKIP returns from the test body, so nothing below runs without the locale.
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string in = File("in.txt", "abc\n");
    // base drops LC_*, LANG, LANGUAGE and LOCPATH from the inherited environment; otherwise an
    // inherited LC_ALL or LC_MESSAGES would override the LANG that run sets.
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
        // envp points into env's strings, which live until the lambda returns, after Binary has
        // used them; the trailing null ends the list.
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        return Binary({"encode", "binary", (dir / "missing").string()}, in, envp.data());
    };
    // The tool's own text stays Hungarian in both runs; only the reason after the prefix follows
    // LANG.
    const std::string prefix =
        "skalmo: a fájl nem olvasható: „" + (dir / "missing").string() + "”: ";
    Outcome o = run("hu_HU.UTF-8");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, prefix + "Nincs ilyen fájl vagy könyvtár\n");
    o = run("C");
    EXPECT_EQ(o.err, prefix + "No such file or directory\n");
}
