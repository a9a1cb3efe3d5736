// The module's exports as the Windows loader resolves them, called through the platform's calling
// convention: a 32-bit export with the wrong convention or a decorated name fails here, not on Linux.
#include "module_under_test.h"
#include "zor_ids.h"

#include <gtest/gtest.h>
#include <strmif.h>
#include <windows.h>

namespace {

using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// {00000000-0000-0000-C000-000000000046} is IUnknown's; this one is no class anybody serves.
const CLSID kUnknownClass = {0x1d0bd3e4, 0x7a5e, 0x4b8c, {0x9e, 0x11, 0x52, 0x0c, 0x33, 0x8f, 0x61, 0xa2}};

// Each test gets its own fixture, and with it its own LoadLibrary and FreeLibrary pair. Objects
// obtained from the module must be released before the test body ends, because their code lives in
// the module that TearDown lets go.
class ModuleExports : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so the tests can call both pointers without
    // checking them.
    void SetUp() override {
        m_hModule = LoadLibraryA(ModulePath().c_str());
        ASSERT_NE(m_hModule, nullptr) << "LoadLibrary " << ModulePath() << ": error " << GetLastError();
        m_pfnCanUnload = reinterpret_cast<CanUnloadFn>(Resolve("DllCanUnloadNow"));
        m_pfnGetClassObject = reinterpret_cast<GetClassObjectFn>(Resolve("DllGetClassObject"));
        ASSERT_NE(m_pfnCanUnload, nullptr);
        ASSERT_NE(m_pfnGetClassObject, nullptr);
    }
    // FARPROC's own signature means nothing; going through void* says so to the compiler.
    void* Resolve(const char* name) { return reinterpret_cast<void*>(GetProcAddress(m_hModule, name)); }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the handle may still be null.
        if (m_hModule) FreeLibrary(m_hModule);
    }

    HMODULE m_hModule = nullptr;
    CanUnloadFn m_pfnCanUnload = nullptr;
    GetClassObjectFn m_pfnGetClassObject = nullptr;
};

TEST_F(ModuleExports, OrdinalsOneToFiveAreTheNamedEntryPoints) {
    static const struct {
        WORD ordinal;
        const char* name;
    } kExports[] = {
        {1, "DllCanUnloadNow"}, {2, "DllGetClassObject"}, {3, "DllMain"},
        {4, "DllRegisterServer"}, {5, "DllUnregisterServer"},
    };
    for (const auto& e : kExports) {
        SCOPED_TRACE(e.name);
        FARPROC byName = GetProcAddress(m_hModule, e.name);
        // MAKEINTRESOURCEA passes the number in the place of the name pointer, which
        // GetProcAddress recognises by its zero high part.
        FARPROC byOrdinal = GetProcAddress(m_hModule, MAKEINTRESOURCEA(e.ordinal));
        // Without this check two failed lookups would compare equal and pass.
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, byOrdinal);
    }
    // The neighbours on both sides of the range must be empty, so an added or shifted export is
    // noticed too.
    EXPECT_EQ(GetProcAddress(m_hModule, MAKEINTRESOURCEA(6)), nullptr);
    EXPECT_EQ(GetProcAddress(m_hModule, MAKEINTRESOURCEA(0)), nullptr);
}

TEST_F(ModuleExports, ClassObjectRequestsAnswerAsCom) {
    static const struct {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        // The last row fixes the order of the checks: with both the class and the interface wrong,
        // the answer is about the interface.
        HRESULT want;
    } kCases[] = {
        {"factory", &kClsidZorConv, &IID_IClassFactory, S_OK},
        {"factory as IUnknown", &kClsidZorConv, &IID_IUnknown, S_OK},
        {"other class", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"filter interface from the module", &kClsidZorConv, &IID_IBaseFilter, E_NOINTERFACE},
        {"other class, other interface", &kUnknownClass, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A non-null start value shows that a refused request really clears the out pointer, as
        // COM requires, rather than leaving it untouched.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_pfnGetClassObject(*c.clsid, *c.iid, &pv), c.want);
        if (SUCCEEDED(c.want)) {
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(m_pfnCanUnload(), S_FALSE) << "a live factory must keep the module loaded";
            // Whichever interface was asked for, its table begins with IUnknown's methods, so this
            // cast is enough to release it.
            static_cast<IUnknown*>(pv)->Release();
        } else {
            EXPECT_EQ(pv, nullptr);
        }
        // This holds after both outcomes: the factory was released, and a refused request must not
        // leave a count behind.
        EXPECT_EQ(m_pfnCanUnload(), S_OK);
    }
}

TEST_F(ModuleExports, FactoryMakesTheFilterAndLockServerHoldsTheModule) {
    // The starting point: nothing is held yet, so a later S_FALSE comes from this test's own
    // objects or lock.
    EXPECT_EQ(m_pfnCanUnload(), S_OK);
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(m_pfnGetClassObject(kClsidZorConv, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);

    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(pFilter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidZorConv));
    IUnknown* pNone = reinterpret_cast<IUnknown*>(1);
    // The factory can make the filter, but the filter does not offer this interface. The half-made
    // object must go away again, or the unload check at the end would fail.
    EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&pNone)), E_NOINTERFACE);
    EXPECT_EQ(pNone, nullptr);

    EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
    // A result of zero means that was the last reference. Factory and filter are both gone after
    // these two lines, which leaves the server lock as the only thing keeping the module loaded.
    EXPECT_EQ(pFactory->Release(), 0u);
    EXPECT_EQ(pFilter->Release(), 0u);
    EXPECT_EQ(m_pfnCanUnload(), S_FALSE) << "the server lock is still held";
    // The lock count lives in the module, not in the released factory.
    IClassFactory* pAgain = nullptr;
    // The first factory no longer exists, so a new one is needed to undo the lock.
    ASSERT_EQ(m_pfnGetClassObject(kClsidZorConv, IID_IClassFactory, reinterpret_cast<void**>(&pAgain)), S_OK);
    EXPECT_EQ(pAgain->LockServer(FALSE), S_OK);
    pAgain->Release();
    // One lock and one unlock cancel out, and the second factory is released, so the module may be
    // unloaded again.
    EXPECT_EQ(m_pfnCanUnload(), S_OK);
}

}  // namespace
