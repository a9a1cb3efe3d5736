// Monikers, property bags and enumerators over a snapshot of the mapper's entries. The snapshot
// is taken when the enumeration is asked for; later registrations do not change it.
#include "platform/linux/mapper_enum.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Turns copied filter entries into COM objects, each handed out with one reference for the caller.
// The three factory functions at the end go through HandOut, which reports a lack of memory as an
// error code. Both enumerators keep their list and position in a CCursor and pass it a callback
// that builds one item, a moniker or a REGFILTER block. A moniker creates its filter from the
// class id or hands out a property bag. Monikers and bags hold a constant copy of their entry, so
// they need no lock and outlive the enumerator; the cursor changes and has its own mutex.
constexpr HRESULT kTypeMismatch = ZOR_HR(0x80020005);  // DISP_E_TYPEMISMATCH

// Makes a T from args and hands it out as *ppOut with the caller's reference. Running out of
// memory, for the object or for the copies its constructor makes, is E_OUTOFMEMORY and leaves
// *ppOut null.
template <class T, class I, class... Args>
HRESULT HandOut(I** ppOut, Args&&... args) {
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    // The nothrow form covers the object's own memory only. Copying an entry's strings or a whole
    // vector into the constructor can still throw, and no exception may leave a COM method, so it
    // is caught here.
    try {
        T* p = new (std::nothrow) T(std::forward<Args>(args)...);
        if (!p)
            return E_OUTOFMEMORY;
        *ppOut = p;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Reference counting shared by the objects below.
template <class T>
class CRefCounted : public T {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
        // The result of the decrement is kept in a local. Once the count has dropped, another
        // thread may delete the object, and after delete this the member is gone, so m_cRef must
        // not be read again.
        ULONG n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }
    // Virtual because Release deletes through this class; without it the entry or cursor held by
    // the derived object would not be destroyed.
    virtual ~CRefCounted() = default;

protected:
    // The common QueryInterface: one object answers for IUnknown and for its own interface with
    // the same pointer, as COM identity requires. Any other id gives E_NOINTERFACE and a null
    // result.
    HRESULT Answer(REFIID riid, REFIID own, void** ppv) {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == own) {
            *ppv = static_cast<T*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Starts at 1: that first reference is the one HandOut gives to the caller, so creation needs
    // no AddRef.
    std::atomic<ULONG> m_cRef{1};
};

class CEntryPropertyBag final : public CRefCounted<IPropertyBag> {
public:
    explicit CEntryPropertyBag(const ZorFilterEntry& e) : m_entry(e) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_IPropertyBag, ppv); }

    // On input pVar->vt states the type wanted, with VT_EMPTY meaning the natural type of the
    // property, so the caller must initialise it. Nothing is converted: asking for "Merit" as
    // VT_BSTR is a type mismatch. Names are compared with case, and an unknown one gives
    // E_INVALIDARG.
    STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) override {
        if (!pszPropName || !pVar)
            return E_POINTER;
        const VARTYPE want = pVar->vt;
        if (std::wcscmp(pszPropName, L"CLSID") == 0 || std::wcscmp(pszPropName, L"FriendlyName") == 0) {
            if (want != VT_EMPTY && want != VT_BSTR)
                return kTypeMismatch;
            const std::wstring text = std::wcscmp(pszPropName, L"CLSID") == 0
                                          ? ZorFromUtf8(ZorGuidToString(m_entry.clsid))
                                          : m_entry.name;
            BSTR b = SysAllocStringLen(text.c_str(), UINT(text.size()));
            if (!b)
                return E_OUTOFMEMORY;
            // The variant is touched only once the string exists, so a failed Read leaves it as it
            // was. The BSTR then belongs to the caller.
            pVar->vt = VT_BSTR;
            pVar->bstrVal = b;
            return S_OK;
        }
        if (std::wcscmp(pszPropName, L"Merit") == 0) {
            if (want != VT_EMPTY && want != VT_UI4 && want != VT_I4)
                return kTypeMismatch;
            // VT_I4 and VT_UI4 share the same 32 bits of the union, so one assignment serves both.
            // A merit of 0x80000000 asked for as VT_I4 therefore reads as -2147483648.
            pVar->vt = want == VT_I4 ? VARTYPE(VT_I4) : VARTYPE(VT_UI4);
            pVar->ulVal = m_entry.merit;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    const ZorFilterEntry m_entry;
};

class CFilterMoniker final : public CRefCounted<IMoniker> {
public:
    explicit CFilterMoniker(const ZorFilterEntry& e) : m_entry(e) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IMoniker derives from IPersistStream and that from IPersist, so one pointer serves all
        // three. A null ppv falls through to Answer, which rejects it.
        if (ppv && (riid == IID_IPersist || riid == IID_IPersistStream)) {
            *ppv = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        return Answer(riid, IID_IMoniker, ppv);
    }

    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    // The entry is constant, so there is never a change to save.
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) override {
        if (!ppvResult)
            return E_POINTER;
        *ppvResult = nullptr;
        // Only the class id of the snapshot is used; the bind context and the moniker to the left
        // play no part, and the registry entry is not read again.
        return CoCreateInstance(m_entry.clsid, nullptr, CLSCTX_INPROC_SERVER, riidResult, ppvResult);
    }
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) override {
        if (!ppvObj)
            return E_POINTER;
        *ppvObj = nullptr;
        if (riid != IID_IPropertyBag && riid != IID_IUnknown)
            return E_NOINTERFACE;
        // The bag is received through a typed pointer because HandOut writes an interface pointer,
        // not a void one. It stays null when creation fails, and so does *ppvObj.
        IPropertyBag* pBag = nullptr;
        const HRESULT hr = HandOut<CEntryPropertyBag>(&pBag, m_entry);
        *ppvObj = pBag;
        return hr;
    }
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** ppmkReduced) override {
        if (!ppmkReduced)
            return E_POINTER;
        // The moniker is its own reduced form, and the returned pointer carries a reference of its
        // own.
        AddRef();
        *ppmkReduced = this;
        return ZOR_HR(0x000401E2);  // MK_S_REDUCED_TO_SELF
    }
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmk) override { return Refuse(ppmk); }
    // Success with a null enumerator is how a moniker without components answers; callers must
    // check the pointer as well as the result.
    STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenum) override {
        if (!ppenum)
            return E_POINTER;
        *ppenum = nullptr;
        return S_OK;
    }
    // Two monikers are equal when their display names match, which also works against a moniker of
    // another class. A name that cannot be had counts as not equal.
    STDMETHODIMP IsEqual(IMoniker* pOther) override {
        if (!pOther)
            return E_INVALIDARG;
        LPOLESTR mine = nullptr, theirs = nullptr;
        HRESULT hr = S_FALSE;
        if (SUCCEEDED(GetDisplayName(nullptr, nullptr, &mine)) &&
            SUCCEEDED(pOther->GetDisplayName(nullptr, nullptr, &theirs)) && std::wcscmp(mine, theirs) == 0)
            hr = S_OK;
        // Both pointers start as null, so freeing them is harmless even when a name was never
        // obtained.
        CoTaskMemFree(mine);
        CoTaskMemFree(theirs);
        return hr;
    }
    // 32-bit FNV-1a over the instance and the category, the same parts that make up the display
    // name IsEqual compares. Friendly name and merit are left out, as they do not take part in
    // equality.
    STDMETHODIMP Hash(DWORD* pdwHash) override {
        if (!pdwHash)
            return E_POINTER;
        DWORD h = 2166136261u;
        // The cast to uint8_t stops a negative char from being sign-extended and disturbing the
        // upper 24 bits.
        for (char c : m_entry.instance + ZorGuidToString(m_entry.category))
            h = (h ^ uint8_t(c)) * 16777619u;
        *pdwHash = h;
        return S_OK;
    }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Inverse(IMoniker** ppmk) override { return Refuse(ppmk); }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** ppmk) override { return Refuse(ppmk); }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** ppmk) override { return Refuse(ppmk); }
    // "@device:sw:{category}\instance", as task memory.
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) override {
        if (!ppszDisplayName)
            return E_POINTER;
        const std::wstring name =
            L"@device:sw:" + ZorFromUtf8(ZorGuidToString(m_entry.category) + "\\" + m_entry.instance);
        // One character more than the name, for the terminator. With the instance "abc" that is 11
        // for the prefix, 38 for the category, 1 for the backslash, 3 and 1, so 54 characters. The
        // caller frees it with CoTaskMemFree.
        auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        *ppszDisplayName = p;
        if (!p)
            return E_OUTOFMEMORY;
        std::memcpy(p, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** ppmkOut) override {
        return Refuse(ppmkOut);
    }
    STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override {
        if (!pdwMksys)
            return E_POINTER;
        *pdwMksys = 0;  // MKSYS_NONE
        return S_FALSE;
    }

private:
    // Clears the output before refusing, so a caller that ignores the result does not use a stray
    // pointer.
    static HRESULT Refuse(IMoniker** ppmk) {
        if (!ppmk)
            return E_POINTER;
        *ppmk = nullptr;
        return E_NOTIMPL;
    }

    const ZorFilterEntry m_entry;
};

