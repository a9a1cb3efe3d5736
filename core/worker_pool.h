// A small pool of worker threads that run the parts of one job together with the thread that asks
// for it, built on the standard library alone. Starting and stopping are explicit and belong to
// whoever owns the pool (a filter starts it when streaming starts): nothing runs at load or unload.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    typedef void (*TaskFn)(void* pContext, uint32_t index);

    CWorkerPool() = default;
    // Stops the workers that still run.
    ~CWorkerPool();

    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // Stops any running workers, then starts `workers` new ones. Returns how many run: fewer when the
    // system refuses a thread, none when it refuses the first (Run then does everything itself).
    uint32_t Start(uint32_t workers);
    // Waits for every worker to finish and return; the pool can be started again.
    void Stop();
    uint32_t Workers() const { return uint32_t(m_threads.size()); }

    // Calls pfnTask(pContext, i) once for every i below count, spread over the workers and the calling
    // thread, and returns when every call has returned; what the calls wrote is then visible to the
    // caller. One Run at a time: the caller serialises them. Allocates nothing.
    void Run(uint32_t count, TaskFn pfnTask, void* pContext);

private:
    void WorkerLoop();
    // Claims and runs parts of job `generation` until none is left (or a newer job has begun);
    // returns how many this thread ran.
    uint32_t Work(uint32_t generation, TaskFn pfnTask, void* pContext, uint32_t count);

    std::mutex m_lock;
    std::condition_variable m_cvWork;  // a new job, or stop
    std::condition_variable m_cvDone;  // the last part of the job is done
    std::vector<std::thread> m_threads;

    // The current job, written under m_lock. A worker may wake only after the job it woke for is
    // over: its claims then fail, because they carry that job's generation, so it never runs a part
    // of a newer job with an older job's task. Run returns once every part is done, never waiting
    // for a worker that had nothing left to take.
    uint32_t m_generation = 0;
    bool m_bStopping = false;
    TaskFn m_pfnTask = nullptr;
    void* m_pContext = nullptr;
    uint32_t m_count = 0;
    uint32_t m_done = 0;  // parts finished
    // The generation in the high half, the next part to claim in the low half.
    std::atomic<uint64_t> m_next{0};
};
