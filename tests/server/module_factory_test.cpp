// The module's class object and factory as a client sees them: through the exports of the loaded
// ZorConvFilter.ax, with DllCanUnloadNow as the window on what is alive inside it.
#include <gtest/gtest.h>

#include "counting_outer.h"
#include "module_under_test.h"
#include "temp_registry.h"

namespace {

// {6F9A1A3E-2C4B-4D11-9E37-0B5D8C7A1F20}: a class nobody serves.
const CLSID kOtherClass = {0x6F9A1A3E, 0x2C4B, 0x4D11, {0x9E, 0x37, 0x0B, 0x5D, 0x8C, 0x7A, 0x1F, 0x20}};

// Each test must give back every reference and lock it takes, because the module's count of live
// things is checked before and after it. m_registry is declared before m_module, so it exists
// before the module is loaded and outlasts its unloading.
class ModuleFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_module.Loaded());
        ASSERT_EQ(m_module.CanUnloadNow(), S_OK) << "something is alive before the test";
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed. Without a loaded module the export
        // pointer may be null, so it is not called then.
        if (m_module.Loaded()) {
            EXPECT_EQ(m_module.CanUnloadNow(), S_OK) << "something outlived the test";
        }
    }

    CTempRegistry m_registry;
    CModuleUnderTest m_module;
};

// The last row settles the order of the checks: class and interface are both wrong, and the answer
// is E_NOINTERFACE, not CLASS_E_CLASSNOTAVAILABLE.
TEST_F(ModuleFactory, ClassObjectLooksAtTheInterfaceBeforeTheClass)
{
    static const struct {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT hr;
    } kCases[] = {
        {"IClassFactory", &kClsidZorConv, &IID_IClassFactory, S_OK},
        {"IUnknown", &kClsidZorConv, &IID_IUnknown, S_OK},
        {"the filter's own interface", &kClsidZorConv, &IID_IBaseFilter, E_NOINTERFACE},
        {"another class", &kOtherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"another class through IUnknown", &kOtherClass, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"another class and interface", &kOtherClass, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starting from kGarbage rather than null means the null check on a refusal shows that the
        // call itself wrote the out pointer.
        void* pv = kGarbage;
        EXPECT_EQ(m_module.GetClassObject(*c.clsid, *c.iid, &pv), c.hr);
        if (c.hr == S_OK) {
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "a factory is held";
            // A result of 0 shows that the call handed over exactly one reference. Dropping it is
            // what lets the CanUnloadNow check after the branches return S_OK.
            EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u);
        } else {
            EXPECT_EQ(pv, nullptr);
        }
        EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
    }
}

