#include "engine/Coders.h"

#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The word-at-a-time loops read bytes in memory order from little-endian words.
static_assert(std::endian::native == std::endian::little);

namespace {

// The digits of every byte, most significant first, as they lie in memory.
struct BitTable {
    std::array<std::array<char, 8>, 256> digits{};
    constexpr BitTable() {
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i)
                digits[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)] =
                    ((v >> (7 - i)) & 1) ? '1' : '0';
    }
};
constexpr BitTable kBits;

constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kOtherBits = 0xFEFEFEFEFEFEFEFEULL;
// Gathers the low bit of each of eight bytes into one byte, the first byte as the top bit.
constexpr std::uint64_t kGather = 0x8040201008040201ULL;

// The conversion error that StrToInt raises for a one-character text.
[[noreturn]] void RaiseNotADigit(char c) {
    StrToInt(AnsiString(c));
    throw EConvertError("'" + AnsiString(c) + "' is not a valid integer value");
}

} // namespace

PositionTable PositionsOf(const AnsiString& alphabet) {
    PositionTable table{};
    // From the end, so the first occurrence wins; positions above 255 cannot be held.
    for (int p = std::min(alphabet.Length(), 255); p >= 1; --p)
        table[static_cast<unsigned char>(alphabet.data()[p - 1])] = static_cast<std::uint8_t>(p);
    return table;
}

void BinaryEncodeInto(std::string_view text, char* out) {
    const char* in = text.data();
    std::size_t n = text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: each byte spread over eight lanes, one bit tested per lane.
    const __m128i bits = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i zeros = _mm_set1_epi8('0');
    const auto put = [&](__m128i eight2) {
        const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(eight2, bits), bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(zeros, set));
        out += 16;
    };
    for (; n >= 16; n -= 16, in += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i lo = _mm_unpacklo_epi8(x, x), hi = _mm_unpackhi_epi8(x, x);
        for (const __m128i half : {lo, hi}) {
            const __m128i q0 = _mm_unpacklo_epi16(half, half), q1 = _mm_unpackhi_epi16(half, half);
            put(_mm_unpacklo_epi32(q0, q0));
            put(_mm_unpackhi_epi32(q0, q0));
            put(_mm_unpacklo_epi32(q1, q1));
            put(_mm_unpackhi_epi32(q1, q1));
        }
    }
#endif
    for (; n > 0; --n, ++in, out += 8)
        std::memcpy(out, kBits.digits[static_cast<unsigned char>(*in)].data(), 8);
}

BinaryVerdict CheckBinaryCode(std::string_view code) {
    if (code.size() % 8 != 0)
        return BinaryVerdict::WrongLength;
    unsigned char bad = 0;
    for (const char c : code)
        bad |= static_cast<unsigned char>((static_cast<unsigned char>(c) ^ 0x30) & 0xFE);
    return bad ? BinaryVerdict::BadCharacter : BinaryVerdict::Ok;
}

bool BinaryDecodeInto(std::string_view code, char* out) {
    const char* in = code.data();
    const std::size_t groups = code.size() / 8;
    std::uint64_t bad = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t x;
        std::memcpy(&x, in + 8 * g, 8);
        bad |= (x ^ kZeros) & kOtherBits;
        out[g] = static_cast<char>(((x & kLowBits) * kGather) >> 56);
    }
    return bad == 0;
}

ShiftCoder::ShiftCoder(const AnsiString& alphabet, const PositionTable& positions,
                       std::string_view key, char direction)
    : key_(key) {
    const std::int64_t length = alphabet.Length();
    digitOf_.fill(kNotADigit);
    for (int d = 0; d <= 9; ++d)
        digitOf_['0' + d] = static_cast<std::uint8_t>(d);
    // Only the digits that the key holds need their maps.
    bool used[11] = {};
    for (const char c : key)
        used[digitOf_[static_cast<unsigned char>(c)]] = true;

    std::vector<std::int64_t> target(static_cast<std::size_t>(length) + 1);
    for (int d = 0; d <= 9; ++d) {
        if (!used[d])
            continue;
        // Target position q = (p + s - 1) rem L + 1 for every position p, 0 included; the
        // remainder keeps the sign of p + s - 1, so p = 0 with s = 0 gives q = 0.
        const std::int64_t shift = direction == 'o' ? d : length - d;
        for (std::int64_t p = 0; p <= length; ++p) {
            const std::int64_t n = p + shift - 1;
            target[static_cast<std::size_t>(p)] =
                p <= 1 ? (length ? n % length + 1 : 0)
                       : (target[static_cast<std::size_t>(p - 1)] == length
                              ? 1
                              : target[static_cast<std::size_t>(p - 1)] + 1);
        }
        for (int c = 0; c < 256; ++c) {
            const std::int64_t q = target[positions[static_cast<std::size_t>(c)]];
            const bool fails = q < 1 || q > length;
            maps_[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] =
                fails ? 0 : static_cast<std::uint8_t>(alphabet.data()[q - 1]);
            fails_[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] = fails;
        }
    }
    fails_[kNotADigit].fill(1);
    mayFail_ = used[kNotADigit];
    for (int d = 0; d <= 9; ++d)
        if (used[d])
            for (const std::uint8_t f : fails_[static_cast<std::size_t>(d)])
                mayFail_ = mayFail_ || f;
    if (!mayFail_ && !key.empty() && key.size() <= kMaxTabledKey) {
        const std::size_t period = key.size() * ((64 + key.size() - 1) / key.size());
        tables_.resize(period);
        for (std::size_t j = 0; j < period; ++j)
            tables_[j] = maps_[digitOf_[static_cast<unsigned char>(key[j % key.size()])]].data();
    }
}

