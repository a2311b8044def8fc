#pragma once
// How far a long search has got, on standard error, once it has run for a second.

#include <chrono>
#include <cstddef>
#include <string>

// On a terminal one line, rewritten in place and wiped when the search ends; elsewhere, where
// a rewritten line would stay as clutter, a whole line at every tenth of the way.
class ProgressDisplay {
public:
    // Shows nothing until the search has run for `after`.
    explicit ProgressDisplay(int fd, std::chrono::milliseconds after = std::chrono::seconds(1));
    ~ProgressDisplay() { Clear(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // The share of the work done, 0 to 1.
    void Show(double share);
    // Wipes the line on a terminal, before the answer is written.
    void Clear();

private:
    int fd_;
    bool terminal_;
    std::chrono::steady_clock::time_point from_;
    std::string shown_; // the line on the terminal, empty when none
    int tenth_ = -1;    // elsewhere: the last tenth written
};
