// UTF-8 and code page 1250 piece by piece. The portable loops take every character the code
// page has by table: runs of ASCII eight bytes at a time, two-byte sequences by their code
// point, three-byte ones (all of them U+2013 to U+2122) by a table of the lead E2.
#include "engine/Transcode.h"

#include "engine/KernelTable.h"
#include "engine/TranscodeTables.h"

#include <algorithm>
#include <cstring>

namespace transcode {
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

// How many bytes from `p` (a byte of 0x80 or above first) belong to a sequence that may still
// be UTF-8: its lead and the continuation bytes that follow it within its length, the second
// byte's range depending on the lead (no overlong forms, no surrogates, nothing above
// U+10FFFF). The whole length means a whole character.
std::size_t GoodPrefix(const unsigned char* p, std::size_t avail) {
    const unsigned char lead = p[0];
    const std::size_t length = SequenceLength(lead);
    if (length == 1)
        return 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    std::size_t n = 1;
    for (; n < length && n < avail; ++n) {
        if (p[n] < low || p[n] > high)
            break;
        low = 0x80;
        high = 0xBF;
    }
    return n;
}

char32_t CodePointOf(const unsigned char* p, std::size_t length) {
    char32_t c = p[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (p[k] & 0x3F);
    return c;
}

// What stops the loops at `p`: a sequence cut by the end of the piece, or a fault.
enum class Stop { Cut, Fault };

Stop Classify(const unsigned char* p, std::size_t avail, Utf8Fault& fault) {
    const std::size_t length = SequenceLength(p[0]);
    const std::size_t good = GoodPrefix(p, avail);
    if (good != 0 && good == avail && good < length)
        return Stop::Cut;
    fault = {};
    if (good == length) {
        fault.kind = Utf8Fault::NotInCodePage;
        fault.codePoint = CodePointOf(p, length);
    } else {
        fault.kind = Utf8Fault::NotUtf8;
    }
    fault.length = static_cast<std::uint8_t>(std::max<std::size_t>(good, 1));
    std::memcpy(fault.bytes, p, fault.length);
    return Stop::Fault;
}

// The vector loops while they take the text, the portable loop for each block they leave.
std::size_t Run(const unsigned char* in, std::size_t n, char* out, std::size_t& w) {
    const kernels::KernelTable* table = kernels::ActiveTable();
    if (!table || !table->utf8ToCp1250)
        return PortableRun(in, n, out, w, n);
    constexpr std::size_t kBlock = 32;
    std::size_t r = 0;
    for (;;) {
        r += table->utf8ToCp1250(reinterpret_cast<const char*>(in + r), n - r, out + w, w);
        const std::size_t soft = std::min(kBlock, n - r);
        const std::size_t done = PortableRun(in + r, n - r, out, w, soft);
        r += done;
        if (done < soft || r == n)
            return r;
    }
}

} // namespace

std::size_t Utf8ToCp1250::finishHeld(std::string_view piece, char& byte, bool& done) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(hold_[0]));
    const std::size_t take = std::min(length - held_, piece.size());
    // Eight bytes, as many as the portable loop's widest step could read or write.
    unsigned char seq[8] = {};
    std::memcpy(seq, hold_, held_);
    std::memcpy(seq + held_, piece.data(), take);
    Utf8Fault fault;
    const std::size_t avail = held_ + take;
    done = false;
    if (avail == length) {
        std::size_t w = 0;
        char one[8];
        if (PortableRun(seq, avail, one, w, avail) == avail) {
            byte = one[0];
            done = true;
            held_ = 0;
            return take;
        }
    }
    if (Classify(seq, avail, fault) == Stop::Cut) {
        std::memcpy(hold_, seq, avail);
        held_ = avail;
        return take;
    }
    fault.at = -static_cast<std::ptrdiff_t>(held_);
    fault_ = fault;
    return take;
}

std::size_t Utf8ToCp1250::Convert(std::string_view piece, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t r = 0, w = 0;
    if (Failed())
        return 0;
    if (held_ && n) {
        char byte = 0;
        bool done = false;
        r = finishHeld(piece, byte, done);
        if (Failed())
            return 0;
        if (!done)
            return 0; // still cut: the whole piece is held
        out[w++] = byte;
    }
    for (;;) {
        r += Run(in + r, n - r, out, w);
        if (r == n)
            break;
        Utf8Fault fault;
        if (Classify(in + r, n - r, fault) == Stop::Cut) {
            held_ = n - r;
            std::memcpy(hold_, in + r, held_);
            break;
        }
        fault.at = static_cast<std::ptrdiff_t>(r);
        fault_ = fault;
        break;
    }
    converted_ += w;
    return w;
}

bool Utf8ToCp1250::Finish() {
    if (!held_ || Failed())
        return !Failed();
    Utf8Fault fault;
    fault.kind = Utf8Fault::NotUtf8;
    fault.length = static_cast<std::uint8_t>(held_);
    std::memcpy(fault.bytes, hold_, held_);
    fault.at = -static_cast<std::ptrdiff_t>(held_);
    fault_ = fault;
    held_ = 0;
    return false;
}

bool Utf8ToCp1250Whole(std::string_view in, char* out, std::size_t& written, Utf8Fault& fault) {
    Utf8ToCp1250 converter;
    written = converter.Convert(in, out);
    const bool ok = !converter.Failed() && converter.Finish();
    fault = converter.Fault();
    if (fault.at < 0) // held at the end
        fault.at += static_cast<std::ptrdiff_t>(in.size());
    return ok;
}

std::size_t Cp1250ToUtf8(std::string_view text, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const kernels::KernelTable* table = kernels::ActiveTable();
    if (!table || !table->cp1250ToUtf8)
        return ToUtf8(in, n, out);
    constexpr std::size_t kBlock = 32;
    std::size_t r = 0, w = 0;
    while (r < n) {
        r += table->cp1250ToUtf8(text.data() + r, n - r, out + w, w);
        const std::size_t step = std::min(kBlock, n - r);
        w += ToUtf8(in + r, step, out + w);
        r += step;
    }
    return w;
}

} // namespace transcode
