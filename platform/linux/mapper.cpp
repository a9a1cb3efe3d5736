// The filter mapper object. Both interfaces work on the same store (mapper_store.h): the newer
// one registers a filter with all its pins at once, the older one builds the same entry under
// the default category piece by piece, so each sees what the other wrote.
//
// Matching: a filter qualifies when its merit is at least the asked minimum and, for each side
// asked for, it has a pin of that direction with a matching media type (and medium and pin
// category when given). GUID_NULL on the asking side matches anything; GUID_NULL registered on
// a pin matches anything unless an exact match is asked for. Results come in descending merit;
// equal merits keep the store's order.
#include "platform/linux/mapper.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/linux/builtins.h"
#include "platform/linux/mapper_enum.h"
#include "platform/linux/mapper_store.h"

namespace {

// The side of a query: which pins qualify on input or on output.
struct PinQuery {
    // While this is false the side places no condition at all and the other fields are not looked
    // at; even a filter without pins passes.
    bool bNeeded = false;
    bool bOutput = false;
    bool bRender = false;
    bool bExact = false;
    // Counts pairs, not GUIDs. Zero places no condition on media types, and pTypes is then not
    // read.
    DWORD cTypes = 0;
    const GUID* pTypes = nullptr;  // pairs: major type, subtype
    const REGPINMEDIUM* pMedium = nullptr;
    const CLSID* pCategory = nullptr;
};

// The two wildcards differ: a GUID_NULL in the query matches even in exact mode, while a GUID_NULL
// on the pin stops matching once exact is set. Asking for a specific subtype thus finds a pin
// registered with GUID_NULL in loose mode but not in exact mode.
bool GuidMatches(const GUID& asked, const GUID& registered, bool exact) {
    return asked == GUID_NULL || asked == registered || (!exact && registered == GUID_NULL);
}

// Every condition has to hold for this one pin. The cheap comparisons come first and the type
// search last.
bool PinMatches(const ZorPinEntry& pin, const PinQuery& q) {
    if (pin.bOutput != q.bOutput)
        return false;
    // One-directional: a query without bRender accepts rendering pins as well.
    if (q.bRender && !pin.bRendered)
        return false;
    if (q.pCategory && pin.category != *q.pCategory)
        return false;
    // A medium matches only if its class and both numbers are equal; there is no wildcard here, so
    // a pin registered without mediums fails as soon as one is asked for.
    if (q.pMedium) {
        bool found = false;
        for (const REGPINMEDIUM& m : pin.mediums)
            found = found || (m.clsMedium == q.pMedium->clsMedium && m.dw1 == q.pMedium->dw1 &&
                              m.dw2 == q.pMedium->dw2);
        if (!found)
            return false;
    }
    if (q.cTypes == 0)
        return true;
    // The asked types are alternatives, so one hit is enough. Pair i sits at 2 * i and 2 * i + 1,
    // so the second pair is read from elements 2 and 3. Major type and subtype must match within
    // the same registered entry; a major type from one and a subtype from another do not add up to
    // a match.
    for (DWORD i = 0; i < q.cTypes; ++i) {
        const GUID& major = q.pTypes[2 * i];
        const GUID& minor = q.pTypes[2 * i + 1];
        for (const ZorPinTypeEntry& t : pin.types)
            if (GuidMatches(major, t.major, q.bExact) && GuidMatches(minor, t.minor, q.bExact))
                return true;
    }
    return false;
}

// One pin has to meet the whole query by itself; conditions met by different pins are not
// combined.
bool SideMatches(const ZorFilterEntry& e, const PinQuery& q) {
    if (!q.bNeeded)
        return true;
    for (const ZorPinEntry& pin : e.pins)
        if (PinMatches(pin, q))
            return true;
    return false;
}

// Works on a copy of the store's entries: filter, drop repeated class ids, then sort. If listing
// fails, pOut keeps its previous content, because it is cleared only afterwards.
HRESULT Match(DWORD dwMerit, const PinQuery& in, const PinQuery& out, std::vector<ZorFilterEntry>* pOut) {
    std::vector<ZorFilterEntry> all;
    HRESULT hr = zor_mapper::ListEntries(&all);
    if (FAILED(hr))
        return hr;
    pOut->clear();
    for (ZorFilterEntry& e : all) {
        // The minimum is inclusive: an entry whose merit equals dwMerit stays in. Input and output
        // must both match, though on different pins.
        if (e.merit < dwMerit || !SideMatches(e, in) || !SideMatches(e, out))
            continue;
        // A filter filed under several categories is offered once.
        bool seen = false;
        // Compares only with entries already kept, so an entry that failed the query does not hide
        // a later one with the same class id. Among several that qualify, the first in the store's
        // order stays, and its merit decides the place in the result.
        for (const ZorFilterEntry& kept : *pOut)
            seen = seen || kept.clsid == e.clsid;
        if (!seen)
            pOut->push_back(std::move(e));
    }
    // Has to be the stable sort: std::sort could reorder equal merits and make the result order
    // unpredictable.
    std::stable_sort(pOut->begin(), pOut->end(),
                     [](const ZorFilterEntry& a, const ZorFilterEntry& b) { return a.merit > b.merit; });
    return S_OK;
}

// Applied to the converted UTF-8 text, both when registering and when removing by name, so the two
// accept the same names.
bool ValidInstanceName(const std::string& s) { return !s.empty() && s.find('\\') == std::string::npos; }

// Appends to pTypes and may stop halfway with an error, leaving the earlier types in the list.
// Callers drop the pin in that case.
HRESULT TypesFrom(UINT n, const REGPINTYPES* p, std::vector<ZorPinTypeEntry>* pTypes) {
    if (n && !p)
        return E_POINTER;
    for (UINT i = 0; i < n; ++i) {
        if (!p[i].clsMajorType || !p[i].clsMinorType)
            return E_POINTER;
        // Copies the GUID values, so the entry does not depend on the caller's records after the
        // call.
        pTypes->push_back({*p[i].clsMajorType, *p[i].clsMinorType});
    }
    return S_OK;
}

// Turns a REGFILTER2 record of either version into the store's pin list.
HRESULT PinsFrom(const REGFILTER2& rf2, std::vector<ZorPinEntry>* pPins) {
    // The version tells which pin array the record carries, so it is checked before either pointer
    // is read; the two layouts share storage.
    if (rf2.dwVersion == 1) {
        if (rf2.cPins && !rf2.rgPins)
            return E_POINTER;
        for (ULONG i = 0; i < rf2.cPins; ++i) {
            const REGFILTERPINS& src = rf2.rgPins[i];
            ZorPinEntry pin;
            if (src.strName)
                pin.name = src.strName;
            // A BOOL may hold other nonzero values than TRUE, so the test is against FALSE.
            pin.bRendered = src.bRendered != FALSE;
            pin.bOutput = src.bOutput != FALSE;
            pin.bZero = src.bZero != FALSE;
            pin.bMany = src.bMany != FALSE;
            if (src.clsConnectsToFilter)
                pin.connectsToFilter = *src.clsConnectsToFilter;
            if (src.strConnectsToPin)
                pin.connectsToPin = src.strConnectsToPin;
            // Pins already appended stay in pPins on failure; RegisterFilter returns before
            // writing the entry, so a half-read record does not reach the store.
            HRESULT hr = TypesFrom(src.nMediaTypes, src.lpMediaType, &pin.types);
            if (FAILED(hr))
                return hr;
            pPins->push_back(std::move(pin));
        }
        return S_OK;
    }
    if (rf2.dwVersion == 2) {
        if (rf2.cPins2 && !rf2.rgPins2)
            return E_POINTER;
        for (ULONG i = 0; i < rf2.cPins2; ++i) {
            const REGFILTERPINS2& src = rf2.rgPins2[i];
            ZorPinEntry pin;
            // Version 2 packs the four booleans into one flag word: B_OUTPUT together with B_MANY
            // gives bOutput and bMany true and the other two false. It has no pin name or
            // connection hints, so those fields keep their defaults.
            pin.bZero = (src.dwFlags & REG_PINFLAG_B_ZERO) != 0;
            pin.bRendered = (src.dwFlags & REG_PINFLAG_B_RENDERER) != 0;
            pin.bMany = (src.dwFlags & REG_PINFLAG_B_MANY) != 0;
            pin.bOutput = (src.dwFlags & REG_PINFLAG_B_OUTPUT) != 0;
            pin.cInstances = src.cInstances;
            if (src.clsPinCategory)
                pin.category = *src.clsPinCategory;
            HRESULT hr = TypesFrom(src.nMediaTypes, src.lpMediaType, &pin.types);
            if (FAILED(hr))
                return hr;
            if (src.nMediums && !src.lpMedium)
                return E_POINTER;
            // A zero count with a null pointer is fine here, since null plus zero yields an empty
            // range; the check above stops a null pointer with a nonzero count.
            pin.mediums.assign(src.lpMedium, src.lpMedium + src.nMediums);
            pPins->push_back(std::move(pin));
        }
        return S_OK;
    }
    return E_INVALIDARG;
}

// Inherits IUnknown twice, once through each interface, and one set of overrides serves both with
// a single reference count. Methods that share a name, such as the two RegisterFilter forms, are
// told apart by their parameters alone, so a changed signature must still match its interface.
class CFilterMapper final : public IFilterMapper2, public IFilterMapper {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // IUnknown is answered through the IFilterMapper2 base whichever interface was asked,
        // because COM compares IUnknown pointers to decide whether two interfaces belong to one
        // object. The casts matter: the two bases have different addresses within the object.
        if (riid == IID_IUnknown || riid == IID_IFilterMapper2)
            *ppv = static_cast<IFilterMapper2*>(this);
        else if (riid == IID_IFilterMapper)
            *ppv = static_cast<IFilterMapper*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // The new count is kept in a local because m_cRef is gone after the delete.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

