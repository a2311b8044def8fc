#pragma once
// A test fixture run once per kernel target the processor has: each test uses that target's
// loops, and the widest is back in use afterwards.

#include "engine/Kernels.h"

#include <gtest/gtest.h>

#include <string>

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
