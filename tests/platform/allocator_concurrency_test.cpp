// The memory allocator across threads: a producer and a consumer sharing a small pool, waiters
// in GetBuffer released by a returning sample or by Decommit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/allocator.h"
#include "platform/win32.h"

namespace {

IMemAllocator* Committed(LONG cBuffers, LONG cbBuffer) {
    IMemAllocator* p = nullptr;
    EXPECT_EQ(ZorCreateMemAllocator(IID_IMemAllocator, reinterpret_cast<void**>(&p)), S_OK);
    ALLOCATOR_PROPERTIES req = {cBuffers, cbBuffer, 8, 0}, act = {};
    EXPECT_EQ(p->SetProperties(&req, &act), S_OK);
    EXPECT_EQ(p->Commit(), S_OK);
    return p;
}

// A hand-off queue between the two threads, as a downstream pin's input queue would be.
class SampleQueue {
public:
    void Push(IMediaSample* s) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(s);
        m_cv.notify_one();
    }
    IMediaSample* Pop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_items.empty(); });
        IMediaSample* s = m_items.front();
        m_items.pop_front();
        return s;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<IMediaSample*> m_items;
};

// The producer blocks whenever all buffers are downstream; every frame arrives whole, in order,
// with its time stamps, and a returned buffer comes back clean.
TEST(MemAllocatorThreads, ProducerAndConsumerShareThePool) {
    struct Case {
        LONG cBuffers;
        int frames;
    };
    static const Case kCases[] = {{1, 500}, {3, 2000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cBuffers);
        const LONG kSize = 512;
        IMemAllocator* pAlloc = Committed(c.cBuffers, kSize);
        SampleQueue queue;
        std::atomic<int> dirty{0};

        // Neither thread may leave early on a failure: the producer always ends the stream and
        // the consumer always drains it, so a fault shows as a failed check, not a hang.
        std::atomic<int> getFailures{0};
        std::thread producer([&] {
            for (int i = 0; i < c.frames; ++i) {
                IMediaSample* s = nullptr;
                if (pAlloc->GetBuffer(&s, nullptr, nullptr, 0) != S_OK || !s) {
                    ++getFailures;
                    break;
                }
                REFERENCE_TIME t0 = 0, t1 = 0;
                if (s->GetTime(&t0, &t1) != VFW_E_SAMPLE_TIME_NOT_SET || s->IsSyncPoint() != S_FALSE)
                    ++dirty;
                BYTE* p = nullptr;
                s->GetPointer(&p);
                std::memset(p, i & 0xFF, kSize);
                REFERENCE_TIME start = i * 10, end = start + 10;
                s->SetTime(&start, &end);
                s->SetSyncPoint(i % 7 == 0);
                s->SetActualDataLength(kSize - (i % 16));
                queue.Push(s);
            }
            queue.Push(nullptr);
        });

        int received = 0, wrong = 0;
        for (IMediaSample* s; (s = queue.Pop()) != nullptr; ++received) {
            BYTE* p = nullptr;
            REFERENCE_TIME start = 0, end = 0;
            bool ok = s->GetPointer(&p) == S_OK && s->GetTime(&start, &end) == S_OK &&
                      start == received * 10 && end == start + 10 &&
                      s->GetActualDataLength() == kSize - (received % 16) &&
                      s->IsSyncPoint() == (received % 7 == 0 ? S_OK : S_FALSE);
            for (LONG k = 0; ok && k < kSize; ++k)
                ok = p[k] == BYTE(received & 0xFF);
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << "frame " << received << " arrived altered";
            s->Release();
        }
        producer.join();
        EXPECT_EQ(getFailures.load(), 0);
        EXPECT_EQ(received, c.frames);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(dirty.load(), 0);
        EXPECT_EQ(pAlloc->Decommit(), S_OK);
        EXPECT_EQ(pAlloc->Release(), 0u);
    }
}

// Waiters blocked on an empty pool: a returned sample wakes exactly one of them, Decommit
// wakes the rest with VFW_E_NOT_COMMITTED.
TEST(MemAllocatorThreads, DecommitReleasesWaiters) {
    const int kWaiters = 4;
    IMemAllocator* pAlloc = Committed(1, 64);
    IMediaSample* held = nullptr;
    ASSERT_EQ(pAlloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);

    std::mutex mutex;
    std::condition_variable cv;
    int entered = 0, got = 0, refused = 0, other = 0;
    std::vector<IMediaSample*> obtained;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++entered;
                cv.notify_all();
            }
            IMediaSample* s = nullptr;
            HRESULT hr = pAlloc->GetBuffer(&s, nullptr, nullptr, 0);
            std::lock_guard<std::mutex> lock(mutex);
            if (hr == S_OK) {
                ++got;
                obtained.push_back(s);
            } else if (hr == VFW_E_NOT_COMMITTED && s == nullptr) {
                ++refused;
            } else {
                ++other;
            }
            cv.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return entered == kWaiters; });
    }
    // Give the waiters a moment to block; the outcome is the same if some are still on the way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held->Release();
    {
        // The returned sample must reach a waiter; the bound only keeps a fault from hanging.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return got == 1; }));
    }
    EXPECT_EQ(pAlloc->Decommit(), S_OK);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(refused, kWaiters - 1);
    EXPECT_EQ(other, 0);
    for (IMediaSample* s : obtained)
        s->Release();
    EXPECT_EQ(pAlloc->Release(), 0u);
}

// Samples released on several threads at once while the owner decommits and lets go of the
// allocator: the last sample back frees everything, whichever thread that is.
TEST(MemAllocatorThreads, SamplesReturnFromManyThreadsAfterDecommit) {
    const LONG kBuffers = 8;
    for (int round = 0; round < 50; ++round) {
        IMemAllocator* pAlloc = Committed(kBuffers, 32);
        std::vector<IMediaSample*> samples(kBuffers);
        for (IMediaSample*& s : samples)
            ASSERT_EQ(pAlloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (IMediaSample* s : samples)
            threads.emplace_back([&go, s] {
                while (!go.load())
                    std::this_thread::yield();
                s->AddRef();
                s->Release();
                s->Release();
            });
        go = true;
        pAlloc->Decommit();
        pAlloc->Release();
        for (std::thread& t : threads)
            t.join();
    }
}

}  // namespace
