#include "cli/Cli.h"

#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
