#include "config/ShiftKeySetting.h"
#include "tests/files/TempFolder.h"
#include "tests/support/Deadline.h"
#include "vcl/core/CodePage1250.h"

#include <gtest/gtest.h>

// QSettings is the oracle the reader is compared with, where Qt is installed.
#ifdef SKALMO_QSETTINGS_ORACLE
#include <QSettings>
#include <QString>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <csignal>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// Every test gets a fresh configuration folder.
class ShiftKeyFile : public ::testing::Test {
protected:
    TempFolder home;
    std::string configHome() const { return home / "config"; }
    std::string file() const { return configHome() + "/skalmo/skalmo.conf"; }

    void SetUp() override { setenv("XDG_CONFIG_HOME", configHome().c_str(), 1); }
    void Write(const std::string& content) const {
        std::filesystem::create_directories(configHome() + "/skalmo");
        std::ofstream f(file(), std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(f.write(content.data(), static_cast<std::streamsize>(content.size())));
    }
};

} // namespace

TEST(IsValidShiftKey, AcceptsOnlyNonEmptyDecimalDigits) {
    for (const char* good : {"0", "9381", "0042", "12345678901234567890"})
        EXPECT_TRUE(IsValidShiftKey(good)) << good;
    for (const char* bad : {"", " ", "12a", "-1", "+1", "1 2", "1.5", "\xB9"})
        EXPECT_FALSE(IsValidShiftKey(bad)) << bad;
}

TEST_F(ShiftKeyFile, AbsentFileOrKeyGivesTheShippedKey) {
    EXPECT_EQ(SettingsFilePath(), file());
    for (const std::string content : {"", "[General]\nOther=1\n", "[Other]\nShiftKey=12\n"}) {
        if (!content.empty())
            Write(content);
        const ShiftKeySetting s = ReadShiftKey();
        EXPECT_TRUE(s.ok) << content;
        EXPECT_EQ(s.key, AnsiString("9381")) << content;
    }
}

TEST_F(ShiftKeyFile, ReadsTheKeyUnderGeneral) {
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"ShiftKey=12345", "12345"},
        {"ShiftKey=0042", "0042"},
        {"ShiftKey=\"7\"", "7"},
        {"ShiftKey = 555 ", "555"},
    };
    for (const auto& c : cases) {
        Write(std::string("[General]\n") + c.line + "\n");
        const ShiftKeySetting s = ReadShiftKey();
        EXPECT_TRUE(s.ok) << c.line;
        EXPECT_EQ(s.key, AnsiString(c.key)) << c.line;
    }
}

TEST_F(ShiftKeyFile, RefusesAnInvalidValueNamingTheFile) {
    for (const char* value : {"", "12a", "-1", "1,2", "1.5", "٣"}) {
        Write(std::string("[General]\nShiftKey=") + value + "\n");
        const ShiftKeySetting s = ReadShiftKey();
        EXPECT_FALSE(s.ok) << value;
        const std::string message = cp1250::ToUtf8(s.message.view());
        EXPECT_NE(message.find(file()), std::string::npos) << message;
        EXPECT_NE(message.find("érvénytelen"), std::string::npos) << message;
    }
    Write("[General]\nShiftKey=12a\n");
    EXPECT_EQ(cp1250::ToUtf8(ReadShiftKey().message.view()),
              "A ShiftKey beállítás értéke („12a”) érvénytelen a(z) " + file() +
                  " fájlban: a kulcs csak decimális számjegyekből állhat, és nem lehet üres.");
}

