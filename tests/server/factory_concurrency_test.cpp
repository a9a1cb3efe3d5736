// The module declares the "Both" threading model: factories, the lock count and the live-object
// count are used from many threads at once and must still balance.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fake_templates.h"

namespace {

TEST(FactoryConcurrency, CountsBalanceAfterParallelCreationAndLocking)
{
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                void* pv = nullptr;
                if (DllGetClassObject(t % 2 ? CLSID_FakeOne : CLSID_FakeTwo, IID_IClassFactory, &pv) != S_OK) {
                    ++failures[t];
                    continue;
                }
                IClassFactory* pcf = static_cast<IClassFactory*>(pv);
                pcf->LockServer(TRUE);
                void* pvObj = nullptr;
                if (pcf->CreateInstance(nullptr, IID_IPersist, &pvObj) == S_OK)
                    static_cast<IUnknown*>(pvObj)->Release();
                else
                    ++failures[t];
                // A refused interface destroys the object on this thread too.
                if (pcf->CreateInstance(nullptr, IID_IBaseFilter, &pvObj) != E_NOINTERFACE)
                    ++failures[t];
                pcf->AddRef();
                pcf->Release();
                pcf->LockServer(FALSE);
                pcf->Release();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    EXPECT_EQ(CClassFactory::IsLocked(), FALSE);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

} // namespace
