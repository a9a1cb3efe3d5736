#include "baseclasses/setup.h"

#include <memory>
#include <new>
#include <string.h>

namespace {

// What a mapper answers when asked to remove a filter it does not know. Registration always
// removes first, so a first registration meets it as a matter of course.
const HRESULT kHrNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Windows caps key nesting at 512 levels; a deeper tree is not walked further.
const int kMaxKeyDepth = 512;

// Longest key name the registry allows, plus the terminator.
const DWORD kMaxKeyName = 256;

HRESULT HrFromWin32(LONG lError)
{
    return lError == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(lError));
}

// A failing call that left no error code must still read as a failure.
HRESULT HrFromLastError()
{
    const DWORD dwError = GetLastError();
    return dwError == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(dwError);
}

HRESULT MapperResult(HRESULT hr)
{
    return hr == kHrNotRegistered ? S_OK : hr;
}

// Narrow copy of a wide string for the registry's narrow functions; null when out of memory or
// when the text cannot be converted.
std::unique_ptr<char[]> Narrow(LPCWSTR wsz)
{
    const int cb = WideCharToMultiByte(CP_ACP, 0, wsz, -1, nullptr, 0, nullptr, nullptr);
    if (cb <= 0)
        return nullptr;
    std::unique_ptr<char[]> p(new (std::nothrow) char[size_t(cb)]);
    if (p && WideCharToMultiByte(CP_ACP, 0, wsz, -1, p.get(), cb, nullptr, nullptr) != cb)
        p.reset();
    return p;
}

std::unique_ptr<WCHAR[]> Widen(LPCSTR sz)
{
    const int cch = MultiByteToWideChar(CP_ACP, 0, sz, -1, nullptr, 0);
    if (cch <= 0)
        return nullptr;
    std::unique_ptr<WCHAR[]> p(new (std::nothrow) WCHAR[size_t(cch)]);
    if (p && MultiByteToWideChar(CP_ACP, 0, sz, -1, p.get(), cch) != cch)
        p.reset();
    return p;
}

// "CLSID\{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with the class id in StringFromGUID2's form.
bool ClassKeyName(REFCLSID clsid, char (&achKey)[64])
{
    WCHAR wszGuid[39];
    if (StringFromGUID2(clsid, wszGuid, 39) != 39)
        return false;
    // The text is plain ASCII, so a narrowing copy is exact.
    strcpy(achKey, "CLSID\\");
    char* p = achKey + strlen(achKey);
    for (int i = 0; i < 39; ++i)
        *p++ = char(wszGuid[i]);
    return true;
}

LONG SetString(HKEY hKey, LPCSTR szValueName, const char* szData)
{
    return RegSetValueExA(hKey, szValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szData),
                          DWORD(strlen(szData) + 1));
}

// Deletes hkParent\szKey and everything under it, deepest keys first (a key with subkeys cannot
// be deleted directly). A key that does not exist counts as deleted.
LONG DeleteKeyTree(HKEY hkParent, LPCSTR szKey, int nDepth)
{
    if (nDepth > kMaxKeyDepth)
        return ERROR_BADKEY;
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExA(hkParent, szKey, 0, KEY_READ | KEY_WRITE | DELETE, &hKey);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;

    // Subkeys shift down as they go; one that cannot be deleted is stepped over so the walk ends,
    // and its error is the result (the key above it cannot go either).
    LONG rcFirst = ERROR_SUCCESS;
    DWORD dwIndex = 0;
    for (;;) {
        char achSub[kMaxKeyName];
        DWORD cch = kMaxKeyName;
        rc = RegEnumKeyExA(hKey, dwIndex, achSub, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        const bool bEnumFailed = rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA;
        if (rc == ERROR_SUCCESS)
            rc = DeleteKeyTree(hKey, achSub, nDepth + 1);
        if (rc == ERROR_SUCCESS)
            continue;
        if (rcFirst == ERROR_SUCCESS)
            rcFirst = rc;
        if (bEnumFailed)
            break;
        ++dwIndex;
    }
    RegCloseKey(hKey);
    if (rcFirst != ERROR_SUCCESS)
        return rcFirst;

    rc = RegDeleteKeyA(hkParent, szKey);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// A record either mapper can take whole: every pin and type it counts is there to read. Checked
// before the mapper is touched, so a bad record never leaves half an entry behind.
bool SetupRecordComplete(const AMOVIESETUP_FILTER& setup)
{
    if (!setup.strName || (setup.nPins && !setup.lpPin))
        return false;
    for (UINT p = 0; p < setup.nPins; ++p) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[p];
        if (!pin.strName || (pin.nMediaTypes && !pin.lpMediaType))
            return false;
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            if (!pin.lpMediaType[t].clsMajorType || !pin.lpMediaType[t].clsMinorType)
                return false;
        }
    }
    return true;
}

} // namespace

STDAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                 LPCWSTR szThreadingModel, LPCWSTR szServerType)
{
    if (!szDescription || !szFileName || !szThreadingModel || !szServerType)
        return E_POINTER;

    char achKey[64];
    if (!ClassKeyName(clsServer, achKey))
        return E_UNEXPECTED;
    std::unique_ptr<char[]> description = Narrow(szDescription);
    std::unique_ptr<char[]> fileName = Narrow(szFileName);
    std::unique_ptr<char[]> threadingModel = Narrow(szThreadingModel);
    std::unique_ptr<char[]> serverType = Narrow(szServerType);
    if (!description || !fileName || !threadingModel || !serverType)
        return E_OUTOFMEMORY;

    HKEY hkClass = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, achKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &hkClass, nullptr);
    if (rc != ERROR_SUCCESS)
        return HrFromWin32(rc);
    rc = SetString(hkClass, nullptr, description.get());
    if (rc == ERROR_SUCCESS) {
        HKEY hkServer = nullptr;
        rc = RegCreateKeyExA(hkClass, serverType.get(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_WRITE, nullptr, &hkServer, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = SetString(hkServer, nullptr, fileName.get());
            if (rc == ERROR_SUCCESS)
                rc = SetString(hkServer, "ThreadingModel", threadingModel.get());
            RegCloseKey(hkServer);
        }
    }
    RegCloseKey(hkClass);
    return HrFromWin32(rc);
}

STDAPI AMovieSetupUnregisterServer(CLSID clsServer)
{
    char achKey[64];
    if (!ClassKeyName(clsServer, achKey))
        return E_UNEXPECTED;
    // A key that is already gone is a success; one the registry refuses to delete is not, or an
    // unregistration would report success with the class still registered.
    return HrFromWin32(DeleteKeyTree(HKEY_CLASSES_ROOT, achKey, 0));
}

STDAPI RegisterAllServers(LPCSTR szFileName, BOOL bRegister)
{
    if (!szFileName)
        return E_POINTER;
    std::unique_ptr<WCHAR[]> fileName = Widen(szFileName);
    if (!fileName)
        return E_OUTOFMEMORY;

    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        if (!t.m_ClsID)
            continue;
        const HRESULT hr = bRegister ? AMovieSetupRegisterServer(*t.m_ClsID, t.m_Name ? t.m_Name : L"",
                                                                 fileName.get())
                                     : AMovieSetupUnregisterServer(*t.m_ClsID);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister)
{
    if (!psetupdata || !psetupdata->clsID || !pIFM2 || (bRegister && !SetupRecordComplete(*psetupdata)))
        return E_POINTER;

    // Null category and instance name select the mapper's default ones.
    HRESULT hr = MapperResult(pIFM2->UnregisterFilter(nullptr, nullptr, *psetupdata->clsID));
    if (FAILED(hr) || !bRegister)
        return hr;

    // The setup record's pins are already in the mapper's version-1 pin layout.
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return MapperResult(pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr,
                                              nullptr, nullptr, &rf2));
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister)
{
    if (!psetupdata || !psetupdata->clsID || !pIFM || (bRegister && !SetupRecordComplete(*psetupdata)))
        return E_POINTER;
    const CLSID clsid = *psetupdata->clsID;

    HRESULT hr = MapperResult(pIFM->UnregisterFilter(clsid));
    if (FAILED(hr) || !bRegister)
        return hr;

    hr = MapperResult(pIFM->RegisterFilter(clsid, psetupdata->strName, psetupdata->dwMerit));
    if (FAILED(hr))
        return hr;

    // The older mapper takes the record apart: each pin, then each of that pin's types.
    for (UINT p = 0; p < psetupdata->nPins; ++p) {
        const AMOVIESETUP_PIN& pin = psetupdata->lpPin[p];
        hr = MapperResult(pIFM->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                            pin.bMany,
                                            pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                                            pin.strConnectsToPin));
        if (FAILED(hr))
            return hr;
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& mt = pin.lpMediaType[t];
            hr = MapperResult(pIFM->RegisterPinType(clsid, pin.strName, *mt.clsMajorType, *mt.clsMinorType));
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    // The path the registry will name; a truncated one would name some other file.
    char achFileName[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(g_hInst, achFileName, MAX_PATH);
    if (cch == 0)
        return HrFromLastError();
    if (cch >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

    if (bRegister) {
        const HRESULT hr = RegisterAllServers(achFileName, TRUE);
        if (FAILED(hr))
            return hr;
    }

    // The work goes on whatever COM answers; only a successful start is paired with an end.
    const HRESULT hrCoInit = CoInitialize(nullptr);

    IFilterMapper2* pIFM2 = nullptr;
    IFilterMapper* pIFM = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pIFM2));
    if (FAILED(hr)) {
        pIFM2 = nullptr;
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&pIFM));
        if (FAILED(hr))
            pIFM = nullptr;
    }

    if (SUCCEEDED(hr)) {
        for (int i = 0; i < g_cTemplates; ++i) {
            const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
            if (!pSetup)
                continue;
            hr = pIFM2 ? AMovieSetupRegisterFilter2(pSetup, pIFM2, bRegister)
                       : AMovieSetupRegisterFilter(pSetup, pIFM, bRegister);
            if (FAILED(hr))
                break;
        }
    }

    if (pIFM2)
        pIFM2->Release();
    if (pIFM)
        pIFM->Release();
    CoFreeUnusedLibraries();
    if (SUCCEEDED(hrCoInit))
        CoUninitialize();

    if (SUCCEEDED(hr) && !bRegister)
        hr = RegisterAllServers(achFileName, FALSE);
    return hr;
}
