// The key: from --key, the setting or the default, and the key command.
#include "tests/cli/CliSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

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
