// Run with ZORCONV_FORCE_REFERENCE=1 in the environment: the converters take the reference rows
// from the start, and the switch can still be turned off.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/core.h"

TEST(ForceReference, EnvironmentForcesTheReferenceRows) {
    ASSERT_STREQ(std::getenv("ZORCONV_FORCE_REFERENCE"), "1");
    EXPECT_TRUE(IsReferencePathForced());
    EXPECT_STREQ(FastPathName(), "reference");
    EXPECT_EQ(CurrentFastKernels(), nullptr);
    SetReferencePathForced(false);
    EXPECT_FALSE(IsReferencePathForced());
    if (DetectCpuFeatures() & CPU_SSE2) {
        EXPECT_STRNE(FastPathName(), "reference");
    }
}
