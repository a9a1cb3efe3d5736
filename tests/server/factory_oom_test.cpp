// DllGetClassObject when the class factory itself cannot be allocated. The program replaces the
// non-throwing operator new so that one allocation can be made to fail on purpose.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <new>

#include "fake_templates.h"

namespace {
bool g_bFailNothrowNew = false;
}

void* operator new(std::size_t cb, const std::nothrow_t&) noexcept
{
    if (g_bFailNothrowNew)
        return nullptr;
    return malloc(cb ? cb : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    free(p);
}

namespace {

TEST(FactoryAllocation, FailedFactoryAllocationIsOutOfMemoryWithANullPointer)
{
    const LONG lBaseline = CBaseObject::ObjectsActive();
    void* pv = reinterpret_cast<void*>(uintptr_t(0x5A5A5A5A));
    g_bFailNothrowNew = true;
    const HRESULT hr = DllGetClassObject(CLSID_FakeOne, IID_IClassFactory, &pv);
    g_bFailNothrowNew = false;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(CBaseObject::ObjectsActive(), lBaseline);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // The same request succeeds once memory is there again.
    ASSERT_EQ(DllGetClassObject(CLSID_FakeOne, IID_IClassFactory, &pv), S_OK);
    static_cast<IUnknown*>(pv)->Release();
}

} // namespace
