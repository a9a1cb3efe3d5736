// The process queries of the Linux runtime: the processors the process may run on.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include "platform/win32.h"

namespace {

// Compares the affinity query with the scheduler's own answer bit by bit, then checks its
// refusals: a handle that isn't the process, a null handle or a missing mask pointer fails and
// leaves the caller's masks alone.
TEST(ProcessAffinity, ReportsTheProcessorsTheProcessMayUse) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_NE(process, 0u);
    EXPECT_EQ(process & ~system, 0u);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // A mask has one bit per processor, 64 of them for an 8-byte DWORD_PTR. A larger processor set
    // can't be matched bit for bit, so the comparison is skipped.
    if (CPU_COUNT(&set) <= int(sizeof(DWORD_PTR) * 8)) {
        EXPECT_EQ(__builtin_popcountll(process), CPU_COUNT(&set));
        for (int cpu = 0; cpu < int(sizeof(DWORD_PTR) * 8); ++cpu)
            EXPECT_EQ((process >> cpu) & 1, DWORD_PTR(CPU_ISSET(cpu, &set) ? 1 : 0)) << "processor " << cpu;
    }
}

TEST(ProcessAffinity, RefusesOtherHandlesAndMissingMasks) {
    DWORD_PTR process = 7, system = 7;
    SetLastError(0);
    EXPECT_FALSE(GetProcessAffinityMask(reinterpret_cast<HANDLE>(0x1234), &process, &system));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), &process, nullptr));
    EXPECT_EQ(process, 7u);
    EXPECT_EQ(system, 7u);
}

}  // namespace
