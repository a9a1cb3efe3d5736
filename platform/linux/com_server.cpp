// Class objects: the runtime's built-in classes first, then in-process servers registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. A server module loaded for COM stays loaded,
// one reference held, until CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK.
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/builtins.h"
#include "platform/win32.h"

namespace {

struct CServerTable {
    std::recursive_mutex lock;  // a server's DllMain may itself ask COM for objects
    std::vector<HMODULE> modules;
};

CServerTable& Servers() {
    static CServerTable* table = new CServerTable;  // never destroyed: usable from static destructors
    return *table;
}

// The module path registered for a class, or an HRESULT saying why there is none.
HRESULT FindServerPath(REFCLSID rclsid, std::string* path) {
    WCHAR wide[CHARS_IN_GUID];
    StringFromGUID2(rclsid, wide, CHARS_IN_GUID);
    std::string key = "CLSID\\";
    for (int i = 0; wide[i]; ++i)
        key += (char)wide[i];
    key += "\\InprocServer32";
    HKEY hk = nullptr;
    LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &hk);
    if (r == ERROR_FILE_NOT_FOUND)
        return REGDB_E_CLASSNOTREG;
    if (r != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    char buf[MAX_PATH * 4];
    DWORD type = 0, size = sizeof buf - 1;
    r = RegQueryValueExA(hk, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(hk);
    if (r == ERROR_FILE_NOT_FOUND || (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ))
        return REGDB_E_CLASSNOTREG;
    if (r != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    buf[size] = '\0';
    *path = buf;  // stops at the terminator when the stored string carries one
    return path->empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

// Loads the server (or finds it already loaded for COM) and returns its handle.
HRESULT LoadServer(const std::string& path, HMODULE* phm) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h)
        return HRESULT_FROM_WIN32(GetLastError());  // 0x8007007E for a missing file
    CServerTable& t = Servers();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    for (HMODULE m : t.modules) {
        if (m == h) {
            FreeLibrary(h);  // COM already holds its reference
            *phm = h;
            return S_OK;
        }
    }
    t.modules.push_back(h);
    *phm = h;
    return S_OK;
}

}  // namespace

ZOR_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                 REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    // Only in-process servers exist here.
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = ZorGetBuiltinClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE)
        return hr;
    *ppv = nullptr;
    std::string path;
    hr = FindServerPath(rclsid, &path);
    if (FAILED(hr))
        return hr;
    // Held until the class object exists: CoFreeUnusedLibraries on another thread must not
    // unload the module between loading it and asking it for the object.
    CServerTable& t = Servers();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    HMODULE h = nullptr;
    hr = LoadServer(path, &h);
    if (FAILED(hr))
        return hr;
    auto pfn = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void (*)()>(GetProcAddress(h, "DllGetClassObject")));
    if (!pfn)
        return CO_E_ERRORINDLL;
    hr = pfn(rclsid, riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

ZOR_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                 REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* pcf = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&pcf));
    if (FAILED(hr))
        return hr;
    if (!pcf)
        return E_UNEXPECTED;
    hr = pcf->CreateInstance(pUnkOuter, riid, ppv);
    pcf->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

ZOR_API void CoFreeUnusedLibraries(void) {
    CServerTable& t = Servers();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    for (size_t i = 0; i < t.modules.size();) {
        HMODULE h = t.modules[i];
        auto pfn = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void (*)()>(GetProcAddress(h, "DllCanUnloadNow")));
        // A server without DllCanUnloadNow never says it may go, so it stays.
        if (pfn && pfn() == S_OK) {
            t.modules.erase(t.modules.begin() + (ptrdiff_t)i);
            FreeLibrary(h);
        } else {
            ++i;
        }
    }
}
