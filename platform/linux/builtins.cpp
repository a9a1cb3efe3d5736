// Class factories of the built-in classes. Each factory is a static object: the classes live in
// the runtime itself, so there is no module to keep loaded and LockServer only counts.
//
// ZORCONV_NO_FILTERMAPPER2=1 and ZORCONV_NO_FILTERMAPPER=1 make the respective mapper class
// unknown, as on a system without it, so that callers' fallback paths can be exercised.
#include "platform/linux/builtins.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/linux/allocator.h"
#include "platform/linux/guids.h"
#include "platform/linux/mapper.h"

namespace {

typedef HRESULT (*CreateFn)(REFIID riid, void** ppv);

class CBuiltinFactory final : public IClassFactory {
public:
    explicit CBuiltinFactory(CreateFn fn) : m_fnCreate(fn) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        return m_fnCreate(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock)
            ++m_cLocks;
        else
            --m_cLocks;
        return S_OK;
    }

private:
    const CreateFn m_fnCreate;
    std::atomic<LONG> m_cLocks{0};
};

CBuiltinFactory g_FilterMapper2Factory(ZorCreateFilterMapper);
CBuiltinFactory g_FilterMapperFactory(ZorCreateFilterMapper);
CBuiltinFactory g_MemAllocatorFactory(ZorCreateMemAllocator);

bool Disabled(const char* name) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace

HRESULT ZorGetBuiltinClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CBuiltinFactory* pFactory = nullptr;
    if (clsid == CLSID_FilterMapper2) {
        if (Disabled("ZORCONV_NO_FILTERMAPPER2"))
            return REGDB_E_CLASSNOTREG;
        pFactory = &g_FilterMapper2Factory;
    } else if (clsid == CLSID_FilterMapper) {
        if (Disabled("ZORCONV_NO_FILTERMAPPER"))
            return REGDB_E_CLASSNOTREG;
        pFactory = &g_FilterMapperFactory;
    } else if (clsid == CLSID_MemoryAllocator) {
        pFactory = &g_MemAllocatorFactory;
    } else {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return pFactory->QueryInterface(iid, ppv);
}
