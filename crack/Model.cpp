/*
 * Provides the breaker's language model. The assembler block embeds the table bytes in read-only
 * data, and ParseModel checks their size and header, then lays the three spans over them.
 * Hungarian does this once and aborts on failure. TextCost sums trigram costs along a text.
 */
#include "crack/Model.h"

#include "engine/CipherState.h"
#include "engine/Coders.h"

#include <algorithm>
#include <cstdlib>

// The table built by crack/model/build-model.sh, linked in as it is stored.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
asm(".section .rodata\n"
    ".balign 64\n"
    ".global skalmo_hungarian_model\n"
    "skalmo_hungarian_model:\n"
    ".incbin \"" SKALMO_MODEL_FILE "\"\n"
    ".global skalmo_hungarian_model_end\n"
    "skalmo_hungarian_model_end:\n"
    ".previous\n");

extern "C" const std::uint8_t skalmo_hungarian_model[];
extern "C" const std::uint8_t skalmo_hungarian_model_end[];

namespace crack {

bool ParseModel(std::span<const std::uint8_t> bytes, ModelTable& table) {
    // Any other size or header is refused before a span is made, so no span can run past the
    // bytes.
    if (bytes.size() != kModelSize ||
        !std::equal(kModelMagic.begin(), kModelMagic.end(), bytes.begin()))
        return false;
    const std::uint8_t* p = bytes.data() + kModelMagic.size();
    table.unigram = std::span<const std::uint8_t, kClasses>(p, kClasses);
    p += kClasses;
    table.bigram = std::span<const std::uint8_t, kClasses * kClasses>(p, kClasses * kClasses);
    p += kClasses * kClasses;
    table.trigram = std::span<const std::uint8_t, kClasses * kClasses * kClasses>(
        p, kClasses * kClasses * kClasses);
    return true;
}

const ModelTable& Hungarian() {
    static const ModelTable table = [] {
        // Spans of fixed extent cannot start empty, so the table first points at the embedded
        // bytes and ParseModel then sets each span's offset.
        ModelTable t{std::span<const std::uint8_t, kClasses>(skalmo_hungarian_model, kClasses),
                     std::span<const std::uint8_t, kClasses * kClasses>(skalmo_hungarian_model,
                                                                        kClasses * kClasses),
                     std::span<const std::uint8_t, kClasses * kClasses * kClasses>(
                         skalmo_hungarian_model, kClasses * kClasses * kClasses)};
        const auto size =
            static_cast<std::size_t>(skalmo_hungarian_model_end - skalmo_hungarian_model);
        if (!ParseModel({skalmo_hungarian_model, size}, t))
            std::abort(); // the build links the table it checked
        return t;
    }();
    return table;
}

std::uint64_t TextCost(const ModelTable& model, std::string_view text) {
    static const PositionTable positions = PositionsOf(CipherAlphabet());
    std::uint64_t cost = 0;
    // Both context classes start as the bar, so the first character is scored as if after a line
    // break: "ab" costs Cost(bar, bar, a) + Cost(bar, a, b). A character outside the alphabet
    // falls into the bar class.
    std::size_t a = kBarClass, b = kBarClass;
    for (const char ch : text) {
        const std::size_t c = ClassOfPosition(positions[static_cast<unsigned char>(ch)]);
        cost += model.Cost(a, b, c);
        a = b;
        b = c;
    }
    return cost;
}

} // namespace crack
