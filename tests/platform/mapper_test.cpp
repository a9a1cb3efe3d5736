// The built-in filter mapper through both of its interfaces, over a registry file of its own per
// test: what is registered is kept whole (pins, flags, media types), both interfaces see the same
// entries, matching follows merit and media types, and failures carry the platform's results.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/mapper_store.h"
#include "platform/win32.h"
#include "registry_fixture.h"

namespace {

// Drives both mapper interfaces and compares three views of the result: the HRESULT, the entry
// read straight from the store by ZorReadFilterEntry, and the filters a query returns. Register
// and Match2 wrap the newer interface's two long calls, and ClsidOf turns a moniker back into the
// class id it stands for. MapperTest creates one mapper of each kind after the registry and the
// switches are in place, and releases both before the registry is torn down. Later tests fork
// processes or damage the registry by hand, and the last one checks the strings and variants that
// property bags return.
const HRESULT kNotFound = ZOR_HR(0x80070002);

// The number is OR-ed into the low 16 bits of the first field, so ids differ as long as n stays
// below 0x10000: 0xCA7 gives 0x5A0C0CA7.
constexpr GUID MakeId(uint32_t n) { return {0x5A0C0000u | n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }
const GUID kFilterA = MakeId(0xA), kFilterB = MakeId(0xB), kFilterC = MakeId(0xC), kFilterD = MakeId(0xD);
const GUID kCategory = MakeId(0xCA7);
const GUID kPinCategory = MakeId(0x9C);
const GUID kMedium = MakeId(0x3E);

// A registry file of the test's own, with both mappers' switches off for the test's duration.
class RegistryFixture : public TempRegistry {
protected:
    // A switch inherited from the calling environment would make the mappers unavailable, so both
    // are removed before a test creates one.
    void SetUp() override {
        TempRegistry::SetUp();
        unsetenv("ZORCONV_NO_FILTERMAPPER2");
        unsetenv("ZORCONV_NO_FILTERMAPPER");
    }
    // A test stopped by a fatal assertion may leave a switch set, and the environment lasts as
    // long as the process.
    void TearDown() override {
        unsetenv("ZORCONV_NO_FILTERMAPPER2");
        unsetenv("ZORCONV_NO_FILTERMAPPER");
        TempRegistry::TearDown();
    }
};

class MapperTest : public RegistryFixture {
protected:
    // The base SetUp has to run first: it prepares the registry and clears the switches that could
    // refuse these creations. If one creation fails, its pointer stays null and TearDown skips it.
    void SetUp() override {
        RegistryFixture::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&m_pMapper2)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                   reinterpret_cast<void**>(&m_pMapper)),
                  S_OK);
    }
    void TearDown() override {
        if (m_pMapper2) {
            // A count of zero shows that the test gave back every reference it took, for instance
            // those gained through QueryInterface.
            EXPECT_EQ(m_pMapper2->Release(), 0u);
        }
        if (m_pMapper) {
            EXPECT_EQ(m_pMapper->Release(), 0u);
        }
        RegistryFixture::TearDown();
    }

    // Builds a version 1 record and asks for no moniker. A null category files the filter under
    // the default one, and a null instance leaves the mapper to name the entry after the class id.
    // The result is returned unchecked, so that tests can also expect a failure.
    HRESULT Register(const GUID& clsid, const wchar_t* name, DWORD merit, ULONG cPins, const REGFILTERPINS* pins,
                     const CLSID* category = nullptr, const wchar_t* instance = nullptr) {
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 1;
        rf2.dwMerit = merit;
        rf2.cPins = cPins;
        rf2.rgPins = pins;
        return m_pMapper2->RegisterFilter(clsid, name, nullptr, category, instance, &rf2);
    }

    // Class ids of the filters a query through the newer interface finds, in order.
    std::vector<GUID> Match2(BOOL exact, DWORD merit, BOOL inNeeded, std::vector<GUID> inTypes, BOOL render,
                             BOOL outNeeded, std::vector<GUID> outTypes, const CLSID* inCategory = nullptr,
                             const REGPINMEDIUM* outMedium = nullptr) {
        IEnumMoniker* pEnum = nullptr;
        // Types are passed as a flat list of major and minor ids, so the count is half its length:
        // {A, N, V, R} makes two pairs. An empty list gives a count of zero.
        HRESULT hr = m_pMapper2->EnumMatchingFilters(
            &pEnum, 0, exact, merit, inNeeded, DWORD(inTypes.size() / 2), inTypes.data(), nullptr, inCategory,
            render, outNeeded, DWORD(outTypes.size() / 2), outTypes.data(), outMedium, nullptr);
        EXPECT_EQ(hr, S_OK);
        std::vector<GUID> found;
        // After a failure there is no enumerator to walk; the empty list then fails the caller's
        // comparison, unless it expected no filters.
        if (FAILED(hr))
            return found;
        IMoniker* pMoniker = nullptr;
        // The fetched count may be null because one moniker is asked for at a time. The loop ends
        // on S_FALSE, when none is left.
        while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
            found.push_back(ClsidOf(pMoniker));
            pMoniker->Release();
        }
        pEnum->Release();
        return found;
    }

    // Reads the "CLSID" property and parses its text. When a step fails the result stays
    // GUID_NULL, which matches none of the test ids, so the caller's comparison fails too.
    static GUID ClsidOf(IMoniker* pMoniker) {
        GUID clsid = GUID_NULL;
        IPropertyBag* pBag = nullptr;
        EXPECT_EQ(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)),
                  S_OK);
        if (!pBag)
            return clsid;
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(pBag->Read(L"CLSID", &v, nullptr), S_OK);
        EXPECT_EQ(v.vt, VT_BSTR);
        // The string member may be read only when the type says that it holds one; the check above
        // reports a mismatch but does not stop the function.
        if (v.vt == VT_BSTR) {
            EXPECT_EQ(CLSIDFromString(v.bstrVal, &clsid), S_OK);
        }
        // The variant owns the string that Read allocated, so clearing it frees the text.
        VariantClear(&v);
        pBag->Release();
        return clsid;
    }

    IFilterMapper2* m_pMapper2 = nullptr;
    IFilterMapper* m_pMapper = nullptr;
};

// The filter this project registers: two pins naming each other, five and six video types.
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565}};
// Both pins take their types from the front of one array. The input pin stops at five, so RGB565,
// the sixth, is offered on the output alone; the matching tests rely on that difference.
const REGFILTERPINS kConverterPins[] = {
    {const_cast<LPWSTR>(L"ZorVideoInput"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"ZorVideoOutput", 5, kVideoTypes},
    {const_cast<LPWSTR>(L"ZorVideoOutput"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"ZorVideoInput", 6, kVideoTypes},
};

// Runs on the plain fixture, since MapperTest would already hold mappers created before the
// switches are set.
TEST_F(RegistryFixture, BuiltinClassesAndTheirSwitches) {
    struct Case {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        const char* env;
    };
    static const Case kCases[] = {
        {"mapper2", &CLSID_FilterMapper2, &IID_IFilterMapper2, "ZORCONV_NO_FILTERMAPPER2"},
        {"mapper", &CLSID_FilterMapper, &IID_IFilterMapper, "ZORCONV_NO_FILTERMAPPER"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IUnknown* p = nullptr;
        ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, reinterpret_cast<void**>(&p)), S_OK);
        ASSERT_NE(p, nullptr);
        p->Release();

        setenv(c.env, "0", 1);  // only "1" switches a class off
        ASSERT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, reinterpret_cast<void**>(&p)), S_OK);
        p->Release();

        setenv(c.env, "1", 1);
        // A non-null start value shows whether the refused call clears the pointer; nothing is
        // called through it.
        p = reinterpret_cast<IUnknown*>(this);
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, reinterpret_cast<void**>(&p)),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(p, nullptr);
        // The other mapper and the allocator stay available.
        for (const Case& other : kCases)
            if (&other != &c) {
                // Comparing addresses picks the table's other row, whose class must still be
                // created while this one is off.
                ASSERT_EQ(CoCreateInstance(*other.clsid, nullptr, CLSCTX_INPROC_SERVER, *other.iid,
                                           reinterpret_cast<void**>(&p)),
                          S_OK);
                p->Release();
            }
        ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   reinterpret_cast<void**>(&p)),
                  S_OK);
        p->Release();
        // The switch is removed before the next row, which expects this mapper to be available
        // again.
        unsetenv(c.env);
    }

    // No aggregation, and a class factory that answers as one.
    IUnknown* p = nullptr;
    // The fixture is not a COM object, so aggregation has to be refused before the outer pointer
    // is used.
    IUnknown* outer = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&p)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    IClassFactory* pcf = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_FilterMapper2, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&pcf)),
              S_OK);
    // The lock and its release are paired, so the factory ends with the count it started with.
    EXPECT_EQ(pcf->LockServer(TRUE), S_OK);
    EXPECT_EQ(pcf->LockServer(FALSE), S_OK);
    pcf->Release();
}

