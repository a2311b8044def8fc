// The AVX2 loops of the binary code, 32 bytes at a time.
#include "engine/KernelTable.h"

#if defined(__x86_64__)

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

} // namespace

// The shift and the keypad code stay with the portable loops: a lookup of 256 entries as 16
// shuffles measured slower than the byte table, and the wide keypad decoder is built on byte
// compression, which AVX2 lacks.
const KernelTable kAvx2Table{Target::Avx2, BinaryEncode, BinaryDecode,
                             BinaryCheck,  nullptr,      nullptr};

} // namespace kernels

#endif
