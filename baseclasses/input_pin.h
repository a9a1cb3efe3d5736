// CBaseInputPin: an input pin that takes samples through IMemInputPin.
#pragma once

#include "baseclasses/pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin. GetAllocator offers the allocator in use, creating a memory allocator when
    // there is none yet; NotifyAllocator records the one the upstream pin chose.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks that the pin may stream and reads the sample's properties into SampleProps(). A
    // sample carrying a media type this pin refuses raises EC_ERRORABORT and makes this and every
    // later sample fail until a flush or stop.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
    // S_OK when a downstream pin of this filter may block in Receive, or the filter has no output.
    STDMETHODIMP ReceiveCanBlock() override;

    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be processed now; S_FALSE while flushing; VFW_E_WRONG_STATE when
    // stopped; VFW_E_RUNTIME_ERROR after a run-time error; VFW_E_NOT_CONNECTED when unconnected.
    virtual HRESULT CheckStreaming();
    // Hands a quality message on upstream: to the sink set by SetSink, else to the connected pin.
    HRESULT PassNotify(Quality& q);

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return __atomic_load_n(&m_bFlushing, __ATOMIC_ACQUIRE); }
    // Properties of the sample being received; valid during Receive.
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    void SetFlushing(BOOL bFlushing) { __atomic_store_n(&m_bFlushing, BYTE(bFlushing ? 1 : 0), __ATOMIC_RELEASE); }

    IMemAllocator* m_pAllocator;
    BYTE m_bReadOnly;
    BYTE m_bFlushing;
    AM_SAMPLE2_PROPERTIES m_SampleProps;
};
