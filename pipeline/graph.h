// The pipeline's graph: the shared graph (pipeline/basic_graph.h), which holds its filters,
// connects pins directly or through one filter the filter mapper names and changes the state of
// every filter downstream first, here turning the error events filters raise into a failure of
// the stream.
#pragma once

#include "pipeline/basic_graph.h"
#include "pipeline/stream_status.h"

class CPipelineGraph final : public CBasicGraph {
public:
    // pStatus (may be null) receives the failures that filters report as events.
    explicit CPipelineGraph(CStreamStatus* pStatus) : m_pStatus(pStatus) {}
    // Stops the filters, breaks every connection and lets go of every filter.
    ~CPipelineGraph() { Teardown(); }

    STDMETHODIMP Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

private:
    CStreamStatus* const m_pStatus;
};
