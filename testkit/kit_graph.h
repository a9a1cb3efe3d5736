// The graph of the test kit: the pipeline's graph (pipeline/basic_graph.h), which joins filters,
// connects pins directly or through the filter mapper the way a graph builder does and changes the
// state of all filters (downstream first), keeping a record of the events the filters raise.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "pipeline/basic_graph.h"

struct KitEvent {
    LONG lCode;
    LONG_PTR lParam1, lParam2;
};

class CKitGraph final : public CBasicGraph {
public:
    CKitGraph() = default;
    // Stops the filters, breaks every connection and removes every filter.
    ~CKitGraph() { Teardown(); }

    STDMETHODIMP Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    bool WaitForEvent(LONG lCode, unsigned timeoutMs = 5000);
    std::vector<KitEvent> Events();
    void ClearEvents();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<KitEvent> m_events;
};

