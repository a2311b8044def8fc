#pragma once
// A test fixture run once per kernel target the processor has: each test uses that target's
// loops, and the widest is back in use afterwards.

#include "engine/Kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

class OnEachTarget : public ::testing::TestWithParam<kernels::Target> {
protected:
    void SetUp() override { ASSERT_TRUE(kernels::Use(GetParam())); }
    void TearDown() override { kernels::Use(kernels::Available().back()); }
};

// Instantiates FIXTURE, derived from OnEachTarget, for every target, named after it.
#define SKALMO_ON_EACH_TARGET(FIXTURE)                                                             \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Targets, FIXTURE, ::testing::ValuesIn(kernels::Available()),                               \
        [](const auto& info) { return std::string(kernels::Name(info.param)); })

// The names in `required` (separated by commas or blanks) that are not among the targets the
// fixture runs on this processor, each with the reason: a target the processor lacks, or a
// name that is no target at all.
inline std::vector<std::string> MissingTargets(std::string_view required) {
    std::vector<std::string> missing;
    const auto available = kernels::Available();
    while (!required.empty()) {
        const std::size_t start = required.find_first_not_of(", ");
        if (start == std::string_view::npos)
            break;
        required.remove_prefix(start);
        const std::string_view name = required.substr(0, required.find_first_of(", "));
        required.remove_prefix(name.size());
        bool known = false, runs = false;
        for (const auto target :
             {kernels::Target::Portable, kernels::Target::Avx2, kernels::Target::Avx512})
            if (kernels::Name(target) == name) {
                known = true;
                for (const auto have : available)
                    runs = runs || have == target;
            }
        if (!runs)
            missing.push_back(std::string(name) +
                              (known ? " (this processor lacks it)" : " (no such target)"));
    }
    return missing;
}
