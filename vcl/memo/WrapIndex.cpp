#include "vcl/memo/WrapIndex.h"

#include "vcl/core/MemoLimit.h"
#include "vcl/memo/MemoText.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace memo {

static_assert(MaxLength < (std::size_t{1} << 32), "line starts are four bytes");

namespace {

bool IsBreak(char c) {
    return c == PackedParagraphBreak || c == PackedLineBreak;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Closing and infix punctuation: the line may not end before it, even after blanks.
bool ClosesUp(char c) {
    switch (c) {
    case ')':
    case ']':
    case '}':
    case '!':
    case '?':
    case ',':
    case '.':
    case ':':
    case ';':
    case '/':
        return true;
    default:
        return false;
    }
}

// The blanks of QChar::isSpace, by packed byte.
const std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = QChar::isSpace(CharOf(static_cast<char>(b)));
    return table;
}();

std::size_t Index(char c) {
    return static_cast<unsigned char>(c);
}

// Characters the fast loop goes over: no blank or break, and in word mode none after which
// the line may end.
const std::array<bool, 256> kPlainAnywhere = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = !IsBlank(static_cast<char>(b)) && !IsBreak(static_cast<char>(b));
    return table;
}();
const std::array<bool, 256> kPlainWord = [] {
    std::array<bool, 256> table = kPlainAnywhere;
    for (const char c : {'-', '!', '?', '/'})
        table[Index(c)] = false;
    return table;
}();

bool WholeSixtyFourths(double v) {
    const double s = v * 64;
    return std::abs(s) < 1e9 && s == std::nearbyint(s);
}

// What NextLaidOutStart answers for a line longer than it lays out at once.
constexpr std::size_t kNotLaidOut = std::string::npos - 1;
// What WordLineStart answers for a line the word walk does not start, and for one it takes
// only as far as it returns.
constexpr std::size_t kNoWordRun = std::string::npos - 2;
constexpr std::size_t kWalkOn = std::string::npos - 3;

// Opening punctuation: the line may not end after it, even before blanks.
bool Opens(char c) {
    return c == '(' || c == '[' || c == '{';
}

// The characters a line may end after in word mode, by some rule or other.
const std::array<bool, 256> kMayBreak = [] {
    std::array<bool, 256> table{};
    for (const char c : {' ', '\t', '-', '!', '?', '/'})
        table[Index(c)] = true;
    return table;
}();

// The word walk's steps are kept by the pair's two bytes as one little-endian load reads
// them: the second byte high.
unsigned StepIndex(unsigned a, unsigned b) {
    return b << 8 | a;
}
unsigned StepIndexAt(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big)
        v = static_cast<std::uint16_t>(v >> 8 | v << 8);
    return v;
}

// The last position in (start, k] after a character the line may end after, or `start`.
std::size_t LastMayBreak(const unsigned char* t, std::size_t start, std::size_t k) {
#if defined(__SSE2__)
    // A word and what stands before it, 16 characters at a time.
    while (k - start >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k - 16));
        const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i may = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('-'), is('!'))),
            _mm_or_si128(is('?'), is('/')));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(may));
        if (mask != 0)
            return k - 16 + static_cast<std::size_t>(32 - __builtin_clz(mask));
        k -= 16;
    }
#endif
    while (k > start && !kMayBreak[t[k - 1]])
        --k;
    return k;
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

bool HasLongRun(std::string_view packed) {
    // Looks at a window of LongRun + 1 characters from its end back: a blank there rules out
    // every window that holds it, so the next one starts after it. Text with blanks every few
    // characters is passed over a window at a time.
    const std::size_t n = packed.size();
    std::size_t start = 0;
    while (n - start > LongRun) {
        std::size_t q = start + LongRun + 1;
        while (q > start && !kSpace[Index(packed[q - 1])])
            --q;
        if (q == start)
            return true;
        start = q;
    }
    return false;
}

WrapIndex::WrapIndex(const std::string& text) : text_(text) {}