// An invalid value is quoted up to 40 characters: a long one cannot make the message a line of
// megabytes (kept under the settings file's size limit here).
TEST_F(ShiftKeyFile, QuotesAtMostFortyCharactersOfAnInvalidValue) {
    const std::string forty = std::string(38, '1') + "őx";
    const struct {
        std::string value, quoted;
    } cases[] = {
        {forty, forty},
        {forty + "1", forty + "…"},
        {forty + "ő", forty + "…"},
        {std::string(39, 'a') + "őőő", std::string(39, 'a') + "ő…"},
        {std::string(39, '1') + "\xFF"
                                "2",
         std::string(39, '1') + "\xFF…"}, // a byte counts as one
        {std::string(std::size_t{256} * 1024, '7') + "x", std::string(40, '7') + "…"},
    };
    for (const auto& c : cases) {
        Write("[General]\nShiftKey=" + c.value + "\n");
        const ShiftKeySetting s = ReadShiftKey();
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.message.view(),
                  cp1250::FromUtf8Lossy("A ShiftKey beállítás értéke („" + c.quoted +
                                        "”) érvénytelen a(z) " + file() +
                                        " fájlban: a kulcs csak decimális számjegyekből állhat, "
                                        "és nem lehet üres."))
            << c.value.size();
    }
}

// Only a regular file of at most 1 MiB is read: a folder, a FIFO (which would be waited on for
// ever without a writer), a device or a link to one (/dev/zero would be read without end), and a
// longer file are refused as unreadable, by the reading and by the writing of the key.
TEST_F(ShiftKeyFile, RefusesAFileThatCannotBeRead) {
    const Deadline deadline(30);
    std::filesystem::create_directories(configHome() + "/skalmo");
    const auto folder = [&] { std::filesystem::create_directory(file()); };
    const auto fifo = [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); };
    const auto linkTo = [&](const char* device) {
        return [this, device] { std::filesystem::create_symlink(device, file()); };
    };
    const auto longer = [&] {
        Write("[General]\nShiftKey=5\n");
        std::filesystem::resize_file(file(), kMaxSettingsFileSize + 1); // NULs after the key
    };
    const struct {
        const char* what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"folder", folder, EISDIR},
        {"fifo", fifo, EINVAL},
        {"/dev/null", linkTo("/dev/null"), EINVAL},
        {"/dev/zero", linkTo("/dev/zero"), EINVAL},
        {"/dev/urandom", linkTo("/dev/urandom"), EINVAL},
        {"too long", longer, EFBIG},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file());
        c.make();
        const ShiftKeySetting s = ReadShiftKey();
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(cp1250::ToUtf8(s.message.view()),
                  "A beállításfájl (" + file() +
                      ") nem olvasható, ezért a ShiftKey kulcs nem állapítható meg.")
            << c.what;
        const ShiftKeyWrite written = WriteShiftKey("7");
        EXPECT_EQ(written.result, ShiftKeyWrite::Unreadable) << c.what;
        EXPECT_EQ(written.error, c.error) << c.what;
    }
    std::filesystem::remove(file());

    // A file of the limit's length is read.
    std::string content = "[General]\nShiftKey=5\n;";
    content += std::string(kMaxSettingsFileSize - content.size() - 1, 'c') + "\n";
    Write(content);
    const ShiftKeySetting s = ReadShiftKey();
    EXPECT_TRUE(s.ok) << cp1250::ToUtf8(s.message.view());
    EXPECT_EQ(s.key, AnsiString("5"));
}

TEST_F(ShiftKeyFile, FallsBackToHomeDotConfig) {
    for (const char* xdg : {"", "relative/dir"}) {
        setenv("XDG_CONFIG_HOME", xdg, 1);
        const char* previous = std::getenv("HOME");
        const std::string previousHome = previous ? previous : "";
        setenv("HOME", home.path().c_str(), 1);
        EXPECT_EQ(SettingsFilePath(), home.path().string() + "/.config/skalmo/skalmo.conf");
        setenv("HOME", previousHome.c_str(), 1);
    }
}

