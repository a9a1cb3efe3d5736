/*
 * Passes sample references between threads through a ring guarded by one mutex. Open sizes the
 * ring, Push adds at the tail and Pop sleeps until there is an entry or a close. Close followed by
 * Drain ends a run and releases the leftovers.
 */
#include "pipeline/sample_queue.h"

CSampleQueue::~CSampleQueue()
{
    Close();
    Drain();
}

void CSampleQueue::Open(size_t capacity)
{
    // Must precede assign, which overwrites pointers the queue still owns.
    Drain();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ring.assign(capacity ? capacity : 1, nullptr);
    m_head = m_count = 0;
    m_bOpen = true;
}

void CSampleQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = false;
    }
    m_cv.notify_all();
}

void CSampleQueue::Drain()
{
    std::vector<IMediaSample*> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (; m_count; --m_count, m_head = (m_head + 1) % m_ring.size())
            held.push_back(m_ring[m_head]);
    }
    // Released outside the lock: a release may wake a thread waiting for a buffer.
    for (IMediaSample* p : held)
        if (p)
            p->Release();
}

bool CSampleQueue::Push(IMediaSample* pSample)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bOpen || m_count == m_ring.size())
            return false;
        // With 4 slots, head 3 and count 2, the tail is (3 + 2) % 4 = 1.
        m_ring[(m_head + m_count) % m_ring.size()] = pSample;
        ++m_count;
    }
    m_cv.notify_one();
    return true;
}

bool CSampleQueue::Pop(IMediaSample** ppSample)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [&] { return !m_bOpen || m_count != 0; });
    // Tested first, so a closed queue hands out nothing.
    if (!m_bOpen)
        return false;
    *ppSample = m_ring[m_head];
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    return true;
}
