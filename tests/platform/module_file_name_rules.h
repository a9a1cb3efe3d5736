// GetModuleFileNameA's buffer rules for one module handle, shared by the loader test (a loaded
// module) and the module name test (the program, on both builds): a buffer with room for the path
// and its terminator gets the whole path; a shorter one gets the path cut to size - 1 characters,
// terminated, with the size returned and ERROR_INSUFFICIENT_BUFFER; nothing is written past the
// size given.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

// bOurRuntime: hold the call to what our runtime promises beyond the platform's documented
// behaviour. A short buffer always ends in the terminator (older implementations, Wine's among
// them, put the next character of the path there instead), and a call that succeeds clears the
// last error (the platform leaves it as it was).
inline void ExpectModuleFileNameBufferRules(HMODULE h, const std::string& path, bool bOurRuntime) {
    const DWORD len = (DWORD)path.size();
    ASSERT_GT(len, 5u);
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
        SetLastError(bOurRuntime ? 0xDEAD : ERROR_SUCCESS);
        EXPECT_EQ(GetModuleFileNameA(h, &buf[0], c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(buf.substr(0, c.text.size()), c.text);
        const char last = buf[c.text.size()];
        if (bOurRuntime || c.error == ERROR_SUCCESS)
            EXPECT_EQ(last, '\0');
        else
            EXPECT_TRUE(last == '\0' || last == path[c.text.size()]);
        EXPECT_EQ(buf.substr(c.size), std::string(8, '#'));  // nothing past the size given
    }
}
