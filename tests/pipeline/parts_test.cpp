// The pipeline's allocator and sample queue on their own.
#include <gtest/gtest.h>

#include <thread>

#include "pipeline/com_ptr.h"
#include "pipeline/pool_allocator.h"
#include "pipeline/sample_queue.h"

namespace {

// When hr is a failure the two granted fields are never read, because the test goes on to the next
// row after checking the result; their zeros are only fillers.
struct AllocCase {
    LONG cBuffers, cbAlign;
    HRESULT hr;
    LONG cBuffersGranted, cbAlignGranted;
};

// A request too small is raised; a valid larger one stands; an invalid one is refused as the
// runtime's allocator refuses it.
const AllocCase kAllocCases[] = {
    {1, 1, S_OK, CPoolAllocator::kMinBuffers, CPoolAllocator::kMinAlign},
    {1, 0, S_OK, CPoolAllocator::kMinBuffers, CPoolAllocator::kMinAlign},
    {5, 128, S_OK, 5, 128},
    {1, 3, VFW_E_BADALIGN, 0, 0},
    {0, 1, E_INVALIDARG, 0, 0},
};

// The pool comes back without properties or memory: a caller has to set properties and commit
// before it can take a buffer. A failed Create is only recorded by the EXPECT here, so the pointer
// may be null.
ComPtr<CPoolAllocator> MakePool()
{
    ComPtr<CPoolAllocator> pool;
    EXPECT_EQ(CPoolAllocator::Create(CPoolAllocator::kMinBuffers, pool.Out()), S_OK);
    return pool;
}

} // namespace

TEST(PoolAllocator, GrantsEnoughBuffersForOverlapAndRefusesWhatTheRuntimeRefuses)
{
    for (const AllocCase& c : kAllocCases) {
        SCOPED_TRACE(::testing::Message() << c.cBuffers << " buffers, alignment " << c.cbAlign);
        ComPtr<CPoolAllocator> pool = MakePool();
        ASSERT_TRUE(pool);
        // The fields are count, size, alignment and prefix, so each row asks for 1000-byte buffers
        // without a prefix.
        ALLOCATOR_PROPERTIES ask = {c.cBuffers, 1000, c.cbAlign, 0}, got = {};
        ASSERT_EQ(pool->SetProperties(&ask, &got), c.hr);
        if (FAILED(c.hr))
            continue;
        EXPECT_EQ(got.cBuffers, c.cBuffersGranted);
        EXPECT_EQ(got.cbAlign, c.cbAlignGranted);
        EXPECT_EQ(got.cbBuffer, 1000);
        // Every granted buffer can be had at once, each on the granted alignment.
        ASSERT_EQ(pool->Commit(), S_OK);
        // Holding each sample keeps its buffer from being handed out again, so the loop needs as
        // many distinct buffers as were granted: five for the {5, 128} row.
        std::vector<ComPtr<IMediaSample>> held(size_t(got.cBuffers));
        for (auto& s : held) {
            // Without AM_GBF_NOWAIT a pool with too few buffers would block the test instead of
            // failing it.
            ASSERT_EQ(pool->GetBuffer(s.Out(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
            BYTE* p = nullptr;
            s->GetPointer(&p);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(got.cbAlign), 0u);
        }
        ComPtr<IMediaSample> extra;
        EXPECT_EQ(pool->GetBuffer(extra.Out(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
        // The samples go back before the decommit, so the pool has no buffers outstanding when it
        // is taken down.
        held.clear();
        EXPECT_EQ(pool->Decommit(), S_OK);
    }
}

TEST(SampleQueue, KeepsOrderHoldsTheEndMarkAndReleasesWhatIsLeft)
{
    ComPtr<CPoolAllocator> pool = MakePool();
    ALLOCATOR_PROPERTIES ask = {2, 16, 1, 0}, got = {};
    ASSERT_EQ(pool->SetProperties(&ask, &got), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    // Raw pointers, because a successful Push hands the reference to the queue; the test must not
    // release a or b itself unless Pop gives it back.
    IMediaSample* a = nullptr;
    IMediaSample* b = nullptr;
    ASSERT_EQ(pool->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(pool->GetBuffer(&b, nullptr, nullptr, 0), S_OK);

    CSampleQueue q;
    q.Open(3);
    ASSERT_TRUE(q.Push(a));
    ASSERT_TRUE(q.Push(nullptr));
    ASSERT_TRUE(q.Push(b));
    // The null end mark takes up a slot like a sample does: a, null and b fill the three places.
    EXPECT_FALSE(q.Push(nullptr)); // full
    IMediaSample* p = nullptr;
    ASSERT_TRUE(q.Pop(&p));
    EXPECT_EQ(p, a);
    // Pop passes the reference on with the pointer, so whoever popped the sample releases it.
    p->Release();
    ASSERT_TRUE(q.Pop(&p));
    EXPECT_EQ(p, nullptr);
    // b stays queued; closing and draining gives it back to the allocator.
    q.Close();
    // Close wins over what is still queued: Pop fails although b is there, which is why Drain has
    // to release it.
    EXPECT_FALSE(q.Pop(&p));
    EXPECT_FALSE(q.Push(nullptr));
    q.Drain();
    ComPtr<IMediaSample> s1, s2;
    EXPECT_EQ(pool->GetBuffer(s1.Out(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(pool->GetBuffer(s2.Out(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    s1.Reset();
    s2.Reset();
    pool->Decommit();
}

// Close may come before or after the waiter has entered Pop, and both orders must end with Pop
// returning false. bPopped starts as true so that only Pop's own result can make the test pass,
// and join makes the write visible before the check.
TEST(SampleQueue, CloseWakesAWaitingThread)
{
    CSampleQueue q;
    q.Open(2);
    bool bPopped = true;
    std::thread waiter([&] {
        IMediaSample* p = nullptr;
        bPopped = q.Pop(&p);
    });
    q.Close();
    waiter.join();
    EXPECT_FALSE(bPopped);
}
