// The in-process server side of the base-class library: the factory template a module lists its
// classes in, the class factory made from a template, the module's load hook and the two COM
// exports that hand out factories and answer whether the module may unload.
#pragma once

#include "baseclasses/combase.h"

// One creatable class of a module. The module defines the table of these (g_Templates) and its
// length (g_cTemplates); everything here works from that table.
class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return m_ClsID && IsEqualCLSID(*m_ClsID, rclsid); }

    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The class factory for one template. It counts as a live object of the module for as long as it
// exists; the server lock count it keeps is shared by every factory of the process.
class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Aggregation goes only through IUnknown; a refused interface destroys the new object.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // TRUE while more LockServer(TRUE) than LockServer(FALSE) calls have been made.
    static BOOL IsLocked();

private:
    const CFactoryTemplate* const m_pTemplate;
    LONG volatile m_cRef;

    static LONG volatile m_cLocked;
};

// Module handle and the platform the module runs on, recorded by DllEntryPoint at load.
extern HINSTANCE g_hInst;
extern DWORD g_amPlatform;
extern OSVERSIONINFOA g_osInfo;

// Called by the module's DllMain with its arguments unchanged. On process attach: turns off
// thread notifications, records the platform and the module handle, then runs every template's
// load hook; on process detach runs the unload hooks. Always TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow(void);
