#pragma once
// The vector widths the codes' buffer loops are built for, and which one runs. Every target
// gives the same bytes and raises the same errors as the portable loops; the widest one the
// processor has is chosen at the first use, unless SKALMO_KERNELS names another (portable,
// avx2 or avx512), which tests and benchmarks use to compare them; the command line refuses
// any other value (SettingRefusal).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kernels {

enum class Target {
    Portable, // SSE2 on x86-64, plain C++ elsewhere
    Avx2,     // AVX2 and BMI2
    Avx512,   // AVX-512 BW and VL with VBMI and VBMI2
};

std::string_view Name(Target target);

// The targets this processor can run: the portable one first, the widest last.
std::vector<Target> Available();

// The target the loops use now.
Target Active();

// Why the SKALMO_KERNELS setting cannot be followed: empty when it is unset, empty, or names a
// target this processor has; otherwise a message in Hungarian (UTF-8) that shows the value as
// `quote` gives it.
std::string SettingRefusal(const std::function<std::string(std::string_view)>& quote);

// Makes the loops use `target` from now on; false, changing nothing, when the processor
// lacks it. Not for use while another thread codes.
bool Use(Target target);

} // namespace kernels
