// Which kernel targets the engine's tests ran on this machine; SKALMO_REQUIRE_KERNELS names
// those that must be among them, so that a machine without one cannot pass unnoticed.
#include "engine/Kernels.h"
#include "tests/engine/OnEachTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

TEST(KernelTargets, TheRequiredOnesRan) {
    std::string ran;
    for (const auto target : kernels::Available()) {
        if (!ran.empty())
            ran += ' ';
        ran += kernels::Name(target);
    }
    std::cout << "engine_tests: kernel targets run: " << ran << "\n";
    RecordProperty("kernel_targets", ran);

    const char* required = std::getenv("SKALMO_REQUIRE_KERNELS");
    if (!required)
        return;
    for (const std::string& missing : MissingTargets(required))
        ADD_FAILURE() << "SKALMO_REQUIRE_KERNELS names " << missing
                      << "; the targets run are: " << ran;
}

// Names that hold on every processor: the portable target always runs, a typo never does.
TEST(KernelTargets, MissingNamesTheTargetsThatDidNotRun) {
    using List = std::vector<std::string>;
    EXPECT_EQ(MissingTargets(""), List{});
    EXPECT_EQ(MissingTargets(" portable,"), List{});
    EXPECT_EQ(MissingTargets("portable,avx3 AVX2"),
              (List{"avx3 (no such target)", "AVX2 (no such target)"}));
}

} // namespace