void WrapIndex::SetMetrics(Advance advance, double width, double tabStop, Breaker breaker,
                           PairAdvance pairAdvance, std::shared_ptr<Measures> measures) {
    advance_ = std::move(advance);
    breaker_ = std::move(breaker);
    pairAdvance_ = std::move(pairAdvance);
    measures_ = measures ? std::move(measures) : std::make_shared<Measures>();
    width_ = width;
    tabStop_ = tabStop > 0 ? tabStop : 80;
    fast_ = WholeSixtyFourths(width_) && WholeSixtyFourths(tabStop_);
    widthUnits_ = fast_ ? static_cast<std::int64_t>(width_ * 64) : 0;
    uniform_.fill(false);
    triedUniform_.fill(false);
    uniformWidth_ = 0;
    uniformCount_ = 0;
    spaceWidth_ = kUnknownWidth;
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
    laid_.clear();
    laidAfterKnown_ = false;
    window_ = kFirstWindow;
}

double WrapIndex::AdvanceOf(char byte) const {
    float& slot = measures_->advances[Index(byte)];
    if (std::isnan(slot))
        slot = static_cast<float>(advance_ ? advance_(CharOf(byte)) : 1.0);
    return slot;
}

double WrapIndex::KerningOf(char a, char b) const {
    if (!pairAdvance_)
        return 0;
    float& slot = measures_->kerns[Index(a) * 256 + Index(b)];
    if (std::isnan(slot))
        slot = static_cast<float>(pairAdvance_(CharOf(a), CharOf(b)) - AdvanceOf(a) - AdvanceOf(b));
    return slot;
}

std::int32_t WrapIndex::MeasurePair(unsigned a, unsigned b) const {
    std::int32_t& slot = measures_->pairWidths[a << 8 | b];
    if (slot == kUnknownWidth) {
        const char ca = static_cast<char>(a), cb = static_cast<char>(b);
        double w = AdvanceOf(ca);
        if (!IsBreak(cb) && cb != '\t')
            w += KerningOf(ca, cb);
        if (!WholeSixtyFourths(w)) {
            fast_ = false;
            return kUnknownWidth;
        }
        slot = static_cast<std::int32_t>(w * 64);
    }
    return slot;
}

bool WrapIndex::FillStep(unsigned a, unsigned b) const {
    std::int32_t step = kSlowStep;
    const char ca = static_cast<char>(a);
    if (ca == ' ') {
        // Spaces take no kerning, as in the walk.
        const double space = AdvanceOf(ca);
        if (!WholeSixtyFourths(space)) {
            fast_ = false;
            return false;
        }
        step = static_cast<std::int32_t>(space * 64);
    } else if (ca != '\t' && !IsBreak(ca)) {
        step = MeasurePair(a, b);
        if (step == kUnknownWidth)
            return false;
    }
    // A negative width would let a sum that passed the width come back under it.
    const bool fits = step >= 0 && step <= std::numeric_limits<std::int16_t>::max();
    measures_->steps[StepIndex(a, b)] = fits ? static_cast<std::int16_t>(step) : kSlowStep;
    measures_->runSteps[StepIndex(a, b)] = fits ? step : kRunStop;
    return true;
}

