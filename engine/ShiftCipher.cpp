// The shift cipher: every character moves along the alphabet by the key digit of its position.
#include "engine/skalmo.h"

#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "engine/EngineMessages.h"
#include "vcl/core/Dialogs.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

// The tabled loop reads bytes in memory order from little-endian words.
static_assert(std::endian::native == std::endian::little);

AnsiString skalmo::ShiftText(const AnsiString& Key, AnsiString Text, char Direction) const {
    // Any direction other than 'o' or 'v' gets a message and an empty result before the text is
    // looked at.
    if (Direction != 'o' && Direction != 'v') {
        ShowMessage(kDirectionMessage);
        return AnsiString();
    }
    if (Text.IsEmpty())
        return AnsiString();
    // Text is this call's own copy, so the coder overwrites it in place from key position 0.
    const ShiftCoder coder(ShiftAlphabet, ShiftPositions, Key.view(), Direction);
    coder.Apply(Text.view(), 0, Text.data()); // our own copy, shifted in place
    return Text;
}

char skalmo::ShiftChar(char Character, std::int32_t Shift) const {
    const std::int64_t length = ShiftAlphabet.Length();
    // With L = 26, p = 25 and Shift = 3, n is 27 and q is 2. A negative n keeps its sign under %,
    // so q drops below 1 and raises, as an empty alphabet does with q = 0.
    const std::int64_t n =
        ShiftPositions[static_cast<unsigned char>(Character)] + std::int64_t{Shift} - 1;
    const std::int64_t q = length ? n % length + 1 : 0;
    if (q < 1 || q > length)
        throw ERangeError();
    return ShiftAlphabet[static_cast<int>(q)];
}

ShiftCoder::ShiftCoder(const AnsiString& alphabet, const PositionTable& positions,
                       std::string_view key, char direction)
    : key_(key) {
    const std::int64_t length = alphabet.Length();
    // Every byte that is no digit maps to kNotADigit, which also indexes used and fails_ as the
    // slot for such key characters.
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
        // Only p = 0 and p = 1 take a division; each later position is the previous plus one,
        // wrapping from L to 1: with L = 30 and shift 23, p = 1 gives 24, p = 7 gives 30, p = 8
        // gives 1.
        for (std::int64_t p = 0; p <= length; ++p) {
            const std::int64_t n = p + shift - 1;
            target[static_cast<std::size_t>(p)] =
                p <= 1 ? (length ? n % length + 1 : 0)
                       : (target[static_cast<std::size_t>(p - 1)] == length
                              ? 1
                              : target[static_cast<std::size_t>(p - 1)] + 1);
        }
        for (int c = 0; c < 256; ++c) {
            // A byte outside the alphabet has position 0 and so lands at position s whenever the
            // shift s is at least 1.
            const std::int64_t q = target[positions[static_cast<std::size_t>(c)]];
            const bool fails = q < 1 || q > length;
            maps_[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] =
                fails ? 0 : static_cast<std::uint8_t>(alphabet.data()[q - 1]);
            fails_[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] = fails;
        }
    }
    // A non-digit key character fails on every byte; mayFail_ is set when the key holds one or any
    // used digit's map has a failing byte.
    fails_[kNotADigit].fill(1);
    mayFail_ = used[kNotADigit];
    for (int d = 0; d <= 9; ++d)
        if (used[d])
            for (const std::uint8_t f : fails_[static_cast<std::size_t>(d)])
                mayFail_ = mayFail_ || f;
    // The period is the least multiple of the key length not below 64, 66 for a key of 3; the 64
    // extra shifts keep a 64-byte read from any phase below the period inside the vector. A
    // non-digit key character becomes kBadShift.
    if (length >= 10 && length <= 127 && !key.empty()) {
        for (int c = 0; c < 256; ++c)
            vector_.positions[c] = positions[static_cast<std::size_t>(c)];
        std::copy_n(alphabet.data(), length, vector_.alphabet);
        vector_.length = static_cast<std::uint8_t>(length);
        const std::size_t k = key.size();
        vector_.period = k * ((64 + k - 1) / k);
        shifts_.resize(vector_.period + 64);
        for (std::size_t i = 0; i < shifts_.size(); ++i) {
            const std::uint8_t d = digitOf_[static_cast<unsigned char>(key[i % k])];
            shifts_[i] = d == kNotADigit
                             ? kernels::kBadShift
                             : static_cast<std::uint8_t>(direction == 'o' ? d : length - d);
        }
        vector_.shifts = shifts_.data();
    }
    // Built only when no byte can fail, so applyTabled needs no checks and no remainder by the key
    // length per byte.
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
    // The kernel returns the bytes it finished; text, position and out move past them so the
    // scalar loops go on at the same key phase.
    if (const kernels::KernelTable* table = kernels::ActiveTable();
        table && table->shift && vector_.shifts) {
        // Whole blocks while none fails; the loops below do the rest, and raise.
        const std::size_t done =
            table->shift(vector_, text.data(), text.size(), position % vector_.period, out);
        text.remove_prefix(done);
        position += done;
        out += done;
        if (text.empty())
            return;
    }
    if (!tables_.empty())
        applyTabled(text.data(), text.size(), position, out);
    else
        applyChecked(text.data(), text.size(), position, out, failedAt);
}

void ShiftCoder::applyTabled(const char* in, std::size_t n, std::size_t position, char* out) const {
    const std::size_t period = tables_.size();
    const std::uint8_t* const* tables = tables_.data();
    // A run ends at the period's end, where j restarts at 0; the period being a multiple of the
    // key length, that is key position 0 too. With period 66 and position 100, the first run
    // covers 32 bytes.
    std::size_t j = position % period;
    for (std::size_t i = 0; i < n;) {
        const std::size_t m = std::min(period - j, n - i);
        const std::uint8_t* const* t = tables + j;
        std::size_t s = 0;
        // Eight bytes read and written at once: byte stores between the lookups made the loop
        // wait on them.
        for (; s + 8 <= m; s += 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, in + i + s, 8);
            std::uint64_t y = 0;
            // Byte b of the little-endian word x is in[i + s + b], looked up with its own
            // position's map.
            for (unsigned b = 0; b < 8; ++b)
                y |= std::uint64_t{t[s + b][(x >> (8 * b)) & 0xFF]} << (8 * b);
            std::memcpy(out + i + s, &y, 8);
        }
        for (; s < m; ++s)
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
        // Bytes before the fault are already written to out.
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
