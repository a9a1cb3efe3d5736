// Creating objects through COM: built-in classes first, then servers registered under
// HKEY_CLASSES_ROOT\CLSID, loaded once, kept while in use and unloaded by CoFreeUnusedLibraries.
#include <string>

#include "probe_events.h"
#include "probe_ids.h"
#include "registry_fixture.h"

namespace {

// Checks through COM's own entry points how long a server module stays loaded and which results
// failed creations give. The tests write class keys with RegisterServer, create objects or class
// objects, and compare GetModuleHandleA with the attach and detach counts in g_probeEvents. That
// event log and the process's table of loaded modules outlive a single test, so the fixture sweeps
// unused servers, stops if the probe is still loaded and clears the log. A test that leaves the
// probe in use makes the next one fail in SetUp.
const char* kProbe = ZOR_PROBE_MODULE;

// CHARS_IN_GUID counts the terminator, so the copy stops one short of it. The text holds only
// braces, dashes and hexadecimal digits, which lets each wide character be narrowed by plain
// conversion.
std::string ClsidKey(const CLSID& clsid) {
    WCHAR w[CHARS_IN_GUID];
    StringFromGUID2(clsid, w, CHARS_IN_GUID);
    return "CLSID\\" + std::string(w, w + CHARS_IN_GUID - 1);
}

// The path goes into the key's unnamed default value, where COM looks for an in-process server. A
// failed ASSERT leaves this helper only, so the calling test carries on and fails at its own
// checks.
void RegisterServer(const CLSID& clsid, const std::string& path) {
    HKEY hk = CreateKey((ClsidKey(clsid) + "\\InprocServer32").c_str());
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, nullptr, path), ERROR_SUCCESS);
    ASSERT_EQ(SetString(hk, "ThreadingModel", "Both"), ERROR_SUCCESS);
    RegCloseKey(hk);
}

class ComServer : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        // Idle servers are swept first, so the check below meets the probe only if something still
        // holds it.
        CoFreeUnusedLibraries();
        ASSERT_EQ(GetModuleHandleA(kProbe), nullptr) << "probe left loaded by an earlier test";
        g_probeEvents.Clear();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        TempRegistry::TearDown();
    }
};

TEST_F(ComServer, RegisteredServerIsLoadedOnceAndFreedWhenUnused) {
    RegisterServer(CLSID_ProbeObject, kProbe);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&b)),
              S_OK);
    // Two objects exist but DllMain ran once: the second creation used the module already loaded.
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_ATTACH), 1);
    HMODULE h = GetModuleHandleA(kProbe);
    ASSERT_NE(h, nullptr);

    // Objects alive: the server says it cannot unload, and stays.
    CoFreeUnusedLibraries();
    // Comparing with h, not just with null, also rules out an unload followed by a fresh load at
    // another handle.
    EXPECT_EQ(GetModuleHandleA(kProbe), h);
    a->Release();
    CoFreeUnusedLibraries();
    // One of the two objects is still alive, so a single release must not be enough to unload.
    EXPECT_EQ(GetModuleHandleA(kProbe), h);
    b->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 1);

    // The next creation loads it afresh: DllMain once per load.
    ASSERT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    // The log has not been cleared since SetUp, so the counts add up over both loads: 1 + 1 = 2.
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_ATTACH), 2);
    a->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 2);
}

TEST_F(ComServer, HeldClassObjectAndServerLockKeepTheModule) {
    RegisterServer(CLSID_ProbeObject, kProbe);
    IClassFactory* cf = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_ProbeObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&cf)),
              S_OK);
    // With the lock taken and the class object released, no pointer from this test holds the
    // module; the lock count alone must keep it.
    ASSERT_EQ(cf->LockServer(TRUE), S_OK);
    cf->Release();
    CoFreeUnusedLibraries();
    ASSERT_NE(GetModuleHandleA(kProbe), nullptr);
    // Its code is still there to call.
    ASSERT_EQ(CoGetClassObject(CLSID_ProbeObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&cf)),
              S_OK);
    // The lock was taken through the first class object pointer and is dropped through the second,
    // so the count has to outlive a single pointer.
    EXPECT_EQ(cf->LockServer(FALSE), S_OK);
    cf->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
    // One attach over the whole test shows that the second CoGetClassObject met the same load.
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_ATTACH), 1);
}

