#include "core/worker_pool.h"

#include <algorithm>
#include <exception>
#include <new>

namespace {

// How long the caller watches for the last part of its job before it sleeps: longer jobs hardly
// notice the wake-up, shorter ones would pay it on every frame.
constexpr std::chrono::microseconds kJoinSpin{1000};

// Watches `done` until it says so or `spin` has passed; true when it said so. Yields between looks,
// so a watcher gives way to any other thread that wants its processor.
template <class Done> bool Watch(std::chrono::microseconds spin, Done done) {
    if (spin.count() <= 0)
        return done();
    const auto deadline = std::chrono::steady_clock::now() + spin;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}

}  // namespace

CWorkerPool::~CWorkerPool() {
    Stop();
}

uint32_t CWorkerPool::Start(uint32_t workers, std::chrono::microseconds spin) {
    Stop();
    if (workers == 0)
        return 0;
    m_slots.reset(new (std::nothrow) Slot[workers]);
    if (!m_slots)
        return 0;
    m_spin = spin;
    try {
        m_threads.reserve(workers);
        // A lambda rather than the member pointer: the thread machinery instantiated for a local
        // type stays local to this file instead of joining the shared library's exports.
        for (uint32_t i = 0; i < workers; ++i) {
            Slot* pSlot = &m_slots[i];
            m_threads.emplace_back([this, pSlot] { WorkerLoop(*pSlot); });
        }
    } catch (const std::exception&) {
        // Out of threads or memory: the workers that did start serve, the caller does the rest.
    }
    return Workers();
}

void CWorkerPool::Stop() {
    for (size_t i = 0; i < m_threads.size(); ++i) {
        Slot& slot = m_slots[i];
        {
            std::lock_guard<std::mutex> lock(slot.lock);
            slot.bStop = true;
            slot.posted.store(slot.posted.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        slot.cv.notify_one();
    }
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
    m_slots.reset();
}

uint32_t CWorkerPool::Work(uint32_t generation, TaskFn pfnTask, void* pContext, uint32_t count) {
    uint32_t ran = 0;
    uint64_t next = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if (uint32_t(next >> 32) != generation || uint32_t(next) >= count)
            return ran;
        // A claim succeeds only while the job is still this generation's.
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed))
            continue;
        pfnTask(pContext, uint32_t(next));
        ++ran;
        next = m_next.load(std::memory_order_relaxed);
    }
}

void CWorkerPool::Finish(uint32_t ran, uint32_t count) {
    // Parts this thread ran belong to the job still waiting for them: it cannot end without them.
    // The release publishes what the parts wrote to the caller, which reads the tally with acquire.
    if (ran == 0 || m_done.fetch_add(ran, std::memory_order_acq_rel) + ran != count)
        return;
    // Taking the lock orders the wake-up after the caller's last look under it.
    std::lock_guard<std::mutex> lock(m_lockDone);
    m_cvDone.notify_one();
}

void CWorkerPool::Run(uint32_t count, TaskFn pfnTask, void* pContext) {
    if (count == 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (uint32_t i = 0; i < count; ++i)
            pfnTask(pContext, i);
        return;
    }
    const uint32_t generation = ++m_generation;
    // No worker adds to the tally or claims a part until its slot tells it of this job.
    m_done.store(0, std::memory_order_relaxed);
    m_next.store(uint64_t(generation) << 32, std::memory_order_relaxed);
    // A worker needs no more than one part: the caller takes the first one itself.
    const size_t wake = std::min<size_t>(m_threads.size(), count - 1);
    for (size_t i = 0; i < wake; ++i) {
        Slot& slot = m_slots[i];
        bool bSleeping;
        {
            std::lock_guard<std::mutex> lock(slot.lock);
            slot.pfnTask = pfnTask;
            slot.pContext = pContext;
            slot.count = count;
            slot.posted.store(generation, std::memory_order_release);
            bSleeping = slot.bSleeping;
        }
        if (bSleeping)
            slot.cv.notify_one();
    }
    // The calling thread works too, so a job never waits for a worker to wake up before it starts.
    Finish(Work(generation, pfnTask, pContext, count), count);
    const auto done = [this, count] { return m_done.load(std::memory_order_acquire) == count; };
    if (Watch(kJoinSpin, done))
        return;
    std::unique_lock<std::mutex> lock(m_lockDone);
    m_cvDone.wait(lock, done);
}

void CWorkerPool::WorkerLoop(Slot& slot) {
    uint32_t seen = 0;
    for (;;) {
        Watch(m_spin, [&] { return slot.posted.load(std::memory_order_acquire) != seen; });
        std::unique_lock<std::mutex> lock(slot.lock);
        if (slot.posted.load(std::memory_order_relaxed) == seen) {
            slot.bSleeping = true;
            slot.cv.wait(lock, [&] { return slot.posted.load(std::memory_order_relaxed) != seen; });
            slot.bSleeping = false;
        }
        if (slot.bStop)
            return;
        seen = slot.posted.load(std::memory_order_relaxed);
        const TaskFn pfnTask = slot.pfnTask;
        void* const pContext = slot.pContext;
        const uint32_t count = slot.count;
        lock.unlock();
        Finish(Work(seen, pfnTask, pContext, count), count);
    }
}
