// The base classes' class factory, DllGetClassObject, DllCanUnloadNow and DllEntryPoint, driven
// through a template table of the test's own so that every way a creation can fail is reachable.
#include <gtest/gtest.h>

#include "counting_outer.h"
#include "fake_templates.h"

namespace {

// Every test starts from the same counters and creation mode and checks it leaves nothing alive.
class FactoryRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_FakeCreate is a global, so the mode and call count left by one test would otherwise
        // carry over into the next.
        g_FakeCreate = FakeCreateState();
        m_lBaseline = CBaseObject::ObjectsActive();
    }
    void TearDown() override { EXPECT_EQ(CBaseObject::ObjectsActive(), m_lBaseline); }

    // Hands the caller one reference to release. A fatal assertion cannot be used in a function
    // that returns a value, so a failure is only recorded here and callers check the result for
    // null before using it.
    IClassFactory* Factory(REFCLSID clsid)
    {
        void* pv = nullptr;
        EXPECT_EQ(DllGetClassObject(clsid, IID_IClassFactory, &pv), S_OK);
        return static_cast<IClassFactory*>(pv);
    }

    LONG m_lBaseline = 0;
};

TEST_F(FactoryRoutines, ClassObjectAnswersByInterfaceFirstThenClass)
{
    // Class and interface ids are both GUIDs, so IID_IPersist, which no template carries as its
    // class, serves as the unknown class. The last row has both arguments wrong and shows by its
    // result that the interface is checked first.
    static const struct {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT hr;
    } kCases[] = {
        {"first class, IClassFactory", &CLSID_FakeOne, &IID_IClassFactory, S_OK},
        {"first class, IUnknown", &CLSID_FakeOne, &IID_IUnknown, S_OK},
        {"second class is found too", &CLSID_FakeTwo, &IID_IClassFactory, S_OK},
        {"unknown class", &IID_IPersist, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface", &CLSID_FakeOne, &IID_IPersist, E_NOINTERFACE},
        {"other interface wins over unknown class", &IID_IPersist, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        void* pv = kGarbage;
        EXPECT_EQ(DllGetClassObject(*c.clsid, *c.iid, &pv), c.hr);
        if (c.hr == S_OK) {
            ASSERT_NE(pv, nullptr);
            // A return of 0 shows that the caller held the only reference, so the factory is gone
            // before the next row.
            EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u);
        } else {
            EXPECT_EQ(pv, nullptr);
        }
    }
    EXPECT_EQ(DllGetClassObject(CLSID_FakeOne, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(FactoryRoutines, FactoryCountsReferencesAndAnswersItsTwoInterfaces)
{
    IClassFactory* pcf = Factory(CLSID_FakeOne);
    ASSERT_NE(pcf, nullptr);
    // The factory itself counts as a live object, which is what later keeps DllCanUnloadNow from
    // agreeing to unload.
    EXPECT_EQ(CBaseObject::ObjectsActive(), m_lBaseline + 1);

    void* pv = kGarbage;
    EXPECT_EQ(pcf->QueryInterface(IID_IUnknown, &pv), S_OK);
    EXPECT_EQ(pv, pcf);
    pv = kGarbage;
    EXPECT_EQ(pcf->QueryInterface(IID_IClassFactory, &pv), S_OK);
    EXPECT_EQ(pv, pcf);
    pv = kGarbage;
    EXPECT_EQ(pcf->QueryInterface(IID_IPersist, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(pcf->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // One from DllGetClassObject, two from the queries.
    EXPECT_EQ(pcf->AddRef(), 4u);
    // Four releases undo one creation, two queries and one AddRef. The last destroys the factory,
    // so pcf must not be used after it.
    EXPECT_EQ(pcf->Release(), 3u);
    EXPECT_EQ(pcf->Release(), 2u);
    EXPECT_EQ(pcf->Release(), 1u);
    EXPECT_EQ(pcf->Release(), 0u);
}

TEST_F(FactoryRoutines, CreateInstanceResultsFollowTheCreationFunction)
{
    // In the calls column, 0 means that the factory refuses the request before it reaches the
    // creation function. Aggregation through anything but IUnknown is the one such row.
    static const struct {
        const char* what;
        FakeCreate mode;
        bool outer;
        const IID* iid;
        HRESULT hr;
        int calls;
    } kCases[] = {
        {"plain creation", FakeCreate::Succeed, false, &IID_IPersist, S_OK, 1},
        {"plain creation of IUnknown", FakeCreate::Succeed, false, &IID_IUnknown, S_OK, 1},
        {"refused interface", FakeCreate::Succeed, false, &IID_IBaseFilter, E_NOINTERFACE, 1},
        {"aggregation through IUnknown", FakeCreate::Succeed, true, &IID_IUnknown, S_OK, 1},
        {"aggregation through another interface", FakeCreate::Succeed, true, &IID_IPersist, E_NOINTERFACE, 0},
        {"no object, no code", FakeCreate::NullOnly, false, &IID_IPersist, E_OUTOFMEMORY, 1},
        {"no object, failure code", FakeCreate::NullWithFailure, false, &IID_IPersist, E_ACCESSDENIED, 1},
        {"object with failure code", FakeCreate::ObjectWithFailure, false, &IID_IPersist, E_ACCESSDENIED, 1},
    };
    IClassFactory* pcf = Factory(CLSID_FakeOne);
    ASSERT_NE(pcf, nullptr);
    // Taken while the factory is held, so that one more than this means exactly the created
    // object.
    const LONG lWithFactory = CBaseObject::ObjectsActive();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh state per row makes the call count and the recorded arguments belong to this row
        // alone.
        g_FakeCreate = FakeCreateState();
        g_FakeCreate.mode = c.mode;
        COuter outer;
        void* pv = kGarbage;
        EXPECT_EQ(pcf->CreateInstance(c.outer ? &outer : nullptr, *c.iid, &pv), c.hr);
        EXPECT_EQ(g_FakeCreate.calls, c.calls);
        // Without a call the recorded fields still hold their defaults, so there is nothing to
        // compare.
        if (c.calls) {
            EXPECT_EQ(g_FakeCreate.pUnkOuterSeen, c.outer ? &outer : nullptr);
            // hrSeen starts as E_FAIL, so S_OK here proves that the factory initialised the result
            // code before the call. The creation function may leave it untouched and still report
            // success.
            EXPECT_EQ(g_FakeCreate.hrSeen, S_OK);
        }
        if (c.hr == S_OK) {
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ(CBaseObject::ObjectsActive(), lWithFactory + 1);
            // The caller holds the only reference.
            EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u);
        } else {
            EXPECT_EQ(pv, nullptr);
        }
        // Whatever happened, no object outlives the call unless handed out.
        EXPECT_EQ(CBaseObject::ObjectsActive(), lWithFactory);
        // An aggregated object must not keep a reference to its owner, or the two would hold each
        // other alive.
        EXPECT_EQ(outer.cRef, 1);
    }
    g_FakeCreate = FakeCreateState();
    // The null out pointer must be rejected before any object is created, since there would be no
    // way to hand it out.
    EXPECT_EQ(pcf->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(g_FakeCreate.calls, 0);
    pcf->Release();
}

TEST_F(FactoryRoutines, AggregatedObjectHandsOutItsInnerUnknownAndDelegatesToTheOwner)
{
    IClassFactory* pcf = Factory(CLSID_FakeOne);
    ASSERT_NE(pcf, nullptr);
    COuter outer;
    void* pv = nullptr;
    ASSERT_EQ(pcf->CreateInstance(&outer, IID_IUnknown, &pv), S_OK);
    // The created object does not need its factory, so the factory can go first.
    pcf->Release();

    // The inner unknown answers for itself; an interface it hands out talks to the owner.
    IUnknown* pInner = static_cast<IUnknown*>(pv);
    void* pvPersist = nullptr;
    ASSERT_EQ(pInner->QueryInterface(IID_IPersist, &pvPersist), S_OK);
    // The reference for the interface was added through the interface itself, which passes it on
    // to the owner: 1 becomes 2, while the inner count is unchanged.
    EXPECT_EQ(outer.cRef, 2);
    IPersist* pPersist = static_cast<IPersist*>(pvPersist);
    void* pvOther = kGarbage;
    // The inner unknown would answer this same query. The refusal and the count of 1 show that the
    // call went to COuter instead.
    EXPECT_EQ(pPersist->QueryInterface(IID_IUnknown, &pvOther), E_NOINTERFACE);
    EXPECT_EQ(outer.cQueries, 1);
    // This gives back the owner's reference and must come before the inner release, which destroys
    // the object that pPersist points into.
    pPersist->Release();
    EXPECT_EQ(outer.cRef, 1);
    EXPECT_EQ(pInner->Release(), 0u);
}

TEST_F(FactoryRoutines, CanUnloadNowWatchesObjectsAndLocks)
{
    // DllCanUnloadNow looks at totals for the whole process, so this test needs a true zero and
    // not just the fixture's baseline.
    ASSERT_EQ(CBaseObject::ObjectsActive(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* pcf = Factory(CLSID_FakeTwo);
    ASSERT_NE(pcf, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a factory is held";

    void* pv = nullptr;
    ASSERT_EQ(pcf->CreateInstance(nullptr, IID_IUnknown, &pv), S_OK);
    EXPECT_EQ(pcf->LockServer(TRUE), S_OK);
    // Dropping the factory leaves two reasons to stay loaded, the object and the lock. They are
    // removed one at a time below to show that each is enough alone.
    pcf->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object and a lock remain";
    static_cast<IUnknown*>(pv)->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a lock remains";

    // The lock count is the process's, not the factory's: another factory unlocks it.
    pcf = Factory(CLSID_FakeOne);
    ASSERT_NE(pcf, nullptr);
    EXPECT_EQ(pcf->LockServer(FALSE), S_OK);
    // Below zero counts as unlocked.
    EXPECT_EQ(pcf->LockServer(FALSE), S_OK);
    pcf->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // The lock count went 1, 0, -1 above. This lock brings it back to 0, which leaves it balanced
    // for later tests; at -1 their first lock would go unnoticed.
    pcf = Factory(CLSID_FakeOne);
    ASSERT_NE(pcf, nullptr);
    EXPECT_EQ(pcf->LockServer(TRUE), S_OK); // back to zero
    pcf->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(CClassFactory::IsLocked(), FALSE);
}

TEST(DllEntryPoint, RecordsTheModuleAndRunsLoadHooksOnProcessAttachAndDetachOnly)
{
    // A null name yields the handle of the running executable, a real module to pass in as the
    // test's own.
    HINSTANCE hSelf = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
    static const struct {
        DWORD reason;
        // An empty list means that the reason must run no hook. The last reason matches none of
        // the four defined ones and must still return TRUE.
        std::vector<BOOL> hooks; // bLoading of each hook call, in order
    } kCases[] = {
        {DLL_THREAD_ATTACH, {}},
        {DLL_THREAD_DETACH, {}},
        {DLL_PROCESS_ATTACH, {TRUE}},
        {DLL_PROCESS_DETACH, {FALSE}},
        {0x77, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reason);
        g_InitCalls.clear();
        EXPECT_EQ(DllEntryPoint(hSelf, c.reason, nullptr), TRUE);
        // This is fatal on a mismatch because the loop below indexes g_InitCalls by the expected
        // count.
        ASSERT_EQ(g_InitCalls.size(), c.hooks.size());
        for (size_t i = 0; i < c.hooks.size(); ++i) {
            EXPECT_EQ(g_InitCalls[i].bLoading, c.hooks[i]);
            // Only the first template has a hook; it gets its own class id.
            EXPECT_EQ(g_InitCalls[i].pClsid, &CLSID_FakeOne);
        }
        if (c.reason == DLL_PROCESS_ATTACH) {
            EXPECT_EQ(g_hInst, hSelf);
            EXPECT_EQ(g_osInfo.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
            EXPECT_EQ(g_amPlatform, g_osInfo.dwPlatformId);
        }
    }
    g_InitCalls.clear();
}

} // namespace
