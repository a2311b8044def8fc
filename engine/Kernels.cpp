// Which kernel target runs: the widest the processor has, or the one SKALMO_KERNELS names.
#include "engine/Kernels.h"

#include "engine/KernelTable.h"

#include <atomic>
#include <cstdlib>

// Not with clang, whose C++ does not know the C spelling _Bool that the header uses.
#if defined(__x86_64__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define SKALMO_LIBC_CPU_FEATURES 1
#endif

namespace kernels {
namespace {

constexpr KernelTable kPortableTable{Target::Portable, nullptr, nullptr, nullptr, nullptr,
                                     nullptr,          nullptr, nullptr, nullptr};

// The features the C library found usable (glibc 2.33 and later), the system saving the wide
// registers included: its loader asked the processor once at start-up, and this reads what it
// found. Elsewhere the compiler's run-time processor model answers; it asks the processor
// again at start-up, an instruction that a virtual machine traps each time.
bool Supports(Target target) {
#if defined(SKALMO_LIBC_CPU_FEATURES)
    switch (target) {
    case Target::Avx2:
        return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI2);
    case Target::Avx512:
        return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
               CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
               CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI2);
    case Target::Portable:
        break;
    }
#elif defined(__x86_64__)
    __builtin_cpu_init();
    switch (target) {
    case Target::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    case Target::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    case Target::Portable:
        break;
    }
#endif
    return target == Target::Portable;
}

const KernelTable* TableOf(Target target) {
#if defined(__x86_64__)
    if (target == Target::Avx2)
        return &kAvx2Table;
    if (target == Target::Avx512)
        return &kAvx512Table;
#endif
    return &kPortableTable;
}

constexpr Target kAll[] = {Target::Portable, Target::Avx2, Target::Avx512};

const KernelTable* Initial() {
    const char* named = std::getenv("SKALMO_KERNELS");
    const std::string_view wanted = named ? named : "";
    const KernelTable* chosen = &kPortableTable;
    for (const Target target : kAll)
        if (Supports(target)) {
            if (Name(target) == wanted)
                return TableOf(target);
            chosen = TableOf(target);
        }
    return chosen;
}

std::atomic<const KernelTable*>& Slot() {
    static std::atomic<const KernelTable*> slot{Initial()};
    return slot;
}

} // namespace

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
    std::vector<Target> targets;
    for (const Target target : kAll)
        if (Supports(target))
            targets.push_back(target);
    return targets;
}

namespace {

// "a, b vagy c".
std::string Listed(const std::vector<Target>& targets) {
    std::string list;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i)
            list += i + 1 == targets.size() ? " vagy " : ", ";
        list += Name(targets[i]);
    }
    return list;
}

} // namespace

std::string SettingRefusal(const std::function<std::string(std::string_view)>& quote) {
    const char* named = std::getenv("SKALMO_KERNELS");
    const std::string_view wanted = named ? named : "";
    if (wanted.empty())
        return {};
    for (const Target target : kAll)
        if (Name(target) == wanted) {
            if (Supports(target))
                return {};
            return "a SKALMO_KERNELS változó " + quote(wanted) +
                   " célját ez a processzor nem tudja futtatni (ezen a gépen: " +
                   Listed(Available()) + ")";
        }
    return "ismeretlen SKALMO_KERNELS érték: " + quote(wanted) + " (" +
           Listed({std::begin(kAll), std::end(kAll)}) + ")";
}

Target Active() {
    return Slot().load(std::memory_order_relaxed)->target;
}

bool Use(Target target) {
    if (!Supports(target))
        return false;
    Slot().store(TableOf(target), std::memory_order_relaxed);
    return true;
}

const KernelTable* ActiveTable() {
    const KernelTable* table = Slot().load(std::memory_order_relaxed);
    return table->target == Target::Portable ? nullptr : table;
}

} // namespace kernels
