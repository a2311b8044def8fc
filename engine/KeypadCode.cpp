// The keypad code: every character as a run of one digit closed by a bar.
#include "engine/skalmo.h"

#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "engine/KernelTable.h"
#include "vcl/core/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The class's interface takes texts by value; callers pass temporaries, which move.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
AnsiString skalmo::KeypadEncode(AnsiString Text) const {
    AnsiString result;
    const std::size_t length = Keypad.EncodedLength(Text.view());
    result.SetLength(TextLength(length + 16)); // slack for the whole-slot copies
    Keypad.EncodeInto(Text.view(), result.data());
    result.SetLength(TextLength(length));
    return result;
}

AnsiString skalmo::KeypadDecode(AnsiString Code) const {
    // Every group yields one character from at least two, so our copy holds the result.
    const std::size_t length = Keypad.DecodeInto(Code.view(), Code.data());
    Code.SetLength(TextLength(length));
    return Code;
}

KeypadCoder::KeypadCoder(const AnsiString& alphabet, std::int32_t width)
    : alphabet_(alphabet), width_(width), positions_(PositionsOf(alphabet)) {
    for (int c = 0; c < 256; ++c) {
        const std::int64_t p = positions_[static_cast<std::size_t>(c)];
        // Digit floor((p - 1) / W), run length ((p - 1) rem W) + 1: a character outside the
        // alphabet (p = 0) gets no digit at all, only the bar.
        // Written straight into the slot: building a string for each byte took half of this
        // constructor, which every command's start-up runs.
        char* const run = runs_[static_cast<std::size_t>(c)].data();
        std::size_t size = 0;
        if (p >= 1 && width_ > 0) {
            const std::int64_t digit = (p - 1) / width_;
            const std::int64_t count = (p - 1) % width_ + 1;
            char digits[24];
            const std::size_t d =
                static_cast<std::size_t>(std::to_chars(digits, digits + 24, digit).ptr - digits);
            if (static_cast<std::uint64_t>(count) * d + 1 > kRunStride)
                throw std::length_error("keypad run longer than its table slot");
            for (std::int64_t i = 0; i < count; ++i, size += d)
                std::memcpy(run + size, digits, d);
        }
        run[size++] = '|';
        runLengths_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(size);
        maxRun_ = std::max(maxRun_, size);
    }
    const std::int64_t length = alphabet_.Length();
    // A digit's first position less one; no group starting with anything else is valid.
    groupBase_.fill(kNoDigit);
    for (int d = 0; d <= 9; ++d)
        groupBase_['0' + d] = static_cast<std::uint64_t>(d * width_);
    vectorFits_ = length >= 1 && length <= 128 && width_ >= 1 && width_ <= 15;
    if (vectorFits_) {
        std::copy_n(alphabet_.data(), length, vector_.alphabet);
        vector_.length = static_cast<std::uint8_t>(length);
        vector_.width = static_cast<std::uint8_t>(width_);
    }
}

std::size_t KeypadCoder::EncodedLength(std::string_view text) const {
    std::size_t total = 0;
    for (const char c : text)
        total += runLengths_[static_cast<unsigned char>(c)];
    return total;
}

char* KeypadCoder::EncodeInto(std::string_view text, char* out) const {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Four characters a step: their lengths are read before any run is stored, so no load
    // waits on a store that might overlap it.
    for (; i + 4 <= n; i += 4) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
        const std::size_t l0 = runLengths_[b0], l1 = runLengths_[b1], l2 = runLengths_[b2],
                          l3 = runLengths_[b3];
        char r0[kRunStride], r1[kRunStride], r2[kRunStride], r3[kRunStride];
        std::memcpy(r0, runs_[b0].data(), kRunStride);
        std::memcpy(r1, runs_[b1].data(), kRunStride);
        std::memcpy(r2, runs_[b2].data(), kRunStride);
        std::memcpy(r3, runs_[b3].data(), kRunStride);
        std::memcpy(out, r0, kRunStride);
        std::memcpy(out + l0, r1, kRunStride);
        std::memcpy(out + l0 + l1, r2, kRunStride);
        std::memcpy(out + l0 + l1 + l2, r3, kRunStride);
        out += l0 + l1 + l2 + l3;
    }
    for (const char c : text.substr(i)) {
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
    const char carriedFirst = open ? open->first : '\0';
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
    // A group carried in is closed first, so that the loops below start every group in this
    // piece themselves.
    for (; carried && i < n; ++i)
        if (in[i] == '|')
            close(i);
    const kernels::KernelTable* table = kernels::ActiveTable();
    if (vectorFits_ && table && table->keypadDecode && !carried)
        i = table->keypadDecode(vector_, in, n, i, start, o);
#if defined(__SSE2__)
    // The bars of 64 characters at a time, so the loop over them rarely mispredicts its end.
    // A group's position is the base of its first character plus its length, and one compare
    // tells a valid one; a fault is left to close() to name. The loop keeps its own copies of
    // the start and the output: the ones close() shares were kept in memory, and each group
    // waited on the store of the one before.
    const __m128i bar = _mm_set1_epi8('|');
    const auto bars16 = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), bar))));
    };
    const auto* const bytes = reinterpret_cast<const unsigned char*>(in);
    const std::uint64_t* const base = groupBase_.data();
    std::size_t s = start;
    char* w = o;
    for (; i + 64 <= n; i += 64) {
        std::uint64_t mask =
            bars16(i) | bars16(i + 16) << 16 | bars16(i + 32) << 32 | bars16(i + 48) << 48;
        for (; mask; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            const std::uint64_t position = base[bytes[s]] + (at - s);
            if (position - 1 >= length) [[unlikely]] {
                start = s;
                o = w;
                close(at); // raises on every fault this test can see
                s = start;
                w = o;
                continue;
            }
            *w++ = alphabet[position - 1];
            s = at + 1;
        }
    }
    start = s;
    o = w;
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
