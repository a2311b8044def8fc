#include "cli/Utf8.h"

#include "vcl/core/CodePage1250.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

bool Ascii8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return (x & 0x8080808080808080ULL) == 0;
}

// What one sequence at the start of `bytes` (lead 0x80 or above) is.
enum class Sequence { Byte, Cut, Bad };

// `byte` gets the code page byte of a whole character; `fault` is filled for a bad one.
Sequence Classify(std::string_view bytes, char& byte, Utf8Fault& fault) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(bytes[0]));
    const std::size_t bad = BadUtf8Length(bytes);
    if (length > 1 && bytes.size() < length && bad == bytes.size())
        return Sequence::Cut;
    char32_t c = 0;
    if (length > 1 && cp1250::DecodeUtf8(bytes.substr(0, length), 0, c) == length) {
        const int b = cp1250::FromUnicode(c);
        if (b >= 0) {
            byte = static_cast<char>(b);
            return Sequence::Byte;
        }
        fault.kind = Utf8Fault::NotInCodePage;
        fault.codePoint = c;
        fault.length = static_cast<std::uint8_t>(length);
    } else {
        fault.kind = Utf8Fault::NotUtf8;
        fault.length = static_cast<std::uint8_t>(bad);
    }
    std::memcpy(fault.bytes, bytes.data(), fault.length);
    return Sequence::Bad;
}

// The code page byte of every code point below U+0800, 0 where it has none (U+0000 is ASCII and
// never looked up here).
const std::array<unsigned char, 0x800>& TwoByteTable() {
    static const std::array<unsigned char, 0x800> table = [] {
        std::array<unsigned char, 0x800> t{};
        for (char32_t c = 0x80; c < 0x800; ++c) {
            const int b = cp1250::FromUnicode(c);
            t[c] = b < 0 ? 0 : static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

struct Utf8Of {
    std::uint8_t length;
    char bytes[3];
};

const std::array<Utf8Of, 256>& Utf8Table() {
    static const std::array<Utf8Of, 256> table = [] {
        std::array<Utf8Of, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string s;
            cp1250::AppendCodePoint(s, cp1250::ToUnicode(static_cast<unsigned char>(b)));
            t[static_cast<std::size_t>(b)].length = static_cast<std::uint8_t>(s.size());
            std::memcpy(t[static_cast<std::size_t>(b)].bytes, s.data(), s.size());
        }
        return t;
    }();
    return table;
}

std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string Where(const Place& place) {
    std::string where = "(";
    where += std::to_string(place.line);
    where += ". sor, ";
    where += std::to_string(place.column);
    where += ". oszlop)";
    return where;
}

} // namespace

std::size_t Utf8ToCp1250::Convert(std::string_view piece, char* out) {
    if (Failed())
        return 0;
    std::size_t r = 0, w = 0;
    if (held_) {
        // Finish the cut sequence with the first bytes of this piece.
        const std::size_t length = SequenceLength(static_cast<unsigned char>(hold_[0]));
        const std::size_t take = std::min(length - held_, piece.size());
        char seq[4];
        std::memcpy(seq, hold_, held_);
        std::memcpy(seq + held_, piece.data(), take);
        char byte = 0;
        switch (Classify({seq, held_ + take}, byte, fault_)) {
        case Sequence::Cut:
            std::memcpy(hold_, seq, held_ + take);
            held_ += take;
            return 0;
        case Sequence::Bad:
            return 0;
        case Sequence::Byte:
            out[w++] = byte;
            r = take;
            held_ = 0;
            break;
        }
    }
    const std::size_t n = piece.size();
    const char* in = piece.data();
    const std::array<unsigned char, 0x800>& twoByte = TwoByteTable();
    while (r < n) {
        // Runs of ASCII eight bytes at a time; loaded before stored, as `out` may be `in`.
        for (std::uint64_t x; r + 8 <= n; r += 8, w += 8) {
            std::memcpy(&x, in + r, 8);
            if (x & 0x8080808080808080ULL)
                break;
            std::memcpy(out + w, &x, 8);
        }
        if (r == n)
            break;
        const auto b0 = static_cast<unsigned char>(in[r]);
        if (b0 < 0x80) {
            out[w++] = in[r++];
            continue;
        }
        // The accented letters: a whole two-byte sequence the code page has.
        if (b0 >= 0xC2 && b0 <= 0xDF && r + 1 < n &&
            (static_cast<unsigned char>(in[r + 1]) & 0xC0) == 0x80) {
            const unsigned char b =
                twoByte[((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(in[r + 1]) & 0x3Fu)];
            if (b) {
                r += 2;
                out[w++] = static_cast<char>(b);
                continue;
            }
        }
        const std::string_view rest(in + r, std::min<std::size_t>(4, n - r));
        char byte = 0;
        const Sequence s = Classify(rest, byte, fault_);
        if (s == Sequence::Byte) {
            r += SequenceLength(static_cast<unsigned char>(in[r])); // before `out` overwrites it
            out[w++] = byte;
            continue;
        }
        if (s == Sequence::Cut) {
            held_ = rest.size();
            std::memcpy(hold_, rest.data(), held_);
        }
        break;
    }
    converted_ += w;
    return w;
}

bool Utf8ToCp1250::Finish() {
    if (!held_ || Failed())
        return !Failed();
    fault_.kind = Utf8Fault::NotUtf8;
    fault_.length = static_cast<std::uint8_t>(BadUtf8Length({hold_, held_}));
    std::memcpy(fault_.bytes, hold_, fault_.length);
    held_ = 0;
    return false;
}

std::size_t Cp1250ToUtf8(std::string_view in, char* out) {
    const std::array<Utf8Of, 256>& table = Utf8Table();
    const std::size_t n = in.size();
    const char* p = in.data();
    char* w = out;
    std::size_t r = 0;
    while (r < n) {
        while (r + 8 <= n && Ascii8(p + r)) {
            std::memcpy(w, p + r, 8);
            r += 8;
            w += 8;
        }
        if (r == n)
            break;
        const Utf8Of& u = table[static_cast<unsigned char>(p[r++])];
        std::memcpy(w, u.bytes, 3);
        w += u.length;
    }
    return static_cast<std::size_t>(w - out);
}

std::string Utf8FaultMessage(const Utf8Fault& fault, const Place& place) {
    const std::string number = std::to_string(place.character);
    if (fault.kind == Utf8Fault::NotInCodePage) {
        std::string glyph;
        const char32_t c = fault.codePoint;
        if (c >= 0xA0 && c != 0x2028 && c != 0x2029)
            glyph = " \xE2\x80\x9E" + std::string(fault.Bytes()) + "\xE2\x80\x9D";
        return "a bemenet " + number + ". karaktere " + Where(place) + ": U+" +
               Hex(static_cast<unsigned>(c), 4) + glyph +
               "; ez a karakter nem szerepel az 1250-es kódlapon";
    }
    std::string bytes;
    for (std::size_t i = 0; i < fault.length; ++i)
        bytes += (i ? " 0x" : "0x") + Hex(static_cast<unsigned char>(fault.bytes[i]), 2);
    return "a bemenet nem érvényes UTF-8: a(z) " + number + ". karakter helyén " + Where(place) +
           " hibás bájtsorozat áll (" + bytes +
           ")\naz 1250-es kódlapú bemenethez a --cp1250 kapcsoló kell";
}
