/*
 * Rewrites one status line in place on a terminal and writes whole lines elsewhere. Show stays
 * silent until `from_`, which is fixed at construction as now plus `after`. Clear wipes only what
 * Show left on a terminal, as recorded in shown_.
 */
#include "cli/Progress.h"

#include "cli/Messages.h"
#include "crack/Report.h"

#include <unistd.h>

ProgressDisplay::ProgressDisplay(int fd, std::chrono::milliseconds after)
    : fd_(fd), terminal_(isatty(fd) == 1), from_(std::chrono::steady_clock::now() + after) {}

void ProgressDisplay::Show(double share) {
    if (std::chrono::steady_clock::now() < from_)
        return;
    const std::string line = "skalmo: " + crack::ProgressLine(share);
    if (terminal_) {
        if (line != shown_) {
            WriteText(fd_, "\r" + line);
            shown_ = line;
        }
        return;
    }
    // Off a terminal, a line is written only when the tenth changes: shares 0.34 and then 0.38
    // both give 3, so the second writes nothing, and tenth_ starting at -1 lets the first call
    // write.
    const int tenth = static_cast<int>(10 * crack::ClampedShare(share));
    if (tenth != tenth_) {
        WriteText(fd_, line + "\n");
        tenth_ = tenth;
    }
}

void ProgressDisplay::Clear() {
    if (shown_.empty())
        return;
    // As many blanks as the line has characters: every byte but UTF-8's continuation bytes.
    std::size_t columns = 0;
    for (const char c : shown_)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    WriteText(fd_, "\r" + std::string(columns, ' ') + "\r");
    shown_.clear();
}