inline std::size_t WrapIndex::WordRun(std::size_t at, std::int64_t room, std::int64_t& sum) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    std::int64_t s = sum;
    if (room < kRunStop && room - s > -kRunStop) {
        // Eight pairs to a test: a stop mark passes any such room, so a group whose sum fits
        // holds none, and each of its steps fits. What is left of the room stays within 32
        // bits: it starts within a mark of zero and only goes down while it stays above it.
        // (Blanks hanging far past the width leave less: that goes pair by pair below.)
        const std::int32_t* const runs = measures_->runSteps.data();
        auto left = static_cast<std::int32_t>(room - s);
        const unsigned char* q = t + at;
        const unsigned char* const groups = n > 8 ? t + n - 8 : t;
        while (q < groups) {
            const auto step = [runs, q](std::size_t k) { return runs[StepIndexAt(q + k)]; };
            // Summed in two halves, each a chain of adds that need not wait for the other.
            const std::int32_t g = (((step(0) + step(1)) + step(2)) + step(3)) +
                                   (((step(4) + step(5)) + step(6)) + step(7));
            if (g > left) {
                // The steps of the group that fit, counted without a branch: the sums of
                // its first steps only grow, so those that fit come first (seven at most,
                // as all eight do not).
                std::int32_t p = 0, fitting = 0;
                std::size_t fit = 0;
                for (std::size_t k = 0; k < 7; ++k) {
                    p += step(k);
                    const bool fits = p <= left;
                    fit += fits;
                    fitting = fits ? p : fitting;
                }
                sum = room - left + fitting;
                return static_cast<std::size_t>(q - t) + fit;
            }
            left -= g;
            q += 8;
        }
        at = static_cast<std::size_t>(q - t);
        while (at + 1 < n) {
            const std::int32_t w = runs[StepIndexAt(t + at)];
            if (w > left)
                break;
            left -= w;
            ++at;
        }
        sum = room - left;
        return at;
    }
    const std::int16_t* const steps = measures_->steps.data();
    // Widths are never negative: when four fit, each of them does. Past the overflow test
    // only a stop mark ends the run; what offered a break is found afterwards.
    while (at + 4 < n) {
        const int w0 = steps[StepIndexAt(t + at)];
        const int w1 = steps[StepIndexAt(t + at + 1)];
        const int w2 = steps[StepIndexAt(t + at + 2)];
        const int w3 = steps[StepIndexAt(t + at + 3)];
        const int w = w0 + w1 + w2 + w3;
        if ((w0 | w1 | w2 | w3) < 0 || s + w > room)
            break;
        s += w;
        at += 4;
    }
    while (at + 1 < n) {
        const int w = steps[StepIndexAt(t + at)];
        if (w < 0 || s + w > room)
            break;
        s += w;
        ++at;
    }
    sum = s;
    return at;
}

std::size_t WrapIndex::BreakBeforeBlanks(std::size_t start, std::size_t end) const {
    std::size_t r = end - 1;
    while (r > start && IsBlank(text_[r - 1]))
        --r;
    return BreakBefore(start, r);
}

std::size_t WrapIndex::BreakBefore(std::size_t start, std::size_t p) const {
    // The rules of the walk below, read backwards: after blanks (not after opening
    // punctuation), after a hyphen or "!?/" as the walk allows them; blanks followed by
    // closing punctuation offer nothing.
    std::size_t k = p;
    while (k > start) {
        // Letters and most punctuation offer nothing: passed over.
        k = LastMayBreak(reinterpret_cast<const unsigned char*>(text_.data()), start, k);
        if (k == start)
            break;
        const char c = text_[k - 1];
        if (IsBlank(c)) {
            std::size_t r = k - 1; // the first blank of the run
            while (r > start && IsBlank(text_[r - 1]))
                --r;
            const bool takenBack = k < p && ClosesUp(text_[k]);
            const bool afterOpening = k == r + 1 && r > start && Opens(text_[r - 1]);
            if (!takenBack && !afterOpening)
                return k;
            k = r;
            continue;
        }
        const char next = text_[k];
        if (!IsBlank(next) && !IsBreak(next)) {
            const bool afterHyphen =
                c == '-' && !IsDigit(next) && k - 1 > start && !IsBlank(text_[k - 2]);
            const bool afterMark =
                (c == '!' || c == '?' || (c == '/' && !IsDigit(next))) && !ClosesUp(next);
            if (afterHyphen || afterMark)
                return k;
        }
        --k;
    }
    return 0;
}

