#pragma once
// Where the lines of a long text start when it wraps at a fixed width, found lazily: only as
// far down as someone has asked, so that showing or editing the top of a text of many
// megabytes costs the top. The text is packed, a byte per character (MemoText.h). Lines end
// after a paragraph or line break (U+2029, U+2028) and
// where the next character would pass the width: at the last word boundary of the line, or
// anywhere when the mode says so or a word alone is wider than the line. Blanks at the end of
// a line hang past the width, as in Qt's text layout.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace memo {

// Qt's word wrapping searches a run without a break opportunity to its end for every line,
// which is quadratic in the run: a binary code of 64 KiB took half a minute to show. Boxes
// that hold a run longer than this break their lines anywhere, as they would within that run
// anyway.
constexpr std::size_t LongRun = 256;
bool HasLongRun(std::u16string_view text);
bool HasLongRun(std::string_view packed);

class WrapIndex {
public:
    enum class Mode { WordOrAnywhere, Anywhere };
    // The advance of one character in pixels; asked once for each character.
    using Advance = std::function<double(char32_t)>;
    // Lays `text` (the start of a line up to at most the next line or paragraph break) out at
    // the width as the document's layout does, and appends where each line after the first
    // starts, counted from the start of `text`. Words wrap with their kerning and shaping
    // only as the real layout knows them, so word mode asks it when it is given.
    using Breaker = std::function<void(std::string_view packed, std::vector<std::size_t>& starts)>;
    // The most text laid out at once: a longer paragraph is laid out in pieces from line
    // starts, and the last line of a piece is laid out again with the next one.
    static constexpr std::size_t kLayoutWindow = std::size_t{1} << 14;
    // The first piece laid out from a line start: about a screen of lines.
    static constexpr std::size_t kFirstWindow = std::size_t{1} << 11;

    // `text` stays owned by the caller and is read on demand; after every change to it,
    // call Changed() with the first position that changed.
    explicit WrapIndex(const std::string& text);

    // The advance of two characters shaped together; what it takes less (or more) than the
    // two alone is their kerning, added to the first one's advance as the shaper adds it.
    using PairAdvance = std::function<double(char32_t, char32_t)>;
    static constexpr std::int32_t kUnknownWidth = INT32_MIN;
    static constexpr std::int16_t kSlowStep = -1;
    static constexpr std::int16_t kUnknownStep = -2;
    static constexpr std::int32_t kRunStop = std::int32_t{1} << 27;
    // What was measured of a font, by packed byte (NaN or kUnknownWidth until asked): the
    // advances, the kerning of each pair and each pair's width in 1/64 pixels. Indexes laid
    // out in one font with the same functions may share it: measuring a pair takes a layout.
    struct Measures {
        std::vector<float> advances =
            std::vector<float>(256, std::numeric_limits<float>::quiet_NaN());
        std::vector<float> kerns =
            std::vector<float>(std::size_t{256} * 256, std::numeric_limits<float>::quiet_NaN());
        std::vector<std::int32_t> pairWidths =
            std::vector<std::int32_t>(std::size_t{256} * 256, kUnknownWidth);
        // What the word walk adds for each pair in 1/64 pixels: the pair's width, or a
        // space's own advance; negative where the walk stops (kSlowStep: the character takes
        // the walk's own rules, as tabs, breaks and widths past 16 bits or below zero do;
        // kUnknownStep: not yet asked). Two bytes a pair keep the table in the nearer caches.
        std::vector<std::int16_t> steps =
            std::vector<std::int16_t>(std::size_t{256} * 256, kUnknownStep);
        // The same for the summing loop, four bytes a pair, where the walk stops kRunStop:
        // more than any room it sums for, so that one test of the sum finds both.
        std::vector<std::int32_t> runSteps =
            std::vector<std::int32_t>(std::size_t{256} * 256, kRunStop);
    };
    // Without `measures`, the index measures anew.
    void SetMetrics(Advance advance, double width, double tabStop, Breaker breaker = {},
                    PairAdvance pairAdvance = {}, std::shared_ptr<Measures> measures = {});
    void SetMode(Mode mode);
    Mode GetMode() const { return mode_; }

    // Forgets the lines from the one before `position` on (that line can take back a word).
    void Changed(std::size_t position);

