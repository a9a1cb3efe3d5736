// A tiny in-process server for the loader and COM tests. It serves one class whose objects only
// answer IUnknown, counts its live objects and server locks for DllCanUnloadNow, and reports each
// DllMain call to the test program through the program's exported ProbeDllMainEvent, so the
// counts survive the module being unloaded.
#include <dlfcn.h>
#include <stdlib.h>

#include "platform/win32.h"
#include "probe_ids.h"

namespace {

LONG g_cObjects = 0;
LONG g_cLocks = 0;

// Also reports what a module typically asks about itself while it starts: its own file name
// (the loader is re-entered from DllMain) and whether thread notifications can be turned off.
void Report(HINSTANCE h, DWORD reason) {
    typedef void (*PFN_EVENT)(HINSTANCE, DWORD, const char*, BOOL);
    auto pfn = reinterpret_cast<PFN_EVENT>(dlsym(RTLD_DEFAULT, "ProbeDllMainEvent"));
    if (!pfn)
        return;
    char path[MAX_PATH] = "";
    BOOL disabled = FALSE;
    if (reason == DLL_PROCESS_ATTACH) {
        if (!GetModuleFileNameA(h, path, MAX_PATH))
            path[0] = '\0';
        disabled = DisableThreadLibraryCalls(h);
    }
    pfn(h, reason, path, disabled);
}

class CProbeObject : public IUnknown {
public:
    CProbeObject() { InterlockedIncrement(&g_cObjects); }
    virtual ~CProbeObject() { InterlockedDecrement(&g_cObjects); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&m_cRef);
        if (n == 0)
            delete this;
        return n;
    }

private:
    LONG m_cRef = 1;
};

class CProbeFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static; while a client holds it the module counts as locked.
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&g_cLocks); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&g_cLocks); }
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        CProbeObject* p = new CProbeObject;
        HRESULT hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock)
            InterlockedIncrement(&g_cLocks);
        else
            InterlockedDecrement(&g_cLocks);
        return S_OK;
    }
};

CProbeFactory g_factory;

}  // namespace

STDAPI_(BOOL) DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
    Report(hinstDLL, fdwReason);
    if (fdwReason == DLL_PROCESS_ATTACH && getenv("ZOR_PROBE_REFUSE_ATTACH"))
        return FALSE;
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_ProbeObject)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// The counters change on other threads: read them atomically.
STDAPI DllCanUnloadNow(void) {
    return __atomic_load_n(&g_cObjects, __ATOMIC_SEQ_CST) == 0 &&
                   __atomic_load_n(&g_cLocks, __ATOMIC_SEQ_CST) == 0
               ? S_OK
               : S_FALSE;
}
