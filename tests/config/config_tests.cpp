#include "CodePage1250.h"
#include "ShiftKeySetting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

// Every test gets a fresh configuration folder.
class ShiftKeyFile : public ::testing::Test {
protected:
    QTemporaryDir home;
    std::string configHome() const { return home.path().toStdString() + "/config"; }
    std::string file() const { return configHome() + "/skalmo/skalmo.conf"; }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    }
    void Write(const std::string& content) const {
        QDir().mkpath(QString::fromStdString(configHome() + "/skalmo"));
        QFile f(QString::fromStdString(file()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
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
    QDir().mkpath(QString::fromStdString(file())); // a folder where the file should be
    const ShiftKeySetting s = ReadShiftKey();
    EXPECT_FALSE(s.ok);
    EXPECT_NE(cp1250::ToUtf8(s.message.view()).find(file()), std::string::npos);
}

TEST_F(ShiftKeyFile, FallsBackToHomeDotConfig) {
    for (const char* xdg : {"", "relative/dir"}) {
        setenv("XDG_CONFIG_HOME", xdg, 1);
        const QString previousHome = qEnvironmentVariable("HOME");
        setenv("HOME", home.path().toStdString().c_str(), 1);
        EXPECT_EQ(SettingsFilePath(), home.path().toStdString() + "/.config/skalmo/skalmo.conf");
        setenv("HOME", previousHome.toStdString().c_str(), 1);
    }
}