// The reader takes only the plain forms and refuses the rest: every content gets the key, the
// invalid-file refusal or the invalid-value refusal, and a key it reads is the one QSettings
// reads from the same file (where Qt is installed).
TEST_F(ShiftKeyFile, ReadsOnlyPlainFormsAndThoseAsQSettingsDoes) {
    const std::string badFile = "\x01", badValue = "\x02"; // the two refusals
    const struct {
        std::string content, expected;
    } cases[] = {
        {"ShiftKey=12\n", "12"},
        {"ShiftKey = 12 \n", "12"},
        {"\tShiftKey\t=\t12\t\n", "12"},
        {"  ShiftKey=13", "13"},
        {"ShiftKey=\"12\"\n", "12"},
        {"ShiftKey= \"12\" \n", "12"},
        {"ShiftKey=12 ; a note\n", "12"},
        {"; ShiftKey=1\nShiftKey=2\n", "2"},
        {"  ; \"a note\\\nShiftKey=2\n\n \t\n", "2"},
        {"ShiftKey=1\nShiftKey=2\n", "2"},
        {"ShiftKey=x\nShiftKey=2\n", "2"},
        {"[general]\nShiftKey=3\n", "3"},
        {"[ General ] ; top\nShiftKey=3\n", "3"},
        {"[Other]\nShiftKey=4\n[General]\nShiftKey=5\n", "5"},
        {"ShiftKey=6\n[Other]\nShiftKey=7\n", "6"},
        {"[Other.x-y_1]\nShiftKey=7\n", "9381"},
        {"shiftkey=10\n", "9381"},
        {"\xEF\xBB\xBFShiftKey=11\n", "11"},
        {"ShiftKey=12\r\nOther=1\r\n", "12"},
        {"Other=a b,c@=\xC3\xA1\nShiftKey=5\n", "5"},
        // Blanks are space and tab only; a lone CR, a form feed or any other control character
        // is refused (the two inputs the fuzz target found come first).
        {"[General]\n\f\f\f\f\f\f[Gener\"\"al]\nShiftKey=123\"", badFile},
        {"ShiftKey o=\xDE\xCF\xCF\xCB\xFF\xFF\xFF\xFF\0\x03\0\xCE\xDF\r\v"s, badFile},
        {"[General]\n\f[Other]\nShiftKey=5\n", badFile},
        {"ShiftKey=5\v\n", badFile},
        {"ShiftKey=1\r2\n", badFile},
        {"ShiftKey=1\r", badFile},
        {"; a note\rShiftKey=5\n", badFile},
        {"ShiftKey=5 ; \x7F\n", badFile},
        // Names are letters, digits and "_-."; QSettings' escapes in them are not undone.
        {"[%General]\nShiftKey=8\n", badFile},
        {"Shift%4Bey=9\n", badFile},
        {"\\ShiftKey=9\n", badFile},
        {"[]\nShiftKey=9\n", badFile},
        {"[General\nShiftKey=1\n", badFile},
        {"[General] x\nShiftKey=1\n", badFile},
        {"[General]\njunk\nShiftKey=1\n", badFile},
        {"=1\nShiftKey=1\n", badFile},
        {"A=\"x\nShiftKey=5\n\"\nB=1\n", badFile},
        {"A=x\\\nShiftKey=5\n", badFile},
        {"A=\"x\"y\nShiftKey=5\n", badFile},
        {"ShiftKey=1\n[Other]\nB=\\x31\n", badFile},
        // The value must be digits, bare or in one pair of quotes; QSettings' escaped and
        // typed forms are not decoded, and one that could run on into the next lines stops
        // the reading there.
        {"ShiftKey=\"1\"2\n", badValue},
        {"ShiftKey=1,2\n", badValue},
        {"ShiftKey=\"1,2\"\n", badValue},
        {"ShiftKey=\"1;2\"\n", badValue},
        {"ShiftKey=\n", badValue},
        {"ShiftKey=\"\"\n", badValue},
        {"ShiftKey=\" 12\"\n", badValue},
        {"ShiftKey=1 2\n", badValue},
        {"ShiftKey=x1\n", badValue},
        {"ShiftKey=\xD9\xA1\n", badValue},
        {"ShiftKey=12\\\n3\n", badValue},
        {"ShiftKey=\\x31\n", badValue},
        {"ShiftKey=@String(14)\n", badValue},
        {"ShiftKey=\"\nShiftKey=5\n\"\n", badValue},
        {"ShiftKey=\\\nShiftKey=5\n", badValue},
    };
    for (const auto& c : cases) {
        Write(c.content);
        const ShiftKeySetting ours = ReadShiftKey();
        const std::string message = cp1250::ToUtf8(ours.message.view());
        if (c.expected == badFile) {
            EXPECT_EQ(message, "A beállításfájl (" + file() +
                                   ") hibás formátumú, ezért a ShiftKey kulcs nem állapítható meg.")
                << c.content;
        } else if (c.expected == badValue) {
            EXPECT_TRUE(!ours.ok &&
                        message.find(") érvénytelen a(z) " + file()) != std::string::npos)
                << c.content << " gives " << message;
        } else {
            EXPECT_TRUE(ours.ok) << c.content << " gives " << message;
            EXPECT_EQ(std::string(ours.key.view()), c.expected) << c.content;
#ifdef SKALMO_QSETTINGS_ORACLE
            QSettings qt(QString::fromStdString(file()), QSettings::IniFormat);
            EXPECT_EQ(qt.value(QStringLiteral("ShiftKey"), "9381").toString().toStdString(),
                      c.expected)
                << c.content;
            EXPECT_EQ(qt.status(), QSettings::NoError) << c.content;
#endif
        }
    }
}

