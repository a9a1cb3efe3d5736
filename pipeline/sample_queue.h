// Samples handed from one pipeline thread to the next. The ring is sized once, before streaming,
// for every buffer of the allocator plus the end-of-stream mark, so pushing never waits and the
// per-frame path allocates nothing.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/win32.h"

class CSampleQueue {
public:
    ~CSampleQueue();
    // Empties the queue (releasing what it holds) and opens it for `capacity` entries.
    void Open(size_t capacity);
    // Wakes every waiter; Pop then reports the close. What the queue holds stays until Drain.
    void Close();
    // Releases every sample still queued.
    void Drain();
    // Takes over the caller's reference; a null sample marks the end of the stream. False when
    // the queue is closed or full, and the caller keeps its reference.
    bool Push(IMediaSample* pSample);
    // Waits for the next entry; false once the queue is closed.
    bool Pop(IMediaSample** ppSample);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<IMediaSample*> m_ring;
    size_t m_head = 0, m_count = 0;
    bool m_bOpen = false;
};
