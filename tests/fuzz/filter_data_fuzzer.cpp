// The filter mapper's stored filter records (name, class id, merit, pins with their flags, media
// types and mediums) over an arbitrary registry file, read through the calls a graph builder
// makes: both mappers' enumerations, the monikers with their property bags, the entry lookups.
// Every record that reads is offered once, in descending merit, with the bag telling what the
// record holds; a record that does not read hides no other.
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/linux/mapper_store.h"
#include "platform/linux/registry_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string g_dir;
unsigned g_run = 0;

template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

bool Less(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) < 0; }

// Walks one enumeration of monikers: every one binds to a bag that names a listed record.
ULONG CheckMonikers(IEnumMoniker* pEnum, const std::vector<ZorFilterEntry>& entries)
{
    ULONG count = 0;
    DWORD lastMerit = 0xFFFFFFFFu;
    for (;;) {
        IMoniker* pMoniker = nullptr;
        ULONG fetched = 0;
        const HRESULT hr = pEnum->Next(1, &pMoniker, &fetched);
        if (hr != S_OK) {
            FUZZ_CHECK(hr == S_FALSE && fetched == 0 && !pMoniker);
            break;
        }
        FUZZ_CHECK(fetched == 1 && pMoniker);
        ++count;
        Ref<IPropertyBag> bag;
        FUZZ_CHECK(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.Out()) == S_OK);
        VARIANT id, name, merit;
        VariantInit(&id);
        VariantInit(&name);
        VariantInit(&merit);
        FUZZ_CHECK(bag.p->Read(L"CLSID", &id, nullptr) == S_OK && id.vt == VT_BSTR);
        FUZZ_CHECK(bag.p->Read(L"FriendlyName", &name, nullptr) == S_OK && name.vt == VT_BSTR);
        FUZZ_CHECK(bag.p->Read(L"Merit", &merit, nullptr) == S_OK && merit.vt == VT_UI4);
        GUID clsid;
        FUZZ_CHECK(ZorGuidFromString(ZorToUtf8(id.bstrVal), &clsid));
        bool listed = false;
        for (const ZorFilterEntry& e : entries)
            listed = listed || (e.clsid == clsid && e.merit == merit.ulVal);
        FUZZ_CHECK(listed);
        FUZZ_CHECK(merit.ulVal <= lastMerit);
        lastMerit = merit.ulVal;
        LPOLESTR display = nullptr;
        FUZZ_CHECK(pMoniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display);
        CoTaskMemFree(display);
        VariantClear(&id);
        VariantClear(&name);
        VariantClear(&merit);
        pMoniker->Release();
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzScratchDir("filter-data");
    FUZZ_CHECK(SUCCEEDED(CoInitialize(nullptr)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = g_dir + "/registry-" + std::to_string(g_run++ % 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0);
    setenv("ZORCONV_REGISTRY", path.c_str(), 1);

    const std::vector<ZorFilterEntry> entries = ZorListFilterEntries();
    std::set<GUID, bool (*)(const GUID&, const GUID&)> distinct(Less);
    for (const ZorFilterEntry& e : entries) {
        distinct.insert(e.clsid);
        // The lookup takes the first entry filed under the class id, which may be one that does
        // not read while a later one does: when it finds one, it is that class id's.
        ZorFilterEntry again;
        if (ZorReadFilterEntry(e.clsid, &again))
            FUZZ_CHECK(again.clsid == e.clsid);
    }

    Ref<IFilterMapper2> mapper2;
    Ref<IFilterMapper> mapper;
    FUZZ_CHECK(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper2.Out()) == S_OK);
    FUZZ_CHECK(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                mapper.Out()) == S_OK);

    // A registry that does not read fails the enumerations; it never looks like one without filters.
    zor_registry::CTree tree;
    const bool bReadable =
        zor_registry::Parse(std::string(reinterpret_cast<const char*>(data), size), &tree) == ERROR_SUCCESS;
    {
        Ref<IEnumMoniker> e;
        const HRESULT hr = mapper2.p->EnumMatchingFilters(&e.p, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr,
                                                          FALSE, FALSE, 0, nullptr, nullptr, nullptr);
        if (!bReadable) {
            FUZZ_CHECK(FAILED(hr) && !e.p && entries.empty());
            unlink(path.c_str());
            return 0;
        }
        // Everything, once per class id.
        FUZZ_CHECK(hr == S_OK);
        FUZZ_CHECK(CheckMonikers(e.p, entries) == distinct.size());
    }
    // What a graph builder asks when it looks for a converter between two video pins, exact and
    // not, and for a renderer of video.
    const GUID in[] = {MEDIATYPE_Video, MEDIASUBTYPE_YUY2}, out[] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
    for (BOOL exact : {FALSE, TRUE}) {
        Ref<IEnumMoniker> e;
        FUZZ_CHECK(mapper2.p->EnumMatchingFilters(&e.p, 0, exact, MERIT_DO_NOT_USE + 1, TRUE, 1, in, nullptr,
                                                  nullptr, FALSE, TRUE, 1, out, nullptr, nullptr) == S_OK);
        FUZZ_CHECK(CheckMonikers(e.p, entries) <= distinct.size());
    }
    {
        Ref<IEnumMoniker> e;
        FUZZ_CHECK(mapper2.p->EnumMatchingFilters(&e.p, 0, FALSE, 0, TRUE, 1, in, nullptr, nullptr, TRUE, FALSE, 0,
                                                  nullptr, nullptr, nullptr) == S_OK);
        FUZZ_CHECK(CheckMonikers(e.p, entries) <= distinct.size());
    }
    // The older interface sees the same records.
    {
        Ref<IEnumRegFilters> e;
        FUZZ_CHECK(mapper.p->EnumMatchingFilters(&e.p, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                                 GUID_NULL) == S_OK);
        size_t count = 0;
        REGFILTER* rf = nullptr;
        ULONG fetched = 0;
        while (e.p->Next(1, &rf, &fetched) == S_OK) {
            FUZZ_CHECK(fetched == 1 && rf && rf->Name && distinct.count(rf->Clsid));
            CoTaskMemFree(rf);
            ++count;
        }
        FUZZ_CHECK(count == distinct.size());
    }
    unlink(path.c_str());
    return 0;
}