TEST_F(MapperTest, BothInterfacesComeFromOneObject) {
    IFilterMapper* p = nullptr;
    ASSERT_EQ(m_pMapper2->QueryInterface(IID_IFilterMapper, reinterpret_cast<void**>(&p)), S_OK);
    IUnknown *u1 = nullptr, *u2 = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1));
    m_pMapper2->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2));
    // COM requires one object to answer every request for IUnknown with the same pointer,
    // whichever interface is asked. Equal pointers therefore show one object behind both mappers.
    EXPECT_EQ(u1, u2);
    u1->Release();
    u2->Release();
    p->Release();
    // Starts non-null, so that the null below proves the refused query wrote to it.
    void* none = this;
    EXPECT_EQ(m_pMapper2->QueryInterface(IID_IMemAllocator, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MapperTest, UnknownFiltersAndPinsGiveFileNotFound) {
    // Once on an empty registry, once with an unrelated filter present.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterA), kNotFound);
        EXPECT_EQ(m_pMapper2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, kFilterA), kNotFound);
        EXPECT_EQ(m_pMapper2->UnregisterFilter(&kCategory, L"named", kFilterA), kNotFound);
        EXPECT_EQ(m_pMapper->UnregisterFilter(kFilterA), kNotFound);
        EXPECT_EQ(m_pMapper->RegisterPin(kFilterA, L"In", FALSE, FALSE, FALSE, FALSE, CLSID_NULL, nullptr), kNotFound);
        EXPECT_EQ(m_pMapper->RegisterPinType(kFilterA, L"In", MEDIATYPE_Video, MEDIASUBTYPE_YUY2), kNotFound);
        EXPECT_EQ(m_pMapper->UnregisterPin(kFilterA, L"In"), kNotFound);
        // Runs at the end of each round: the first pass fills the registry for the second, and the
        // second replaces the same entry. The checks after the loop use it as the known filter.
        ASSERT_EQ(Register(kFilterB, L"Other", MERIT_NORMAL, 2, kConverterPins), S_OK);
    }
    // A known filter, an unknown pin.
    EXPECT_EQ(m_pMapper->UnregisterPin(kFilterB, L"NoSuchPin"), kNotFound);
    EXPECT_EQ(m_pMapper->RegisterPinType(kFilterB, L"NoSuchPin", MEDIATYPE_Video, MEDIASUBTYPE_YUY2), kNotFound);
    // Unregistering twice: the second time the filter is unknown.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterB), S_OK);
    // The entry was removed just above, so the same call must now give the not-found result and
    // not a second success.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterB), kNotFound);
}

// The converter's two pins with five and six types, whatever the entry's name and merit.
void ExpectPins(const ZorFilterEntry& e) {
    // The size is asserted because the lines below index both pins. The assertion leaves this
    // helper only, not the test that called it.
    ASSERT_EQ(e.pins.size(), 2u);
    EXPECT_EQ(e.pins[0].name, L"ZorVideoInput");
    EXPECT_EQ(e.pins[0].types.size(), 5u);
    EXPECT_EQ(e.pins[1].name, L"ZorVideoOutput");
    EXPECT_EQ(e.pins[1].types.size(), 6u);
}

// Expects the filter to be registered as kFilterA in the default category, with the name below and
// kConverterPins. Merit is a parameter, so that callers state the value they registered.
void ExpectConverterEntry(const ZorFilterEntry& e, DWORD merit) {
    EXPECT_EQ(e.category, CLSID_LegacyAmFilterCategory);
    // No instance name was given, so the entry is filed under the class id written as text.
    EXPECT_EQ(e.instance, ZorGuidToString(kFilterA));
    EXPECT_EQ(e.clsid, kFilterA);
    EXPECT_EQ(e.name, L"Zorvel Conversion Filter");
    EXPECT_EQ(e.merit, merit);
    ASSERT_EQ(e.pins.size(), 2u);
    // The rows follow registration order, input pin first, and each pin names the other as its
    // partner.
    const struct {
        const wchar_t* name;
        bool output;
        const wchar_t* connectsTo;
        size_t types;
    } kWant[] = {{L"ZorVideoInput", false, L"ZorVideoOutput", 5}, {L"ZorVideoOutput", true, L"ZorVideoInput", 6}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ZorPinEntry& p = e.pins[i];
        EXPECT_EQ(p.name, kWant[i].name);
        EXPECT_EQ(p.bOutput, kWant[i].output);
        EXPECT_FALSE(p.bRendered);
        EXPECT_FALSE(p.bZero);
        EXPECT_FALSE(p.bMany);
        EXPECT_EQ(p.connectsToFilter, CLSID_NULL);
        EXPECT_EQ(p.connectsToPin, kWant[i].connectsTo);
        ASSERT_EQ(p.types.size(), kWant[i].types);
        // Stored types are compared by position with kVideoTypes, so a list that is complete but
        // reordered fails as well.
        for (size_t t = 0; t < p.types.size(); ++t) {
            EXPECT_EQ(p.types[t].major, MEDIATYPE_Video) << t;
            EXPECT_EQ(p.types[t].minor, *kVideoTypes[t].clsMinorType) << t;
        }
    }
}

