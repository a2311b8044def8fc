#pragma once
// Where the lines of a long text start when it wraps at a fixed width, found lazily: only as
// far down as someone has asked, so that showing or editing the top of a text of many
// megabytes costs the top. Lines end after a paragraph or line break (U+2029, U+2028) and
// where the next character would pass the width: at the last word boundary of the line, or
// anywhere when the mode says so or a word alone is wider than the line. Blanks at the end of
// a line hang past the width, as in Qt's text layout.

#include <cstddef>
#include <functional>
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

class WrapIndex {
public:
    enum class Mode { WordOrAnywhere, Anywhere };
    // The advance of one character in pixels; asked once for each character of the BMP.
    using Advance = std::function<double(char32_t)>;

    // `text` stays owned by the caller and is read on demand; after every change to it,
    // call Changed() with the first position that changed.
    explicit WrapIndex(const std::u16string& text);

    void SetMetrics(Advance advance, double width, double tabStop);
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
    double AdvanceOf(char32_t c) const;
    void ExtendBy(std::size_t lines);

    const std::u16string& text_;
    Advance advance_;
    double width_ = 0, tabStop_ = 80;
    Mode mode_ = Mode::WordOrAnywhere;
    mutable std::vector<float> bmp_; // advances of BMP characters, NaN until asked
    std::vector<std::size_t> starts_{0};
    bool complete_ = false; // starts_.back() is the last line
};

} // namespace memo
