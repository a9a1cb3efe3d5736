/*
 * Turns calls on two filter mapper interfaces into lines of text and answers them from a script.
 * The registration methods format the arguments they keep with GuidText, WideText and PtrGuid,
 * then end in Record, which appends the line to m_calls and picks the return value by call number.
 * Tests compare these lines as whole strings, so a change in spacing or number format here must be
 * matched in the expected text.
 */
#include "recording_mapper.h"

#include <stdio.h>

std::string GuidText(const GUID& g)
{
    // The braced form is 38 characters long, 39 with the terminator.
    char sz[40];
    snprintf(sz, sizeof sz, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
             unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
             g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return sz;
}

// Narrows unit by unit with a plain cast, so only ASCII text comes through unchanged. A null
// pointer gives "(null)" and an empty string gives nothing, which keeps the two apart in the log.
std::string WideText(const WCHAR* wsz)
{
    if (!wsz)
        return "(null)";
    std::string s;
    for (; *wsz; ++wsz)
        s += char(*wsz);
    return s;
}

HRESULT CScriptedResults::Record(std::string call)
{
    // Taken before the push, so the first call looks up key 0. A call that is answered with a
    // failure is still in m_calls.
    const size_t n = m_calls.size();
    m_calls.push_back(std::move(call));
    auto it = m_results.find(n);
    return it == m_results.end() ? S_OK : it->second;
}

// A missing pointer reads "null", unlike a pointer to an all-zero GUID, which is printed digit by
// digit.
static std::string PtrGuid(const GUID* p)
{
    return p ? GuidText(*p) : "null";
}

// Not recorded, so a query does not shift the call numbers that m_results is keyed by.
STDMETHODIMP CRecordingMapper2::QueryInterface(REFIID, void** ppv)
{
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CRecordingMapper2::CreateCategory(REFCLSID, DWORD, LPCWSTR)
{
    return Record("CreateCategory");
}

STDMETHODIMP CRecordingMapper2::UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                                 REFCLSID Filter)
{
    return Record("UnregisterFilter " + PtrGuid(pclsidCategory) + " " + WideText(szInstance) + " " +
                  GuidText(Filter));
}

STDMETHODIMP CRecordingMapper2::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                               const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                               const REGFILTER2* prf2)
{
    // The moniker argument is logged only as present or absent; nothing is stored through it.
    std::string call = "RegisterFilter " + GuidText(clsidFilter) + " " + WideText(Name) + " " +
                       (ppMoniker ? "moniker" : "null") + " " + PtrGuid(pclsidCategory) + " " +
                       WideText(szInstance);
    if (prf2) {
        char sz[64];
        snprintf(sz, sizeof sz, " v%u merit=%08X pins=%u", unsigned(prf2->dwVersion),
                 unsigned(prf2->dwMerit), unsigned(prf2->cPins));
        call += sz;
        // Keeps the pointer, not a copy, so a test can check that the very same array was passed.
        // It is set before the scripted answer is chosen, hence also when the call is refused.
        m_pPinsSeen = prf2->rgPins;
    }
    return Record(call);
}

STDMETHODIMP CRecordingMapper2::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD,
                                                    const GUID*, const REGPINMEDIUM*, const CLSID*, BOOL,
                                                    BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                                    const CLSID*)
{
    *ppEnum = nullptr;
    return Record("EnumMatchingFilters");
}

STDMETHODIMP CRecordingMapper::QueryInterface(REFIID, void** ppv)
{
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CRecordingMapper::RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit)
{
    char sz[16];
    snprintf(sz, sizeof sz, "%08X", unsigned(dwMerit));
    return Record("RegisterFilter " + GuidText(clsid) + " " + WideText(Name) + " " + sz);
}

STDMETHODIMP CRecordingMapper::RegisterFilterInstance(CLSID, LPCWSTR, CLSID*)
{
    return Record("RegisterFilterInstance");
}

STDMETHODIMP CRecordingMapper::RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput,
                                           BOOL bZero, BOOL bMany, CLSID ConnectsToFilter,
                                           LPCWSTR ConnectsToPin)
{
    char sz[32];
    // The text brings its own leading and trailing space, so the name before it and the GUID after
    // it are joined without separators: flags 1, 0, 1, 0 give " r1 o0 z1 m0 ".
    snprintf(sz, sizeof sz, " r%d o%d z%d m%d ", bRendered, bOutput, bZero, bMany);
    return Record("RegisterPin " + GuidText(Filter) + " " + WideText(Name) + sz + GuidText(ConnectsToFilter) +
                  " " + WideText(ConnectsToPin));
}

STDMETHODIMP CRecordingMapper::RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                               CLSID clsSubType)
{
    return Record("RegisterPinType " + GuidText(clsFilter) + " " + WideText(strName) + " " +
                  GuidText(clsMajorType) + " " + GuidText(clsSubType));
}

STDMETHODIMP CRecordingMapper::UnregisterFilter(CLSID Filter)
{
    return Record("UnregisterFilter " + GuidText(Filter));
}

STDMETHODIMP CRecordingMapper::UnregisterFilterInstance(CLSID)
{
    return Record("UnregisterFilterInstance");
}

STDMETHODIMP CRecordingMapper::UnregisterPin(CLSID, LPCWSTR)
{
    return Record("UnregisterPin");
}

STDMETHODIMP CRecordingMapper::EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD, BOOL, CLSID, CLSID, BOOL,
                                                   BOOL, CLSID, CLSID)
{
    *ppEnum = nullptr;
    return Record("EnumMatchingFilters");
}
