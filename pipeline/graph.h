// The pipeline's graph: holds its filters, connects pins directly or through one filter the
// filter mapper names (as a graph builder does), changes the state of every filter downstream
// first, and turns the error events filters raise into a failure of the stream.
#pragma once

#include <string>
#include <vector>

#include "pipeline/stream_status.h"
#include "platform/win32.h"

class CPipelineGraph final : public IFilterGraph, public IMediaEventSink {
public:
    // pStatus (may be null) receives the failures that filters report as events.
    explicit CPipelineGraph(CStreamStatus* pStatus) : m_pStatus(pStatus) {}
    // Stops the filters, breaks every connection and lets go of every filter.
    ~CPipelineGraph();
    CPipelineGraph(const CPipelineGraph&) = delete;
    CPipelineGraph& operator=(const CPipelineGraph&) = delete;

    // The graph lives as long as its C++ owner; references only guard against misuse.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    STDMETHODIMP Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // Connects pOut to pIn through one filter from the filter mapper: those registered with an
    // input for the first type pOut proposes and an output for the first type pIn proposes,
    // highest merit first, each created and added in turn; the first that connects on both sides
    // stays and is handed out through ppChosen (a new reference). VFW_E_CANNOT_CONNECT when none
    // does.
    HRESULT ConnectThroughMapper(IPin* pOut, IPin* pIn, IBaseFilter** ppChosen);

    // Every filter, downstream filters first; the first failure is returned.
    HRESULT Run();
    HRESULT Stop();

private:
    struct Entry {
        IBaseFilter* pFilter;
        std::wstring name;
    };
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT TryCandidate(IPin* pOut, IPin* pIn, IBaseFilter* pCandidate);

    CStreamStatus* const m_pStatus;
    LONG volatile m_cRef = 1;
    std::vector<Entry> m_filters;
};

// The first pin of the filter in that direction that is not connected yet; a new reference, or
// null.
IPin* FindFreePin(IBaseFilter* pFilter, PIN_DIRECTION dir);