TEST_F(ComServer, ModuleLoadedByTheProgramTooOutlivesComsRelease) {
    RegisterServer(CLSID_ProbeObject, kProbe);
    // Loading before COM does gives the module two separate references, one the program's and one
    // COM's.
    HMODULE own = LoadLibraryA(kProbe);
    ASSERT_NE(own, nullptr);
    IUnknown* p = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    p->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kProbe), own);  // the program's reference remains
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 0);
    // This drops the last reference, so DllMain sees its detach here and not at the earlier sweep.
    EXPECT_TRUE(FreeLibrary(own));
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 1);
}

TEST_F(ComServer, FailuresGiveThePlatformsResults) {
    // The five ids differ only in their last byte, 7 to 11, so each has a key of its own. This
    // first one is never registered.
    static const CLSID kUnregistered = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
    static const CLSID kMissingFile = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 8}};
    static const CLSID kNotAServer = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 9}};
    static const CLSID kNoPath = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 10}};
    static const CLSID kWrongClass = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 11}};
    RegisterServer(kMissingFile, "/nonexistent/none.ax");
    RegisterServer(kNotAServer, "libc.so.6");  // loads, but has no DllGetClassObject
    RegisterServer(kWrongClass, kProbe);       // the module does not serve this class
    // The key is created and closed without a default value: the class is known, but no path names
    // its server.
    RegCloseKey(CreateKey((ClsidKey(kNoPath) + "\\InprocServer32").c_str()));

    struct Case {
        const char* label;
        const CLSID* clsid;
        DWORD ctx;
        HRESULT hr;
    };
    const Case kCases[] = {
        {"unregistered", &kUnregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"no server path", &kNoPath, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"missing file", &kMissingFile, CLSCTX_INPROC_SERVER, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"not a server", &kNotAServer, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"class not served", &kWrongClass, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
        {"out of process only", &CLSID_ProbeObject, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // The pointer starts as a non-null dummy, so finding null afterwards proves that the
        // failed call cleared it.
        IUnknown* p = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.ctx, IID_IUnknown, reinterpret_cast<void**>(&p)),
                  c.hr);
        EXPECT_EQ(p, nullptr);
    }
    // The object refuses aggregation and unknown interfaces; the out pointer is cleared.
    RegisterServer(CLSID_ProbeObject, kProbe);
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    alignas(void*) static char outer[sizeof(void*)];  // never called: refused before any use
    EXPECT_EQ(CoCreateInstance(CLSID_ProbeObject, reinterpret_cast<IUnknown*>(outer), CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&p)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&p)),
              E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // With no place to store the object, the call has to report the null pointer and not write
    // through it.
    EXPECT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    // None of the refused creations may leave an object or lock behind, or the probe would survive
    // this sweep. The next step also needs it unloaded, since DllMain reads the refusal only on a
    // fresh load.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);

    // A server whose DllMain refuses to start is not kept.
    setenv("ZOR_PROBE_REFUSE_ATTACH", "1", 1);
    p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&p)),
              HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
    // The variable is removed before the last checks, so that it cannot make later loads of the
    // probe fail.
    unsetenv("ZOR_PROBE_REFUSE_ATTACH");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
}

TEST_F(ComServer, BuiltInClassesNeedNoRegistration) {
    IUnknown* p = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&p));
    // Only the "not registered" result skips the test; another error still fails at the assertion
    // below.
    if (hr == REGDB_E_CLASSNOTREG)
        GTEST_SKIP() << "this runtime has no built-in allocator";
    ASSERT_EQ(hr, S_OK);
    p->Release();
    // A class registered in the file does not shadow a built-in one.
    RegisterServer(CLSID_MemoryAllocator, "/nonexistent/none.ax");
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    p->Release();
}

}  // namespace
