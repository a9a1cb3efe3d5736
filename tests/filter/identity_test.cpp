// The filter object itself: the interfaces it answers, its pins and their names, its class id,
// and what construction does when it is entered with a failure already recorded.
#include <gtest/gtest.h>

#include "core/core.h"
#include "probe.h"
#include "testkit/kit_ptr.h"

namespace {

// Creates the filter through its factory function and keeps just an IBaseFilter pointer, so the
// tests reach it as a client would. TearDown also serves as a leak check: a reference that a test
// forgets keeps an object alive and the count above 0.
class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CConvFilter::CreateInstance(nullptr, &hr);
        ASSERT_NE(nullptr, pUnk);
        ASSERT_EQ(S_OK, hr);
        // The new object has no reference yet. This query takes the first one, and m_pFilter owns
        // it.
        ASSERT_EQ(S_OK, pUnk->NonDelegatingQueryInterface(IID_IBaseFilter, m_pFilter.OutVoid()));
    }
    void TearDown() override
    {
        // Released by hand because the member's own destructor runs only after TearDown, too late
        // for the count below.
        m_pFilter.Reset();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }
    KitPtr<IBaseFilter> m_pFilter;
};

} // namespace

TEST_F(IdentityTest, InterfacesAnswered)
{
    struct {
        const char* name;
        const IID* pIid;
        HRESULT hr;
    } const cases[] = {
        {"IBaseFilter", &IID_IBaseFilter, S_OK},   {"IMediaFilter", &IID_IMediaFilter, S_OK},
        {"IPersist", &IID_IPersist, S_OK},         {"IAMovieSetup", &IID_IAMovieSetup, S_OK},
        {"IUnknown", &IID_IUnknown, S_OK},         {"IPin", &IID_IPin, E_NOINTERFACE},
        {"IMemInputPin", &IID_IMemInputPin, E_NOINTERFACE}, {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value so that the null check below proves that a refused query
        // clears the pointer.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.hr, m_pFilter->QueryInterface(*c.pIid, &pv));
        if (c.hr != S_OK) {
            EXPECT_EQ(nullptr, pv);
            continue;
        }
        ASSERT_NE(nullptr, pv);
        // IMediaFilter and IPersist are the IBaseFilter pointer itself.
        if (c.pIid == &IID_IBaseFilter || c.pIid == &IID_IMediaFilter || c.pIid == &IID_IPersist) {
            EXPECT_EQ(static_cast<void*>(m_pFilter.Get()), pv);
        }
        // The cast from void* works for each interface here because every COM interface begins
        // with the IUnknown methods. The Release gives back the reference the query added.
        static_cast<IUnknown*>(pv)->Release();
    }
    EXPECT_EQ(E_POINTER, m_pFilter->QueryInterface(IID_IBaseFilter, nullptr));
}

TEST_F(IdentityTest, PinsByNameAndInOrder)
{
    // Names must match exactly, including case: "In" is found, "in" is not. In the rows that fail,
    // dir is a filler that is not compared.
    struct {
        const WCHAR* id;
        HRESULT hr;
        PIN_DIRECTION dir;
    } const cases[] = {
        {L"In", S_OK, PINDIR_INPUT}, {L"Out", S_OK, PINDIR_OUTPUT}, {L"in", VFW_E_NOT_FOUND, PINDIR_INPUT},
        {L"OUT", VFW_E_NOT_FOUND, PINDIR_INPUT}, {L"XForm In", VFW_E_NOT_FOUND, PINDIR_INPUT},
        {L"", VFW_E_NOT_FOUND, PINDIR_INPUT},
    };
    for (const auto& c : cases) {
        KitPtr<IPin> pPin;
        EXPECT_EQ(c.hr, m_pFilter->FindPin(c.id, pPin.Out()));
        EXPECT_EQ(c.hr == S_OK, bool(pPin));
        if (!pPin)
            continue;
        PIN_DIRECTION dir;
        EXPECT_EQ(S_OK, pPin->QueryDirection(&dir));
        EXPECT_EQ(c.dir, dir);
        // The name must make the round trip: QueryId returns the same string that FindPin
        // accepted. The string is allocated for the caller, who frees it with CoTaskMemFree.
        LPWSTR pId = nullptr;
        ASSERT_EQ(S_OK, pPin->QueryId(&pId));
        EXPECT_STREQ(c.id, pId);
        CoTaskMemFree(pId);
    }
    EXPECT_EQ(E_POINTER, m_pFilter->FindPin(L"In", nullptr));

    // The input pin is enumerated first, though the output pin was created first.
    KitPtr<IEnumPins> pEnum;
    ASSERT_EQ(S_OK, m_pFilter->EnumPins(pEnum.Out()));
    IPin* pins[3] = {};
    ULONG cFetched = 0;
    // Asking for one pin more than expected proves there are exactly two: Next fetches 2 of 3 and
    // says S_FALSE, while a third pin would turn that into S_OK.
    EXPECT_EQ(S_FALSE, pEnum->Next(3, pins, &cFetched));
    ASSERT_EQ(2u, cFetched);
    PIN_DIRECTION dir0, dir1;
    pins[0]->QueryDirection(&dir0);
    pins[1]->QueryDirection(&dir1);
    EXPECT_EQ(PINDIR_INPUT, dir0);
    EXPECT_EQ(PINDIR_OUTPUT, dir1);
    // Next added a reference to each pin it returned; keeping one would fail the check in
    // TearDown.
    pins[0]->Release();
    pins[1]->Release();
}

TEST_F(IdentityTest, ClassIdAndSetup)
{
    CLSID clsid = {};
    EXPECT_EQ(S_OK, m_pFilter->GetClassID(&clsid));
    const CLSID expected = {0xC246C9F2, 0x0B6B, 0x48AC, {0x80, 0xFB, 0xA9, 0x21, 0xE3, 0xC4, 0x3A, 0x60}};
    EXPECT_TRUE(clsid == expected);
    KitPtr<IAMovieSetup> pSetup;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IAMovieSetup, pSetup.OutVoid()));
    // In the DirectShow base classes S_FALSE is the answer of a filter that supplies no setup
    // data.
    EXPECT_EQ(S_FALSE, pSetup->Register());
    EXPECT_EQ(S_FALSE, pSetup->Unregister());
}

// A constructor entered with a failure creates no pin but still prepares the shared tables.
TEST(IdentityConstruction, FailedResultCodeCreatesNoPins)
{
    // Cleared first because an earlier test in the same process may have set it. A non-null value
    // afterwards can then only come from the constructor below.
    g_pfnCopyRow.store(nullptr);
    HRESULT hr = E_FAIL;
    {
        // The inner scope destroys the filter before the objects are counted.
        KitPtr<CConvProbe> pFilter = KitPtr<CConvProbe>::Share(new CConvProbe(&hr));
        // The failure passed in must come out unchanged, not be overwritten with success or
        // another code.
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_EQ(nullptr, pFilter->InputPin());
        EXPECT_EQ(nullptr, pFilter->OutputPin());
        EXPECT_EQ(nullptr, pFilter->Converter());
        EXPECT_NE(nullptr, g_pfnCopyRow.load());
    }
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}
