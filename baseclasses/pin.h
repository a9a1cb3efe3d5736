// CBasePin: connection with media type negotiation, pin identity and the stream calls every pin
// shares; CEnumMediaTypes, the enumerator of the types a pin proposes.
#pragma once

#include "baseclasses/filter.h"
#include "baseclasses/mtype.h"

// Pins have no reference count of their own: their references are the owning filter's, and the
// filter deletes its pins when it goes.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
    friend class CEnumMediaTypes;

public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin. Connect negotiates the type: a fully specified type is the only candidate; otherwise
    // the receiver's types and then this pin's own (the other way round with m_bTryMyTypesFirst),
    // each filtered by the partial type when one is given.
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl. The sink is not referenced.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // Called by the filter on state changes of a connected pin.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    // Negotiation steps a derived pin adapts.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The type this pin proposes at a position: S_OK, or VFW_S_NO_MORE_ITEMS past the last one.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT DisconnectInternal();

    // Read without the pin's lock on the streaming thread and by seeking calls that must not wait
    // for a state change holding it; the peer is written under the lock.
    BOOL IsConnected() const { return GetConnected() != nullptr; }
    IPin* GetConnected() const { return __atomic_load_n(&m_Connected, __ATOMIC_ACQUIRE); }
    BOOL IsStopped() const { return m_pFilter->State() == State_Stopped; }
    LPWSTR Name() const { return m_pName; }
    CMediaType& CurrentMediaType() { return m_mt; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }
    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(bool bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }

protected:
    WCHAR* m_pName;
    IPin* m_Connected;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    bool m_bRunTimeError;
    bool m_bCanReconnectWhenActive;
    bool m_bTryMyTypesFirst;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink;
    LONG volatile m_TypeVersion;
    CMediaType m_mt;
    CRefTime m_tStart;
    CRefTime m_tStop;
    double m_dRate;

    // The run-time error flag is set on the streaming thread and cleared by flushes and stops.
    void SetConnected(IPin* pPin) { __atomic_store_n(&m_Connected, pPin, __ATOMIC_RELEASE); }

    bool RunTimeError() const { return __atomic_load_n(&m_bRunTimeError, __ATOMIC_ACQUIRE); }
    void SetRunTimeError(bool bError) { __atomic_store_n(&m_bRunTimeError, bError, __ATOMIC_RELEASE); }

private:
    // The steps both ends of a connection take on their side: check the peer and the type (a
    // success code other than S_OK refuses the type), take the peer and set the type.
    HRESULT TakeConnection(IPin* pPeer, const CMediaType* pmt);
    // Leaves the pin unconnected after a failed attempt: no peer, BreakConnect called, no type.
    void AbandonConnection();
};

// Enumerates the types a pin proposes through its GetMediaType, under the pin's lock as during a
// connection (the types may be made from a connection another thread is breaking); a change of the
// pin's type list makes Next and Skip fail with VFW_E_ENUM_OUT_OF_SYNC until Reset.
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
    ~CEnumMediaTypes() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    BOOL AreWeOutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

    CBasePin* m_pPin;
    int m_Position;
    LONG m_Version;
};
