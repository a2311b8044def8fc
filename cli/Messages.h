#pragma once
// The command line's messages: one line each on standard error, every one starting with
// "skalmo: ".

#include <string>
#include <string_view>

// Writes all of `text` to `fd`, as far as it can: there is nowhere left to report a failure
// to write a message.
void WriteText(int fd, std::string_view text);

// Writes whole lines to the error descriptor.
class ErrorLines {
public:
    explicit ErrorLines(int fd) : fd_(fd) {}
    // One message line for every line of `text` (UTF-8).
    void Own(std::string_view text) const;

private:
    int fd_;
};

// The system's text for errno's value `error`, in the language of the locale (set from the
// environment on first use, so that a run that reports nothing never pays for it), as UTF-8.
std::string SystemReason(int error);

// „text”, shown by VisibleText's rule: an argument or a file name cannot break the line or
// reach the terminal as a control sequence. Like a key, it is cut after 40 characters with "…".
std::string Quoted(std::string_view text);
// A path quoted the same way, cut only beyond the longest path the system takes (PATH_MAX), so
// that every name that can exist is shown whole.
std::string QuotedPath(std::string_view path);

// The message for standard output that could not be written, errno's value `error`.
void ReportUnwritten(const ErrorLines& errors, int error);

// Writes `text` to standard output `out`; false after reporting a failure.
bool WriteOutput(int out, std::string_view text, const ErrorLines& errors);
