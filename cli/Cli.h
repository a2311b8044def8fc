#pragma once
// The command line front end: skalmo encode|decode binary|shift|keypad [--key DIGITS]
// [--cp1250] [FILE], skalmo crack shift and skalmo detect [--cp1250] [FILE], skalmo key.

#include <string>
#include <vector>

enum ExitStatus : int {
    kSuccess = 0,
    kRefused = 1, // the engine refused the input or raised an error; no key found; unknown
    kFailure = 2, // usage, unreadable file, invalid key, input that cannot be converted
};

// Runs one command with `args` (without the program's name), standard input `in`, standard
// output `out` and standard error `err`; returns the exit status. Nothing is written to `out`
// unless the status is kSuccess, or kRefused for detect's answer `unknown`, or kFailure for
// writing `out` itself or reading the input failing part way: a streaming encoder leaves what
// it had written.
int RunCli(const std::vector<std::string>& args, int in, int out, int err);
