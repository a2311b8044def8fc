// The AVX2 loops of the binary code, of the count of the characters outside an alphabet and
// of UTF-8 to and from code page 1250, 32 bytes at a time.
#include "engine/KernelsAvx2.h"
#include "engine/KernelTable.h"

#if defined(__x86_64__)

#include "engine/TranscodeTables.h"

#include <array>
#include <bit>
#include <cstring>

#include <immintrin.h>

#define SKALMO_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace kernels {
namespace {

SKALMO_AVX2 __m256i Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

SKALMO_AVX2 void Store(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

SKALMO_AVX2 std::size_t BinaryEncode(const char* in, std::size_t n, char* out) {
    // Each 16 input bytes in both lanes; shuffle r spreads bytes 4r, 4r + 1 over the low lane
    // and 4r + 2, 4r + 3 over the high one, eight lanes each.
    const __m256i bits = _mm256_set1_epi64x(0x0102040810204080LL);
    const __m256i zeros = _mm256_set1_epi8('0');
    __m256i spread[4];
    for (int r = 0; r < 4; ++r) {
        alignas(32) std::uint8_t index[32];
        for (int j = 0; j < 32; ++j)
            index[j] = static_cast<std::uint8_t>(4 * r + j / 8);
        spread[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
    }
    std::size_t done = 0;
    for (; done + 16 <= n; done += 16) {
        const __m256i x = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done)));
        for (const __m256i& index : spread) {
            const __m256i set =
                _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(x, index), bits), bits);
            Store(out, _mm256_sub_epi8(zeros, set));
            out += 32;
        }
    }
    return done;
}

SKALMO_AVX2 std::size_t BinaryDecode(const char* in, std::size_t n, char* out, bool& bad) {
    // Bytes reversed in every 8, each digit's low bit moved to the top: a movemask is 4 bytes.
    const __m256i reverse = _mm256_set_epi64x(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL,
                                              0x08090A0B0C0D0E0FLL, 0x0001020304050607LL);
    const __m256i zeros = _mm256_set1_epi8('0');
    __m256i seen = _mm256_setzero_si256();
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64) {
        for (std::size_t half = 0; half < 2; ++half) {
            const __m256i x = Load(in + done + 32 * half);
            seen = _mm256_or_si256(seen, _mm256_xor_si256(x, zeros));
            const auto byte4 = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_slli_epi16(_mm256_shuffle_epi8(x, reverse), 7)));
            std::memcpy(out + done / 8 + 4 * half, &byte4, 4);
        }
    }
    const __m256i others = _mm256_set1_epi8(static_cast<char>(0xFE));
    bad = bad || !_mm256_testz_si256(seen, others);
    return done;
}

SKALMO_AVX2 std::size_t BinaryCheck(const char* in, std::size_t n, bool& bad) {
    const __m256i zeros = _mm256_set1_epi8('0');
    __m256i seen = _mm256_setzero_si256();
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64)
        seen =
            _mm256_or_si256(seen, _mm256_or_si256(_mm256_xor_si256(Load(in + done), zeros),
                                                  _mm256_xor_si256(Load(in + done + 32), zeros)));
    bad = bad || !_mm256_testz_si256(seen, _mm256_set1_epi8(static_cast<char>(0xFE)));
    return done;
}

SKALMO_AVX2 __m256i Broadcast(const std::uint8_t* row) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

// The bit (index >> 4) & 7 of row index & 15 of `rows`, as 0xFF where set.
SKALMO_AVX2 __m256i TestBit(__m256i rows, __m256i index) {
    const __m256i bitOf =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i row = _mm256_shuffle_epi8(rows, _mm256_and_si256(index, nibble));
    const __m256i bit = _mm256_shuffle_epi8(
        bitOf, _mm256_and_si256(_mm256_srli_epi16(index, 4), _mm256_set1_epi8(7)));
    return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

// A table of 16 * N entries as the shuffles of xored steps (transcode::XorSteps), kept in
// registers over a loop.
template <std::size_t N> struct Steps { __m256i step[N]; };

template <std::size_t N>
SKALMO_AVX2 Steps<N> LoadSteps(const std::array<std::array<std::uint8_t, 16>, N>& steps) {
    Steps<N> loaded;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k)
        loaded.step[k] = Broadcast(steps[k].data());
    return loaded;
}

