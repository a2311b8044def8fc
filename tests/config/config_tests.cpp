#include "config/ShiftKeySetting.h"
#include "tests/files/TempFolder.h"
#include "vcl/core/CodePage1250.h"

#include <gtest/gtest.h>

// QSettings is the oracle the reader is compared with, where Qt is installed.
#ifdef SKALMO_QSETTINGS_ORACLE
#include <QSettings>
#include <QString>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

TEST_F(ShiftKeyFile, RefusesAFileThatCannotBeRead) {
    std::filesystem::create_directories(file()); // a folder where the file should be
    const ShiftKeySetting s = ReadShiftKey();
    EXPECT_FALSE(s.ok);
    EXPECT_NE(cp1250::ToUtf8(s.message.view()).find(file()), std::string::npos);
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

#ifdef SKALMO_QSETTINGS_ORACLE
// The file is read the way QSettings reads it: for every content, a key we accept is the one
// QSettings reads, and a refusal is a content QSettings cannot read as digits either, or a
// value in an escaped form, which we refuse by design.
TEST_F(ShiftKeyFile, ReadsWhatQSettingsReads) {
    const struct {
        std::string content;
        bool escapedForm;
    } cases[] = {
        {"ShiftKey=12\n", false},
        {"ShiftKey = 12 \n", false},
        {"  ShiftKey=13", false},
        {"ShiftKey=\"12\"\n", false},
        {"ShiftKey=\"1\"2\n", false},
        {"ShiftKey=12 ; a note\n", false},
        {"; ShiftKey=1\nShiftKey=2\n", false},
        {"ShiftKey=1\nShiftKey=2\n", false},
        {"[general]\nShiftKey=3\n", false},
        {"[Other]\nShiftKey=4\n[General]\nShiftKey=5\n", false},
        {"ShiftKey=6\n[Other]\nShiftKey=7\n", false},
        {"[%General]\nShiftKey=8\n", false},
        {"Shift%4Bey=9\n", false},
        {"shiftkey=10\n", false},
        {"\xEF\xBB\xBFShiftKey=11\n", false},
        {"ShiftKey=12\r\nOther=1\r\n", false},
        {"ShiftKey=1\r2\n", false},
        {"A=\"x\nShiftKey=5\n\"\nB=1\n", false},
        {"ShiftKey=1,2\n", false},
        {"ShiftKey=\"1,2\"\n", false},
        {"ShiftKey=\n", false},
        {"ShiftKey=\" 12\"\n", false},
        {"ShiftKey=1 2\n", false},
        {"ShiftKey=x1\n", false},
        {"ShiftKey=\xD9\xA1\n", false},
        {"[General\nShiftKey=1\n", false},
        {"[General]\njunk\nShiftKey=1\n", false},
        {"ShiftKey=12\\\n3\n", true},
        {"ShiftKey=\\x31\n", true},
        {"ShiftKey=@String(14)\n", true},
    };
    for (const auto& c : cases) {
        Write(c.content);
        const ShiftKeySetting ours = ReadShiftKey();
        QSettings qt(QString::fromStdString(file()), QSettings::IniFormat);
        const QVariant v = qt.value(QStringLiteral("ShiftKey"));
        std::optional<std::string> theirs;
        if (qt.status() == QSettings::NoError)
            theirs = !v.isValid()                       ? std::string("9381")
                     : v.typeId() == QMetaType::QString ? v.toString().toStdString()
                                                        : std::string("<list>");
        const bool theirsValid = theirs && IsValidShiftKey(AnsiString(*theirs));
        if (ours.ok) {
            EXPECT_TRUE(theirs && *theirs == std::string(ours.key.view()))
                << c.content << " ours " << ours.key.view() << " QSettings "
                << theirs.value_or("<error>");
        } else {
            EXPECT_TRUE(!theirsValid || c.escapedForm)
                << c.content << " refused, QSettings reads " << theirs.value_or("<error>");
        }
    }
}
#else
TEST_F(ShiftKeyFile, ReadsWhatQSettingsReads) {
    GTEST_SKIP() << "built without Qt: there is no QSettings to compare the reader with";
}
#endif
