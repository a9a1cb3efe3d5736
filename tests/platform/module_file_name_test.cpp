// GetModuleFileNameA's buffer rules, checked on both builds (the Windows build against the
// platform): the program's own path, cut to the buffer and reported when the buffer is short.
#include <gtest/gtest.h>

#include <string>

#include "module_file_name_rules.h"
#include "platform/win32.h"

namespace {

#ifdef _WIN32
constexpr bool kOurRuntime = false;
#else
constexpr bool kOurRuntime = true;
#endif

TEST(ModuleFileName, ShortBuffersAreCutTerminatedAndReported) {
    char full[MAX_PATH];
    SetLastError(0xDEAD);
    const DWORD len = GetModuleFileNameA(nullptr, full, MAX_PATH);
    ASSERT_GT(len, 5u);
    ASSERT_LT(len, (DWORD)MAX_PATH);
    EXPECT_EQ(std::string(full).size(), len);
    const std::string path = full;
    ExpectModuleFileNameBufferRules(nullptr, path, kOurRuntime);
    // The program's handle names the same file.
    char again[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), again, MAX_PATH), len);
    EXPECT_EQ(std::string(again), path);
}

}  // namespace
