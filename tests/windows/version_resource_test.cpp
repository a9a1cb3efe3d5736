// The version resource as the platform's own reader returns it: the strings a property page or the
// registration tools show, and the fixed version an installer compares.
#include "module_under_test.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct StringCase {
    const char* key;
    const char* value;
};
static const StringCase kStrings[] = {
    {"ActiveMovie", "Filter dll"},
    {"FileDescription", "Zorvel Conversion Filter"},
    {"FileVersion", "1.01"},
    {"InternalName", "ZorConvFilter.ax"},
    {"OLESelfRegister", "AM20"},
    {"OriginalFilename", "ZorConvFilter.ax"},
    {"ProductName", "Zorvel Conversion Filter"},
    {"ProductVersion", "1.01"},
};

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& path = ModulePath();
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_NE(size, 0u) << "no version resource in " << path << ", error " << GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, m_block.data())) << GetLastError();
    }

    // Returns the bytes of a value of the block, or null with length 0.
    const void* Query(const std::string& subBlock, UINT* pLen) {
        void* p = nullptr;
        *pLen = 0;
        if (!VerQueryValueA(m_block.data(), subBlock.c_str(), &p, pLen)) return nullptr;
        return p;
    }

    std::vector<char> m_block;
};

TEST_F(VersionResource, EveryStringUnderUsEnglishWesternTable) {
    for (const StringCase& c : kStrings) {
        SCOPED_TRACE(c.key);
        UINT len = 0;
        const char* p = static_cast<const char*>(Query(std::string("\\StringFileInfo\\040904e4\\") + c.key, &len));
        ASSERT_NE(p, nullptr) << "missing";
        // The length counts the terminating zero; a value must not run past it either.
        EXPECT_EQ(std::string(p, strnlen(p, len)), c.value);
    }
}

TEST_F(VersionResource, TranslationPointsAtTheStringTable) {
    UINT len = 0;
    const WORD* p = static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", &len));
    ASSERT_NE(p, nullptr);
    ASSERT_GE(len, 4u);
    EXPECT_EQ(p[0], 0x0409);
    EXPECT_EQ(p[1], 0x04E4);
}

TEST_F(VersionResource, FixedVersionIs1_0_0_1ForADll) {
    UINT len = 0;
    const auto* p = static_cast<const VS_FIXEDFILEINFO*>(Query("\\", &len));
    ASSERT_NE(p, nullptr);
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(p->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(p->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(p->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(p->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(p->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(p->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