void ShiftCoder::Apply(std::string_view text, std::size_t position, char* out,
                       std::size_t* failedAt) const {
    if (text.empty())
        return;
    if (key_.empty()) {
        if (failedAt)
            *failedAt = position;
        throw ERangeError(); // no key character for any position
    }
    if (!tables_.empty())
        applyTabled(text.data(), text.size(), position, out);
    else
        applyChecked(text.data(), text.size(), position, out, failedAt);
}

void ShiftCoder::applyTabled(const char* in, std::size_t n, std::size_t position, char* out) const {
    const std::size_t period = tables_.size();
    const std::uint8_t* const* tables = tables_.data();
    std::size_t j = position % period;
    for (std::size_t i = 0; i < n;) {
        const std::size_t m = std::min(period - j, n - i);
        const std::uint8_t* const* t = tables + j;
        for (std::size_t s = 0; s < m; ++s)
            out[i + s] = static_cast<char>(t[s][static_cast<unsigned char>(in[i + s])]);
        i += m;
        j = 0;
    }
}

void ShiftCoder::applyChecked(const char* in, std::size_t n, std::size_t position, char* out,
                              std::size_t* failedAt) const {
    const std::size_t k = key_.size();
    std::size_t j = position % k;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t d = digitOf_[static_cast<unsigned char>(key_[j])];
        const auto c = static_cast<unsigned char>(in[i]);
        if (fails_[d][c]) [[unlikely]] {
            if (failedAt)
                *failedAt = position + i;
            if (d == kNotADigit)
                RaiseNotADigit(key_[j]);
            throw ERangeError();
        }
        out[i] = static_cast<char>(maps_[d][c]);
        if (++j == k)
            j = 0;
    }
}

KeypadCoder::KeypadCoder(const AnsiString& alphabet, std::int32_t width)
    : alphabet_(alphabet), width_(width) {
    const PositionTable positions = PositionsOf(alphabet);
    for (int c = 0; c < 256; ++c) {
        const std::int64_t p = positions[static_cast<std::size_t>(c)];
        // Digit floor((p - 1) / W), run length ((p - 1) rem W) + 1: a character outside the
        // alphabet (p = 0) gets no digit at all, only the bar.
        std::string run;
        if (p >= 1 && width_ > 0) {
            const std::int64_t digit = (p - 1) / width_;
            const std::int64_t count = (p - 1) % width_ + 1;
            const std::string digits = std::to_string(digit);
            for (std::int64_t i = 0; i < count; ++i)
                run += digits;
        }
        run += '|';
        if (run.size() > kRunStride)
            throw std::length_error("keypad run longer than its table slot");
        std::memcpy(runs_[static_cast<std::size_t>(c)].data(), run.data(), run.size());
        runLengths_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(run.size());
        maxRun_ = std::max(maxRun_, run.size());
    }
}

std::size_t KeypadCoder::EncodedLength(std::string_view text) const {
    std::size_t total = 0;
    for (const char c : text)
        total += runLengths_[static_cast<unsigned char>(c)];
    return total;
}

char* KeypadCoder::EncodeInto(std::string_view text, char* out) const {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(out, runs_[b].data(), kRunStride);
        out += runLengths_[b];
    }
    return out;
}

std::size_t KeypadCoder::DecodeInto(std::string_view code, char* out, OpenGroup* open,
                                    std::ptrdiff_t* failedAt) const {
    const auto length = static_cast<std::uint64_t>(alphabet_.Length());
    const auto width = static_cast<std::uint64_t>(width_);
    const char* const alphabet = alphabet_.data();
    const char* const in = code.data();
    const std::size_t n = code.size();
    std::size_t start = 0; // the current group's first character
    // A group carried over from the previous piece: its length so far and first character.
    std::size_t carried = open ? open->count : 0;
    const char carriedFirst = open ? open->first : 0;
    char* o = out;
    // Closes the group that ends at the bar at `bar`. Its first character is read before
    // anything is written over it (o never passes start).
    const auto close = [&](std::size_t bar) {
        const std::size_t count = bar - start + carried;
        // For an empty group in[start] is the bar itself, which is no digit either.
        const char first = carried ? carriedFirst : in[start];
        carried = 0;
        const std::uint64_t digit = static_cast<unsigned char>(first) - unsigned{'0'};
        const std::uint64_t position = digit * width + count;
        if (count - 1 >= length || digit > 9 || position > length) [[unlikely]] {
            if (failedAt)
                *failedAt = static_cast<std::ptrdiff_t>(bar) - static_cast<std::ptrdiff_t>(count);
            if (count == 0)
                throw ERangeError(); // an empty group has no first character
            if (digit > 9)
                RaiseNotADigit(first);
            throw ERangeError();
        }
        *o++ = alphabet[position - 1];
        start = bar + 1;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // The bars of 64 characters at a time, so the loop over them rarely mispredicts its end.
    const __m128i bar = _mm_set1_epi8('|');
    const auto bars16 = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), bar))));
    };
    for (; i + 64 <= n; i += 64) {
        std::uint64_t mask =
            bars16(i) | bars16(i + 16) << 16 | bars16(i + 32) << 32 | bars16(i + 48) << 48;
        for (; mask; mask &= mask - 1)
            close(i + static_cast<std::size_t>(__builtin_ctzll(mask)));
    }
#endif
    for (; i < n; ++i)
        if (in[i] == '|')
            close(i);
    // Characters after the last bar are dropped, unless a later piece closes their group.
    if (open) {
        if (start < n)
            *open = {carried ? carriedFirst : in[start], n - start + carried};
        else
            *open = {carriedFirst, carried};
    }
    return static_cast<std::size_t>(o - out);
}
