#pragma once
// What `skalmo crack shift` and `skalmo detect` write: the answer for standard output, the
// report lines for standard error (UTF-8, each to be written after "skalmo: "), and the exit
// status.

#include "crack/Crack.h"
#include "crack/Detect.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crack {

struct CommandOutput {
    std::string out;                 // standard output; empty after a refusal
    std::vector<std::string> report; // standard error, one line each, without "skalmo: "
    int status = 0;                  // 0 for an answer, 1 for a refusal or `unknown`
};

// crack: the key alone on a line and the confidence, the runner-up and the key length; or the
// reason of a refusal and how many characters would do. `characters` is the text's length.
CommandOutput CrackOutput(const CrackResult& result, std::size_t characters);

// How detect was run, for the decoding command it suggests.
struct Invocation {
    bool cp1250 = false;
    std::optional<std::string> file; // absent or "-": standard input
};

// detect: the kind, then the command that decodes the text (for binary, keypad and shift).
CommandOutput DetectOutput(const Detection& detection, const Invocation& invocation);

// The report lines as the program writes them, each after "skalmo: " and ending in a LF.
std::string ReportText(const CommandOutput& output);

// The line the command line shows while a long search runs: "keresés: 40%".
std::string ProgressLine(double share);

// A search's share done, held to 0 to 1; anything else (NaN among them) is 0. Written without
// the math library, which the command line does not link.
inline double ClampedShare(double share) {
    return share > 0 ? (share < 1 ? share : 1.0) : 0.0;
}

// A word of the shell that stands for `text` itself: as it is when it holds nothing the shell
// reads specially, else in single quotes, with $'\xNN' for control bytes.
std::string ShellWord(std::string_view text);

} // namespace crack
