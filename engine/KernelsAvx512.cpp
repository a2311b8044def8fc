// The AVX-512 loops: byte permutes over two registers (VBMI) look up 128 entries at once,
// and byte compression (VBMI2) gathers the keypad groups of a block.
#include "engine/KernelTable.h"
#include "engine/KernelsAvx2.h"

#if defined(__x86_64__)

#include <bit>
#include <cstring>

#include <immintrin.h>

// GCC 12 takes the undefined source of its own permute intrinsics for a use of an
// uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define SKALMO_AVX512                                                                              \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace kernels {
namespace {

SKALMO_AVX512 __m512i Load(const void* p) {
    return _mm512_loadu_si512(p);
}

// Lane j holds j / 8 + 8 * r for r = 0: the byte that output lane j spreads.
SKALMO_AVX512 __m512i SpreadIndex() {
    alignas(64) std::uint8_t index[64];
    for (int j = 0; j < 64; ++j)
        index[j] = static_cast<std::uint8_t>(j / 8);
    return _mm512_load_si512(index);
}

SKALMO_AVX512 std::size_t BinaryEncode(const char* in, std::size_t n, char* out) {
    // Each output byte tests one bit of its input byte, the most significant first.
    const __m512i bits = _mm512_set1_epi64(0x0102040810204080LL);
    const __m512i zeros = _mm512_set1_epi8('0'), ones = _mm512_set1_epi8('1');
    const __m512i first = SpreadIndex(), step = _mm512_set1_epi8(8);
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64) {
        const __m512i x = Load(in + done);
        __m512i index = first;
        for (int r = 0; r < 8; ++r, out += 64) {
            const __mmask64 set = _mm512_test_epi8_mask(_mm512_permutexvar_epi8(index, x), bits);
            _mm512_storeu_si512(out, _mm512_mask_blend_epi8(set, zeros, ones));
            index = _mm512_add_epi8(index, step);
        }
    }
    return done;
}

// Reverses the bytes of every 8: the first digit of a group then lands in the top bit.
SKALMO_AVX512 __m512i ReverseEights() {
    return _mm512_set_epi64(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL, 0x08090A0B0C0D0E0FLL,
                            0x0001020304050607LL, 0x08090A0B0C0D0E0FLL, 0x0001020304050607LL,
                            0x08090A0B0C0D0E0FLL, 0x0001020304050607LL);
}

SKALMO_AVX512 std::size_t BinaryDecode(const char* in, std::size_t n, char* out, bool& bad) {
    const __m512i reverse = ReverseEights(), zeros = _mm512_set1_epi8('0'),
                  low = _mm512_set1_epi8(1);
    __m512i seen = _mm512_setzero_si512();
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64) {
        const __m512i x = Load(in + done);
        seen = _mm512_or_si512(seen, _mm512_xor_si512(x, zeros));
        const std::uint64_t byte8 = _mm512_test_epi8_mask(_mm512_shuffle_epi8(x, reverse), low);
        std::memcpy(out + done / 8, &byte8, 8);
    }
    bad = bad || _mm512_test_epi8_mask(seen, _mm512_set1_epi8(static_cast<char>(0xFE))) != 0;
    return done;
}

SKALMO_AVX512 std::size_t BinaryCheck(const char* in, std::size_t n, bool& bad) {
    const __m512i zeros = _mm512_set1_epi8('0');
    __m512i seen = _mm512_setzero_si512();
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64)
        seen = _mm512_or_si512(seen, _mm512_xor_si512(Load(in + done), zeros));
    bad = bad || _mm512_test_epi8_mask(seen, _mm512_set1_epi8(static_cast<char>(0xFE))) != 0;
    return done;
}