TEST_F(MapperTest, Version1RecordKeepsPinsAndTypes) {
    // Starts as a non-null dummy, so the checks after the call show that it was replaced by a real
    // moniker.
    IMoniker* pMoniker = reinterpret_cast<IMoniker*>(this);
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = 0x00600001;
    rf2.cPins = 2;
    rf2.rgPins = kConverterPins;
    ASSERT_EQ(m_pMapper2->RegisterFilter(kFilterA, L"Zorvel Conversion Filter", &pMoniker, nullptr, nullptr, &rf2),
              S_OK);
    ASSERT_NE(pMoniker, nullptr);
    EXPECT_EQ(ClsidOf(pMoniker), kFilterA);
    LPOLESTR display = nullptr;
    ASSERT_EQ(pMoniker->GetDisplayName(nullptr, nullptr, &display), S_OK);
    // The display name joins the software device prefix, the default category's id and the
    // instance, with a backslash before the instance. The instance here is the class id's text, as
    // none was given.
    EXPECT_EQ(std::wstring(display),
              L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\" + ZorFromUtf8(ZorGuidToString(kFilterA)));
    // The string comes from task memory and belongs to the caller.
    CoTaskMemFree(display);
    pMoniker->Release();

    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    ExpectConverterEntry(e, 0x00600001);
}

TEST_F(MapperTest, Version2RecordKeepsFlagsMediumsAndCategories) {
    const REGPINTYPES audio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
    const REGPINMEDIUM mediums[] = {{kMedium, 7, 9}};
    // The first pin has both input flags, three instances, one audio type, no medium and a pin
    // category. The second turns each of these round: the other two flags, no instances, six
    // types, one medium and no category. A field stored for the wrong pin is noticed.
    const REGFILTERPINS2 pins[] = {
        {REG_PINFLAG_B_RENDERER | REG_PINFLAG_B_MANY, 3, 1, audio, 0, nullptr, &kPinCategory},
        {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO, 0, 6, kVideoTypes, 1, mediums, nullptr},
    };
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 2;
    rf2.dwMerit = MERIT_UNLIKELY;
    // These members are the version 2 view of the record; the count shares its storage with the
    // one version 1 uses.
    rf2.cPins2 = 2;
    rf2.rgPins2 = pins;
    ASSERT_EQ(m_pMapper2->RegisterFilter(kFilterB, L"Version two", nullptr, &kCategory, L"Instance name", &rf2), S_OK);

    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterB, &e));
    EXPECT_EQ(e.category, kCategory);
    // A given instance name is used as it stands, in place of the class id's text.
    EXPECT_EQ(e.instance, "Instance name");
    EXPECT_EQ(e.name, L"Version two");
    EXPECT_EQ(e.merit, DWORD(MERIT_UNLIKELY));
    ASSERT_EQ(e.pins.size(), 2u);
    const ZorPinEntry& in = e.pins[0];
    // Version 2 pins have no name field, so the stored name has to come back empty.
    EXPECT_TRUE(in.name.empty());
    EXPECT_FALSE(in.bOutput);
    EXPECT_TRUE(in.bRendered);
    EXPECT_TRUE(in.bMany);
    EXPECT_FALSE(in.bZero);
    EXPECT_EQ(in.cInstances, 3u);
    EXPECT_EQ(in.category, kPinCategory);
    ASSERT_EQ(in.types.size(), 1u);
    EXPECT_EQ(in.types[0].major, MEDIATYPE_Audio);
    EXPECT_EQ(in.types[0].minor, GUID_NULL);
    EXPECT_TRUE(in.mediums.empty());
    const ZorPinEntry& out = e.pins[1];
    EXPECT_TRUE(out.bOutput);
    EXPECT_TRUE(out.bZero);
    EXPECT_FALSE(out.bRendered);
    // All six types are kept, against the five that the same array gives the converter's input
    // pin.
    EXPECT_EQ(out.types.size(), 6u);
    ASSERT_EQ(out.mediums.size(), 1u);
    EXPECT_EQ(out.mediums[0].clsMedium, kMedium);
    // The two numbers differ (7 and 9), so storing them in the wrong order would show.
    EXPECT_EQ(out.mediums[0].dw1, 7u);
    EXPECT_EQ(out.mediums[0].dw2, 9u);

    // Filed under its own category: the default category does not know it; NULL for the
    // instance finds it by class id.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterB), kNotFound);
    // The category is right but no entry has this instance name, so the class id alone must not be
    // enough to remove the filter.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(&kCategory, L"Other name", kFilterB), kNotFound);
    // The instance name belongs to another filter's entry: it stays.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(&kCategory, L"Instance name", kFilterA), kNotFound);
    // The three refused removals above must have left the entry in place.
    ASSERT_TRUE(ZorReadFilterEntry(kFilterB, &e));
    EXPECT_EQ(m_pMapper2->UnregisterFilter(&kCategory, nullptr, kFilterB), S_OK);
    EXPECT_FALSE(ZorReadFilterEntry(kFilterB, &e));
}

TEST_F(MapperTest, RegisteringAgainReplacesTheEntry) {
    ASSERT_EQ(Register(kFilterA, L"First", MERIT_NORMAL, 2, kConverterPins), S_OK);
    // Starting one element further on with a count of one registers the output pin alone. If pins
    // were merged and not replaced, the entry would still have two or three.
    ASSERT_EQ(Register(kFilterA, L"Second", MERIT_PREFERRED, 1, kConverterPins + 1), S_OK);
    int count = 0;
    // Each comparison adds 0 or 1, so the sum counts the entries with this class id, however they
    // are filed.
    for (const ZorFilterEntry& e : ZorListFilterEntries())
        count += e.clsid == kFilterA;
    EXPECT_EQ(count, 1);
    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    EXPECT_EQ(e.name, L"Second");
    EXPECT_EQ(e.merit, DWORD(MERIT_PREFERRED));
    ASSERT_EQ(e.pins.size(), 1u);
    EXPECT_EQ(e.pins[0].name, L"ZorVideoOutput");
    EXPECT_EQ(e.pins[0].types.size(), 6u);

    // The self-registration sequence: unregister, register; twice over leaves one entry.
    for (int i = 0; i < 2; ++i) {
        HRESULT hr = m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterA);
        // Self-registration may run with or without an entry in place, so "not found" is as
        // acceptable here as success.
        EXPECT_TRUE(hr == S_OK || hr == kNotFound);
        ASSERT_EQ(Register(kFilterA, L"Zorvel Conversion Filter", 0x00600001, 2, kConverterPins), S_OK);
    }
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    // The full comparison shows that nothing remains of the one-pin entry named "Second".
    ExpectConverterEntry(e, 0x00600001);
}

