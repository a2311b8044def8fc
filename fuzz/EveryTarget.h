#pragma once
// Runs a fuzz target's checks once per kernel target the processor has, so that a vector
// loop that differs from the per-character rules by one byte stops the run.

#include "engine/Kernels.h"

#include <string>
#include <string_view>

namespace fuzz {

template <class F> void OnEveryTarget(F check) {
    const kernels::Target was = kernels::Active();
    for (const kernels::Target target : kernels::Available()) {
        kernels::Use(target);
        check();
    }
    kernels::Use(was);
}

// `bytes` repeated to at least `size` bytes (empty stays empty): short inputs then fill the
// vector loops' whole blocks too.
inline std::string Repeated(std::string_view bytes, std::size_t size) {
    std::string longer(bytes);
    while (!bytes.empty() && longer.size() < size)
        longer += bytes;
    return longer;
}

} // namespace fuzz