// The cursor logic both enumerators share: Next hands out at most celt items and says S_FALSE
// when it ran short; pceltFetched may be null only when one item is asked for.
template <class Item>
class CCursor {
public:
    explicit CCursor(std::vector<Item> items) : m_items(std::move(items)) {}

    template <class Emit>
    HRESULT Next(ULONG celt, ULONG* pFetched, Emit emit) {
        if (pFetched)
            *pFetched = 0;
        if (celt > 1 && !pFetched)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        ULONG n = 0;
        while (n < celt && m_pos < m_items.size()) {
            HRESULT hr = emit(n, m_items[m_pos]);
            if (FAILED(hr)) {
                if (pFetched)
                    *pFetched = n;
                // Items already emitted stay with the caller, who learns their number from
                // pFetched. m_pos still points at the item that failed, so the next call tries it
                // again.
                return n ? S_FALSE : hr;
            }
            ++n;
            ++m_pos;
        }
        if (pFetched)
            *pFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Comparing with what is left avoids running m_pos past the end. With five items at
        // position 3, Skip(4) finds two left, moves to 5 and returns S_FALSE.
        const size_t left = m_items.size() - m_pos;
        if (celt > left) {
            m_pos = m_items.size();
            return S_FALSE;
        }
        m_pos += celt;
        return S_OK;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pos = 0;
    }
    // Locks only the source. The target is a clone still under construction, which no other thread
    // can reach yet.
    void CopyTo(CCursor& other) {
        std::lock_guard<std::mutex> lock(m_mutex);
        other.m_items = m_items;
        other.m_pos = m_pos;
    }

private:
    std::mutex m_mutex;
    std::vector<Item> m_items;
    size_t m_pos = 0;
};