TEST_F(MapperTest, BadRecordsAreRefusedAndWriteNothing) {
    // The count of one is honest, but the entry's major type pointer is null.
    const REGPINTYPES nullMajor[] = {{nullptr, &MEDIASUBTYPE_YUY2}};
    const REGFILTERPINS badTypes[] = {{const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, nullMajor}};
    // Claims two types while the list pointer itself is null, unlike the case above, where only
    // one field of an existing entry is missing.
    const REGFILTERPINS noTypes[] = {{const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 2, nullptr}};
    // The medium count of one comes with a null medium list; the pin has no types, so nothing else
    // can cause the refusal.
    const REGFILTERPINS2 noMediums[] = {{0, 0, 0, nullptr, 1, nullptr, nullptr}};
    struct Case {
        const char* what;
        REGFILTER2 rf2;
        const wchar_t* name;
        const wchar_t* instance;
        HRESULT hr;
    };
    REGFILTER2 v3 = {};
    v3.dwVersion = 3;
    // The record is zeroed, so its pin list stays null while the count says two.
    REGFILTER2 v1NoPins = {};
    v1NoPins.dwVersion = 1;
    v1NoPins.cPins = 2;
    REGFILTER2 v1BadTypes = {};
    v1BadTypes.dwVersion = 1;
    v1BadTypes.cPins = 1;
    v1BadTypes.rgPins = badTypes;
    // Copies the version and the count of one pin, then swaps in the other pin list.
    REGFILTER2 v1NoTypes = v1BadTypes;
    v1NoTypes.rgPins = noTypes;
    REGFILTER2 v2NoMediums = {};
    v2NoMediums.dwVersion = 2;
    v2NoMediums.cPins2 = 1;
    v2NoMediums.rgPins2 = noMediums;
    // Valid by itself, with no pins; in the rows that use it the name or the instance must cause
    // the refusal.
    REGFILTER2 good = {};
    good.dwVersion = 1;
    // Malformed values, such as an unknown version or a backslash in the instance, give
    // E_INVALIDARG. Missing pointers give E_POINTER. The backslash is refused because it separates
    // registry keys and would split the instance into two levels.
    const Case kCases[] = {
        {"unknown version", v3, L"F", nullptr, E_INVALIDARG},
        {"pin count without pins", v1NoPins, L"F", nullptr, E_POINTER},
        {"type without major type", v1BadTypes, L"F", nullptr, E_POINTER},
        {"type count without types", v1NoTypes, L"F", nullptr, E_POINTER},
        {"medium count without mediums", v2NoMediums, L"F", nullptr, E_POINTER},
        {"no name", good, nullptr, nullptr, E_POINTER},
        {"instance with a key separator", good, L"F", L"a\\b", E_INVALIDARG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row, so the null check below cannot pass on what an earlier row left.
        IMoniker* pMoniker = reinterpret_cast<IMoniker*>(this);
        EXPECT_EQ(m_pMapper2->RegisterFilter(kFilterC, c.name, &pMoniker, nullptr, c.instance, &c.rf2), c.hr);
        EXPECT_EQ(pMoniker, nullptr);
        ZorFilterEntry e;
        // An error result is not enough: no part of the entry may have been written before the
        // record was refused.
        EXPECT_FALSE(ZorReadFilterEntry(kFilterC, &e));
    }
    EXPECT_EQ(m_pMapper2->RegisterFilter(kFilterC, L"F", nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(m_pMapper->RegisterFilter(kFilterC, nullptr, 0), E_POINTER);
    EXPECT_EQ(m_pMapper2->EnumMatchingFilters(nullptr, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                              FALSE, 0, nullptr, nullptr, nullptr),
              E_POINTER);
    IEnumMoniker* pEnum = reinterpret_cast<IEnumMoniker*>(this);
    // Asks for an input with two type pairs but passes no list. The enumerator pointer must be
    // cleared even though the query never starts.
    EXPECT_EQ(m_pMapper2->EnumMatchingFilters(&pEnum, 0, FALSE, 0, TRUE, 2, nullptr, nullptr, nullptr, FALSE,
                                              FALSE, 0, nullptr, nullptr, nullptr),
              E_POINTER);
    EXPECT_EQ(pEnum, nullptr);
}

// The older interface builds an entry piece by piece; the newer one and the store reader see
// the same entry, and either interface can remove what the other made.
TEST_F(MapperTest, OlderInterfaceBuildsTheSameEntry) {
    // The filter has to exist before its pins, and each pin before its types; otherwise the calls
    // give the not-found result, as tested above.
    ASSERT_EQ(m_pMapper->RegisterFilter(kFilterA, L"Zorvel Conversion Filter", 0x00600001), S_OK);
    // Walks the same array that the newer interface takes whole, so both ways of registering can
    // be held to one expected entry.
    for (const REGFILTERPINS& pin : kConverterPins) {
        ASSERT_EQ(m_pMapper->RegisterPin(kFilterA, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                         *pin.clsConnectsToFilter, pin.strConnectsToPin),
                  S_OK);
        for (UINT t = 0; t < pin.nMediaTypes; ++t)
            ASSERT_EQ(m_pMapper->RegisterPinType(kFilterA, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                                 *pin.lpMediaType[t].clsMinorType),
                      S_OK);
    }
    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    // The comparison used for the newer interface's entry applies unchanged, down to the order of
    // the types.
    ExpectConverterEntry(e, 0x00600001);
    // RGB555 is the fifth and last type of the input pin, so a match shows that the type calls
    // reached the end of the list.
    EXPECT_EQ(Match2(FALSE, 0, TRUE, {MEDIATYPE_Video, MEDIASUBTYPE_RGB555}, FALSE, FALSE, {}),
              std::vector<GUID>{kFilterA});

    // A type already there is not added twice; a new merit keeps the pins.
    ASSERT_EQ(m_pMapper->RegisterPinType(kFilterA, L"ZorVideoInput", MEDIATYPE_Video, MEDIASUBTYPE_YUY2), S_OK);
    // Calling RegisterFilter on a known filter changes its name and merit only. The newer
    // interface's call, by contrast, replaces the whole entry, pins included.
    ASSERT_EQ(m_pMapper->RegisterFilter(kFilterA, L"Renamed", MERIT_PREFERRED), S_OK);
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    EXPECT_EQ(e.name, L"Renamed");
    EXPECT_EQ(e.merit, DWORD(MERIT_PREFERRED));
    ASSERT_EQ(e.pins.size(), 2u);
    // Still five: neither the repeated YUY2 nor the rename has changed the list.
    EXPECT_EQ(e.pins[0].types.size(), 5u);

    // A pin registered again under its name replaces the old one, its types dropped.
    ASSERT_EQ(m_pMapper->RegisterPin(kFilterA, L"ZorVideoInput", TRUE, FALSE, FALSE, FALSE, CLSID_NULL, nullptr), S_OK);
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    ASSERT_EQ(e.pins.size(), 2u);
    // The replaced pin keeps its place in front of the output pin and is not moved to the end.
    EXPECT_EQ(e.pins[0].name, L"ZorVideoInput");
    EXPECT_TRUE(e.pins[0].bRendered);
    EXPECT_TRUE(e.pins[0].types.empty());
    // The new registration passed no partner pin, so the old one's link to "ZorVideoOutput" must
    // be gone.
    EXPECT_TRUE(e.pins[0].connectsToPin.empty());

    ASSERT_EQ(m_pMapper->UnregisterPin(kFilterA, L"ZorVideoInput"), S_OK);
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    ASSERT_EQ(e.pins.size(), 1u);
    // The remaining pin moves up to index 0, and its own name is unchanged.
    EXPECT_EQ(e.pins[0].name, L"ZorVideoOutput");
    // A pin added after a removal comes after the remaining ones.
    ASSERT_EQ(m_pMapper->RegisterPin(kFilterA, L"Third", FALSE, FALSE, FALSE, FALSE, CLSID_NULL, nullptr), S_OK);
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    ASSERT_EQ(e.pins.size(), 2u);
    // Only one pin was left, so the new one belongs at index 1. Were it put into the removed pin's
    // place, it would come first.
    EXPECT_EQ(e.pins[1].name, L"Third");

    EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterA), S_OK);
    // The newer interface has just removed the entry, and the older one must no longer find it.
    EXPECT_EQ(m_pMapper->UnregisterFilter(kFilterA), kNotFound);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_NORMAL, 2, kConverterPins), S_OK);
    // The other direction: an entry made through the newer interface is removed through the older
    // one.
    EXPECT_EQ(m_pMapper->UnregisterFilter(kFilterB), S_OK);
    EXPECT_FALSE(ZorReadFilterEntry(kFilterB, &e));
}

