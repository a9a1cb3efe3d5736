/*
 * Ties the module's load, its unload and COM's search for a class to the one table g_Templates.
 * Process attach records the platform and the module handle before it runs the load hooks, so a
 * hook can already read them. A class request walks the table and returns a factory bound to the
 * matching entry. Unloading is allowed once no object is alive and no server lock is held.
 */
#include "baseclasses/factory.h"

#include <new>

HINSTANCE g_hInst = nullptr;
DWORD g_amPlatform = 0;
OSVERSIONINFOA g_osInfo = {};

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        // The module keeps no per-thread state, so thread attach/detach calls would be wasted.
        DisableThreadLibraryCalls(hInstance);
        g_osInfo = {};
        g_osInfo.dwOSVersionInfoSize = sizeof(g_osInfo);
        g_amPlatform = GetVersionExA(&g_osInfo) ? g_osInfo.dwPlatformId : VER_PLATFORM_WIN32_WINDOWS;
        g_hInst = hInstance;
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
        }
        break;
    case DLL_PROCESS_DETACH:
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;

    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;

    for (int i = 0; i < g_cTemplates; ++i) {
        if (!g_Templates[i].IsClassID(rClsID))
            continue;
        CClassFactory* pFactory = new (std::nothrow) CClassFactory(&g_Templates[i]);
        if (!pFactory)
            return E_OUTOFMEMORY;
        // A new factory has a count of zero, so this reference is the caller's and the matching
        // Release deletes the factory.
        pFactory->AddRef();
        *ppv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow(void)
{
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0 ? S_FALSE : S_OK;
}