std::size_t WrapIndex::UniformEnd(std::size_t from, std::size_t to) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t k = from;
#if defined(__SSE2__)
    // A code's few characters, 16 at a time.
    if (uniformCount_ <= uniformMembers_.size()) {
        __m128i members[4];
        for (std::size_t m = 0; m < 4; ++m)
            members[m] =
                _mm_set1_epi8(static_cast<char>(uniformMembers_[m < uniformCount_ ? m : 0]));
        while (k + 16 <= to) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k));
            const __m128i in = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, members[0]), _mm_cmpeq_epi8(v, members[1])),
                _mm_or_si128(_mm_cmpeq_epi8(v, members[2]), _mm_cmpeq_epi8(v, members[3])));
            const int mask = _mm_movemask_epi8(in);
            if (mask != 0xFFFF)
                return k + static_cast<std::size_t>(__builtin_ctz(~mask & 0xFFFF));
            k += 16;
        }
    }
#endif
    while (k < to && uniform_[t[k]])
        ++k;
    return k;
}

void WrapIndex::TryUniform(unsigned a) const {
    triedUniform_[a] = true;
    const std::int32_t self = PairWidth(a, a);
    if (!fast_ || self <= 0 || (uniformWidth_ != 0 && self != uniformWidth_))
        return;
    for (unsigned d = 0; d < 256; ++d)
        if (uniform_[d] && (PairWidth(a, d) != self || PairWidth(d, a) != self))
            return;
    uniformWidth_ = self;
    uniform_[a] = true;
    if (uniformCount_ < uniformMembers_.size())
        uniformMembers_[uniformCount_] = static_cast<unsigned char>(a);
    ++uniformCount_;
}

bool WrapIndex::FastRun(std::size_t& j, double& x, const std::array<bool, 256>& plain, bool word,
                        std::size_t& lastBreak, std::size_t& beforeBlanks) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    if (spaceWidth_ == kUnknownWidth) {
        const double space = AdvanceOf(' ');
        if (!WholeSixtyFourths(space)) {
            fast_ = false;
            return false;
        }
        spaceWidth_ = static_cast<std::int32_t>(space * 64);
    }
    // Sums in whole 1/64 pixels are exact, as the slow loop's doubles are for such widths.
    const auto room = static_cast<std::int64_t>(std::floor((width_ - x) * 64));
    // All in locals: the text's bytes may alias anything stored through a reference.
    const std::int32_t* const widths = measures_->pairWidths.data();
    const bool* const isPlain = plain.data();
    const bool* const isUniform = uniform_.data();
    const std::int32_t space = spaceWidth_;
    std::size_t at = j, after = lastBreak, before = beforeBlanks;
    std::int64_t sum = 0;
    bool overflow = false;
    while (at + 1 < n) {
        const unsigned a = t[at];
        const unsigned b = t[at + 1];
        if (a == ' ' && isPlain[b]) {
            // A single space, after a character of the run: it hangs past the width, and the
            // line may end after it unless it follows opening punctuation, or before closing
            // punctuation after it.
            before = after;
            if (!Opens(static_cast<char>(t[at - 1])))
                after = at + 1;
            sum += space;
            ++at;
            if (word && ClosesUp(static_cast<char>(b)))
                after = before;
            continue;
        }
        if (!isPlain[a])
            break;
        if (!word) {
            if (!triedUniform_[a])
                TryUniform(a);
            if (isUniform[a] && room - sum >= 0) {
                // Characters of one width, each before another of them: as many as fit.
                const std::int64_t fit = (room - sum) / uniformWidth_;
                const std::size_t cap = std::min<std::size_t>(n - 1, at + fit + 1);
                const std::size_t k = UniformEnd(at + 1, cap + 1) - 1;
                if (k > at) {
                    const auto counted = static_cast<std::int64_t>(k - at);
                    if (counted == fit + 1) {
                        sum += fit * uniformWidth_;
                        at += static_cast<std::size_t>(fit);
                        overflow = true;
                        break;
                    }
                    sum += counted * uniformWidth_;
                    at = k;
                    continue;
                }
            }
        }
        std::int32_t w = widths[a << 8 | b];
        if (w == kUnknownWidth) {
            w = MeasurePair(a, b);
            if (!fast_)
                break;
        }
        if (sum + w > room) {
            overflow = true;
            break;
        }
        sum += w;
        ++at;
    }
    j = at;
    lastBreak = after;
    beforeBlanks = before;
    x += static_cast<double>(sum) / 64;
    return overflow;
}

