// Start-up against a peer: runs two commands in turn N times each, standard output to
// /dev/null, and prints the 10th percentile and the median of each one's CPU time (user +
// system, from wait4), which take less of a shared machine's noise than one batch after
// another. startup.sh runs it on skalmo and basenc.
//
//   cli_alternate N COMMAND... -- COMMAND...

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The CPU time of one run in microseconds, or a negative number when it did not run or failed.
double RunOnce(char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv);
        _exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto micro = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

void Report(const char* name, std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-8s p10 %7.3f ms  median %7.3f ms\n", name, times[times.size() / 10] / 1e3,
                times[times.size() / 2] / 1e3);
}

} // namespace

int main(int argc, char** argv) {
    int split = 2;
    while (split < argc && std::strcmp(argv[split], "--") != 0)
        ++split;
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc < 5 || n < 10 || split == 2 || split >= argc - 1) {
        std::fprintf(stderr, "usage: cli_alternate N COMMAND... -- COMMAND...  (N >= 10)\n");
        return 2;
    }
    argv[split] = nullptr;
    char** first = argv + 2;
    char** second = argv + split + 1;
    std::vector<double> a, b;
    for (int i = 0; i < n; ++i) {
        const double x = RunOnce(first), y = RunOnce(second);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "cli_alternate: a command failed\n");
            return 2;
        }
        a.push_back(x);
        b.push_back(y);
    }
    Report("first", a);
    Report("second", b);
    return 0;
}
