#include "Coders.h"

#include "SysUtils.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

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

bool IsDigit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10u;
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
    for (const char c : text) {
        std::memcpy(out, kBits.digits[static_cast<unsigned char>(c)].data(), 8);
        out += 8;
    }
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
    for (int d = 0; d <= 9; ++d) {
        const std::int64_t shift = direction == 'o' ? d : length - d;
        for (int c = 0; c < 256; ++c) {
            // Target position (p + s - 1) rem L + 1; the remainder keeps the sign of p + s - 1.
            const std::int64_t n = positions[static_cast<std::size_t>(c)] + shift - 1;
            const std::int64_t q = length ? n % length + 1 : 0;
            auto& entry = maps_[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)];
            entry =
                q >= 1 && q <= length ? static_cast<unsigned char>(alphabet.data()[q - 1]) : kFails;
        }
    }
    maps_[10].fill(kFails);
    keyMap_.fill(10);
    for (int d = 0; d <= 9; ++d)
        keyMap_['0' + d] = static_cast<std::uint8_t>(d);
}

void ShiftCoder::Apply(std::string_view text, std::size_t position, char* out) const {
    if (text.empty())
        return;
    const std::size_t k = key_.size();
    if (k == 0)
        throw ERangeError(); // no key character for any position
    const char* key = key_.data();
    std::size_t j = position % k;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t e =
            maps_[keyMap_[static_cast<unsigned char>(key[j])]][static_cast<unsigned char>(text[i])];
        if (e & kFails) [[unlikely]] {
            if (!IsDigit(key[j]))
                RaiseNotADigit(key[j]);
            throw ERangeError();
        }
        out[i] = static_cast<char>(e);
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

std::size_t KeypadCoder::DecodeInto(std::string_view code, char* out) const {
    const std::int64_t length = alphabet_.Length();
    const char* alphabet = alphabet_.data();
    const char* p = code.data();
    const char* const end = p + code.size();
    char* o = out;
    while (p != end) {
        const auto* bar = static_cast<const char*>(std::memchr(p, '|', end - p));
        if (!bar)
            break; // characters after the last bar are dropped
        const auto count = static_cast<std::size_t>(bar - p);
        if (count == 0)
            throw ERangeError(); // an empty group has no first character
        if (!IsDigit(*p))
            RaiseNotADigit(*p);
        if (count > static_cast<std::size_t>(length))
            throw ERangeError();
        const std::int64_t position = (*p - '0') * width_ + static_cast<std::int64_t>(count);
        if (position > length)
            throw ERangeError();
        *o++ = alphabet[position - 1];
        p = bar + 1;
    }
    return static_cast<std::size_t>(o - out);
}