    // IFilterMapper2.
    STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override {
        if (!Description)
            return E_POINTER;
        return Guard([&] { return zor_mapper::WriteCategory(clsidCategory, dwCategoryMerit, Description); });
    }

    // A null category means the default one. With an instance name the entry is removed by that
    // name, otherwise by looking for the class id within the category.
    STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override {
        return Guard([&]() -> HRESULT {
            const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
            std::string instance;
            if (szInstance && *szInstance) {
                instance = ZorToUtf8(szInstance);
                if (!ValidInstanceName(instance))
                    return E_INVALIDARG;
                return zor_mapper::DeleteEntryNamed(category, instance, Filter);
            }
            return zor_mapper::DeleteEntryOf(category, Filter);
        });
    }

    STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                const REGFILTER2* prf2) override {
        // Cleared before the checks, so that a call refused for its arguments or its pins leaves
        // no stale pointer behind.
        if (ppMoniker)
            *ppMoniker = nullptr;
        if (!Name || !prf2)
            return E_POINTER;
        return Guard([&]() -> HRESULT {
            ZorFilterEntry entry;
            entry.category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
            // Without an instance name the class id in text form becomes the key. The older
            // interface uses the same key, so both reach the same entry for a filter in the
            // default category.
            entry.instance = szInstance && *szInstance ? ZorToUtf8(szInstance) : ZorGuidToString(clsidFilter);
            if (!ValidInstanceName(entry.instance))
                return E_INVALIDARG;
            entry.clsid = clsidFilter;
            entry.name = Name;
            entry.merit = prf2->dwMerit;
            HRESULT hr = PinsFrom(*prf2, &entry.pins);
            if (FAILED(hr))
                return hr;
            // The entry is written before the moniker is made, and a caller that passes no
            // ppMoniker skips that step. If making the moniker fails, the result reports it while
            // the entry remains registered.
            hr = zor_mapper::WriteEntry(entry);
            if (SUCCEEDED(hr) && ppMoniker)
                hr = ZorCreateFilterMoniker(entry, ppMoniker);
            return hr;
        });
    }