// Four filters with distinct shapes; each query lists the filters it must find, in order.
TEST_F(MapperTest, MatchingByMeritAndMediaTypes) {
    const REGPINTYPES videoYuy2[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
    // A null minor type stands for any video subtype, which makes this pin match loosely but not
    // in an exact query.
    const REGPINTYPES videoAny[] = {{&MEDIATYPE_Video, &GUID_NULL}};
    const REGPINTYPES audio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
    const REGPINTYPES rgb32[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
    // A: YUY2 in, RGB32 out, normal merit. B: any video in, rendered, no output, preferred.
    // C: audio in, YUY2 out, unlikely. D: the converter with a merit just above normal.
    const REGFILTERPINS pinsA[] = {
        {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, videoYuy2},
        {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, rgb32}};
    const REGFILTERPINS pinsB[] = {{const_cast<LPWSTR>(L"In"), TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, videoAny}};
    const REGFILTERPINS pinsC[] = {
        {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, audio},
        {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, videoYuy2}};
    // The filters are registered in the order A, C, B, D, which is not their merit order, so a
    // query that merely followed registration would fail.
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, pinsA), S_OK);
    ASSERT_EQ(Register(kFilterC, L"C", MERIT_UNLIKELY, 2, pinsC), S_OK);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_PREFERRED, 1, pinsB), S_OK);
    ASSERT_EQ(Register(kFilterD, L"D", MERIT_NORMAL + 1, 2, kConverterPins), S_OK);

    // Short names keep the table's rows readable. N is the null id, which works as a wildcard in a
    // query.
    const GUID V = MEDIATYPE_Video, N = GUID_NULL, Y = MEDIASUBTYPE_YUY2, R = MEDIASUBTYPE_RGB32,
               R565 = MEDIASUBTYPE_RGB565, A = MEDIATYPE_Audio;
    // The fields before the last are Match2's arguments in order; the last holds the filters
    // expected, highest merit first.
    struct Case {
        const char* what;
        BOOL exact;
        DWORD merit;
        BOOL inNeeded;
        std::vector<GUID> in;
        BOOL render;
        BOOL outNeeded;
        std::vector<GUID> out;
        std::vector<GUID> want;
    };
    // Preferred, just above normal, normal, unlikely: this is the order by falling merit that each
    // shorter list below keeps.
    const std::vector<GUID> all = {kFilterB, kFilterD, kFilterA, kFilterC};
    // Both sides of a row decide the match. YUY2 input finds B through its any-video pin, but
    // exact matching drops B because it registered no YUY2 itself. Audio or RGB32 input finds C by
    // the first pair and B and D by the second, while A takes YUY2 only. YUY2 in and out leaves D:
    // A puts out RGB32 and B has no output. RGB565 input finds only B, as D lists that type on its
    // output pin alone.
    const Case kCases[] = {
        {"everything, by merit", FALSE, 0, FALSE, {}, FALSE, FALSE, {}, all},
        {"merit is a minimum", FALSE, MERIT_NORMAL, FALSE, {}, FALSE, FALSE, {}, {kFilterB, kFilterD, kFilterA}},
        {"merit above all", FALSE, MERIT_PREFERRED + 1, FALSE, {}, FALSE, FALSE, {}, {}},
        {"YUY2 input", FALSE, 0, TRUE, {V, Y}, FALSE, FALSE, {}, {kFilterB, kFilterD, kFilterA}},
        {"YUY2 input, exact", TRUE, 0, TRUE, {V, Y}, FALSE, FALSE, {}, {kFilterD, kFilterA}},
        {"any video input", FALSE, 0, TRUE, {V, N}, FALSE, FALSE, {}, {kFilterB, kFilterD, kFilterA}},
        {"any input at all", FALSE, 0, TRUE, {N, N}, FALSE, FALSE, {}, all},
        {"input with no types asked", FALSE, 0, TRUE, {}, FALSE, FALSE, {}, all},
        {"audio input", FALSE, 0, TRUE, {A, N}, FALSE, FALSE, {}, {kFilterC}},
        {"either of two input types", FALSE, 0, TRUE, {A, N, V, R}, FALSE, FALSE, {}, {kFilterB, kFilterD, kFilterC}},
        {"rendered input", FALSE, 0, TRUE, {V, Y}, TRUE, FALSE, {}, {kFilterB}},
        {"RGB32 output", FALSE, 0, FALSE, {}, FALSE, TRUE, {V, R}, {kFilterD, kFilterA}},
        {"RGB565 output", FALSE, 0, FALSE, {}, FALSE, TRUE, {V, R565}, {kFilterD}},
        {"any output", FALSE, 0, FALSE, {}, FALSE, TRUE, {}, {kFilterD, kFilterA, kFilterC}},
        {"YUY2 in and YUY2 out", FALSE, 0, TRUE, {V, Y}, FALSE, TRUE, {V, Y}, {kFilterD}},
        {"audio in, YUY2 out", FALSE, 0, TRUE, {A, N}, FALSE, TRUE, {V, Y}, {kFilterC}},
        {"RGB565 in", FALSE, 0, TRUE, {V, R565}, FALSE, FALSE, {}, {kFilterB}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Whole vectors are compared, so a missing filter, an extra one or a wrong order fails the
        // row.
        EXPECT_EQ(Match2(c.exact, c.merit, c.inNeeded, c.in, c.render, c.outNeeded, c.out), c.want);
    }
}

TEST_F(MapperTest, MatchingByPinCategoryAndMedium) {
    const REGPINTYPES video[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
    const REGPINMEDIUM mediums[] = {{kMedium, 1, 2}};
    // The pin category is on the input pin and the medium on the output pin, so each can be
    // queried without the other taking part.
    const REGFILTERPINS2 pins[] = {{0, 1, 1, video, 0, nullptr, &kPinCategory},
                                   {REG_PINFLAG_B_OUTPUT, 1, 1, video, 1, mediums, nullptr}};
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 2;
    rf2.dwMerit = MERIT_NORMAL;
    rf2.cPins2 = 2;
    rf2.rgPins2 = pins;
    ASSERT_EQ(m_pMapper2->RegisterFilter(kFilterA, L"A", nullptr, nullptr, nullptr, &rf2), S_OK);
    // The second filter accepts the same video type but has neither pin category nor medium. It
    // must stay out of the queries that ask for one.
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_NORMAL, 2, kConverterPins), S_OK);

    const GUID V = MEDIATYPE_Video, Y = MEDIASUBTYPE_YUY2;
    // Same medium id and first number, but 3 in place of 2 in the last field. All three parts have
    // to agree for a match.
    const REGPINMEDIUM other = {kMedium, 1, 3};
    EXPECT_EQ(Match2(FALSE, 0, TRUE, {V, Y}, FALSE, FALSE, {}, &kPinCategory), std::vector<GUID>{kFilterA});
    // kCategory is not the category of either filter's pins, so matching media types alone must
    // not be enough.
    EXPECT_EQ(Match2(FALSE, 0, TRUE, {V, Y}, FALSE, FALSE, {}, &kCategory), std::vector<GUID>{});
    EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, TRUE, {V, Y}, nullptr, &mediums[0]), std::vector<GUID>{kFilterA});
    EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, TRUE, {V, Y}, nullptr, &other), std::vector<GUID>{});
}

TEST_F(MapperTest, FiltersInOtherCategoriesAreFoundOnce) {
    // The same class id is filed twice, here under kCategory and next under the default category.
    // These are two separate entries in the store.
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, kConverterPins, &kCategory), S_OK);
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, kConverterPins), S_OK);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_UNLIKELY, 2, kConverterPins, &kCategory, L"b"), S_OK);
    // The query joins A's two entries into one result, and no category has to be named to find B.
    EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, FALSE, {}), (std::vector<GUID>{kFilterA, kFilterB}));
    // The store's own list is not joined: two entries for A and one for B make three.
    EXPECT_EQ(ZorListFilterEntries().size(), 3u);
}

TEST_F(MapperTest, CreateCategory) {
    EXPECT_EQ(m_pMapper2->CreateCategory(kCategory, MERIT_NORMAL, nullptr), E_POINTER);
    ASSERT_EQ(m_pMapper2->CreateCategory(kCategory, MERIT_NORMAL, L"Test category"), S_OK);
    // A category is no filter, so creating one must not add an entry to the list.
    EXPECT_EQ(ZorListFilterEntries().size(), 0u);
    // A count of zero makes the null pin list valid, unlike the refused record that claimed two
    // pins.
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 0, nullptr, &kCategory), S_OK);
    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    EXPECT_EQ(e.category, kCategory);
    EXPECT_TRUE(e.pins.empty());
}

