#pragma once
// Finding the characters of a text that lie outside a code's alphabet, which the shift cipher
// and the keypad code cannot give back. Runs over every text those codes take, so the common
// case (none at all) costs a small fraction of the coding itself.

#include "engine/Coders.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class OutsideFinder {
public:
    explicit OutsideFinder(const PositionTable& positions);

    // The number of bytes of `text` outside the alphabet; `first` gets the index of the first
    // of them when there is one.
    std::size_t Count(std::string_view text, std::size_t& first) const;

private:
    kernels::OutsideTables tables_;
};

// How many characters a code could not give back so far, and the first of them.
struct OutsideTally {
    std::size_t count = 0;
    std::size_t first = 0; // its index in the whole text
    // Adds the characters of `text`, which starts at `base` in the whole text.
    void Add(const OutsideFinder& finder, std::string_view text, std::size_t base) {
        std::size_t at = 0;
        const std::size_t n = finder.Count(text, at);
        if (n && !count)
            first = base + at;
        count += n;
    }
};