// Setting the key edits only its line and keeps the file's line ends and comments.
TEST(WithShiftKey, EditsOnlyTheKeyLine) {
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

std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// Setting the key replaces the file as a text file is replaced: owner (also when run as root
// on a user's file), mode, extended attributes and hard links stay, a symbolic link stays a
// link (a dangling one gets its target), and no other file is left in the folder, also none
// that the old way of writing left when it was killed.
TEST_F(ShiftKeyFile, SettingTheKeyKeepsTheFileAsItIs) {
    const std::string folder = configHome() + "/skalmo";
    const auto entries = [&] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    };
    Write("[General]\nShiftKey=5\n");
    ::chmod(file().c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    }
    const bool attributes = ::setxattr(file().c_str(), "user.note", "titok", 5, 0) == 0;
    std::ofstream(folder + "/.skalmo.conf.Ab12Cd") << "left by a killed key set";
    ASSERT_EQ(WriteShiftKey("77").result, ShiftKeyWrite::Ok);
    EXPECT_EQ(Contents(file()), "[General]\nShiftKey=77\n");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(file().c_str(), "user.note", value, sizeof value), 5);
        EXPECT_EQ(std::string(value), "titok");
    }
    EXPECT_EQ(entries(), 1u);

    const std::string second = home / "second.conf";
    std::filesystem::create_hard_link(file(), second);
    ASSERT_EQ(WriteShiftKey("78").result, ShiftKeyWrite::Ok);
    EXPECT_EQ(Contents(second), "[General]\nShiftKey=78\n");
    EXPECT_EQ(std::filesystem::hard_link_count(file()), 2u);
    EXPECT_EQ(entries(), 1u);

    std::filesystem::remove(file());
    const std::string target = home / "elsewhere.conf";
    std::filesystem::create_symlink(target, file());
    ASSERT_EQ(WriteShiftKey("79").result, ShiftKeyWrite::Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(Contents(target), "[General]\nShiftKey=79\n");
}

// Run as root for a user whose folders do not exist yet (sudo keeps HOME): the folders and the
// new file are the user's, so the user's own runs can still read and set the key.
TEST_F(ShiftKeyFile, ANewFileRunAsRootBelongsToTheFoldersOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(WriteShiftKey("12").result, ShiftKeyWrite::Ok);
    for (const std::string& made : {configHome(), configHome() + "/skalmo", file()}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, 65534u) << made;
    }
    struct stat st {};
    ::stat(file().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Under a file size limit with SIGXFSZ at its default, setting the key is a failure (EFBIG),
// not the end of the process, and the old file stays whole.
TEST_F(ShiftKeyFile, SettingTheKeyPastTheFileSizeLimitFails) {
    std::string old = "[General]\nShiftKey=5\n;";
    old += std::string(5000, 'c') + "\n";
    Write(old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ShiftKeyWrite written = WriteShiftKey("7");
        ::_exit(written.result == ShiftKeyWrite::Failed && written.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(file()), old);
}
