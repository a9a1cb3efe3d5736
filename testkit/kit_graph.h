// The graph of the test kit: joins filters, connects pins directly or through the filter mapper the
// way a graph builder does, changes the state of all filters (downstream first) and records the
// events the filters raise.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32.h"

struct KitEvent {
    LONG lCode;
    LONG_PTR lParam1, lParam2;
};

class CKitGraph final : public IFilterGraph, public IMediaEventSink {
public:
    CKitGraph() = default;
    // Stops the filters, breaks every connection and removes every filter.
    ~CKitGraph();
    CKitGraph(const CKitGraph&) = delete;
    CKitGraph& operator=(const CKitGraph&) = delete;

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

    // Connection with both pins' disconnection (ppinOut's peer found itself).
    HRESULT DisconnectBoth(IPin* pPin);

    // State changes of every filter, downstream filters first; the first failure is returned
    // (the filters already changed keep their new state).
    HRESULT Pause();
    HRESULT Run(REFERENCE_TIME tStart = 0);
    HRESULT Stop();

    bool WaitForEvent(LONG lCode, unsigned timeoutMs = 5000);
    std::vector<KitEvent> Events();
    void ClearEvents();
    size_t FilterCount() const { return m_filters.size(); }

private:
    struct Entry {
        IBaseFilter* pFilter;
        std::wstring name;
    };
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT TryCandidate(IPin* pOut, IPin* pIn, IBaseFilter* pCandidate);

    LONG m_cRef = 1;
    std::vector<Entry> m_filters;
    std::vector<CLSID> m_lastCandidates;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<KitEvent> m_events;
};

// The first pin of the filter with the given direction that is not connected; a new reference.
IPin* KitFindFreePin(IBaseFilter* pFilter, PIN_DIRECTION dir);
