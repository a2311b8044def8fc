#include "engine/Kernels.h"

namespace kernels {

std::string_view Name(Target target) {
    switch (target) {
    case Target::Avx2:
        return "avx2";
    case Target::Avx512:
        return "avx512";
    case Target::Portable:
        break;
    }
    return "portable";
}

std::vector<Target> Available() {
    return {Target::Portable};
}

Target Active() {
    return Target::Portable;
}

bool Use(Target target) {
    return target == Target::Portable;
}

} // namespace kernels
