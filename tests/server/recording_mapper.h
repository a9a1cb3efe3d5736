// Filter mappers that write down every call with its arguments and answer from a script, so a
// test sees exactly what the registration routines asked for and in which order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32.h"

std::string GuidText(const GUID& g);
std::string WideText(const WCHAR* wsz);

// Answers S_OK to every call except those listed by call number (0-based) in m_results.
class CScriptedResults {
public:
    std::vector<std::string> m_calls;
    std::map<size_t, HRESULT> m_results;

protected:
    HRESULT Record(std::string call);
};

class CRecordingMapper2 : public IFilterMapper2, public CScriptedResults {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override;
    STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override;
    STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                const REGFILTER2* prf2) override;
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*) override;

    // The version-1 pin list RegisterFilter was given, as passed.
    const REGFILTERPINS* m_pPinsSeen = nullptr;
};

class CRecordingMapper : public IFilterMapper, public CScriptedResults {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override;
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override;
    STDMETHODIMP RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                             BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override;
    STDMETHODIMP RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                                 CLSID clsSubType) override;
    STDMETHODIMP UnregisterFilter(CLSID Filter) override;
    STDMETHODIMP UnregisterFilterInstance(CLSID) override;
    STDMETHODIMP UnregisterPin(CLSID, LPCWSTR) override;
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID,
                                     CLSID) override;
};