std::size_t WrapIndex::NextLaidOutStart(std::size_t start) const {
    const auto it = std::lower_bound(laid_.begin(), laid_.end(), start);
    if (it != laid_.end() && *it == start) {
        if (it + 1 != laid_.end())
            return *(it + 1);
        if (laidAfterKnown_)
            return laidAfter_;
    }
    // Lay out from `start` to the next break, or a piece of the way there: a small piece first
    // (a screen's lines cost a screen's layout), larger ones while the index goes on down the
    // same paragraph, and larger again while a piece holds less than two whole lines.
    const std::size_t n = text_.size();
    const bool goingOn = !laid_.empty() && laid_.back() == start;
    window_ = goingOn ? std::min(window_ * 2, kLayoutWindow) : kFirstWindow;
    for (;;) {
        const std::size_t limit = std::min(n, start + window_);
        std::size_t end = start;
        while (end < limit && !IsBreak(text_[end]))
            ++end;
        const bool whole = end < limit || end == n; // up to a break or the text's end
        std::vector<std::size_t> relative;
        breaker_(std::string_view(text_).substr(start, end - start), relative);
        laid_.assign(1, start);
        for (const std::size_t r : relative)
            if (r > 0 && start + r > laid_.back() && start + r < end)
                laid_.push_back(start + r);
        if (whole) {
            laidAfterKnown_ = true;
            laidAfter_ = end < n ? end + 1 : std::string::npos;
            break;
        }
        // The piece's last line may end early where the piece does: it is laid out again.
        laidAfterKnown_ = false;
        if (laid_.size() >= 3) {
            laid_.pop_back();
            break;
        }
        if (window_ >= kLayoutWindow) {
            // A line longer than any piece: nothing to go on from but the advances.
            laid_.clear();
            return kNotLaidOut;
        }
        window_ = std::min(window_ * 4, kLayoutWindow);
    }
    return laid_.size() > 1 ? laid_[1] : laidAfter_;
}

inline std::size_t WrapIndex::WordLineStart(std::size_t start, std::size_t& j,
                                            std::int64_t& sum) const {
    // Most lines: the first character and the run after it summed in whole 1/64 pixels,
    // with no sum in pixels between them.
    const std::size_t n = text_.size();
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    if (start + 1 >= n || !kPlainWord[t[start]])
        return kNoWordRun;
    sum = measures_->steps[StepIndexAt(t + start)];
    // The walk measures a line's first pair without keeping its step: kept here, or every
    // line that starts with it (each paragraph's first) would walk.
    if (sum == kUnknownStep && FillStep(t[start], t[start + 1]))
        sum = measures_->steps[StepIndexAt(t + start)];
    if (sum < 0)
        return kNoWordRun;
    j = WordRun(start + 1, widthUnits_, sum);
    if (IsBreak(text_[j]))
        return j + 1; // the paragraph or line ends within the width
    const int step = j + 1 < n ? measures_->steps[StepIndexAt(t + j)] : kSlowStep;
    if (step < 0 || j == start + 1)
        return kWalkOn;
    if (t[j] != ' ') {
        // What the blanks before closing punctuation offered is taken back.
        const std::size_t found = IsBlank(text_[j - 1]) && ClosesUp(text_[j])
                                      ? BreakBeforeBlanks(start, j)
                                      : BreakBefore(start, j);
        return found > start ? found : j;
    }
    // Spaces past the width hang; a character after them with a width of its own does not
    // fit either.
    std::size_t m = j;
    while (m < n && t[m] == ' ')
        ++m;
    if (m + 1 < n && measures_->steps[StepIndexAt(t + m)] >= 0) {
        const std::size_t found =
            ClosesUp(text_[m]) ? BreakBeforeBlanks(start, m) : BreakBefore(start, m);
        return found > start ? found : m;
    }
    return kWalkOn;
}

