/*
 * Loads the built module through the platform loader and gives tests typed access to four of its
 * exports. The constructor resolves them all, so the forwarding calls are valid only while
 * Loaded() is true. The destructor releases the handle, so objects from Factory() must be released
 * before then.
 */
#include "module_under_test.h"

#include <gtest/gtest.h>

#include <filesystem>

std::string ModulePath()
{
    return std::filesystem::absolute(ZORCONV_MODULE_PATH).lexically_normal().string();
}

CModuleUnderTest::CModuleUnderTest()
{
    m_hModule = LoadLibraryA(ModulePath().c_str());
    EXPECT_NE(m_hModule, nullptr) << "LoadLibraryA(" << ModulePath() << "): error " << GetLastError();
    if (!m_hModule)
        return;
    m_pfnCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(Resolve("DllCanUnloadNow"));
    m_pfnGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(Resolve("DllGetClassObject"));
    m_pfnRegister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(Resolve("DllRegisterServer"));
    m_pfnUnregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(Resolve("DllUnregisterServer"));
    // A partly resolved module counts as not loaded, so one Loaded() check covers all four
    // pointers.
    if (!m_pfnCanUnloadNow || !m_pfnGetClassObject || !m_pfnRegister || !m_pfnUnregister) {
        ADD_FAILURE() << "an entry point is missing";
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
}

CModuleUnderTest::~CModuleUnderTest()
{
    if (m_hModule)
        FreeLibrary(m_hModule);
}

void* CModuleUnderTest::Resolve(const char* name) const
{
    return reinterpret_cast<void*>(GetProcAddress(m_hModule, name));
}

IClassFactory* CModuleUnderTest::Factory() const
{
    void* pv = nullptr;
    // A failed call is recorded but does not throw, so callers must still check for null.
    EXPECT_EQ(GetClassObject(kClsidZorConv, IID_IClassFactory, &pv), S_OK);
    return static_cast<IClassFactory*>(pv);
}
