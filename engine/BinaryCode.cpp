// The binary code: every byte as eight digits "0" and "1", the most significant first.
#include "engine/skalmo.h"

#include "engine/CipherState.h"
#include "engine/Coders.h"
#include "engine/EngineMessages.h"
#include "engine/KernelTable.h"
#include "vcl/core/Dialogs.h"

#include <bit>
#include <cstdint>
#include <cstring>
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

} // namespace

void BinaryEncodeInto(std::string_view text, char* out) {
    const char* in = text.data();
    std::size_t n = text.size();
    if (const kernels::KernelTable* table = kernels::ActiveTable()) {
        const std::size_t done = table->binaryEncode(in, n, out);
        in += done;
        n -= done;
        out += 8 * done;
    }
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

const char* BinaryVerdictMessage(BinaryVerdict verdict) {
    switch (verdict) {
    case BinaryVerdict::WrongLength:
        return kBinaryLengthMessage.c_str();
    case BinaryVerdict::BadCharacter:
        return kBinaryCharacterMessage.c_str();
    case BinaryVerdict::Ok:
        break;
    }
    return nullptr;
}

BinaryVerdict CheckBinaryCode(std::string_view code) {
    if (code.size() % 8 != 0)
        return BinaryVerdict::WrongLength;
    bool wide = false;
    if (const kernels::KernelTable* table = kernels::ActiveTable())
        code.remove_prefix(table->binaryCheck(code.data(), code.size(), wide));
    unsigned char bad = 0;
    for (const char c : code)
        bad |= static_cast<unsigned char>((static_cast<unsigned char>(c) ^ 0x30) & 0xFE);
    return bad || wide ? BinaryVerdict::BadCharacter : BinaryVerdict::Ok;
}

bool BinaryDecodeInto(std::string_view code, char* out) {
    const char* in = code.data();
    bool wide = false;
    if (const kernels::KernelTable* table = kernels::ActiveTable()) {
        const std::size_t done = table->binaryDecode(in, code.size(), out, wide);
        in += done;
        out += done / 8;
        code.remove_prefix(done);
    }
    const std::size_t groups = code.size() / 8;
    std::uint64_t bad = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t x;
        std::memcpy(&x, in + 8 * g, 8);
        bad |= (x ^ kZeros) & kOtherBits;
        out[g] = static_cast<char>(((x & kLowBits) * kGather) >> 56);
    }
    return bad == 0 && !wide;
}

// The class's interface takes texts by value; callers pass temporaries, which move.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
AnsiString skalmo::BinaryEncode(AnsiString Text) const {
    AnsiString result;
    result.SetLength(TextLength(Text.view().size(), 8));
    BinaryEncodeInto(Text.view(), result.data());
    return result;
}

// The class's interface takes texts by value; callers pass temporaries, which move.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
AnsiString skalmo::BinaryDecode(AnsiString Code) const {
    // The length first, then the characters while decoding: one pass over the code.
    BinaryVerdict verdict = BinaryVerdict::WrongLength;
    AnsiString result;
    if (Code.view().size() % 8 == 0) {
        result.SetLength(TextLength(Code.view().size() / 8));
        verdict = BinaryDecodeInto(Code.view(), result.data()) ? BinaryVerdict::Ok
                                                               : BinaryVerdict::BadCharacter;
    }
    if (verdict != BinaryVerdict::Ok) {
        ShowMessage(BinaryVerdictMessage(verdict));
        return AnsiString();
    }
    return result;
}

AnsiString skalmo::ByteToBits(std::int32_t Value) const {
    std::string digits;
    for (; Value > 0; Value /= 2)
        digits.insert(digits.begin(), static_cast<char>('0' + Value % 2));
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), '0');
    return AnsiString(std::move(digits));
}

std::int32_t skalmo::BitsToByte(AnsiString Group) const {
    // Reads positions 8 down to 1; a shorter group raises the range error there.
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i <= 7; ++i)
        if (Group[8 - i] != '0')
            sum += PowerOf(2, i);
    return sum;
}

std::int32_t skalmo::PowerOf(std::int32_t Base, std::int32_t Exponent) const {
    // Repeated multiplication in 32 bits, wrapping on overflow; squaring gives the same
    // product in logarithmic time.
    std::uint32_t product = 1;
    auto base = static_cast<std::uint32_t>(Base);
    for (std::int32_t e = Exponent; e > 0; e /= 2) {
        if (e % 2)
            product *= base;
        base *= base;
    }
    return static_cast<std::int32_t>(product);
}
