#pragma once
// Ends the test process if the scope it guards is still running after `seconds`: SIGALRM's
// default action kills it, so a call that would wait for ever (the open of a FIFO without a
// partner) fails the test at once instead of leaving it to the suite's timeout.

#include <csignal>

#include <unistd.h>

class Deadline {
public:
    explicit Deadline(unsigned seconds) {
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(seconds);
    }
    ~Deadline() { ::alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};
