#pragma once
// The command line's arguments.

#include "cli/Messages.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class Code { Binary, Shift, Keypad };

struct Options {
    // Code: encode or decode; Crack: the shift key found without being told; Detect: which code.
    enum class Command { Code, ShowKey, SetKey, Crack, Detect } command = Command::Code;
    bool encode = true;
    Code code = Code::Binary;
    bool cp1250 = false;
    std::optional<std::string> key;
    std::optional<std::string> file; // absent or "-": standard input
    std::size_t wrap = 0;            // encoded output broken into lines this long; 0: never
    bool ignoreSpace = false;        // decoding skips blanks and line breaks
    bool lines = false;              // every input line coded on its own
    bool strict = false;             // characters a code cannot give back are refused
    std::string newKey;              // for "key set"
};

// Parses the arguments. False when the run ends here: after --help or --version (written to
// `out`, or the failure to write them reported) or a usage error (reported); `status` then
// holds the exit status.
bool Parse(const std::vector<std::string>& args, Options& options, const ErrorLines& errors,
           int out, int& status);