// The entry at `index` (0 to 16 N - 1) of every byte.
template <std::size_t N> SKALMO_AVX2 __m256i LookUp(const Steps<N>& steps, __m256i index) {
    const __m256i sixteen = _mm256_set1_epi8(16);
    __m256i value = _mm256_shuffle_epi8(steps.step[0], index);
#pragma GCC unroll 8
    for (std::size_t k = 1; k < N; ++k) {
        index = _mm256_sub_epi8(index, sixteen);
        value = _mm256_xor_si256(value, _mm256_shuffle_epi8(steps.step[k], index));
    }
    return value;
}

} // namespace

namespace avx2 {

// 0xFF for every byte that is not 0.
SKALMO_AVX2 __m256i NonZero(__m256i v) {
    return _mm256_xor_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

SKALMO_AVX2 std::size_t CountOutside(const OutsideTables& t, const char* in, std::size_t n,
                                     std::size_t& count, std::size_t& first) {
    // Each byte's low nibble picks a row of bits from both tables, its high nibble the bit
    // within the row.
    const __m256i rows0 = Broadcast(t.lowHalf);
    const __m256i rows1 = Broadcast(t.highHalf);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = Load(in + i);
        const __m256i low = TestBit(rows0, x);
        const __m256i high = TestBit(rows1, x);
        const auto inside =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_blendv_epi8(low, high, x)));
        if (inside != 0xFFFFFFFFu) [[unlikely]] {
            const std::uint32_t out = ~inside;
            if (!count)
                first = i + static_cast<std::size_t>(__builtin_ctz(out));
            count += static_cast<std::size_t>(__builtin_popcount(out));
        }
    }
    return i;
}

// The bytes of `x` whose bit is set in `keep` packed to `out`: four groups of 8 by a shuffle
// each, every group stored whole at the end of the one before. The slots after a group's kept
// bytes take its own bytes, so a store in place rewrites unchanged what lies past the output
// unless something moved; nothing reaches past the block. Returns how many bytes it kept.
SKALMO_AVX2 inline __attribute__((always_inline)) std::size_t
PackBlock(__m256i x, std::uint32_t keep, char* out) {
    const __m128i halves[2] = {_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1)};
    const auto pack = [](const std::uint64_t* table, std::uint32_t m) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + m));
    };
    const std::uint32_t m[4] = {keep & 0xFF, keep >> 8 & 0xFF, keep >> 16 & 0xFF, keep >> 24};
    // Where each group goes, from counts that do not wait for each other.
    const auto at1 = static_cast<std::size_t>(std::popcount(keep & 0xFFu));
    const auto at2 = static_cast<std::size_t>(std::popcount(keep & 0xFFFFu));
    const auto at3 = static_cast<std::size_t>(std::popcount(keep & 0xFFFFFFu));
    const std::uint64_t* low = transcode::kPack.data();
    const std::uint64_t* high = transcode::kPackHigh.data();
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(halves[0], pack(low, m[0])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at1),
                     _mm_shuffle_epi8(halves[0], pack(high, m[1])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at2),
                     _mm_shuffle_epi8(halves[1], pack(low, m[2])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at3),
                     _mm_shuffle_epi8(halves[1], pack(high, m[3])));
    return static_cast<std::size_t>(std::popcount(keep));
}

// Where a block left the input and the output, and whether the loop goes on.
struct Reached {
    std::size_t r, w;
    bool going;
};

