#include "cli/Messages.h"

#include "cli/Text.h"
#include "vcl/core/SysUtils.h"

#include <cerrno>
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

std::string Quoted(std::string_view text) {
    return "„" + VisibleText(text) + "”";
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