TEST_F(MapperTest, MonikersBindAndDescribeTheirFilter) {
    // The allocator stands in for a filter: any registered in-process class can be bound.
    ASSERT_EQ(Register(CLSID_MemoryAllocator, L"Memory", MERIT_NORMAL, 0, nullptr), S_OK);
    IEnumMoniker* pEnum = nullptr;
    ASSERT_EQ(m_pMapper2->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                              FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    IMoniker* pMoniker = nullptr;
    // Starts at 9, a value no call here can return, so the 1 below must have been written by Next.
    ULONG fetched = 9;
    ASSERT_EQ(pEnum->Next(1, &pMoniker, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    IMoniker* pNone = nullptr;
    // The one registered filter has been handed out, so the call must give S_FALSE, set the count
    // to zero and leave the pointer null.
    EXPECT_EQ(pEnum->Next(1, &pNone, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(pNone, nullptr);
    pEnum->Release();

    IMemAllocator* pAlloc = nullptr;
    // Binding creates an object of the registered class, so the allocator interface can be asked
    // for directly.
    ASSERT_EQ(pMoniker->BindToObject(nullptr, nullptr, IID_IMemAllocator, reinterpret_cast<void**>(&pAlloc)), S_OK);
    ASSERT_NE(pAlloc, nullptr);
    pAlloc->Release();
    IUnknown* none = reinterpret_cast<IUnknown*>(this);
    // The class exists but does not offer this interface; the error must reach the caller and the
    // pointer must be cleared.
    EXPECT_EQ(pMoniker->BindToObject(nullptr, nullptr, IID_IPin, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    IPropertyBag* pBag = nullptr;
    ASSERT_EQ(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)), S_OK);
    // "asked" is the type put into the variant before the call, and "got" the type it must have
    // afterwards.
    struct Read {
        const wchar_t* name;
        VARTYPE asked;
        HRESULT hr;
        VARTYPE got;
    };
    // An empty type asks for the property's own type: text for the name and class id, an unsigned
    // number for merit. Merit can also be had as a signed number, but changing between text and
    // number gives the type mismatch error 0x80020005, with the asked type left in the variant.
    static const Read kReads[] = {
        {L"FriendlyName", VT_EMPTY, S_OK, VT_BSTR}, {L"CLSID", VT_BSTR, S_OK, VT_BSTR},
        {L"Merit", VT_EMPTY, S_OK, VT_UI4},         {L"Merit", VT_I4, S_OK, VT_I4},
        {L"Merit", VT_BSTR, ZOR_HR(0x80020005), VT_BSTR}, {L"CLSID", VT_I4, ZOR_HR(0x80020005), VT_I4},
        {L"FilterData", VT_EMPTY, E_INVALIDARG, VT_EMPTY},
    };
    for (const Read& r : kReads) {
        SCOPED_TRACE(::testing::Message() << r.name << ' ' << r.asked);
        VARIANT v;
        VariantInit(&v);
        v.vt = r.asked;
        EXPECT_EQ(pBag->Read(r.name, &v, nullptr), r.hr);
        EXPECT_EQ(v.vt, r.got);
        if (r.hr == S_OK && std::wcscmp(r.name, L"FriendlyName") == 0) {
            EXPECT_EQ(std::wstring(v.bstrVal), L"Memory");
            // The stored length is that of "Memory", six characters without the terminator.
            EXPECT_EQ(SysStringLen(v.bstrVal), 6u);
        }
        if (r.hr == S_OK && std::wcscmp(r.name, L"CLSID") == 0) {
            EXPECT_EQ(std::wstring(v.bstrVal), L"{1E651CC0-B199-11D0-8212-00C04FC32C45}");
        }
        if (r.hr == S_OK && std::wcscmp(r.name, L"Merit") == 0) {
            // Also used for the row that asked for VT_I4: the signed and unsigned members share
            // storage, and the merit has the same bits in both.
            EXPECT_EQ(v.ulVal, DWORD(MERIT_NORMAL));
        }
        // After a failed read the variant may still say VT_BSTR with no string behind it, so only
        // variants that were filled are cleared.
        if (r.hr == S_OK)
            VariantClear(&v);
    }
    EXPECT_EQ(pBag->Read(nullptr, nullptr, nullptr), E_POINTER);
    pBag->Release();
    // Zero shows that neither the bag nor the bound allocator kept a reference to the moniker.
    EXPECT_EQ(pMoniker->Release(), 0u);
}

TEST_F(MapperTest, EnumeratorsFollowTheCursorRules) {
    // Merits put the three filters in the order B, A, C, which the positions below refer to.
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 0, nullptr), S_OK);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_PREFERRED, 0, nullptr), S_OK);
    ASSERT_EQ(Register(kFilterC, L"C", MERIT_UNLIKELY, 0, nullptr), S_OK);

    IEnumMoniker* pEnum = nullptr;
    ASSERT_EQ(m_pMapper2->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                              FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    IMoniker* got[4] = {};
    // Without a count the caller could not tell how many items arrived, so null is refused when
    // more than one is asked for. The refusal must not move the cursor, as the next call still
    // starts at B.
    EXPECT_EQ(pEnum->Next(2, got, nullptr), E_POINTER);
    ULONG n = 0;
    ASSERT_EQ(pEnum->Next(2, got, &n), S_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(ClsidOf(got[0]), kFilterB);
    EXPECT_EQ(ClsidOf(got[1]), kFilterA);
    EXPECT_EQ(got[0]->IsEqual(got[1]), S_FALSE);
    EXPECT_EQ(got[0]->IsEqual(got[0]), S_OK);
    IEnumMoniker* pClone = nullptr;
    // Taken after two items, so the clone stands before the third.
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    // Two are asked for and one is left: that one is still delivered, with S_FALSE and a count of
    // 1.
    ASSERT_EQ(pEnum->Next(2, got + 2, &n), S_FALSE);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(ClsidOf(got[2]), kFilterC);
    EXPECT_EQ(pEnum->Next(1, got + 3, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(pEnum->Reset(), S_OK);
    // Only three items exist, so skipping four reports S_FALSE and leaves the cursor at the end,
    // as the next call confirms.
    EXPECT_EQ(pEnum->Skip(4), S_FALSE);
    EXPECT_EQ(pEnum->Next(1, got + 3, nullptr), S_FALSE);
    // The clone kept its own position: the third filter is next.
    ASSERT_EQ(pClone->Next(1, got + 3, nullptr), S_OK);
    EXPECT_EQ(ClsidOf(got[3]), kFilterC);
    // All four slots hold a moniker by now: three from the original and one from the clone, each
    // with its own reference.
    for (IMoniker* m : got)
        m->Release();
    pClone->Release();
    pEnum->Release();

    // The older interface: REGFILTER records in one block of task memory each.
    IEnumRegFilters* pRegEnum = nullptr;
    // Normal merit as the minimum leaves out C, so this enumerator holds B and A.
    ASSERT_EQ(m_pMapper->EnumMatchingFilters(&pRegEnum, MERIT_NORMAL, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE,
                                             GUID_NULL, GUID_NULL),
              S_OK);
    REGFILTER* rf[3] = {};
    EXPECT_EQ(pRegEnum->Next(3, rf, nullptr), E_POINTER);
    // Three are asked for and two exist, hence S_FALSE together with two valid records.
    ASSERT_EQ(pRegEnum->Next(3, rf, &n), S_FALSE);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(rf[0]->Clsid, kFilterB);
    EXPECT_EQ(std::wstring(rf[0]->Name), L"B");
    EXPECT_EQ(rf[1]->Clsid, kFilterA);
    EXPECT_EQ(std::wstring(rf[1]->Name), L"A");
    // The name lies in the same block as its record, so one call frees both, and the name must not
    // be used or freed afterwards.
    CoTaskMemFree(rf[0]);
    CoTaskMemFree(rf[1]);
    EXPECT_EQ(pRegEnum->Reset(), S_OK);
    // Leaves the cursor on A, the last item, for the clone test that follows.
    EXPECT_EQ(pRegEnum->Skip(1), S_OK);
    // A clone starts where the original stands and moves on its own.
    IEnumRegFilters* pRegClone = nullptr;
    EXPECT_EQ(pRegEnum->Clone(nullptr), E_POINTER);
    ASSERT_EQ(pRegEnum->Clone(&pRegClone), S_OK);
    ASSERT_EQ(pRegEnum->Next(1, rf, nullptr), S_OK);
    EXPECT_EQ(rf[0]->Clsid, kFilterA);
    CoTaskMemFree(rf[0]);
    // The original has reached its end, yet the clone below still delivers A, so the two do not
    // share a position.
    EXPECT_EQ(pRegEnum->Next(1, rf, nullptr), S_FALSE);
    ASSERT_EQ(pRegClone->Next(1, rf, nullptr), S_OK);
    EXPECT_EQ(rf[0]->Clsid, kFilterA);
    CoTaskMemFree(rf[0]);
    // Zero shows that the original keeps no reference to its clone.
    EXPECT_EQ(pRegClone->Release(), 0u);
    pRegEnum->Release();
}

TEST_F(MapperTest, OlderInterfaceMatchesBySinglePairs) {
    const REGPINTYPES videoYuy2[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
    const REGPINTYPES audio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
    // A renders audio of any subtype and has no output pin; B below turns YUY2 into YUY2 and
    // renders nothing.
    const REGFILTERPINS pinsA[] = {{const_cast<LPWSTR>(L"In"), TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, audio}};
    const REGFILTERPINS pinsB[] = {{const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, videoYuy2},
                                   {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, videoYuy2}};
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 1, pinsA), S_OK);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_UNLIKELY, 2, pinsB), S_OK);
    // This interface takes one major and one minor type per direction, so plain ids replace the
    // lists used for the newer one.
    struct Case {
        const char* what;
        BOOL inNeeded;
        GUID inMaj, inSub;
        BOOL render;
        BOOL outNeeded;
        GUID outMaj, outSub;
        std::vector<GUID> want;
    };
    const GUID N = GUID_NULL;
    // RGB24 is no audio subtype, but A registered a null minor type, which accepts whatever
    // subtype is asked. The renderer row leaves both types open and finds A by its flag alone.
    // RGB32 output finds nothing, since B's output offers only YUY2 and A has no output.
    const Case kCases[] = {
        {"all", FALSE, N, N, FALSE, FALSE, N, N, {kFilterA, kFilterB}},
        {"audio in", TRUE, MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FALSE, FALSE, N, N, {kFilterA}},
        {"video in", TRUE, MEDIATYPE_Video, N, FALSE, FALSE, N, N, {kFilterB}},
        {"renderer", TRUE, N, N, TRUE, FALSE, N, N, {kFilterA}},
        {"any output", FALSE, N, N, FALSE, TRUE, N, N, {kFilterB}},
        {"RGB32 out", FALSE, N, N, FALSE, TRUE, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        IEnumRegFilters* pEnum = nullptr;
        ASSERT_EQ(m_pMapper->EnumMatchingFilters(&pEnum, 0, c.inNeeded, c.inMaj, c.inSub, c.render, c.outNeeded,
                                                 c.outMaj, c.outSub),
                  S_OK);
        std::vector<GUID> found;
        REGFILTER* rf = nullptr;
        while (pEnum->Next(1, &rf, nullptr) == S_OK) {
            found.push_back(rf->Clsid);
            // Each record is a block of its own and belongs to the caller, so it is freed as soon
            // as the id has been copied.
            CoTaskMemFree(rf);
        }
        pEnum->Release();
        EXPECT_EQ(found, c.want);
    }
}

// The store lives in the registry file: a second mapper object, and another process, see it.
TEST_F(MapperTest, EntriesPersistAcrossObjectsAndProcesses) {
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, kConverterPins), S_OK);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IFilterMapper2* p = nullptr;
        // Stays 1 until the read and the registration have both succeeded, so a failure at an
        // earlier step also reaches the parent.
        int rc = 1;
        // The child makes a mapper of its own and does not use the one copied from the parent by
        // fork, so its results cannot come from that object's state.
        if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                       reinterpret_cast<void**>(&p)))) {
            ZorFilterEntry e;
            REGFILTER2 rf2 = {};
            rf2.dwVersion = 1;
            rf2.dwMerit = MERIT_PREFERRED;
            // Covers both directions: the child must see the parent's filter with its two pins,
            // and the filter it adds must be seen by the parent.
            if (ZorReadFilterEntry(kFilterA, &e) && e.pins.size() == 2 &&
                p->RegisterFilter(kFilterB, L"From the child", nullptr, nullptr, nullptr, &rf2) == S_OK)
                rc = 0;
            p->Release();
        }
        // The child has to end here. Returning would run the rest of the test and the fixture's
        // TearDown a second time, in a copy of the process.
        _exit(rc);
    }
    // The result is checked before the query, and a fatal failure inside the helper also ends this
    // test.
    ASSERT_NO_FATAL_FAILURE(ExpectChildrenSucceeded({child}));
    // The child gave its filter the preferred merit, so it comes before the parent's own.
    EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, FALSE, {}), (std::vector<GUID>{kFilterB, kFilterA}));
}