// One block of 32 bytes with anything the loop takes, from `r`: ASCII, the two-byte sequences
// of C2 to C5 and the three-byte ones of E2, a character cut by the block's end left for the
// next block. The loop stops after a block with other leads or bytes that are not UTF-8, which
// goes to the portable loop (it stops where it must), and before one with a character the
// code page lacks.
__attribute__((noinline)) SKALMO_AVX2 Reached MixedBlock(const char* in, std::size_t n, char* out,
                                                         std::size_t r, std::size_t w) {
    const __m256i latin1 = Broadcast(transcode::kLatin1Rows.data());
    const __m256i lowSix = _mm256_set1_epi8(0x3F);
    const __m256i below = _mm256_set1_epi8(-64); // 0xC0: the bytes under it are continuations
    const __m256i x = Load(in + r);
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
    const __m256i isLead = _mm256_cmpeq_epi8(
        _mm256_min_epu8(_mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2))),
                        _mm256_set1_epi8(3)),
        _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2))));
    const __m256i isSecond = _mm256_cmpgt_epi8(below, x);
    auto leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLead));
    auto threes = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xE2)))));
    auto seconds = static_cast<std::uint32_t>(_mm256_movemask_epi8(isSecond));
    // A character cut by the block's end waits for the next block.
    std::size_t length = 32;
    if ((leads | threes) >> 31)
        length = 31;
    if (threes >> 30 & 1)
        length = 30;
    const std::uint32_t within = length == 32 ? ~0u : (1u << length) - 1;
    leads &= within;
    threes &= within;
    seconds &= within;
    high &= within;
    const std::uint32_t middles = threes << 1;
    if ((leads << 1 | middles | threes << 2) != seconds || (leads | threes | seconds) != high ||
        std::popcount(seconds) != std::popcount(leads) + 2 * std::popcount(threes)) {
        // Other leads, or bytes that are not UTF-8: the portable loop takes this block, and
        // stops where it must.
        const std::size_t done = transcode::PortableRun(
            reinterpret_cast<const unsigned char*>(in + r), n - r, out, w, 32);
        return {r + done, w, done >= 32};
    }
    // The lead of every byte, one place on: the byte before the block's first is no lead.
    const __m256i before = _mm256_permute2x128_si256(x, x, 0x08);
    const __m256i prev = _mm256_alignr_epi8(x, before, 15);
    const __m256i index =
        _mm256_or_si256(_mm256_and_si256(x, lowSix),
                        _mm256_and_si256(_mm256_slli_epi16(prev, 6), _mm256_set1_epi8(0x40)));
    __m256i value = _mm256_or_si256(index, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i good = TestBit(latin1, index);
    // C4 and C5 have bit 2 set, C2 and C3 not.
    const __m256i extended = _mm256_slli_epi16(prev, 5);
    if (static_cast<std::uint32_t>(_mm256_movemask_epi8(extended)) & seconds) {
        const __m256i byte = LookUp(LoadSteps(transcode::kExtendedASteps), index);
        value = _mm256_blendv_epi8(value, byte, extended);
        good = _mm256_blendv_epi8(good, NonZero(byte), extended);
    }
    if (threes) {
        // The byte of E2 xx yy at yy, from the second byte xx (80 to 84) and yy.
        const __m256i third = _mm256_cmpeq_epi8(_mm256_alignr_epi8(x, before, 14),
                                                _mm256_set1_epi8(static_cast<char>(0xE2)));
        __m256i byte = _mm256_and_si256(
            LookUp(LoadSteps(transcode::kE2Row0Steps), _mm256_and_si256(x, lowSix)),
            _mm256_cmpeq_epi8(prev, _mm256_set1_epi8(static_cast<char>(0x80))));
        for (const transcode::E2Single& single : transcode::kE2Singles)
            byte = _mm256_or_si256(
                byte,
                _mm256_and_si256(
                    _mm256_and_si256(
                        _mm256_cmpeq_epi8(prev, _mm256_set1_epi8(static_cast<char>(single.second))),
                        _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(single.third)))),
                    _mm256_set1_epi8(static_cast<char>(single.byte))));
        value = _mm256_blendv_epi8(value, byte, third);
        good = _mm256_blendv_epi8(good, NonZero(byte), third);
    }
    if (~static_cast<std::uint32_t>(_mm256_movemask_epi8(good)) & seconds & ~middles)
        return {r, w, false}; // a character the code page lacks
    const __m256i result = _mm256_blendv_epi8(x, value, isSecond);
    const std::uint32_t keep = ~(leads | threes | middles) & within;
    if (length == 32) {
        w += PackBlock(result, keep, out + w);
    } else {
        // In place, a whole store could reach the bytes still to be read: the kept bytes go
        // through a copy.
        alignas(32) char packed[32];
        const std::size_t kept = PackBlock(result, keep, packed);
        std::memcpy(out + w, packed, kept);
        w += kept;
    }
    return {r + length, w, true};
}

