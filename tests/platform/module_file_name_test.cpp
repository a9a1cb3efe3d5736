// GetModuleFileNameA's buffer rules, checked on both builds (the Windows build against the
// platform): the program's own path, cut to the buffer and reported when the buffer is short.
#include <gtest/gtest.h>

#include <string>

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
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error;
        std::string text;
    };
    const Case kCases[] = {
        {len + 1, len, ERROR_SUCCESS, path},
        {len + 50, len, ERROR_SUCCESS, path},
        // Too small: cut to size - 1 characters, terminated, the size returned.
        {len, len, ERROR_INSUFFICIENT_BUFFER, path.substr(0, len - 1)},
        {5, 5, ERROR_INSUFFICIENT_BUFFER, path.substr(0, 4)},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        std::string buf(c.size + 8, '#');
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetModuleFileNameA(nullptr, &buf[0], c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(buf.substr(0, c.text.size()), c.text);
        // The last character of a short buffer is the terminator (older implementations, Wine's
        // among them, put the next character of the path there instead; ours terminates).
        const char last = buf[c.text.size()];
        if (kOurRuntime || c.error == ERROR_SUCCESS)
            EXPECT_EQ(last, '\0');
        else
            EXPECT_TRUE(last == '\0' || last == path[c.text.size()]);
        EXPECT_EQ(buf.substr(c.size), std::string(8, '#'));  // nothing past the size given
    }
    // The program's handle names the same file.
    char again[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), again, MAX_PATH), len);
    EXPECT_EQ(std::string(again), path);
}

}  // namespace