// Several processes registering their own filters at the same moment lose none of them.
TEST_F(MapperTest, SeveralProcessesRegisterAtOnce) {
    const int kProcesses = 4, kEach = 3;
    std::vector<pid_t> children;
    for (int c = 0; c < kProcesses; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IFilterMapper2* p = nullptr;
            // The exit code tells the failures apart: 1 when no mapper could be created, 2 when a
            // registration failed.
            int rc = 0;
            if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                        reinterpret_cast<void**>(&p))))
                _exit(1);
            for (int i = 0; i < kEach; ++i) {
                REGFILTER2 rf2 = {};
                rf2.dwVersion = 1;
                rf2.dwMerit = MERIT_NORMAL;
                rf2.cPins = 2;
                rf2.rgPins = kConverterPins;
                // Each process has a block of 16 ids, so kEach must not exceed 16. Process 3 with
                // filter 2 gives 0x100 + 48 + 2 = 0x132, and no two processes write the same
                // entry.
                if (p->RegisterFilter(MakeId(0x100 + c * 16 + i), L"P", nullptr, nullptr, nullptr, &rf2) != S_OK)
                    rc = 2;
            }
            p->Release();
            _exit(rc);
        }
        children.push_back(pid);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectChildrenSucceeded(children));
    for (int c = 0; c < kProcesses; ++c)
        for (int i = 0; i < kEach; ++i) {
            SCOPED_TRACE(::testing::Message() << c << '/' << i);
            ZorFilterEntry e;
            // Each filter is read back by its id, so a lost one is named by the trace and not just
            // missing from a total.
            ASSERT_TRUE(ZorReadFilterEntry(MakeId(0x100 + c * 16 + i), &e));
            // The types are counted as well, since an entry could survive with only part of its
            // pins.
            ExpectPins(e);
        }
}

// Processes registering the same filter in different shapes at once: every read, during and
// after, finds one whole shape (the name, merit and pin count of one registration), never a mix.
TEST_F(MapperTest, SameFilterFromSeveralProcessesStaysWhole) {
    const int kProcesses = 3, kRounds = 4;
    // The largest shape uses three pins, so four are enough for every count. Pin names repeat
    // here, because only the number of pins matters in this test.
    const REGFILTERPINS manyPins[] = {kConverterPins[0], kConverterPins[1], kConverterPins[0], kConverterPins[1]};
    std::vector<pid_t> children;
    for (int c = 0; c < kProcesses; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IFilterMapper2* p = nullptr;
            if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                        reinterpret_cast<void**>(&p))))
                _exit(1);
            int rc = 0;
            // Shape c: c + 1 pins, named "V<c>", merit c.
            const std::wstring name = L"V" + std::to_wstring(c);
            for (int r = 0; r < kRounds; ++r) {
                REGFILTER2 rf2 = {};
                rf2.dwVersion = 1;
                // Merit, name and pin count all follow from c, so a reader can work out from the
                // merit alone what the other two must be.
                rf2.dwMerit = DWORD(c);
                rf2.cPins = ULONG(c + 1);
                rf2.rgPins = manyPins;
                if (p->RegisterFilter(kFilterA, name.c_str(), nullptr, nullptr, nullptr, &rf2) != S_OK)
                    rc = 2;
            }
            p->Release();
            _exit(rc);
        }
        children.push_back(pid);
    }
    // For merit 2 the name must be "V2" and there must be three pins. The range check comes first,
    // so a merit that no process wrote counts as mixed too.
    auto whole = [](const ZorFilterEntry& e) {
        return e.merit < DWORD(kProcesses) && e.name == L"V" + std::to_wstring(e.merit) &&
               e.pins.size() == e.merit + 1;
    };
    int mixed = 0;
    // Reads and reaps in turn, without waiting, so that reads fall among the writes. The loop ends
    // once every child has been collected.
    for (size_t done = 0; done < children.size();) {
        ZorFilterEntry e;
        // A read that finds no entry is not counted: before the first registration there is
        // nothing to find.
        if (ZorReadFilterEntry(kFilterA, &e) && !whole(e))
            ++mixed;
        int status = 0;
        // Returns 0 while the remaining children are still running, and the loop then goes on to
        // its next read.
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ++done;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    EXPECT_EQ(mixed, 0);
    // With all writers finished the entry must exist, so here a failed read is an error, unlike in
    // the loop. Which shape won depends on timing and is not checked.
    ZorFilterEntry e;
    ASSERT_TRUE(ZorReadFilterEntry(kFilterA, &e));
    EXPECT_TRUE(whole(e)) << "merit " << e.merit << ", " << e.pins.size() << " pins";
}

