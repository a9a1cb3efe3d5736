// Run with ZORCONV_FORCE_REFERENCE=1 in the environment: the core reads no configuration, so the
// variable the tools look at changes nothing here, and only the switch itself forces the reference.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/core.h"

TEST(ForceReference, TheEnvironmentLeavesTheChosenKernels) {
    ASSERT_STREQ(std::getenv("ZORCONV_FORCE_REFERENCE"), "1");
    EXPECT_FALSE(IsReferencePathForced());
    if (DetectVectorFeatures() & CPU_SSE2) {
        EXPECT_STRNE(FastPathName(), "reference");
        EXPECT_NE(CurrentFastKernels(), nullptr);
    }
    SetReferencePathForced(true);
    EXPECT_TRUE(IsReferencePathForced());
    EXPECT_STREQ(FastPathName(), "reference");
    EXPECT_EQ(CurrentFastKernels(), nullptr);
    SetReferencePathForced(false);
    EXPECT_FALSE(IsReferencePathForced());
}
