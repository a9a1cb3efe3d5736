// What the threads of a running pipeline tell the thread that runs it: how many frames have been
// consumed, whether the stream ended, and the first failure on any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/win32.h"

// A failure inside the graph, as opposed to one raised by a producer or consumer.
struct PipelineError : std::runtime_error {
    HRESULT hr;
    PipelineError(HRESULT hrError, const std::string& what) : std::runtime_error(what), hr(hrError) {}
};

class CStreamStatus {
public:
    enum class State { Running, Completed, Failed };

    // Back to a fresh run: nothing consumed, no failure, not stopping.
    void Reset();
    // The first failure wins; later ones, and any once a stop has begun, are dropped.
    void Fail(std::exception_ptr failure);
    void Fail(HRESULT hr, const std::string& what);
    // Every frame reached the consumer and the end of the stream arrived.
    void Complete();
    void AddConsumed();
    // Failures seen while the graph is being stopped are the stop's own doing.
    void BeginStop();

    // Waits at most timeoutMs for the stream to complete or fail.
    State Wait(unsigned timeoutMs);
    // Waits at most timeoutMs until n frames in all have been consumed; false when they have not
    // (the stream failed or ended first, or the time ran out).
    bool WaitConsumed(uint64_t n, unsigned timeoutMs);
    State Current();
    bool Stopping();
    uint64_t Consumed();
    // The failure, or null.
    std::exception_ptr Failure();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    State m_state = State::Running;
    bool m_bStopping = false;
    uint64_t m_consumed = 0;
    std::exception_ptr m_failure;
};
