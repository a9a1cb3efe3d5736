// The small Win32 subset: version query, rectangles, the last error, text conversion.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win32.h"

namespace {

TEST(Win32Version, ReportsAnNtVersionAndChecksTheRecordSize) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
    EXPECT_GE(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.szCSDVersion[0], '\0');

    // The size field stays zero here, so the call must refuse the record without writing to it;
    // the 77 is a marker that would reveal a write.
    OSVERSIONINFOA unset = {};
    unset.dwMajorVersion = 77;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&unset));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(unset.dwMajorVersion, 77u);
    EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(Win32Rect, EmptyAndSet) {
    RECT r = {1, 2, 3, 4};
    // The rectangle has area because left 1 is below right 3 and top 2 is below bottom 4.
    EXPECT_FALSE(IsRectEmpty(&r));
    EXPECT_TRUE(SetRectEmpty(&r));
    // The OR of the four sides is zero only when every side is zero.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_TRUE(IsRectEmpty(&r));
    EXPECT_FALSE(SetRectEmpty(nullptr));
    EXPECT_TRUE(SetRect(&r, -5, -6, 7, 8));
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.bottom, 8);
}

TEST(Win32LastError, IsPerThread) {
    // The value is set before the thread starts, so the thread would see it if the error were
    // shared. The last check proves the opposite direction: the thread's own error does not come
    // back here.
    SetLastError(ERROR_MORE_DATA);
    std::thread([] {
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MORE_DATA);
}

TEST(Win32Text, Utf8AndWideRoundTrip) {
    static const struct { const char* narrow; const wchar_t* wide; } kCases[] = {
        {"", L""},
        {"In", L"In"},
        {"Zorvel Conversion Filter", L"Zorvel Conversion Filter"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x8E\xA5", L"\U0001F3A5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.narrow);
        // Each direction is measured with a null buffer first and then converted under the other
        // code page constant, so the test also requires CP_ACP and CP_UTF8 to agree. A length of
        // -1 includes the terminator: "In" gives 3.
        int n = MultiByteToWideChar(CP_ACP, 0, c.narrow, -1, nullptr, 0);
        // wcslen counts wchar_t units, so the last case expects 2 where wchar_t has 32 bits and 3
        // where it has 16.
        EXPECT_EQ(n, (int)wcslen(c.wide) + 1);
        std::wstring w(n, L'#');
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.narrow, -1, &w[0], n), n);
        // Going through c_str() drops the converted terminator, which w holds as its last element.
        EXPECT_EQ(std::wstring(w.c_str()), c.wide);

        int m = WideCharToMultiByte(CP_UTF8, 0, c.wide, -1, nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(m, (int)strlen(c.narrow) + 1);
        std::string s(m, '#');
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.wide, -1, &s[0], m, nullptr, nullptr), m);
        EXPECT_EQ(std::string(s.c_str()), c.narrow);
    }
}

TEST(Win32Text, ShortBuffersAndBadInputFailCleanly) {
    WCHAR w[3] = {L'#', L'#', L'#'};
    SetLastError(0);
    // Six letters and the terminator need 7 units, and only 3 are offered.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    char s[2] = {'#', '#'};
    // This character takes three bytes in UTF-8, four with the terminator, against a buffer of 2.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u20AC", -1, s, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A broken sequence becomes a replacement character instead of reading past the end.
    const char broken[] = {'a', '\xE2', '\x82'};
    // The length is explicit because the array has no terminator. A result of 3 means 'a' and two
    // more units for the two bytes of the cut sequence.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, broken, 3, w, 3), 3);
    EXPECT_EQ(w[0], L'a');
    EXPECT_EQ(w[1], (WCHAR)0xFFFD);
    // Sequences that encode no character each become replacement characters.
    static const char* kInvalid[] = {
        "\xC0\xAF",          // overlong '/'
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    for (const char* bad : kInvalid) {
        SCOPED_TRACE(bad);
        WCHAR out[8];
        int n = MultiByteToWideChar(CP_UTF8, 0, bad, (int)strlen(bad), out, 8);
        // The number of replacements per sequence is left open, but zero must stop the case, since
        // the loop below would then check nothing.
        ASSERT_GE(n, 1);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[i], (WCHAR)0xFFFD);
    }
    // Explicit lengths convert exactly that many units, terminator or not.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "xyz", 2, nullptr, 0), 2);
}

}  // namespace
