#include "cli/Outside.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKALMO_X86 1
#endif

namespace {

std::size_t CountScalar(const std::uint8_t* outside, std::string_view text, std::size_t& first) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (outside[static_cast<unsigned char>(text[i])]) {
            if (!count)
                first = i;
            ++count;
        }
    return count;
}

#ifdef SKALMO_X86
// 32 bytes at a time: each byte's low nibble picks a row of bits from both tables, its high
// nibble the bit within the row.
__attribute__((target("avx2,popcnt"))) std::size_t
CountAvx2(const std::uint8_t* outside, const std::uint8_t* lowHalf, const std::uint8_t* highHalf,
          std::string_view text, std::size_t& first) {
    const char* in = text.data();
    const std::size_t n = text.size();
    const __m256i rows0 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lowHalf)));
    const __m256i rows1 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(highHalf)));
    const __m256i bitOf =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i seven = _mm256_set1_epi8(7);
    std::size_t count = 0, i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i lo = _mm256_and_si256(x, nibble);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        const __m256i row =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(rows0, lo), _mm256_shuffle_epi8(rows1, lo),
                               _mm256_cmpgt_epi8(hi, seven));
        const __m256i bit = _mm256_shuffle_epi8(bitOf, hi);
        const auto inside = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit)));
        if (inside != 0xFFFFFFFFu) [[unlikely]] {
            const std::uint32_t out = ~inside;
            if (!count)
                first = i + static_cast<std::size_t>(__builtin_ctz(out));
            count += static_cast<std::size_t>(__builtin_popcount(out));
        }
    }
    std::size_t tailFirst = 0;
    const std::size_t tail = CountScalar(outside, text.substr(i), tailFirst);
    if (tail && !count)
        first = i + tailFirst;
    return count + tail;
}

bool HasAvx2() {
    static const bool has =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"));
    return has;
}
#endif

} // namespace

OutsideFinder::OutsideFinder(const PositionTable& positions) {
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::size_t>(c);
        outside_[b] = positions[b] == 0;
        if (!outside_[b])
            (c < 0x80 ? lowHalf_ : highHalf_)[b & 15] |=
                static_cast<std::uint8_t>(1 << ((c >> 4) & 7));
    }
}

std::size_t OutsideFinder::Count(std::string_view text, std::size_t& first) const {
#ifdef SKALMO_X86
    if (HasAvx2())
        return CountAvx2(outside_.data(), lowHalf_.data(), highHalf_.data(), text, first);
#endif
    return CountScalar(outside_.data(), text, first);
}
