#include "cli/Messages.h"

#include "cli/Text.h"
#include "vcl/core/CodePage1250.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>

#include <libintl.h>
#include <unistd.h>

void WriteText(int fd, std::string_view text) {
    WriteAll(fd, text);
}

void ErrorLines::Own(std::string_view text) const {
    std::string lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines += "skalmo: ";
        lines += text.substr(0, end);
        lines += '\n';
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    WriteText(fd_, lines);
}

std::string SystemReason(int error) {
    // Loading the locale costs a couple of milliseconds, more than a small text takes to code.
    static const bool localised = [] {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
        bind_textdomain_codeset("libc", "UTF-8"); // our lines are UTF-8 whatever the locale's
        return true;
    }();
    (void)localised;
    return std::strerror(error);
}

namespace {

// The first `shown` characters of `text` (a byte that is not UTF-8 counts as one), and "…"
// when there are more: the rule an invalid key is quoted by.
std::string Cut(std::string_view text, std::size_t shown) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < shown && end < text.size(); ++n) {
        char32_t c = 0;
        end += std::max<std::size_t>(cp1250::DecodeUtf8(text, end, c), 1);
    }
    if (end == text.size())
        return std::string(text);
    return std::string(text.substr(0, end)) + "…";
}

} // namespace

std::string Quoted(std::string_view text) {
    return "„" + VisibleText(Cut(text, 40)) + "”";
}

std::string QuotedPath(std::string_view path) {
    return "„" + VisibleText(Cut(path, PATH_MAX)) + "”";
}

void ReportUnwritten(const ErrorLines& errors, int error) {
    errors.Own("nem sikerült írni a szabványos kimenetre: " + SystemReason(error));
}

bool WriteOutput(int out, std::string_view text, const ErrorLines& errors) {
    int error = 0;
    if (WriteAll(out, text, &error))
        return true;
    ReportUnwritten(errors, error);
    return false;
}
