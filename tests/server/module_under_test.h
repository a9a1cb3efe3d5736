// The built ZorConvFilter.ax, loaded as a COM client loads it: through the platform's loader,
// with its exports looked up by name.
#pragma once

#include <string>

#include "platform/win32.h"

// The filter's class id and its registry key, written out here rather than taken from the
// module's headers, so a wrong id there shows up as a failure.
inline const CLSID kClsidZorConv = {0xC246C9F2, 0x0B6B, 0x48AC, {0x80, 0xFB, 0xA9, 0x21, 0xE3, 0xC4, 0x3A, 0x60}};
inline const char kClassKey[] = "CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}";

// Absolute path of the module the build produced.
std::string ModulePath();

class CModuleUnderTest {
public:
    CModuleUnderTest();
    ~CModuleUnderTest();

    bool Loaded() const { return m_hModule != nullptr; }
    HMODULE Handle() const { return m_hModule; }

    HRESULT CanUnloadNow() const { return m_pfnCanUnloadNow(); }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const
    {
        return m_pfnGetClassObject(clsid, iid, ppv);
    }
    HRESULT RegisterServer() const { return m_pfnRegister(); }
    HRESULT UnregisterServer() const { return m_pfnUnregister(); }

    // The module's class factory, or null (with a test failure) when it is not handed out.
    IClassFactory* Factory() const;

    CModuleUnderTest(const CModuleUnderTest&) = delete;
    CModuleUnderTest& operator=(const CModuleUnderTest&) = delete;

private:
    void* Resolve(const char* name) const;

    HMODULE m_hModule = nullptr;
    LPFNCANUNLOADNOW m_pfnCanUnloadNow = nullptr;
    LPFNGETCLASSOBJECT m_pfnGetClassObject = nullptr;
    HRESULT(STDAPICALLTYPE* m_pfnRegister)() = nullptr;
    HRESULT(STDAPICALLTYPE* m_pfnUnregister)() = nullptr;
};
