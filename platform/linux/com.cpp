// COM basics: per-thread initialisation counts, task memory, and class ids as text.
#include <stdlib.h>

#include "platform/win32.h"

namespace {

// Each thread counts its own initialisations and keeps the concurrency model of the first.
thread_local int t_cInit = 0;
thread_local DWORD t_dwModel = 0;

bool ParseHex(const WCHAR* p, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        WCHAR c = p[i];
        uint32_t d;
        if (c >= L'0' && c <= L'9')
            d = (uint32_t)(c - L'0');
        else if (c >= L'A' && c <= L'F')
            d = (uint32_t)(c - L'A' + 10);
        else if (c >= L'a' && c <= L'f')
            d = (uint32_t)(c - L'a' + 10);
        else
            return false;
        v = (v << 4) | d;
    }
    *out = v;
    return true;
}

// Reads exactly "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case.
bool ParseGuid(LPCOLESTR s, GUID* g) {
    for (int i = 0; i < CHARS_IN_GUID - 1; ++i)
        if (!s[i])
            return false;
    if (s[0] != L'{' || s[9] != L'-' || s[14] != L'-' || s[19] != L'-' || s[24] != L'-' ||
        s[37] != L'}' || s[38] != 0)
        return false;
    uint32_t v;
    if (!ParseHex(s + 1, 8, &v))
        return false;
    g->Data1 = v;
    if (!ParseHex(s + 10, 4, &v))
        return false;
    g->Data2 = (uint16_t)v;
    if (!ParseHex(s + 15, 4, &v))
        return false;
    g->Data3 = (uint16_t)v;
    static const int kOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(s + kOffsets[i], 2, &v))
            return false;
        g->Data4[i] = (uint8_t)v;
    }
    return true;
}

}  // namespace

ZOR_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_cInit > 0) {
        if (model != t_dwModel)
            return RPC_E_CHANGED_MODE;
        ++t_cInit;
        return S_FALSE;
    }
    t_cInit = 1;
    t_dwModel = model;
    return S_OK;
}

ZOR_API HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

ZOR_API void CoUninitialize(void) {
    if (t_cInit > 0)
        --t_cInit;
}

ZOR_API LPVOID CoTaskMemAlloc(SIZE_T cb) {
    // A zero-byte request still gets a distinct block, as on the platform.
    return malloc(cb ? cb : 1);
}

ZOR_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (pv && cb == 0) {
        free(pv);
        return nullptr;
    }
    return realloc(pv, cb ? cb : 1);
}

ZOR_API void CoTaskMemFree(LPVOID pv) { free(pv); }

// Braced, upper-case hexadecimal; the result counts the terminator, 0 if the buffer is short.
ZOR_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < CHARS_IN_GUID)
        return 0;
    static const char kHex[] = "0123456789ABCDEF";
    WCHAR* p = lpsz;
    auto put = [&p](uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            *p++ = (WCHAR)kHex[(v >> (4 * i)) & 0xF];
    };
    *p++ = L'{';
    put(rguid.Data1, 8);
    *p++ = L'-';
    put(rguid.Data2, 4);
    *p++ = L'-';
    put(rguid.Data3, 4);
    *p++ = L'-';
    put(rguid.Data4[0], 2);
    put(rguid.Data4[1], 2);
    *p++ = L'-';
    for (int i = 2; i < 8; ++i)
        put(rguid.Data4[i], 2);
    *p++ = L'}';
    *p = 0;
    return CHARS_IN_GUID;
}

ZOR_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz)
        return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
    if (!*lplpsz)
        return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, *lplpsz, CHARS_IN_GUID);
    return S_OK;
}

// A null string is the null class id. Program ids are not known here, so anything that is not a
// braced class id is CO_E_CLASSSTRING; the output is then the null class id.
ZOR_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = CLSID_NULL;
    if (!lpsz)
        return NOERROR;
    GUID g;
    if (!ParseGuid(lpsz, &g))
        return CO_E_CLASSSTRING;
    *pclsid = g;
    return NOERROR;
}

ZOR_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid)
        return E_INVALIDARG;
    *lpiid = IID_NULL;
    if (!lpsz)
        return S_OK;
    GUID g;
    if (!ParseGuid(lpsz, &g))
        return E_INVALIDARG;
    *lpiid = g;
    return S_OK;
}
