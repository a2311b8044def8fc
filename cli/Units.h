#pragma once
// What a run codes: the text, or with --lines its lines, and with -i the code without its
// blanks; and the characters of it that a code cannot give back.

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Outside.h"
#include "cli/Stream.h"
#include "cli/Text.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

// One unit of coding: the whole text, or with --lines one line without its break. With -i the
// decoder reads `code`, the unit with its blanks dropped; else `code` is the unit itself.
struct Unit {
    std::size_t begin = 0;                          // where the unit starts in the whole text
    std::string_view text;                          // the unit as it was read
    std::string_view code;                          // what the coder reads
    const std::array<bool, 256>* dropped = nullptr; // the characters -i dropped, if any

    // The index in the whole text of code[k].
    std::size_t TextIndex(std::size_t k) const;
};

// The whole text as units: one, or one per line (a LF or CR LF ends a line and belongs to
// none); an empty text has none.
std::vector<Unit> UnitsOf(std::string_view text, bool lines);

// With -i: the blanks and line breaks that are not characters of the code are dropped from
// every unit, into one buffer.
void DropBlanks(std::vector<Unit>& units, std::size_t size, Code code, ByteBuffer& buffer,
                std::array<bool, 256>& dropped);

// The characters of a text that a code cannot give back.
struct Lost {
    OutsideTally tally;
    bool known = false; // counted before coding (--strict)

    // Counts those of `piece`, which starts at `at` in `unit`'s code.
    void Add(const OutsideFinder& finder, const Unit& unit, std::size_t at, std::string_view piece);
};

// Counts them in the pieces of one unit as an encoder goes, unless they are known already.
class LostCounter final : public PieceSeen {
public:
    LostCounter(Lost& lost, const OutsideFinder& finder, const Unit& unit)
        : lost_(lost), finder_(finder), unit_(unit) {}
    void Seen(std::size_t at, std::string_view piece) override {
        lost_.Add(finder_, unit_, at, piece);
    }
    // Itself, or null when there is nothing to count.
    PieceSeen* IfNeeded() { return lost_.known ? nullptr : this; }

private:
    Lost& lost_;
    const OutsideFinder& finder_;
    const Unit& unit_;
};

// Counts them in a text read piece by piece, which is not kept: the first one's place and byte
// are taken while its piece is at hand.
class LostAsRead final : public PieceSeen {
public:
    explicit LostAsRead(const OutsideFinder& finder) : finder_(finder) {}
    void Seen(std::size_t at, std::string_view piece) override;
    // The warning about them, after the result.
    void Warn(const Options& options, const ErrorLines& errors) const;

private:
    const OutsideFinder& finder_;
    OutsideTally tally_;
    LineFollower lines_; // up to the first of them
    Place place_;
    unsigned char first_ = 0;
};

// Counts before anything is written when --strict refuses them; false after the refusal.
bool CountFirst(const Options& options, const OutsideFinder& finder, const std::vector<Unit>& units,
                std::string_view text, Lost& lost, const ErrorLines& errors);

// The warning about them, after the result.
void WarnLost(const Options& options, const Lost& lost, std::string_view text,
              const ErrorLines& errors);