class CMonikerEnum final : public CRefCounted<IEnumMoniker> {
public:
    explicit CMonikerEnum(std::vector<ZorFilterEntry> entries) : m_cursor(std::move(entries)) {}
    // A clone: the same entries and position as another enumerator's cursor.
    explicit CMonikerEnum(CCursor<ZorFilterEntry>& from) : m_cursor({}) { from.CopyTo(m_cursor); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_IEnumMoniker, ppv); }
    STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override {
        if (!rgelt)
            return E_POINTER;
        return m_cursor.Next(celt, pceltFetched, [&](ULONG i, const ZorFilterEntry& e) {
            return ZorCreateFilterMoniker(e, &rgelt[i]);
        });
    }
    STDMETHODIMP Skip(ULONG celt) override { return m_cursor.Skip(celt); }
    STDMETHODIMP Reset() override {
        m_cursor.Reset();
        return S_OK;
    }
    // Passing the cursor itself, not a list, selects the cloning constructor.
    STDMETHODIMP Clone(IEnumMoniker** ppenum) override { return HandOut<CMonikerEnum>(ppenum, m_cursor); }

private:
    CCursor<ZorFilterEntry> m_cursor;
};

class CRegFilterEnum final : public CRefCounted<IEnumRegFilters> {
public:
    explicit CRegFilterEnum(std::vector<ZorFilterEntry> entries) : m_cursor(std::move(entries)) {}
    // A clone: the same entries and position as another enumerator's cursor.
    explicit CRegFilterEnum(CCursor<ZorFilterEntry>& from) : m_cursor({}) { from.CopyTo(m_cursor); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Answer(riid, IID_IEnumRegFilters, ppv);
    }
    // Each record and its name are one block of task memory: one CoTaskMemFree releases both.
    STDMETHODIMP Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) override {
        if (!apRegFilter)
            return E_POINTER;
        return m_cursor.Next(cFilters, pcFetched, [&](ULONG i, const ZorFilterEntry& e) {
            // Room for the record, the name and its terminator: a name of three characters adds
            // four.
            const size_t cb = sizeof(REGFILTER) + (e.name.size() + 1) * sizeof(WCHAR);
            auto* rf = static_cast<REGFILTER*>(CoTaskMemAlloc(cb));
            if (!rf)
                return E_OUTOFMEMORY;
            rf->Clsid = e.clsid;
            // rf + 1 is the first byte after the record, where the name begins. Name must not be
            // freed separately, as it points inside the block.
            rf->Name = reinterpret_cast<LPWSTR>(rf + 1);
            std::memcpy(rf->Name, e.name.c_str(), (e.name.size() + 1) * sizeof(WCHAR));
            apRegFilter[i] = rf;
            return S_OK;
        });
    }
    STDMETHODIMP Skip(ULONG celt) override { return m_cursor.Skip(celt); }
    STDMETHODIMP Reset() override {
        m_cursor.Reset();
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumRegFilters** ppEnum) override { return HandOut<CRegFilterEnum>(ppEnum, m_cursor); }

private:
    CCursor<ZorFilterEntry> m_cursor;
};

}  // namespace

HRESULT ZorCreateFilterMoniker(const ZorFilterEntry& entry, IMoniker** ppMoniker) {
    return HandOut<CFilterMoniker>(ppMoniker, entry);
}

// The list is copied into the enumerator, so the caller may change or drop its own afterwards.
HRESULT ZorCreateMonikerEnum(const std::vector<ZorFilterEntry>& entries, IEnumMoniker** ppEnum) {
    return HandOut<CMonikerEnum>(ppEnum, entries);
}

HRESULT ZorCreateRegFilterEnum(const std::vector<ZorFilterEntry>& entries, IEnumRegFilters** ppEnum) {
    return HandOut<CRegFilterEnum>(ppEnum, entries);
}
