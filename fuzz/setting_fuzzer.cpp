// The ShiftKey setting: any bytes as the settings file. Whatever our reader accepts, QSettings
// (whose INI format the file is in) must read the same way: the same key, or no key at all for
// the default. Refusing what QSettings would read is allowed; misreading is not.

#include "config/ShiftKeySetting.h"
#include "fuzz/FuzzSupport.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder of its own for every input: QSettings keeps what it parsed of a path for the
    // life of the process.
    static const std::string base = [] {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        return std::string(home ? home : "/tmp") + "/setting-fuzz-" + std::to_string(::getpid());
    }();
    static unsigned long run = 0;
    const std::string dir = base + "/" + std::to_string(++run);
    std::filesystem::create_directories(dir + "/skalmo");
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string file = dir + "/skalmo/skalmo.conf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const ShiftKeySetting ours = ReadShiftKey();
    FUZZ_CHECK(ours.ok == ours.message.IsEmpty());
    if (ours.ok) {
        FUZZ_CHECK(IsValidShiftKey(ours.key));
        const QSettings qt(QString::fromStdString(file), QSettings::IniFormat);
        const QVariant value = qt.value(QStringLiteral("ShiftKey"));
        if (value.isValid()) {
            FUZZ_CHECK(value.typeId() == QMetaType::QString);
            FUZZ_CHECK(value.toString().toStdString() == ours.key.view());
        } else {
            FUZZ_CHECK(ours.key.view() == kDefaultShiftKey);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