std::size_t WrapIndex::NextLineStart(std::size_t start) const {
    const std::size_t n = text_.size();
    const bool word = mode_ == Mode::WordOrAnywhere;
    if (word && breaker_ && start < n && !IsBreak(text_[start])) {
        const std::size_t next = NextLaidOutStart(start);
        if (next != kNotLaidOut)
            return next;
    }
    double x = 0;
    std::size_t lastBreak = 0;    // a position after `start` where the line may end, or 0
    std::size_t beforeBlanks = 0; // lastBreak before the blanks just passed
    std::size_t i = start;
    const std::array<bool, 256>& plain = word ? kPlainWord : kPlainAnywhere;
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    if (word && fast_) {
        std::size_t j = 0;
        std::int64_t sum = 0;
        const std::size_t next = WordLineStart(start, j, sum);
        if (next != kWalkOn && next != kNoWordRun)
            return next;
        if (next == kWalkOn) {
            // The line goes on from `j` past what the word walk takes (a tab, a break it
            // does not know): with the breaks it offered so far.
            lastBreak = BreakBefore(start, j);
            if (IsBlank(text_[j - 1]))
                beforeBlanks = BreakBeforeBlanks(start, j);
            x = static_cast<double>(sum) / 64;
            i = j;
        }
    }
    while (i < n) {
        // A run that offers no break and takes no rule but its width goes the fast way. The
        // line's first character always stands on it.
        if (fast_ && i == start && i + 1 < n && plain[Index(text_[i])]) {
            const std::int32_t w = PairWidth(static_cast<unsigned>(Index(text_[i])),
                                             static_cast<unsigned>(Index(text_[i + 1])));
            if (w != kUnknownWidth) {
                x += static_cast<double>(w) / 64;
                ++i;
                continue;
            }
        }
        if (word && fast_ && i > start && i + 1 < n) {
            // As far as the steps fit; then the break the walk would know there.
            const double left = (width_ - x) * 64;
            auto room = static_cast<std::int64_t>(left); // its floor, without a call
            if (static_cast<double>(room) > left)
                --room;
            std::int64_t sum = 0;
            const std::size_t j = WordRun(i, room, sum);
            if (j > i) {
                x += static_cast<double>(sum) / 64;
                lastBreak = BreakBefore(start, j);
                if (IsBlank(text_[j - 1]))
                    beforeBlanks = BreakBeforeBlanks(start, j);
                i = j;
            }
            const int step = i + 1 < n ? measures_->steps[StepIndexAt(t + i)] : kSlowStep;
            if (step >= 0 && t[i] != ' ') {
                // The run stopped at a character that does not fit, as the walk would find.
                if (IsBlank(text_[i - 1]) && ClosesUp(text_[i]))
                    lastBreak = beforeBlanks;
                return lastBreak > start ? lastBreak : i;
            }
            if (step == kUnknownStep && FillStep(t[i], t[i + 1]))
                continue;
        } else if (fast_ && !word && i > start && !IsBlank(text_[i - 1]) &&
                   plain[Index(text_[i])]) {
            std::size_t j = i;
            if (FastRun(j, x, plain, word, lastBreak, beforeBlanks))
                return word && lastBreak > start ? lastBreak : j;
            if (j > i) {
                i = j;
                continue;
            }
        }
        const char c = text_[i];
        if (IsBreak(c))
            return i + 1;
        if (IsBlank(c)) {
            if (i == start || !IsBlank(text_[i - 1]))
                beforeBlanks = lastBreak;
            // The line may end after blanks, unless they follow opening punctuation.
            const bool afterOpening = i > start && Opens(text_[i - 1]);
            if (c == '\t') {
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
        constexpr std::size_t units = 1;
        // The glyph's advance as shaped: kerned with the character after it.
        double w = AdvanceOf(c);
        if (i + units < n && !IsBreak(text_[i + units]) && text_[i + units] != '\t')
            w += KerningOf(c, text_[i + units]);
        if (x + w > width_ && i > start)
            return word && lastBreak > start ? lastBreak : i;
        x += w;
        i += units;
        // After a hyphen the line may end, except before a number; after "!", "?" and "/"
        // too, except before more closing punctuation.
        if (word && i < n && !IsBlank(text_[i]) && !IsBreak(text_[i])) {
            const bool afterHyphen = c == '-' && !IsDigit(text_[i]) && i - units > start &&
                                     !IsBlank(text_[i - units - 1]);
            const bool afterMark =
                (c == '!' || c == '?' || (c == '/' && !IsDigit(text_[i]))) && !ClosesUp(text_[i]);
            if (afterHyphen || afterMark)
                lastBreak = i;
        }
    }
    return std::string::npos;
}

void WrapIndex::ExtendBy(std::size_t lines) {
    // Most lines of prose the word walk tells alone, without the rest of the walk's set-up.
    const bool wordRun = mode_ == Mode::WordOrAnywhere && !breaker_;
    for (std::size_t k = 0; k < lines && !complete_; ++k) {
        const std::size_t start = starts_.back();
        std::size_t next = kNoWordRun;
        if (wordRun && fast_) {
            std::size_t j = 0;
            std::int64_t sum = 0;
            next = WordLineStart(start, j, sum);
        }
        if (next == kNoWordRun || next == kWalkOn)
            next = NextLineStart(start);
        if (next == std::string::npos) {
            complete_ = true;
        } else {
            starts_.push_back(static_cast<std::uint32_t>(next));
            if (mode_ == Mode::Anywhere && fast_ && uniformWidth_ > 0)
                k += RepeatUniformLines(start, next, lines - k - 1);
        }
    }
}

std::size_t WrapIndex::RepeatUniformLines(std::size_t start, std::size_t next, std::size_t most) {
    // A line of characters of one width, ended by another of them, is followed by lines of
    // the same length while they go on: each starts with that width and ends where the
    // first did.
    const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    if (next + 2 > n)
        return 0;
    for (std::size_t q = start; q < next + 2; ++q)
        if (!uniform_[t[q]])
            return 0;
    const std::size_t length = next - start;
    std::size_t line = next, known = next + 2; // [line, known) holds such characters
    std::size_t added = 0;
    while (added < most) {
        // The next line, and the two characters after it, must be such too.
        const std::size_t needed = line + length + 2;
        if (known < needed)
            known = UniformEnd(known, std::min(n, std::max(needed, known + 4096)));
        if (known < needed)
            break;
        line += length;
        starts_.push_back(static_cast<std::uint32_t>(line));
        ++added;
    }
    return added;
}

bool WrapIndex::HasLine(std::size_t line) {
    while (starts_.size() <= line && !complete_)
        ExtendBy(std::max<std::size_t>(64, starts_.size() / 8));
    return line < starts_.size();
}

void WrapIndex::ReserveUpTo(std::size_t position) {
    // A walk far down grows the line starts by doubling, each growth a copy into new pages:
    // tens of milliseconds at the end of a full box. The lines known so far tell roughly how
    // many more there are up to `position`.
    const std::size_t known = starts_.size();
    const std::size_t reached = starts_.back();
    if (complete_ || known < 64 || reached == 0 || position <= reached)
        return;
    const double perCharacter = static_cast<double>(known) / static_cast<double>(reached);
    const auto estimate =
        static_cast<std::size_t>(1.05 * perCharacter * static_cast<double>(position)) + 64;
    if (estimate > starts_.capacity())
        starts_.reserve(estimate);
}

std::size_t WrapIndex::LineCount() {
    if (!complete_) {
        ExtendBy(64);
        ReserveUpTo(text_.size());
    }
    while (!complete_)
        ExtendBy(std::max<std::size_t>(64, starts_.size()));
    return starts_.size();
}

std::size_t WrapIndex::LineOf(std::size_t position) {
    if (!complete_ && starts_.back() <= position) {
        ExtendBy(64);
        ReserveUpTo(position);
    }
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
