// COM basics: class ids as text both ways, per-thread initialisation counts, task memory. The
// Windows build runs the same cases against the platform's COM runtime.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win32.h"

namespace {

// Where the platform leaves the result undefined (a null buffer, the output after a parse
// failure), our runtime refuses the buffer and clears the output; the Windows build of these
// tests checks only what the platform defines.
#ifdef _WIN32
constexpr bool kOurRuntime = false;
#else
constexpr bool kOurRuntime = true;
#endif

std::wstring Text(const GUID& g) {
    WCHAR buf[CHARS_IN_GUID];
    EXPECT_EQ(StringFromGUID2(g, buf, CHARS_IN_GUID), CHARS_IN_GUID);
    return buf;
}

TEST(ComGuidText, FormatsBracedUpperCaseAndParsesBack) {
    static const struct { GUID guid; const wchar_t* text; } kCases[] = {
        {CLSID_NULL, L"{00000000-0000-0000-0000-000000000000}"},
        {IID_IUnknown, L"{00000000-0000-0000-C000-000000000046}"},
        {CLSID_FilterMapper2, L"{CDA42200-BD88-11D0-BD4E-00A0C911CE86}"},
        {{0xC246C9F2, 0x0B6B, 0x48AC, {0x80, 0xFB, 0xA9, 0x21, 0xE3, 0xC4, 0x3A, 0x60}},
         L"{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}"},
        {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        // Byte order of the last eight bytes is memory order, not a number.
        {{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}},
         L"{01020304-0506-0708-090A-0B0C0D0E0F10}"},
    };
    for (const auto& c : kCases) {
        std::wstring text = Text(c.guid);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(text, c.text);
        CLSID back;
        EXPECT_EQ(CLSIDFromString(text.c_str(), &back), S_OK);
        EXPECT_TRUE(IsEqualGUID(back, c.guid));
    }
    // Lower-case digits parse to the same id.
    CLSID lower;
    EXPECT_EQ(CLSIDFromString(L"{cda42200-bd88-11d0-bd4e-00a0c911ce86}", &lower), S_OK);
    EXPECT_TRUE(IsEqualCLSID(lower, CLSID_FilterMapper2));

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_FilterMapper2, &allocated), S_OK);
    EXPECT_EQ(std::wstring(allocated), Text(CLSID_FilterMapper2));
    CoTaskMemFree(allocated);
}

TEST(ComGuidText, ShortBufferGetsNothing) {
    for (int size : {0, 1, CHARS_IN_GUID - 1}) {
        SCOPED_TRACE(size);
        WCHAR buf[CHARS_IN_GUID + 1];
        for (WCHAR& c : buf)
            c = L'#';
        EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, size), 0);
        EXPECT_EQ(buf[0], L'#');
    }
    if (kOurRuntime) {
        EXPECT_EQ(StringFromGUID2(IID_IUnknown, nullptr, CHARS_IN_GUID), 0);
    }
}

TEST(ComGuidText, MalformedTextIsRefused) {
    static const wchar_t* kBad[] = {
        L"",
        L"CDA42200-BD88-11D0-BD4E-00A0C911CE86",     // no braces
        L"{CDA42200-BD88-11D0-BD4E-00A0C911CE86",    // unterminated
        L"{CDA42200-BD88-11D0-BD4E-00A0C911CE86}x",  // trailing text
        L"{CDA42200-BD88-11D0-BD4E-00A0C911CE8}",    // one digit short
        L"{CDA42200+BD88-11D0-BD4E-00A0C911CE86}",   // wrong separator
        L"{CDA4220G-BD88-11D0-BD4E-00A0C911CE86}",   // not hexadecimal
        L"{CDA42200-BD88-11D0-BD4E00A0C911CE86-}",   // separator misplaced
        L"{",
    };
    for (const wchar_t* s : kBad) {
        SCOPED_TRACE(std::string(s, s + wcslen(s)));
        CLSID out = CLSID_FilterMapper;
        EXPECT_EQ(CLSIDFromString(s, &out), CO_E_CLASSSTRING);
        if (kOurRuntime) {
            EXPECT_TRUE(IsEqualGUID(out, CLSID_NULL));
        }
    }
    CLSID out = CLSID_FilterMapper;
    EXPECT_EQ(CLSIDFromString(nullptr, &out), S_OK);
    EXPECT_TRUE(IsEqualGUID(out, CLSID_NULL));
    EXPECT_EQ(CLSIDFromString(L"{CDA42200-BD88-11D0-BD4E-00A0C911CE86}", nullptr), E_INVALIDARG);
}

TEST(ComInit, CountsPerThreadAndKeepsTheFirstModel) {
    // Each thread starts uninitialised, whatever other threads did.
    auto onThread = [](auto fn) { std::thread(fn).join(); };
    onThread([&onThread] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        onThread([] {
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            CoUninitialize();
        });
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // one initialisation still open
        CoUninitialize();
        CoUninitialize();
        // Balanced again: the next call initialises afresh, and may pick another model.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
        CoUninitialize();  // an extra call does no harm
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    });
}

TEST(ComTaskMemory, AllocReallocFree) {
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        p[i] = (BYTE)i;
    p = static_cast<BYTE*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], i);
    CoTaskMemFree(p);
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
    CoTaskMemFree(nullptr);
    void* fresh = CoTaskMemRealloc(nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    CoTaskMemFree(fresh);
}

}  // namespace