// UTF-8 to code page 1250, 32 bytes at a time. The blocks of Hungarian text hold ASCII and the
// two-byte sequences of the leads C2 to C5 (every letter of the code page), and take one
// sequence of instructions, whatever the mix, so that no branch depends on what a block holds:
// each character's byte is made at its continuation byte from the lead before it (in the block
// before for the first), and the leads are packed out. C2 and C3 keep the code point (a bit
// table says which the code page has), C4 and C5 look up 16 common letters by a hash. A lead at the
// block's end is left for the next block. Runs of 64 bytes of ASCII are copied; a block with
// anything else (the three-byte sequences of E2, the code page's dashes and quotes; other leads,
// bytes that are not UTF-8, characters the code page lacks, the other letters of C4 and C5) goes to
// MixedBlock. A fault is left to the caller.
SKALMO_AVX2 std::size_t Utf8ToCp1250(const char* in, std::size_t n, char* out,
                                     std::size_t& written) {
    const __m256i latin1 = Broadcast(transcode::kLatin1Rows.data());
    const __m256i hashIndex = Broadcast(transcode::kExtendedHash.index.data());
    const __m256i hashByte = Broadcast(transcode::kExtendedHash.byte.data());
    const __m256i lowSix = _mm256_set1_epi8(0x3F);
    const __m256i below = _mm256_set1_epi8(-64); // 0xC0: the bytes under it are continuations
    const __m256i c2 = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i three = _mm256_set1_epi8(3);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bitOf =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    std::size_t r = 0, w = 0;
    // The block before, for the lead of the first continuation byte; `carried` says the lead
    // of a sequence is its last byte.
    __m256i before = _mm256_setzero_si256();
    std::uint32_t carried = 0;
    // One block of two-byte sequences from r; false when it is something else.
    const auto pairs = [&](__m256i x) SKALMO_AVX2 {
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
        const __m256i isSecond = _mm256_cmpgt_epi8(below, x);
        const __m256i t = _mm256_sub_epi8(x, c2);
        const __m256i isLead = _mm256_cmpeq_epi8(_mm256_min_epu8(t, three), t);
        const auto seconds = static_cast<std::uint32_t>(_mm256_movemask_epi8(isSecond));
        const auto leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLead));
        // Every continuation byte follows a lead of C2 to C5 and every such lead is followed
        // by one; nothing else above ASCII.
        if (((leads << 1 | carried) ^ seconds) | (high ^ seconds ^ leads))
            return false;
        const __m256i prev = _mm256_alignr_epi8(x, _mm256_permute2x128_si256(before, x, 0x21), 15);
        // Bit 6 of the code point is the lead's bit 0.
        const __m256i bit6 = _mm256_and_si256(_mm256_slli_epi16(prev, 6), _mm256_set1_epi8(0x40));
        const __m256i index = _mm256_or_si256(_mm256_and_si256(x, lowSix), bit6);
        // C4 and C5 have bit 2 set, C2 and C3 not.
        const __m256i extended = _mm256_slli_epi16(prev, 5);
        const __m256i slot =
            _mm256_and_si256(_mm256_xor_si256(index, _mm256_srli_epi16(index, 3)), nibble);
        const __m256i value = _mm256_blendv_epi8(_mm256_or_si256(x, bit6),
                                                 _mm256_shuffle_epi8(hashByte, slot), extended);
        // The bit table's row index & 15, its bit index >> 4 (below 8 where it counts).
        const __m256i bit =
            _mm256_shuffle_epi8(bitOf, _mm256_and_si256(_mm256_srli_epi16(index, 4), nibble));
        const __m256i row = _mm256_shuffle_epi8(latin1, _mm256_and_si256(index, nibble));
        const __m256i good = _mm256_blendv_epi8(
            _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit),
            _mm256_cmpeq_epi8(_mm256_shuffle_epi8(hashIndex, slot), index), extended);
        if (~static_cast<std::uint32_t>(_mm256_movemask_epi8(good)) & seconds)
            return false; // a character the code page lacks, or another letter of C4 and C5
        w += PackBlock(_mm256_blendv_epi8(x, value, isSecond), ~leads, out + w);
        r += 32;
        before = x;
        carried = leads >> 31;
        return true;
    };
    // Something else: MixedBlock from the lead left over, if any, which wrote nothing.
    const auto mixed = [&]() SKALMO_AVX2 {
        const Reached reached = MixedBlock(in, n, out, r - carried, w);
        r = reached.r;
        w = reached.w;
        carried = 0;
        before = _mm256_setzero_si256();
        return reached.going;
    };
    for (;;) {
        if (r + 64 <= n) {
            const __m256i x0 = Load(in + r);
            const __m256i x1 = Load(in + r + 32);
            if (!carried && _mm256_movemask_epi8(_mm256_or_si256(x0, x1)) == 0) {
                Store(out + w, x0);
                Store(out + w + 32, x1);
                r += 64;
                w += 64;
                before = x1;
                continue;
            }
            if (!pairs(x0)) {
                if (!mixed())
                    break;
                continue;
            }
            if (!pairs(x1) && !mixed())
                break;
        } else if (r + 32 <= n) {
            if (!pairs(Load(in + r)) && !mixed())
                break;
        } else {
            break;
        }
    }
    r -= carried; // the lead of a sequence cut by the end, which wrote nothing
    written += w;
    return r;
}