SKALMO_AVX512 std::size_t Shift(const ShiftTables& t, const char* in, std::size_t n,
                                std::size_t phase, char* out) {
    const __m512i p0 = Load(t.positions), p1 = Load(t.positions + 64), p2 = Load(t.positions + 128),
                  p3 = Load(t.positions + 192);
    const __m512i a0 = Load(t.alphabet), a1 = Load(t.alphabet + 64);
    const __m512i length = _mm512_set1_epi8(static_cast<char>(t.length));
    const __m512i one = _mm512_set1_epi8(1),
                  badShift = _mm512_set1_epi8(static_cast<char>(kBadShift));
    std::size_t done = 0;
    for (; done + 64 <= n; done += 64) {
        const __m512i c = Load(in + done);
        const __m512i low = _mm512_permutex2var_epi8(p0, c, p1);
        const __m512i high = _mm512_permutex2var_epi8(p2, c, p3);
        const __m512i p = _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), low, high);
        const __m512i s = Load(t.shifts + phase);
        // Position p moved by s wraps past the alphabet's end; 0 stays 0 only under a 0.
        const __m512i sum = _mm512_add_epi8(p, s);
        const __m512i q =
            _mm512_mask_sub_epi8(sum, _mm512_cmpgt_epu8_mask(sum, length), sum, length);
        if (_mm512_cmpeq_epi8_mask(s, badShift) | _mm512_testn_epi8_mask(q, q))
            break;
        _mm512_storeu_si512(out + done, _mm512_permutex2var_epi8(a0, _mm512_sub_epi8(q, one), a1));
        phase += 64;
        if (phase >= t.period)
            phase -= t.period;
    }
    return done;
}

SKALMO_AVX512 std::size_t KeypadDecode(const KeypadTables& t, const char* in, std::size_t n,
                                       std::size_t i, std::size_t& start, char*& o) {
    alignas(64) std::uint8_t iota[64], times[64];
    for (int j = 0; j < 64; ++j) {
        iota[j] = static_cast<std::uint8_t>(j);
        times[j] = static_cast<std::uint8_t>(j * t.width);
    }
    const __m512i lanes = _mm512_load_si512(iota), multiples = _mm512_load_si512(times);
    const __m512i before = _mm512_sub_epi8(lanes, _mm512_set1_epi8(1));
    const __m512i a0 = Load(t.alphabet), a1 = Load(t.alphabet + 64);
    const __m512i bar = _mm512_set1_epi8('|'), zero = _mm512_set1_epi8('0'),
                  nine = _mm512_set1_epi8(9), one = _mm512_set1_epi8(1),
                  length = _mm512_set1_epi8(static_cast<char>(t.length));
    const std::uint64_t alphabetLength = t.length, width = t.width;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = Load(in + i);
        const std::uint64_t bars = _mm512_cmpeq_epi8_mask(x, bar);
        if (!bars)
            continue;
        // The first group may have begun in an earlier block: the same rules, one at a time.
        const std::size_t bar0 = i + static_cast<std::size_t>(std::countr_zero(bars));
        const std::uint64_t count0 = bar0 - start;
        const std::uint64_t digit0 = static_cast<unsigned char>(in[start]) - unsigned{'0'};
        const std::uint64_t position0 = digit0 * width + count0;
        if (count0 - 1 >= alphabetLength || digit0 > 9 || position0 > alphabetLength)
            return i;
        // The others lie between two bars of this block.
        const int m = std::popcount(bars);
        const __m512i at = _mm512_maskz_compress_epi8(bars, lanes);
        const __m512i previous = _mm512_permutexvar_epi8(before, at);
        const __m512i count = _mm512_sub_epi8(_mm512_sub_epi8(at, previous), one);
        const __m512i digit =
            _mm512_sub_epi8(_mm512_permutexvar_epi8(_mm512_add_epi8(previous, one), x), zero);
        const __m512i position = _mm512_add_epi8(_mm512_permutexvar_epi8(digit, multiples), count);
        const __mmask64 inner = (m == 64 ? ~0ULL : (1ULL << m) - 1) & ~1ULL;
        const __mmask64 bad = _mm512_testn_epi8_mask(count, count) |
                              _mm512_cmpgt_epu8_mask(digit, nine) |
                              _mm512_cmpgt_epu8_mask(position, length);
        if (bad & inner)
            return i;
        // Lane k holds group k already: lanes 1 to m - 1 go right after group 0's character.
        *o = static_cast<char>(t.alphabet[position0 - 1]);
        const __m512i chars = _mm512_permutex2var_epi8(a0, _mm512_sub_epi8(position, one), a1);
        _mm512_mask_storeu_epi8(o, inner, chars);
        o += m;
        start = i + static_cast<std::size_t>(63 - std::countl_zero(bars)) + 1;
    }
    return i;
}

} // namespace

// The count of the characters outside an alphabet and the transcoding run the AVX2 loops.
const KernelTable kAvx512Table{
    Target::Avx512, BinaryEncode,       BinaryDecode,       BinaryCheck,       Shift,
    KeypadDecode,   avx2::CountOutside, avx2::Utf8ToCp1250, avx2::Cp1250ToUtf8};

} // namespace kernels

#endif
