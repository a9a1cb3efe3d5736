// CBaseFilter: the IBaseFilter side of a filter (state, clock, graph, pins, identity) and
// CEnumPins, the enumerator of its pins.
#pragma once

#include "baseclasses/combase.h"
#include "baseclasses/reftime.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    // IBaseFilter (also for IMediaFilter and IPersist), IAMovieSetup, IUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The filter's own operations, declared before the interface methods so that their slots
    // follow the unknown's and the destructor's directly.
    virtual HRESULT StreamTime(CRefTime& rtStream);
    virtual LONG GetPinVersion();
    virtual int GetPinCount() = 0;
    // The pin at position n without a reference added, or null.
    virtual CBasePin* GetPin(int n) = 0;
    // Setup record for Register/Unregister; none by default.
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    DECLARE_IUNKNOWN

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter. Stop deactivates the connected pins, Pause activates them when leaving the
    // stopped state (a failure leaves the filter stopped), Run pauses first when stopped.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter. FindPin matches a pin's name exactly. The graph is not referenced: it owns the
    // filter, not the other way round; the same holds for its event sink.
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: the filter mapper entry from GetSetupData, through IFilterMapper2; S_FALSE and
    // nothing changed without a setup record. Registering replaces an existing entry; removing
    // one that is not there succeeds.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    BOOL IsActive();
    BOOL IsStopped();
    // Sends an event to the graph's event sink; EC_COMPLETE gets this filter as its second
    // parameter. E_NOTIMPL outside a graph that takes events.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    void IncrementPinVersion();

    // The state as another thread sees it; the state is written under the filter lock.
    FILTER_STATE State() const { return __atomic_load_n(&m_State, __ATOMIC_ACQUIRE); }

protected:
    void SetState(FILTER_STATE state) { __atomic_store_n(&m_State, state, __ATOMIC_RELEASE); }

    FILTER_STATE m_State;
    IReferenceClock* m_pClock;
    CRefTime m_tStart;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName;
    IFilterGraph* m_pGraph;
    IMediaEventSink* m_pSink;
    LONG volatile m_PinVersion;
};

// Enumerates a filter's pins by position; a change of the filter's pin set makes Next and Skip
// fail with VFW_E_ENUM_OUT_OF_SYNC until Reset.
class CEnumPins : public CUnknown, public IEnumPins {
public:
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
    ~CEnumPins() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    BOOL AreWeOutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

    CBaseFilter* m_pFilter;
    int m_Position;
    LONG m_Version;
};
