/*
 * Keeps the state of a run behind one mutex, so that streaming threads can report while another
 * thread waits. A run leaves Running once, for Completed or Failed, and stays there until Reset.
 * Reset and BeginStop notify nobody, as neither makes a wait condition true.
 */
#include "pipeline/stream_status.h"

#include <chrono>
#include <cstdio>

void CStreamStatus::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Running;
    m_bStopping = false;
    m_consumed = 0;
    m_failure = nullptr;
}

void CStreamStatus::Fail(std::exception_ptr failure)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a running stream can fail, so a late error cannot undo Completed.
        if (m_bStopping || m_state != State::Running)
            return;
        m_failure = failure;
        m_state = State::Failed;
    }
    m_cv.notify_all();
}

void CStreamStatus::Fail(HRESULT hr, const std::string& what)
{
    // Ten characters and the terminator fit: E_FAIL prints as 0x80004005.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
    Fail(std::make_exception_ptr(PipelineError(hr, what + " (" + code + ")")));
}

void CStreamStatus::Complete()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_bStopping is not tested: a stream may still complete after a stop has begun.
        if (m_state != State::Running)
            return;
        m_state = State::Completed;
    }
    m_cv.notify_all();
}

void CStreamStatus::AddConsumed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_consumed;
    }
    m_cv.notify_all();
}

void CStreamStatus::BeginStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
}

CStreamStatus::State CStreamStatus::Wait(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state != State::Running; });
    return m_state;
}

bool CStreamStatus::WaitConsumed(uint64_t n, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return m_consumed >= n || m_state != State::Running; });
    // Compare again rather than use the wait's result: a failure ends the wait too, yet n frames
    // may have been consumed before it.
    return m_consumed >= n;
}

CStreamStatus::State CStreamStatus::Current()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

bool CStreamStatus::Stopping()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStopping;
}

uint64_t CStreamStatus::Consumed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_consumed;
}

std::exception_ptr CStreamStatus::Failure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}
