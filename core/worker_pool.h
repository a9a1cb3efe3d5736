// A small pool of worker threads that run the parts of one job together with the thread that asks
// for it, built on the standard library alone. Starting and stopping are explicit and belong to
// whoever owns the pool (a filter starts it when streaming starts): nothing runs at load or unload.
//
// Waking a sleeping thread costs tens of microseconds on a loaded or virtual machine, as much as a
// band of a 1080p frame takes to convert. So every worker has its own wake-up slot (waking them
// through one shared lock lines them up behind it, one wake-up after the other), a worker that
// finished a job watches for the next one for a short while before it sleeps, and the caller
// watches for the last part for a short while before it sleeps. Both watches are bounded: an idle
// pool sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    typedef void (*TaskFn)(void* pContext, uint32_t index);

    // How long a worker that finished a job watches for the next before it sleeps, by default.
    static constexpr std::chrono::microseconds kDefaultSpin{100};

    CWorkerPool() = default;
    // Stops the workers that still run.
    ~CWorkerPool();

    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // Stops any running workers, then starts `workers` new ones. Returns how many run: fewer when the
    // system refuses a thread, none when it refuses the first (Run then does everything itself).
    // `spin` is how long an idle worker watches for a job before it sleeps; 0 sleeps at once.
    uint32_t Start(uint32_t workers, std::chrono::microseconds spin = kDefaultSpin);
    // Waits for every worker to finish and return; the pool can be started again.
    void Stop();
    uint32_t Workers() const { return uint32_t(m_threads.size()); }

    // Calls pfnTask(pContext, i) once for every i below count, spread over the workers and the calling
    // thread, and returns when every call has returned; what the calls wrote is then visible to the
    // caller. One Run at a time: the caller serialises them. Allocates nothing.
    void Run(uint32_t count, TaskFn pfnTask, void* pContext);

private:
    // One worker's mailbox: the job posted to it, read and written under its own lock.
    struct alignas(64) Slot {
        std::mutex lock;
        std::condition_variable cv;
        // The generation of the last job posted (or of the stop), also read without the lock by the
        // worker that watches for it; written under the lock.
        std::atomic<uint32_t> posted{0};
        bool bSleeping = false;
        bool bStop = false;
        TaskFn pfnTask = nullptr;
        void* pContext = nullptr;
        uint32_t count = 0;
    };

    void WorkerLoop(Slot& slot);
    // Claims and runs parts of job `generation` until none is left (or a newer job has begun);
    // returns how many this thread ran.
    uint32_t Work(uint32_t generation, TaskFn pfnTask, void* pContext, uint32_t count);
    // Adds the parts this thread ran to the job's tally; the thread that completes it wakes the caller.
    void Finish(uint32_t ran, uint32_t count);

    std::vector<std::thread> m_threads;
    std::unique_ptr<Slot[]> m_slots;
    std::chrono::microseconds m_spin{0};

    // Owned by the thread that calls Run and Stop. A worker may see a job only after it is over:
    // its claims then fail, because they carry that job's generation, so it never runs a part of a
    // newer job with an older job's task. Run returns once every part is done, never waiting for a
    // worker that had nothing left to take.
    uint32_t m_generation = 0;

    // Parts of the current job finished; the caller sleeps on m_cvDone when watching it took too long.
    std::atomic<uint32_t> m_done{0};
    std::mutex m_lockDone;
    std::condition_variable m_cvDone;
    // The generation in the high half, the next part to claim in the low half.
    std::atomic<uint64_t> m_next{0};
};
