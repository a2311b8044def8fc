#pragma once
// Runs the process under a Hungarian locale for the life of the object: hu_HU in `charset`
// as the system has it or, where it lacks it, made by localedef (Debian package locales) into
// the folder `cache` (kept for the next test; made whole in a folder beside it and renamed
// into place, so that test processes running at once do not see half a locale) and named by
// LOCPATH. LANGUAGE is unset meanwhile, so that the system's messages are Hungarian. Ok()
// says whether it worked, Why() why not.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

class HungarianLocale {
public:
    HungarianLocale(const std::string& charset, const std::string& cache) {
        previous_ = std::setlocale(LC_ALL, nullptr);
        Keep("LOCPATH", locpath_);
        Keep("LANGUAGE", language_);
        ::unsetenv("LANGUAGE");
        const std::string name = "hu_HU." + charset;
        if (std::setlocale(LC_ALL, name.c_str()))
            return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::create_directories(cache, ignored);
        if (!fs::exists(fs::path(cache) / name)) {
            std::string work = (fs::path(cache) / ".make-XXXXXX").string();
            if (::mkdtemp(work.data())) {
                const std::string command = "localedef -c -i hu_HU -f " + charset + " '" + work +
                                            "/" + name + "' >/dev/null 2>&1";
                if (std::system(command.c_str()) != 0) {
                    // The locale is looked for below either way, and its absence explained.
                }
                std::rename((fs::path(work) / name).c_str(), (fs::path(cache) / name).c_str());
                fs::remove_all(work, ignored);
            }
        }
        ::setenv("LOCPATH", cache.c_str(), 1);
        if (!std::setlocale(LC_ALL, name.c_str()))
            why_ = "the system has no " + name +
                   " locale and localedef (package locales) "
                   "could not make it in " +
                   cache;
    }
    ~HungarianLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        Restore("LOCPATH", locpath_);
        Restore("LANGUAGE", language_);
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

    std::string previous_, why_;
    std::optional<std::string> locpath_, language_;
};