    // The unnamed DWORD is the interface's dwFlags argument, which has no influence on the search.
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit,
                                     BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                     const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                     BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                     const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        if ((cInputTypes && !pInputTypes) || (cOutputTypes && !pOutputTypes))
            return E_POINTER;
        PinQuery in, out;
        // Asking for a renderer implies an input pin even when bInputNeeded is FALSE.
        in.bNeeded = bInputNeeded || bRender;
        in.bRender = bRender != FALSE;
        in.bExact = bExactMatch != FALSE;
        // Input types count only when the input itself was asked for. With bRender TRUE,
        // bInputNeeded FALSE and cInputTypes 2 the count becomes 0, and any rendering input pin
        // passes that also meets the medium and category conditions.
        in.cTypes = bInputNeeded ? cInputTypes : 0;
        in.pTypes = pInputTypes;
        in.pMedium = pMedIn;
        in.pCategory = pPinCategoryIn;
        out.bNeeded = bOutputNeeded != FALSE;
        out.bOutput = true;
        out.bExact = bExactMatch != FALSE;
        out.cTypes = cOutputTypes;
        out.pTypes = pOutputTypes;
        out.pMedium = pMedOut;
        out.pCategory = pPinCategoryOut;
        return Guard([&]() -> HRESULT {
            std::vector<ZorFilterEntry> found;
            HRESULT hr = Match(dwMerit, in, out, &found);
            return FAILED(hr) ? hr : ZorCreateMonikerEnum(found, ppEnum);
        });
    }

    // IFilterMapper: everything under the default category, the entry keyed by its class id.
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override {
        if (!Name)
            return E_POINTER;
        // Passes on just the name and merit; pins and their types arrive through RegisterPin and
        // RegisterPinType under the same key.
        return Guard([&] {
            return zor_mapper::WriteHeader(CLSID_LegacyAmFilterCategory, ZorGuidToString(clsid), clsid, Name,
                                           dwMerit);
        });
    }
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID* MRId) override {
        // Instances are not supported here; the id is still cleared so that the caller does not
        // read an uninitialised value.
        if (MRId)
            *MRId = CLSID_NULL;
        return E_NOTIMPL;
    }
    STDMETHODIMP RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                             CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override {
        if (!Name)
            return E_POINTER;
        return Guard([&] {
            ZorPinEntry pin;
            pin.name = Name;
            pin.bRendered = bRendered != FALSE;
            pin.bOutput = bOutput != FALSE;
            pin.bZero = bZero != FALSE;
            pin.bMany = bMany != FALSE;
            pin.connectsToFilter = ConnectsToFilter;
            if (ConnectsToPin)
                pin.connectsToPin = ConnectsToPin;
            // The pin is addressed by its name within the filter's entry, which is why a null name
            // is refused. The pin carries no types yet; RegisterPinType adds them one pair per
            // call.
            return zor_mapper::WritePinByName(CLSID_LegacyAmFilterCategory, ZorGuidToString(Filter), pin);
        });
    }
    STDMETHODIMP RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) override {
        if (!strName)
            return E_POINTER;
        return Guard([&] {
            return zor_mapper::AddPinType(CLSID_LegacyAmFilterCategory, ZorGuidToString(clsFilter), strName,
                                          {clsMajorType, clsSubType});
        });
    }
    STDMETHODIMP UnregisterFilter(CLSID Filter) override {
        // Calls the IFilterMapper2 form; the null instance makes it remove by class id instead of
        // by name.
        return UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, Filter);
    }
    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterPin(CLSID Filter, LPCWSTR Name) override {
        if (!Name)
            return E_POINTER;
        return Guard(
            [&] { return zor_mapper::DeletePin(CLSID_LegacyAmFilterCategory, ZorGuidToString(Filter), Name); });
    }
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                     CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                     CLSID clsOutSub) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        // The queries keep pointers to these arrays. They must outlive the Guard call below, which
        // runs the search before it returns.
        const GUID inTypes[2] = {clsInMaj, clsInSub};
        const GUID outTypes[2] = {clsOutMaj, clsOutSub};
        // This interface has no exact, medium or category arguments, so those fields keep their
        // defaults and GUID_NULL registered on a pin counts as a match.
        PinQuery in, out;
        in.bNeeded = bInputNeeded || bRender;
        in.bRender = bRender != FALSE;
        in.cTypes = bInputNeeded ? 1 : 0;
        in.pTypes = inTypes;
        out.bNeeded = bOututNeeded != FALSE;
        out.bOutput = true;
        // One pair can be set unconditionally, because the output side is not examined when
        // bNeeded is false.
        out.cTypes = 1;
        out.pTypes = outTypes;
        return Guard([&]() -> HRESULT {
            std::vector<ZorFilterEntry> found;
            HRESULT hr = Match(dwMerit, in, out, &found);
            return FAILED(hr) ? hr : ZorCreateRegFilterEnum(found, ppEnum);
        });
    }

private:
    // The store works with standard containers: an allocation failure inside becomes a result.
    template <class Fn>
    static HRESULT Guard(Fn fn) {
        // COM callers expect result codes, not exceptions. Only std::bad_alloc is translated;
        // other exception types pass through. Checks that need no allocation are therefore made
        // before Guard, and string or vector work goes inside it.
        try {
            return fn();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Starts at one, so the code that constructs the object holds the first reference and has to
    // release it. Atomic, so AddRef and Release may come from several threads.
    std::atomic<ULONG> m_cRef{1};
};

}  // namespace

// The class has internal linkage, so other source files obtain a mapper through this function and
// see it only as an interface.
HRESULT ZorCreateFilterMapper(REFIID riid, void** ppv) { return ZorCreateBuiltin<CFilterMapper>(riid, ppv); }