TEST_F(ModuleFactory, FactoryAnswersIUnknownAndIClassFactoryWithItself)
{
    IClassFactory* pcf = m_module.Factory();
    ASSERT_NE(pcf, nullptr);
    static const struct {
        const IID* iid;
        HRESULT hr;
    } kCases[] = {{&IID_IUnknown, S_OK}, {&IID_IClassFactory, S_OK}, {&IID_IBaseFilter, E_NOINTERFACE},
                  {&IID_IPersist, E_NOINTERFACE}};
    for (const auto& c : kCases) {
        void* pv = kGarbage;
        EXPECT_EQ(pcf->QueryInterface(*c.iid, &pv), c.hr);
        // Both supported interfaces must come back as the very pointer that was asked, not as a
        // second object.
        EXPECT_EQ(pv, c.hr == S_OK ? static_cast<void*>(pcf) : nullptr);
        if (c.hr == S_OK)
            pcf->Release();
    }
    EXPECT_EQ(pcf->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The count is 2 here only if it was back at the one reference from Factory(), so successful
    // queries added one each and refused ones added none.
    EXPECT_EQ(pcf->AddRef(), 2u);
    EXPECT_EQ(pcf->Release(), 1u);
    EXPECT_EQ(pcf->Release(), 0u);
}

TEST_F(ModuleFactory, CreateInstanceHandsOutTheFilterOrNothing)
{
    static const struct {
        const char* what;
        bool outer;
        const IID* iid;
        HRESULT hr;
    } kCases[] = {
        {"IBaseFilter", false, &IID_IBaseFilter, S_OK},
        {"IMediaFilter", false, &IID_IMediaFilter, S_OK},
        {"IPersist", false, &IID_IPersist, S_OK},
        {"IAMovieSetup", false, &IID_IAMovieSetup, S_OK},
        {"IUnknown", false, &IID_IUnknown, S_OK},
        {"refused interface", false, &IID_IPin, E_NOINTERFACE},
        {"refused class factory", false, &IID_IClassFactory, E_NOINTERFACE},
        {"aggregated through IUnknown", true, &IID_IUnknown, S_OK},
        {"aggregated through IBaseFilter", true, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        IClassFactory* pcf = m_module.Factory();
        ASSERT_NE(pcf, nullptr);
        // A fresh outer for each row lets the closing check expect a count of 1, whatever the
        // earlier rows did.
        COuter outer;
        void* pv = kGarbage;
        EXPECT_EQ(pcf->CreateInstance(c.outer ? &outer : nullptr, *c.iid, &pv), c.hr);
        // The factory goes first, so the S_FALSE below can only come from the filter. It also
        // shows that the filter does not need its factory to stay alive.
        EXPECT_EQ(pcf->Release(), 0u);
        if (c.hr == S_OK) {
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "the filter is alive";
            EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u) << "the caller held the only reference";
        } else {
            EXPECT_EQ(pv, nullptr);
        }
        // A refused interface leaves no filter behind.
        EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
        // Creating and destroying an aggregated filter leaves the owner's count where it began.
        EXPECT_EQ(outer.cRef, 1);
    }

    IClassFactory* pcf = m_module.Factory();
    ASSERT_NE(pcf, nullptr);
    // With no place for the result the call is refused, and TearDown confirms that no filter was
    // left alive by it.
    EXPECT_EQ(pcf->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
    pcf->Release();
}

TEST_F(ModuleFactory, AggregatedFilterGivesItsInnerUnknownAndItsInterfacesDelegate)
{
    IClassFactory* pcf = m_module.Factory();
    ASSERT_NE(pcf, nullptr);
    COuter outer;
    void* pv = nullptr;
    ASSERT_EQ(pcf->CreateInstance(&outer, IID_IUnknown, &pv), S_OK);
    pcf->Release();
    IUnknown* pInner = static_cast<IUnknown*>(pv);

    // The inner unknown answers for the filter; the filter interface it hands out belongs to the
    // owner: its reference and its queries go there.
    void* pvFilter = nullptr;
    ASSERT_EQ(pInner->QueryInterface(IID_IBaseFilter, &pvFilter), S_OK);
    // The reference for the filter interface was added to the outer object, taking its count from
    // 1 to 2, and not to the inner unknown.
    EXPECT_EQ(outer.cRef, 2);
    IBaseFilter* pFilter = static_cast<IBaseFilter*>(pvFilter);
    CLSID clsid = {};
    EXPECT_EQ(pFilter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClsidZorConv);
    void* pvOther = kGarbage;
    // The filter does support IBaseFilter, so E_NOINTERFACE can only be the outer object's answer.
    // A cQueries of 1 also shows that the earlier query on pInner did not reach the outer.
    EXPECT_EQ(pFilter->QueryInterface(IID_IBaseFilter, &pvOther), E_NOINTERFACE);
    EXPECT_EQ(outer.cQueries, 1);
    pFilter->Release();
    EXPECT_EQ(outer.cRef, 1);

    // The inner unknown is the filter's own identity: asking it for IUnknown gives it back.
    void* pvSame = nullptr;
    ASSERT_EQ(pInner->QueryInterface(IID_IUnknown, &pvSame), S_OK);
    EXPECT_EQ(pvSame, pInner);
    // pInner holds two references at this point, one from CreateInstance and one from the IUnknown
    // query. The first Release leaves 1 and keeps the filter alive for the check below.
    EXPECT_EQ(pInner->Release(), 1u);

    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(pInner->Release(), 0u);
}

TEST_F(ModuleFactory, CanUnloadNowWaitsForFactoriesFiltersAndLocks)
{
    IClassFactory* pcf = m_module.Factory();
    ASSERT_NE(pcf, nullptr);
    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "factory held";

    void* pv = nullptr;
    ASSERT_EQ(pcf->CreateInstance(nullptr, IID_IBaseFilter, &pv), S_OK);
    pcf->Release();
    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "filter alive";
    static_cast<IUnknown*>(pv)->Release();
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);

    // A lock outlives the factory that took it; another factory can drop it.
    pcf = m_module.Factory();
    ASSERT_NE(pcf, nullptr);
    // Two locks are taken so that the steps below can tell a counter from a simple flag: one
    // unlock must not be enough.
    EXPECT_EQ(pcf->LockServer(TRUE), S_OK);
    EXPECT_EQ(pcf->LockServer(TRUE), S_OK);
    pcf->Release();
    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "two locks";

    // Starting from 2, the lock count runs 1, 0, -1, -2, -1, 0, 1, 0. The module may unload
    // whenever it is zero or less, so after two surplus unlocks the third lock is the first that
    // holds it. The row order matters, and the final 0 is what TearDown needs.
    static const struct {
        BOOL fLock;
        HRESULT canUnload;
    } kSteps[] = {
        {FALSE, S_FALSE}, // one lock left
        {FALSE, S_OK},    // none
        {FALSE, S_OK},    // below zero counts as unlocked
        {FALSE, S_OK},
        {TRUE, S_OK},     // still below one
        {TRUE, S_OK},     // back to zero
        {TRUE, S_FALSE},  // locked again
        {FALSE, S_OK},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(::testing::Message() << "LockServer(" << s.fLock << ") then " << &s - kSteps);
        pcf = m_module.Factory();
        ASSERT_NE(pcf, nullptr);
        EXPECT_EQ(pcf->LockServer(s.fLock), S_OK);
        // The factory is released before the question is put, since a held factory would itself
        // give S_FALSE and hide the lock count.
        pcf->Release();
        EXPECT_EQ(m_module.CanUnloadNow(), s.canUnload);
    }
}

} // namespace
