// The graph the pipeline and the test kit share: holds its filters, connects pins directly or
// through one filter the filter mapper names (as a graph builder does) and changes the state of
// every filter, downstream filters first. What becomes of the events the filters raise is the
// owner's: a derived graph overrides Notify. Built for Windows too, where the test kit runs it
// over the platform's own filter mapper.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

class CBasicGraph : public IFilterGraph, public IMediaEventSink {
public:
    CBasicGraph(const CBasicGraph&) = delete;
    CBasicGraph& operator=(const CBasicGraph&) = delete;

    // The graph lives as long as its C++ owner; references only guard against misuse.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    // The output pin's Connect with the receiving pin and the type (may be null).
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // Events are dropped unless a derived graph takes them.
    STDMETHODIMP Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // Connects pOut to pIn through one filter from the filter mapper: the filters registered with
    // an input for the first type pOut proposes and an output for the first type pIn proposes,
    // highest merit first, each created with CoCreateInstance and added; the first for which
    // pOut -> filter -> pIn connects stays, every other is removed again. The winner is handed out
    // (a new reference) through ppChosen when that is not null. VFW_E_CANNOT_CONNECT when none
    // connects; the result of creating the mapper when that fails.
    HRESULT ConnectThroughMapper(IPin* pOut, IPin* pIn, IBaseFilter** ppChosen = nullptr);
    // Class ids of the candidates tried by the last ConnectThroughMapper, in order.
    std::vector<CLSID> LastCandidates() const { return m_lastCandidates; }

    // Disconnects the pin and the peer it is connected to.
    HRESULT DisconnectBoth(IPin* pPin);

    // State changes of every filter, downstream filters first; the first failure is returned
    // (the filters already changed keep their new state).
    HRESULT Pause();
    HRESULT Run(REFERENCE_TIME tStart = 0);
    HRESULT Stop();

    size_t FilterCount() const { return m_filters.size(); }

protected:
    CBasicGraph() = default;
    ~CBasicGraph();
    // Stops the filters, breaks every connection and lets go of every filter. A derived graph calls
    // it from its own destructor, so that events raised while stopping still reach its Notify.
    void Teardown();

private:
    struct Entry {
        IBaseFilter* pFilter;
        std::wstring name;
    };
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT TryCandidate(IPin* pOut, IPin* pIn, IBaseFilter* pCandidate);

    LONG volatile m_cRef = 1;
    std::vector<Entry> m_filters;
    std::vector<CLSID> m_lastCandidates;
};

// The first pin of the filter in that direction that is not connected yet; a new reference, or
// null.
IPin* FindFreePin(IBaseFilter* pFilter, PIN_DIRECTION dir);
