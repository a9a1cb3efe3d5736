#include "core/worker_pool.h"

#include <exception>

CWorkerPool::~CWorkerPool() {
    Stop();
}

uint32_t CWorkerPool::Start(uint32_t workers) {
    Stop();
    try {
        m_threads.reserve(workers);
        // A lambda rather than the member pointer: the thread machinery instantiated for a local
        // type stays local to this file instead of joining the shared library's exports.
        for (uint32_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { WorkerLoop(); });
    } catch (const std::exception&) {
        // Out of threads or memory: the workers that did start serve, the caller does the rest.
    }
    return Workers();
}

void CWorkerPool::Stop() {
    if (m_threads.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopping = true;
    }
    m_cvWork.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
    std::lock_guard<std::mutex> lock(m_lock);
    m_bStopping = false;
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

void CWorkerPool::Run(uint32_t count, TaskFn pfnTask, void* pContext) {
    if (count == 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (uint32_t i = 0; i < count; ++i)
            pfnTask(pContext, i);
        return;
    }
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        generation = ++m_generation;
        m_pfnTask = pfnTask;
        m_pContext = pContext;
        m_count = count;
        m_done = 0;
        m_next.store(uint64_t(generation) << 32, std::memory_order_relaxed);
    }
    m_cvWork.notify_all();
    // The calling thread works too, so a job never waits for a worker to wake up before it starts.
    const uint32_t ran = Work(generation, pfnTask, pContext, count);
    std::unique_lock<std::mutex> lock(m_lock);
    m_done += ran;
    m_cvDone.wait(lock, [this] { return m_done == m_count; });
}

void CWorkerPool::WorkerLoop() {
    uint32_t seen = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_bStopping || m_generation != seen; });
        if (m_bStopping)
            return;
        seen = m_generation;
        const TaskFn pfnTask = m_pfnTask;
        void* const pContext = m_pContext;
        const uint32_t count = m_count;
        lock.unlock();
        const uint32_t ran = Work(seen, pfnTask, pContext, count);
        lock.lock();
        // Parts this worker ran belong to the job still waiting for them: it cannot end without them.
        if (ran) {
            m_done += ran;
            if (m_done == m_count)
                m_cvDone.notify_one();
        }
    }
}
