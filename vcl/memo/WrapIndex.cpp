#include "vcl/memo/WrapIndex.h"

#include "vcl/core/CodePage1250.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace memo {

namespace {

constexpr char16_t kParagraphBreak = u'\u2029';
constexpr char16_t kLineBreak = u'\u2028';

bool IsBreak(char16_t c) {
    return c == kParagraphBreak || c == kLineBreak;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Closing and infix punctuation: the line may not end before it, even after blanks.
bool ClosesUp(char16_t c) {
    return std::u16string_view(u")]}!?,.:;/").find(c) != std::u16string_view::npos;
}

// Opening punctuation: the line may not end after it, even before blanks.
bool Opens(char16_t c) {
    return c == u'(' || c == u'[' || c == u'{';
}

} // namespace

bool HasLongRun(std::u16string_view text) {
    std::size_t run = 0;
    for (const char16_t c : text) {
        run = QChar::isSpace(c) ? 0 : run + 1;
        if (run > LongRun)
            return true;
    }
    return false;
}

WrapIndex::WrapIndex(const std::u16string& text)
    : text_(text), bmp_(0x10000, std::numeric_limits<float>::quiet_NaN()) {}

void WrapIndex::SetMetrics(Advance advance, double width, double tabStop) {
    advance_ = std::move(advance);
    width_ = width;
    tabStop_ = tabStop > 0 ? tabStop : 80;
    std::fill(bmp_.begin(), bmp_.end(), std::numeric_limits<float>::quiet_NaN());
    Changed(0);
}

void WrapIndex::SetMode(Mode mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    Changed(0);
}

void WrapIndex::Changed(std::size_t position) {
    // Lines before the one holding `position` keep their starts, except the one just before
    // it: a word made shorter, or a blank typed into one, can move back onto it. In word mode
    // the word that ends at `position` may begin on an earlier line still.
    std::size_t from = position;
    if (mode_ == Mode::WordOrAnywhere) {
        while (from > 0 && !IsBlank(text_[from - 1]) && !IsBreak(text_[from - 1]))
            --from;
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), from);
    std::size_t keep = static_cast<std::size_t>(it - starts_.begin()); // lines starting <= from
    keep = keep > 1 ? keep - 1 : 1;
    starts_.resize(keep);
    complete_ = false;
}

double WrapIndex::AdvanceOf(char32_t c) const {
    if (c < 0x10000) {
        float& slot = bmp_[c];
        if (std::isnan(slot))
            slot = static_cast<float>(advance_ ? advance_(c) : 1.0);
        return slot;
    }
    return advance_ ? advance_(c) : 1.0;
}

std::size_t WrapIndex::NextLineStart(std::size_t start) const {
    const std::size_t n = text_.size();
    const bool word = mode_ == Mode::WordOrAnywhere;
    double x = 0;
    std::size_t lastBreak = 0;    // a position after `start` where the line may end, or 0
    std::size_t beforeBlanks = 0; // lastBreak before the blanks just passed
    std::size_t i = start;
    while (i < n) {
        const char16_t c = text_[i];
        if (IsBreak(c))
            return i + 1;
        if (IsBlank(c)) {
            if (i == start || !IsBlank(text_[i - 1]))
                beforeBlanks = lastBreak;
            // The line may end after blanks, unless they follow opening punctuation.
            const bool afterOpening = i > start && Opens(text_[i - 1]);
            if (c == u'\t') {
                // A tab takes room up to the next tab stop; the line ends after one that
                // passes the width.
                x = (std::floor(x / tabStop_ + 1e-9) + 1) * tabStop_;
                ++i;
                if (!afterOpening)
                    lastBreak = i;
                if (x > width_ && i - 1 > start)
                    return i;
                continue;
            }
            // Spaces hang past the width.
            x += AdvanceOf(c);
            ++i;
            if (!afterOpening)
                lastBreak = i;
            continue;
        }
        if (word && i > start && IsBlank(text_[i - 1]) && ClosesUp(c))
            lastBreak = beforeBlanks;
        std::size_t units = 1;
        char32_t code = c;
        if (utf16::PairAt(text_, i)) {
            code = utf16::FromPair(c, text_[i + 1]);
            units = 2;
        }
        const double w = AdvanceOf(code);
        if (x + w > width_ && i > start)
            return word && lastBreak > start ? lastBreak : i;
        x += w;
        i += units;
        // After a hyphen the line may end, except before a number; after "!", "?" and "/"
        // too, except before more closing punctuation.
        if (word && i < n && !IsBlank(text_[i]) && !IsBreak(text_[i])) {
            const bool afterHyphen = c == u'-' && !IsDigit(text_[i]) && i - units > start &&
                                     !IsBlank(text_[i - units - 1]);
            const bool afterMark = (c == u'!' || c == u'?' || (c == u'/' && !IsDigit(text_[i]))) &&
                                   !ClosesUp(text_[i]);
            if (afterHyphen || afterMark)
                lastBreak = i;
        }
    }
    return std::string::npos;
}

void WrapIndex::ExtendBy(std::size_t lines) {
    for (std::size_t k = 0; k < lines && !complete_; ++k) {
        const std::size_t next = NextLineStart(starts_.back());
        if (next == std::string::npos)
            complete_ = true;
        else
            starts_.push_back(next);
    }
}

bool WrapIndex::HasLine(std::size_t line) {
    while (starts_.size() <= line && !complete_)
        ExtendBy(std::max<std::size_t>(64, starts_.size() / 8));
    return line < starts_.size();
}

std::size_t WrapIndex::LineCount() {
    while (!complete_)
        ExtendBy(std::max<std::size_t>(64, starts_.size()));
    return starts_.size();
}

std::size_t WrapIndex::LineOf(std::size_t position) {
    while (!complete_ && starts_.back() <= position)
        ExtendBy(std::max<std::size_t>(64, starts_.size() / 8));
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::size_t WrapIndex::LineEnd(std::size_t line) {
    return HasLine(line + 1) ? starts_[line + 1] : text_.size();
}

std::size_t WrapIndex::VisibleEnd(std::size_t line) {
    const std::size_t end = LineEnd(line);
    return end > starts_[line] && IsBreak(text_[end - 1]) ? end - 1 : end;
}

bool WrapIndex::EndsHard(std::size_t line) {
    const std::size_t end = LineEnd(line);
    return end == text_.size() || (end > starts_[line] && IsBreak(text_[end - 1]));
}

} // namespace memo
