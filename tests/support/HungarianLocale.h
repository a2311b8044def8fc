#pragma once
// Runs the process under a Hungarian locale for the life of the object: hu_HU in `charset`
// as the system has it or, where it lacks it, made by localedef (Debian package locales) into
// a temporary folder that LOCPATH names. LANGUAGE is unset meanwhile, so that the system's
// messages are Hungarian. Ok() says whether it worked, Why() why not.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

class HungarianLocale {
public:
    explicit HungarianLocale(const std::string& charset) {
        previous_ = std::setlocale(LC_ALL, nullptr);
        Keep("LOCPATH", locpath_);
        Keep("LANGUAGE", language_);
        ::unsetenv("LANGUAGE");
        const std::string name = "hu_HU." + charset;
        if (std::setlocale(LC_ALL, name.c_str()))
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "skalmo-locale-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            why_ = "no temporary folder for the locale";
            return;
        }
        folder_ = pattern;
        const std::string command = "localedef -c -i hu_HU -f " + charset + " '" + folder_ + "/" +
                                    name + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ::setenv("LOCPATH", folder_.c_str(), 1);
        if (!std::setlocale(LC_ALL, name.c_str()))
            why_ = "the system has no " + name +
                   " locale and localedef (package locales) "
                   "could not make it";
    }
    ~HungarianLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        Restore("LOCPATH", locpath_);
        Restore("LANGUAGE", language_);
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    HungarianLocale(const HungarianLocale&) = delete;
    HungarianLocale& operator=(const HungarianLocale&) = delete;

    bool Ok() const { return why_.empty(); }
    const std::string& Why() const { return why_; }

private:
    static void Keep(const char* name, std::optional<std::string>& value) {
        if (const char* v = std::getenv(name))
            value = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::string previous_, folder_, why_;
    std::optional<std::string> locpath_, language_;
};
