#include "cli/Cli.h"
#include "cli/Messages.h"
#include "config/ShiftKeySetting.h"
#include "engine/Kernels.h"
#include "io/Read.h"

#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    // A write past the file size limit fails with its message instead of killing the run.
    const io::SizeLimitSignalIgnored sizeLimit;
    // A kernel target that is mistyped or that the processor lacks is refused, not replaced.
    if (const std::string refusal =
            kernels::SettingRefusal([](std::string_view value) { return Quoted(ShownKey(value)); });
        !refusal.empty()) {
        ErrorLines(STDERR_FILENO).Own(refusal);
        return kFailure;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