// An entry damaged in the registry (here by hand) is passed over; the others are still found.
TEST_F(MapperTest, MalformedEntryDoesNotHideTheOthers) {
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, kConverterPins), S_OK);
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_PREFERRED, 2, kConverterPins), S_OK);
    // Each row overwrites one value below B's key. An empty subkey means the entry's own key, and
    // the others lead to one of its two pins.
    static const struct {
        const char* subkey;
        const char* value;
        const char* data;
    } kDamage[] = {{"\\Pins\\0000", "MediaTypes", "{73646976-0000-0010-8000-00AA00389B71}/junk"},
                   {"\\Pins\\0001", "Mediums", "{73646976-0000-0010-8000-00AA00389B71} 1"},
                   {"", "CLSID", "not a class id"},
                   // Numbers stored as text longer than a number: never read into the number.
                   {"", "Merit", "high"},
                   {"\\Pins\\0000", "Output", "yes"}};
    for (const auto& d : kDamage) {
        SCOPED_TRACE(d.value);
        // Writes B afresh, so that each row meets only its own damage and not that of the row
        // before.
        ASSERT_EQ(Register(kFilterB, L"B", MERIT_PREFERRED, 2, kConverterPins), S_OK);
        // The fixed id is the default category, and the last part the instance, which is the class
        // id's text because Register was given no name.
        const std::string path = "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" +
                                 ZorGuidToString(kFilterB) + d.subkey;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        // The value is written as text, whatever type it had, and the size includes the
        // terminator: "high" makes 5 bytes where a 32-bit number takes 4.
        ASSERT_EQ(RegSetValueExA(key, d.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(d.data),
                                 DWORD(std::strlen(d.data) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        ZorFilterEntry e;
        // One bad value makes the whole entry unreadable; it is not returned with a default in the
        // damaged place.
        EXPECT_FALSE(ZorReadFilterEntry(kFilterB, &e));
        // The query itself still succeeds, as Match2 checks, and leaves out B only.
        EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, FALSE, {}), std::vector<GUID>{kFilterA});
    }
    // Registering again repairs the entry.
    ASSERT_EQ(Register(kFilterB, L"B", MERIT_PREFERRED, 2, kConverterPins), S_OK);
    EXPECT_EQ(Match2(FALSE, 0, FALSE, {}, FALSE, FALSE, {}), (std::vector<GUID>{kFilterB, kFilterA}));
}

// A registry file that cannot be read makes every call fail with an error, never a crash or a
// success.
TEST_F(MapperTest, DamagedRegistryGivesErrors) {
    // Registered while the file is still good, so the failures below cannot be explained by an
    // empty registry.
    ASSERT_EQ(Register(kFilterA, L"A", MERIT_NORMAL, 2, kConverterPins), S_OK);
    {
        // Opening with trunc empties the file, and the inner block closes the stream, so the text
        // is on disk before the next call reads it.
        std::ofstream f(m_file, std::ios::trunc);
        f << "\x01\x02 this is not a registry [[[\n\\\\\n";
    }
    // The registry's own error for a file it cannot read comes through unchanged.
    const HRESULT kBadDb = HRESULT_FROM_WIN32(ERROR_BADDB);
    EXPECT_EQ(Register(kFilterB, L"B", MERIT_NORMAL, 2, kConverterPins), kBadDb);
    // This filter was registered, but the answer must be the read error: "not found" would tell
    // the caller that it is gone.
    EXPECT_EQ(m_pMapper2->UnregisterFilter(nullptr, nullptr, kFilterA), kBadDb);
    EXPECT_EQ(m_pMapper->RegisterFilter(kFilterB, L"B", 0), kBadDb);
    EXPECT_EQ(m_pMapper->RegisterPin(kFilterA, L"In", FALSE, FALSE, FALSE, FALSE, CLSID_NULL, nullptr), kBadDb);
    IEnumMoniker* pEnum = reinterpret_cast<IEnumMoniker*>(this);
    EXPECT_EQ(m_pMapper2->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE,
                                              0, nullptr, nullptr, nullptr),
              kBadDb);
    // The dummy pointer must be cleared, so that a caller who ignores the result does not use it
    // as an enumerator.
    EXPECT_EQ(pEnum, nullptr);
    IEnumRegFilters* pRegEnum = reinterpret_cast<IEnumRegFilters*>(this);
    EXPECT_EQ(m_pMapper->EnumMatchingFilters(&pRegEnum, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                             GUID_NULL),
              kBadDb);
    EXPECT_EQ(pRegEnum, nullptr);
    // These store functions return no HRESULT, so a file that cannot be read shows up as an empty
    // list and as false.
    EXPECT_TRUE(ZorListFilterEntries().empty());
    ZorFilterEntry e;
    EXPECT_FALSE(ZorReadFilterEntry(kFilterA, &e));
}

}  // namespace

namespace {

// The strings and variants property bags hand out: length kept apart from the terminator,
// variants cleared to empty with what they own released.
TEST(PropertyBagValues, StringsAndVariants) {
    // A null string is valid input for all three calls: it yields null, has length zero and is
    // freed without effect.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    struct Case {
        const wchar_t* text;
        UINT len;
    };
    // The last text has a null character in the middle, so its length of 3 can come only from the
    // stored count and not from a search for the terminator.
    static const Case kCases[] = {{L"", 0}, {L"FriendlyName", 12}, {L"a\0b", 3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.len);
        BSTR b = SysAllocStringLen(c.text, c.len);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SysStringLen(b), c.len);
        // Compares by count, because a string comparison would stop at the null inside "a\0b" and
        // miss the last character.
        EXPECT_EQ(std::wmemcmp(b, c.text, c.len), 0);
        // The terminator follows the counted characters and is not part of the length.
        EXPECT_EQ(b[c.len], L'\0');
        SysFreeString(b);
    }
    // With no source text the call still allocates room for four characters, here expected to be
    // zero.
    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 4u);
    // Runs to 4 inclusive, so that the terminator after the four characters is checked too.
    for (UINT i = 0; i <= 4; ++i)
        EXPECT_EQ(zeroed[i], L'\0') << i;

    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = zeroed;  // owned by the variant now; the leak checker sees it freed
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // The pointer is cleared along with the type, so the freed string cannot be reached through
    // the variant.
    EXPECT_EQ(v.bstrVal, nullptr);

    // A variant holding an object releases it.
    IMemAllocator* pAlloc = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(&pAlloc)),
              S_OK);
    // Makes two references: one is handed to the variant, the other stays with the test.
    pAlloc->AddRef();
    v.vt = VT_UNKNOWN;
    v.punkVal = pAlloc;
    EXPECT_EQ(VariantClear(&v), S_OK);
    // Zero means that the variant gave up exactly one reference; had it kept its own, one would
    // remain.
    EXPECT_EQ(pAlloc->Release(), 0u);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