// Code page 1250 to UTF-8, 32 bytes at a time: ASCII as it is, the bytes 0xA0 to 0xFF by a
// table of their two UTF-8 bytes, spread in groups of 8; the same instructions whatever the mix,
// and runs of 64 bytes of ASCII copied. A block with a byte of 0x80 to 0x9F or one whose lead is
// CB goes byte by byte.
SKALMO_AVX2 std::size_t Cp1250ToUtf8(const char* in, std::size_t n, char* out,
                                     std::size_t& written) {
    const __m256i left = Broadcast(transcode::kLeftRows.data());
    const Steps<6> pairSteps = LoadSteps(transcode::kPairSteps);
    std::size_t r = 0, w = 0;
    // One block from r; false when it must go byte by byte.
    const auto block = [&](__m256i x) SKALMO_AVX2 {
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
        if (static_cast<std::uint32_t>(_mm256_movemask_epi8(TestBit(left, x))) & high)
            return false;
        const __m256i pair =
            LookUp(pairSteps, _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(0xA0))));
        const __m256i lead =
            _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(pair, 6), _mm256_set1_epi8(3)),
                            _mm256_set1_epi8(static_cast<char>(0xC2)));
        const __m256i first = _mm256_blendv_epi8(x, lead, x);
        const __m256i second = _mm256_or_si256(_mm256_and_si256(pair, _mm256_set1_epi8(0x3F)),
                                               _mm256_set1_epi8(static_cast<char>(0x80)));
        // Bytes 0-7 and 16-23, then 8-15 and 24-31, as pairs.
        const __m256i pairs[2] = {_mm256_unpacklo_epi8(first, second),
                                  _mm256_unpackhi_epi8(first, second)};
        const auto spreadOf = [](std::uint32_t m) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(transcode::kSpread[m].data()));
        };
        const __m256i spread[2] = {
            _mm256_shuffle_epi8(
                pairs[0], _mm256_inserti128_si256(_mm256_castsi128_si256(spreadOf(high & 0xFF)),
                                                  spreadOf(high >> 16 & 0xFF), 1)),
            _mm256_shuffle_epi8(pairs[1], _mm256_inserti128_si256(
                                              _mm256_castsi128_si256(spreadOf(high >> 8 & 0xFF)),
                                              spreadOf(high >> 24), 1))};
        // Where each group goes, from counts that do not wait for each other.
        const std::size_t at1 = 8 + static_cast<std::size_t>(std::popcount(high & 0xFFu));
        const std::size_t at2 = 16 + static_cast<std::size_t>(std::popcount(high & 0xFFFFu));
        const std::size_t at3 = 24 + static_cast<std::size_t>(std::popcount(high & 0xFFFFFFu));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), _mm256_castsi256_si128(spread[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w + at1),
                         _mm256_castsi256_si128(spread[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w + at2),
                         _mm256_extracti128_si256(spread[0], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w + at3),
                         _mm256_extracti128_si256(spread[1], 1));
        w += 32 + static_cast<std::size_t>(std::popcount(high));
        r += 32;
        return true;
    };
    // Byte by byte, four written for each while the room allows it: then another block
    // follows, with at least three bytes of room for each of its bytes.
    const auto bytes = [&]() {
        if (r + 64 > n)
            return false;
        for (std::size_t i = 0; i < 32; ++i) {
            const std::uint32_t utf8 =
                transcode::kUtf8OfByte[static_cast<unsigned char>(in[r + i])];
            std::memcpy(out + w, &utf8, 4);
            w += utf8 >> 24;
        }
        r += 32;
        return true;
    };
    while (r + 32 <= n) {
        if (r + 64 <= n) {
            const __m256i x0 = Load(in + r);
            const __m256i x1 = Load(in + r + 32);
            if (_mm256_movemask_epi8(_mm256_or_si256(x0, x1)) == 0) {
                Store(out + w, x0);
                Store(out + w + 32, x1);
                r += 64;
                w += 64;
                continue;
            }
            if (!block(x0) && !bytes())
                break;
        }
        if (!block(Load(in + r)) && !bytes())
            break;
    }
    written += w;
    return r;
}

} // namespace avx2

// The shift and the keypad code stay with the portable loops: a lookup of 256 entries as 16
// shuffles measured slower than the byte table, and the wide keypad decoder is built on byte
// compression, which AVX2 lacks.
const KernelTable kAvx2Table{
    Target::Avx2, BinaryEncode,       BinaryDecode,       BinaryCheck,       nullptr,
    nullptr,      avx2::CountOutside, avx2::Utf8ToCp1250, avx2::Cp1250ToUtf8};

} // namespace kernels

#endif
