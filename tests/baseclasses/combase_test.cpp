// CUnknown's reference counting and aggregation, GetInterface, and the live-object count.
#include <gtest/gtest.h>

#include "baseclasses/baseclasses.h"

namespace {

// {0E5B1D5A-9B1C-4F0E-8A61-3C2F70D2E101}: an interface only the test object answers.
const GUID IID_ITestThing = {0x0E5B1D5A, 0x9B1C, 0x4F0E, {0x8A, 0x61, 0x3C, 0x2F, 0x70, 0xD2, 0xE1, 0x01}};

struct ITestThing : public IUnknown {
    STDMETHOD_(int, Value)() PURE;
};

// Reports its destruction through a flag owned by the test, since the object cannot be asked once
// it is gone. The flag must outlive it.
class CThing : public CUnknown, public ITestThing {
public:
    CThing(LPUNKNOWN pUnk, bool* pDeleted) : CUnknown("thing", pUnk), m_pDeleted(pDeleted) {}
    ~CThing() override { *m_pDeleted = true; }

    // Sends the plain IUnknown calls to the owner, while the NonDelegating ones act on this object
    // itself. The aggregation test depends on that split.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_ITestThing)
            return GetInterface(static_cast<ITestThing*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(int) Value() override { return 42; }

private:
    bool* m_pDeleted;
};

// An outer object that only counts what reaches it.
class COuter : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        ++m_cQueries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Reaching zero deletes nothing, so the tests can keep this object on the stack and read its
    // counts afterwards.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    int m_cRef = 0;
    int m_cQueries = 0;
};

TEST(CUnknownTest, OwnsItselfWithoutAnOuterUnknown)
{
    bool bDeleted = false;
    // Taken as a baseline, so the checks measure just this object's effect on the count.
    const LONG cBefore = CBaseObject::ObjectsActive();
    CThing* pThing = new CThing(nullptr, &bDeleted);
    EXPECT_EQ(CBaseObject::ObjectsActive(), cBefore + 1);
    // The count starts at zero and is now 1. The two queries below raise it to 3, which is why
    // AddRef then returns 4 and Release 3.
    pThing->NonDelegatingAddRef();

    ITestThing* pIface = nullptr;
    ASSERT_EQ(pThing->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pIface)), S_OK);
    EXPECT_EQ(pIface->Value(), 42);
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(pIface->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)), S_OK);
    // COM identity: asking any interface for IUnknown has to give the same pointer.
    EXPECT_EQ(pUnk, pThing->GetOwner());
    EXPECT_EQ(pUnk->AddRef(), 4u);
    EXPECT_EQ(pUnk->Release(), 3u);
    pUnk->Release();
    pIface->Release();

    // Starts as a non-null value to show that a failed query clears the out pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(pThing->QueryInterface(IID_IPin, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pThing->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_FALSE(bDeleted);
    // Drops the last reference and deletes the object; from here only bDeleted may be read.
    EXPECT_EQ(pThing->NonDelegatingRelease(), 0u);
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(CBaseObject::ObjectsActive(), cBefore);
}

TEST(CUnknownTest, AggregatedObjectDelegatesToTheOuterUnknown)
{
    bool bDeleted = false;
    COuter outer;
    CThing* pThing = new CThing(&outer, &bDeleted);
    EXPECT_EQ(pThing->GetOwner(), &outer);

    // The outer holds the inner through its non-delegating unknown.
    INonDelegatingUnknown* pInner = pThing;
    // This reference counts on the inner object alone and keeps it alive when the outer's count
    // falls back to zero.
    pInner->NonDelegatingAddRef();
    ITestThing* pIface = nullptr;
    ASSERT_EQ(pInner->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pIface)), S_OK);
    // The reference handed out through the inner interface is the outer's.
    EXPECT_EQ(outer.m_cRef, 1);
    void* p = nullptr;
    // Goes through the delegating call, so COuter sees and refuses it although the inner object
    // was asked.
    pIface->QueryInterface(IID_IPin, &p);
    EXPECT_EQ(outer.m_cQueries, 1);
    pIface->Release();
    EXPECT_EQ(outer.m_cRef, 0);
    EXPECT_FALSE(bDeleted);
    // Ends the inner's life by its own count; the outer's count plays no part.
    pInner->NonDelegatingRelease();
    EXPECT_TRUE(bDeleted);
}

TEST(CUnknownTest, GetInterfaceChecksItsOutPointer)
{
    COuter outer;
    EXPECT_EQ(GetInterface(&outer, nullptr), E_POINTER);
    // The null check comes before the AddRef, so the failed call leaves no stray reference.
    EXPECT_EQ(outer.m_cRef, 0);
    void* p = nullptr;
    EXPECT_EQ(GetInterface(&outer, &p), S_OK);
    EXPECT_EQ(p, &outer);
    EXPECT_EQ(outer.m_cRef, 1);
}

TEST(CAMEventTest, SignalsAndResets)
{
    // Both modes run the same steps and differ only in whether a successful wait leaves the event
    // set.
    for (BOOL bManual : {FALSE, TRUE}) {
        SCOPED_TRACE(bManual ? "manual" : "auto");
        HRESULT hr = S_OK;
        CAMEvent event(bManual, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_FALSE(event.Check());
        event.Set();
        // A zero timeout polls: it succeeds only if the event is already set.
        EXPECT_TRUE(event.Wait(0));
        // An auto-reset event is used up by the wait that saw it.
        EXPECT_EQ(bool(event.Check()), bool(bManual));
        event.Reset();
        EXPECT_FALSE(event.Check());
    }
}

} // namespace
