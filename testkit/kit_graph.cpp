/*
 * Appends the events passed to Notify to a list under a mutex and wakes the threads waiting for a
 * code.
 */
#include "testkit/kit_graph.h"

#include <algorithm>
#include <chrono>

STDMETHODIMP CKitGraph::Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(KitEvent{lEventCode, lParam1, lParam2});
    }
    m_cv.notify_all();
    return S_OK;
}

// An event already in the list satisfies the wait at once; call ClearEvents first to wait for a
// new one.
bool CKitGraph::WaitForEvent(LONG lCode, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(m_events.begin(), m_events.end(), [&](const KitEvent& e) { return e.lCode == lCode; });
    });
}

std::vector<KitEvent> CKitGraph::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void CKitGraph::ClearEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}