    // The line that holds `position`; a position where a line wraps belongs to the later line.
    std::size_t LineOf(std::size_t position);
    // Whether line `line` exists; lays out as far as needed to tell.
    bool HasLine(std::size_t line);
    std::size_t LineCount();
    // First position of `line` (which must exist) and the first position after it, its break
    // character included.
    std::size_t LineStart(std::size_t line) const { return starts_[line]; }
    std::size_t LineEnd(std::size_t line);
    // The line's text without its closing break character.
    std::size_t VisibleEnd(std::size_t line);
    // Whether the line ends because the next one starts a new paragraph or line (or the text
    // ends), rather than by wrapping.
    bool EndsHard(std::size_t line);

private:
    // The start of the line after the one starting at `start`, or npos for the last line.
    std::size_t NextLineStart(std::size_t start) const;
    // The same for a line the word walk takes alone (from a plain character, summing whole
    // steps): kNoWordRun when it does not start it, kWalkOn when the walk goes on from `j`
    // with `sum` (1/64 pixels) past a character it does not take.
    std::size_t WordLineStart(std::size_t start, std::size_t& j, std::int64_t& sum) const;
    // The same from the breaker, for word mode.
    std::size_t NextLaidOutStart(std::size_t start) const;
    double AdvanceOf(char byte) const;
    double KerningOf(char a, char b) const;
    // Goes on from `j` over characters of `plain` as NextLineStart would, summing their
    // widths in whole 1/64 pixels, and stops before the first other one; true when the
    // character at `j` is the first that does not fit.
    // Single spaces between such runs are taken too, with the breaks they offer.
    bool FastRun(std::size_t& j, double& x, const std::array<bool, 256>& plain, bool word,
                 std::size_t& lastBreak, std::size_t& beforeBlanks) const;
    // The width of `a` before `b` in 1/64 pixels, kerning included, as NextLineStart sums it.
    std::int32_t PairWidth(unsigned a, unsigned b) const {
        const std::int32_t w = measures_->pairWidths[a << 8 | b];
        return w != kUnknownWidth ? w : MeasurePair(a, b);
    }
    std::int32_t MeasurePair(unsigned a, unsigned b) const;
    // Fills the word walk's step for the pair; false when the widths are not whole 1/64
    // pixels (the fast ways are then off).
    bool FillStep(unsigned a, unsigned b) const;
    // Sums steps from `at` while they fit in `room` (1/64 pixels) and stops before the first
    // that does not, or at the text's last character.
    std::size_t WordRun(std::size_t at, std::int64_t room, std::int64_t& sum) const;
    // Where the line from `start` may end, as the walk knows it on reaching `p`: the last
    // break opportunity in (start, p] that closing punctuation after its blanks did not take
    // back, or 0.
    std::size_t BreakBefore(std::size_t start, std::size_t p) const;
    // The same before the run of blanks that ends at `end` (the character before `end` and
    // the blanks before it): what the walk knew before it passed them.
    std::size_t BreakBeforeBlanks(std::size_t start, std::size_t end) const;
    // Takes `a` into the set of characters of one width that do not kern with each other,
    // when it belongs there.
    void TryUniform(unsigned a) const;
    // The first position in [from, to) whose character is not of that set, or `to`.
    std::size_t UniformEnd(std::size_t from, std::size_t to) const;
    void ExtendBy(std::size_t lines);
    // Room in the line starts for the lines up to `position`, as the known ones tell.
    void ReserveUpTo(std::size_t position);
    // After the line [start, next): appends at most `most` lines that repeat it in a run of
    // characters of one width; how many.
    std::size_t RepeatUniformLines(std::size_t start, std::size_t next, std::size_t most);

    const std::string& text_;
    Advance advance_;
    Breaker breaker_;
    PairAdvance pairAdvance_;
    double width_ = 0, tabStop_ = 80;
    Mode mode_ = Mode::WordOrAnywhere;
    std::shared_ptr<Measures> measures_ = std::make_shared<Measures>();
    // The fast loop sums pair widths while all are whole 1/64 pixels, as Qt's layout counts
    // them (else it is off).
    mutable bool fast_ = true;
    std::int64_t widthUnits_ = 0; // the width in 1/64 pixels, while fast_
    // Characters of one width `uniformWidth_` that do not kern with each other (the digits
    // of a code): lines of them are counted, not summed, in the wrap-anywhere mode.
    mutable std::array<bool, 256> uniform_{}, triedUniform_{};
    mutable std::int32_t uniformWidth_ = 0;
    mutable std::array<unsigned char, 4> uniformMembers_{}; // the first four of them
    mutable std::size_t uniformCount_ = 0;
    mutable std::int32_t spaceWidth_ = kUnknownWidth;
    // Positions stay below the box's limit of 512 Mi: four bytes a line.
    std::vector<std::uint32_t> starts_{0};
    bool complete_ = false; // starts_.back() is the last line
    // Line starts laid out together by the breaker, each the start of the line after the one
    // before; laidAfter_ is the start after the last, when the piece reached a break.
    mutable std::vector<std::size_t> laid_;
    mutable std::size_t laidAfter_ = 0;
    mutable bool laidAfterKnown_ = false;
    mutable std::size_t window_ = kFirstWindow; // the size of the next piece laid out
};

} // namespace memo
