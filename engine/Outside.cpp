// Counting the characters of a text outside an alphabet: the vector loop of the kernel target
// for whole blocks, a table loop for the rest.
#include "engine/Coders.h"

namespace {

// Adds each byte flagged outside to count and records its index in first only while count is still
// zero; it returns n, the bytes it covered, like the kernel it stands in for.
std::size_t CountPortably(const kernels::OutsideTables& t, const char* in, std::size_t n,
                          std::size_t& count, std::size_t& first) {
    for (std::size_t i = 0; i < n; ++i)
        if (t.outside[static_cast<unsigned char>(in[i])]) {
            if (!count)
                first = i;
            ++count;
        }
    return n;
}

} // namespace

kernels::OutsideTables OutsideTablesOf(const PositionTable& positions) {
    kernels::OutsideTables t{};
    for (std::size_t b = 0; b < 256; ++b) {
        // A byte is outside when its position is 0; each inside byte sets bit (b >> 4) & 7 at
        // index b & 15 of its half, so 0x41 sets bit 4 of lowHalf[1].
        t.outside[b] = positions[b] == 0;
        if (!t.outside[b])
            (b < 0x80 ? t.lowHalf : t.highHalf)[b & 15] |=
                static_cast<std::uint8_t>(1u << ((b >> 4) & 7));
    }
    return t;
}

std::size_t CountOutside(const kernels::OutsideTables& tables, std::string_view text,
                         std::size_t& first) {
    std::size_t count = 0, at = 0;
    if (const kernels::KernelTable* table = kernels::ActiveTable(); table && table->countOutside)
        at = table->countOutside(tables, text.data(), text.size(), count, first);
    std::size_t tailFirst = 0;
    const std::size_t before = count;
    std::size_t tail = 0;
    // The tail counts from zero so tailFirst is relative to at; first takes it only when the
    // kernel found none, and stays untouched if both counts are zero.
    CountPortably(tables, text.data() + at, text.size() - at, tail, tailFirst);
    if (tail && !before)
        first = at + tailFirst;
    return before + tail;
}
